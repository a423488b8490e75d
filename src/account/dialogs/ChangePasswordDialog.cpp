/*
 * Builds the form with the old and the new password, and checks both before it emits them. The
 * dialog sends nothing itself and does not close on submit: the receiver of
 * modifyPasswordSubmitted() reports back through setSubmitting() and setErrorText().
 */
#include "account/dialogs/ChangePasswordDialog.h"

#include "account/AccountInputRules.h"
#include "account/CancelButton.h"
#include "account/ConfirmButton.h"
#include "account/ProfileEditDialogStyle.h"
#include "account/dialogs/EditDialogFrame.h"
#include "ui/widgets/PaintHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent)
    : AccountRequestDialog(parent)
{
    QVBoxLayout *layout = EditDialogFrame::setUp(this, 388, 290, tr("修改密码"));
    QWidget *oldField = ProfileEditDialogStyle::createPasswordField(this, tr("请输入旧密码"), &oldPasswordEdit);
    QWidget *newField = ProfileEditDialogStyle::createPasswordField(this, tr("请输入新密码"), &newPasswordEdit);
    layout->addWidget(oldField, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(newField, 0, Qt::AlignHCenter);
    EditDialogFrame::addErrorSlot(layout, errorLabel);
    cancelButton = new ProfileEditDialogStyle::CancelButton(tr("取消"), this);
    confirmButton = new ProfileEditDialogStyle::ConfirmButton(tr("确定"), this);
    EditDialogFrame::addButtonRow(layout, this, cancelButton, confirmButton);
    connect(confirmButton, &QPushButton::clicked, this, &ChangePasswordDialog::onSubmitClicked);
    hideErrorOnEdit(oldPasswordEdit);
    hideErrorOnEdit(newPasswordEdit);
    applyRoundedWindowMask(this);
}

void ChangePasswordDialog::onSubmitClicked()
{
    // A click while a request is pending is dropped, so it cannot be sent twice.
    if (submitting)
        return;
    hideError();
    // What passes the policy is what is sent: the login and the controller
    // trim passwords too, so a surrounding blank could never be typed back.
    const QString oldPassword = oldPasswordEdit->text().trimmed();
    const QString newPassword = newPasswordEdit->text().trimmed();
    // An empty field gets the focus and no message; when both are empty, the old password comes
    // first.
    if (oldPassword.isEmpty() || newPassword.isEmpty()) {
        (oldPassword.isEmpty() ? oldPasswordEdit : newPasswordEdit)->setFocus();
        return;
    }
    // Only the new password has to meet the policy; the old one just has to be there.
    if (!isValidPassword(newPassword)) {
        setErrorText(passwordPolicyMessage());
        return;
    }
    emit modifyPasswordSubmitted(oldPassword, newPassword);
}

void ChangePasswordDialog::reject()
{
    hideError();
    // Otherwise a dialog closed during a request would ignore the confirm button when shown again.
    // The request itself is not cancelled here.
    submitting = false;
    QDialog::reject();
}
