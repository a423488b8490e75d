/*
 * Declares the e-mail form of the code dialog: it supplies the address edit, its check and two
 * outgoing signals, while the base class runs the button, the countdown and the submit checks.
 */
#pragma once

#include "account/dialogs/VerificationCodeDialog.h"

class QPushButton;
namespace ProfileEditDialogStyle {
class CancelButton;
class ConfirmButton;
} // namespace ProfileEditDialogStyle

// Changes the account's e-mail address with a code sent to the new one.
class EditEmailDialog : public VerificationCodeDialog
{
    Q_OBJECT
public:
    explicit EditEmailDialog(QWidget *parent = nullptr);

    QString email() const;

    QLineEdit *emailEdit = nullptr;
    ProfileEditDialogStyle::CancelButton *cancelButton = nullptr;
    ProfileEditDialogStyle::ConfirmButton *confirmButton = nullptr;

signals:
    // Asks for a code only; the countdown waits until onSendCodeSucceeded() is called.
    void sendVerificationRequested(const QString &email);
    void modifyEmailSubmitted(const QString &email, const QString &verificationCode);

protected:
    bool addressValid() const override;
    QLineEdit *addressEdit() const override { return emailEdit; }
    void requestCode() override;
    void submit() override;
};
