#pragma once

#include "account/CancelButton.h"
#include "account/ConfirmButton.h"
#include "account/dialogs/VerificationCodeDialog.h"

class QLabel;

// The phone dialog's own capsules: the shared ones under their own names.
class PhoneCancelButton : public ProfileEditDialogStyle::CancelButton
{
public:
    using CancelButton::CancelButton;
};

class PhoneConfirmButton : public ProfileEditDialogStyle::ConfirmButton
{
public:
    using ConfirmButton::ConfirmButton;
};

// Changes the account's phone number with a code sent to the new one. The
// number goes out as its 11 digits.
class EditPhoneDialog : public VerificationCodeDialog
{
    Q_OBJECT
public:
    explicit EditPhoneDialog(QWidget *parent = nullptr);

    QString phoneDigits() const;

    QLabel *prefixLabel = nullptr;
    QLineEdit *phoneEdit = nullptr;
    PhoneCancelButton *cancelButton = nullptr;
    PhoneConfirmButton *confirmButton = nullptr;

signals:
    void sendVerificationRequested(const QString &phoneDigits);
    void modifyPhoneSubmitted(const QString &phoneDigits, const QString &verificationCode);

protected:
    bool addressValid() const override;
    QLineEdit *addressEdit() const override { return phoneEdit; }
    void requestCode() override;
    void submit() override;
};
