#pragma once

#include <QDialog>

class QLabel;
class QToolButton;

// The modal dialog of one legal text: a title, a close button and the
// scrollable plain text.
class SettingsLegalDialog : public QDialog
{
    Q_OBJECT
public:
    SettingsLegalDialog(const QString &title, const QString &text, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *textLabel() const { return m_text; }
    QToolButton *closeButton() const { return m_close; }

    // Shows the dialog modally over the dim, scaled for its design size.
    static void showLegalDialog(QWidget *page, const QString &title, const QString &text, const QSize &designSize);

private:
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QToolButton *m_close = nullptr;
};
