#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The rename question of a custom slot: one name field (cut to the slot
// name's width budget while typing) and cancel / confirm. A blank name
// cannot be confirmed.
class EqRenameDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EqRenameDialog(const QString &initialText);
    ~EqRenameDialog() override;

    QLineEdit *nameField() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Runs the dialog over the dimmed window; true with the trimmed name
    // when it was confirmed.
    static bool run(QWidget *page, const QString &initialText, QString *name);
    static EqRenameDialog *current();

private:
    void tryAccept();

    QLineEdit *m_field = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
