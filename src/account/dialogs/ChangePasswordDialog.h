#pragma once

#include "account/dialogs/AccountRequestDialog.h"

class QLineEdit;
namespace ProfileEditDialogStyle {
class CancelButton;
class ConfirmButton;
} // namespace ProfileEditDialogStyle

// Changes the signed-in user's password: the current one and a new one that
// passes the password policy.
class ChangePasswordDialog : public AccountRequestDialog
{
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget *parent = nullptr);

    QLineEdit *newPasswordEdit = nullptr;
    QLineEdit *oldPasswordEdit = nullptr;
    ProfileEditDialogStyle::CancelButton *cancelButton = nullptr;
    ProfileEditDialogStyle::ConfirmButton *confirmButton = nullptr;

signals:
    void modifyPasswordSubmitted(const QString &oldPassword, const QString &newPassword);

public slots:
    void reject() override;

private:
    void onSubmitClicked();
};
