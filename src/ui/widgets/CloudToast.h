#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QFrame>
class QLabel;
class QTimer;
class QWidget;

// The short-lived message box a page shows over the middle of its window:
// an icon above a centred text, transparent for the mouse, hidden after its
// duration. One per page; later messages reuse the frame.
class CloudToast : public QObject
{
    Q_OBJECT
public:
    enum Kind { Info = 0, Success = 1, Fail = 2 };

    explicit CloudToast(QWidget *page);

    void showToast(const QString &text, int kind, int durationMs);
    void showInfoToast(const QString &text, int durationMs);
    void showSuccessToast(const QString &text, int durationMs);
    void showFailToast(const QString &text, int durationMs);

    QFrame *frame() const { return m_frame; }
    QLabel *iconLabel() const { return m_icon; }
    QLabel *textLabel() const { return m_text; }
    QTimer *hideTimer() const { return m_hideTimer; }
    QString lastText() const { return m_lastText; }

signals:
    // Each message shown (a repeat held back by the guard is not).
    void toastShown(const QString &text, int kind);

private:
    void buildFrame(QWidget *host);

    QWidget *m_page = nullptr;
    QPointer<QFrame> m_frame;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QTimer *m_hideTimer = nullptr;
    QString m_lastText;
    qint64 m_lastTime = 0;
};
