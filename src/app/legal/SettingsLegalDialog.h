#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QToolButton;

// The modal dialog of one legal text: a title, a close button and the
// scrollable plain text. The text goes into a read-only plain text view,
// which lays out only the lines it shows; a very long one is cut first.
class SettingsLegalDialog : public QDialog
{
    Q_OBJECT
public:
    SettingsLegalDialog(const QString &title, const QString &text, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QPlainTextEdit *textView() const { return m_text; }
    QString shownText() const;
    QToolButton *closeButton() const { return m_close; }

    // Shows the dialog modally over the dim, scaled for its design size.
    static void showLegalDialog(QWidget *page, const QString &title, const QString &text, const QSize &designSize);

private:
    QLabel *m_title = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QToolButton *m_close = nullptr;
};
