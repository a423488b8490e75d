/*
 * Lays out an e-mail field above the code row and supplies the address half of the code dialog.
 * The base class decides when a code may be requested or the form submitted, then calls
 * requestCode() or submit(), which only turn the field texts into signals. The dialog does not
 * close itself on submit.
 */
#include "account/dialogs/EditEmailDialog.h"

#include "account/AccountInputRules.h"
#include "account/CancelButton.h"
#include "account/ConfirmButton.h"
#include "account/ProfileEditDialogStyle.h"
#include "account/dialogs/EditDialogFrame.h"
#include "ui/widgets/PaintHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EditEmailDialog::EditEmailDialog(QWidget *parent)
    : VerificationCodeDialog(parent)
{
    QVBoxLayout *layout = EditDialogFrame::setUp(this, 388, 290, tr("修改邮箱"));
    emailEdit = new QLineEdit(this);
    emailEdit->setFixedSize(332, 44);
    emailEdit->setPlaceholderText(tr("请输入邮箱"));
    ProfileEditDialogStyle::applyFieldLineEditStyle(emailEdit);
    emailEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(emailEdit, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(buildCodeRow(), 0, Qt::AlignHCenter);
    EditDialogFrame::addErrorSlot(layout, errorLabel);
    cancelButton = new ProfileEditDialogStyle::CancelButton(tr("取消"), this);
    confirmButton = new ProfileEditDialogStyle::ConfirmButton(tr("确定"), this);
    EditDialogFrame::addButtonRow(layout, this, cancelButton, confirmButton);
    connect(confirmButton, &QPushButton::clicked, this, &EditEmailDialog::onSubmitClicked);
    // Has to follow the creation of emailEdit and buildCodeRow(), since it connects both edits and
    // the button and calls addressValid() at once.
    wireCodeControls();
    applyRoundedWindowMask(this);
}

QString EditEmailDialog::email() const
{
    return emailEdit ? emailEdit->text().trimmed() : QString();
}

// Checks the same trimmed text that the signals carry, so spaces around the address are neither
// judged nor sent.
bool EditEmailDialog::addressValid() const
{
    return isValidEmail(email());
}

void EditEmailDialog::requestCode()
{
    emit sendVerificationRequested(email());
}

void EditEmailDialog::submit()
{
    emit modifyEmailSubmitted(email(), codeText());
}
