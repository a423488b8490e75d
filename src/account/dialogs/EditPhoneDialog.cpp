/*
 * Lays out a phone field with a fixed +86 prefix above the code row and supplies the address half
 * of the code dialog. The base class checks addressValid() before it calls requestCode() or
 * submit(), which send the number through phoneDigits(). The prefix is a separate label, so it is
 * never part of the text that is checked or sent.
 */
#include "account/dialogs/EditPhoneDialog.h"

#include "account/AccountInputRules.h"
#include "account/ProfileEditDialogStyle.h"
#include "account/dialogs/EditDialogFrame.h"
#include "ui/widgets/PaintHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EditPhoneDialog::EditPhoneDialog(QWidget *parent)
    : VerificationCodeDialog(parent)
{
    QVBoxLayout *layout = EditDialogFrame::setUp(this, 388, 290, tr("修改手机号"));
    auto *box = new QWidget(this);
    box->setFixedSize(332, 44);
    // A style sheet without a selector also reaches child widgets, so the label and the edit set
    // their own transparent background on top of this fill.
    box->setStyleSheet(QStringLiteral("background: #252638; border-radius: %1px; border: none;").arg(16));
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(20, 0, 20, 0);
    boxLayout->setSpacing(8);
    prefixLabel = new QLabel(QStringLiteral("+86"), box);
    prefixLabel->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 12px; font-family: %1; background: transparent;")
                                   .arg(uiFontFamilyList()));
    phoneEdit = new QLineEdit(box);
    phoneEdit->setPlaceholderText(tr("请输入手机号"));
    ProfileEditDialogStyle::applyLineEditStyle(phoneEdit, transparentFieldStyle());
    boxLayout->addWidget(prefixLabel, 0, Qt::AlignVCenter);
    boxLayout->addWidget(phoneEdit, 1);
    layout->addWidget(box, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(buildCodeRow(), 0, Qt::AlignHCenter);
    EditDialogFrame::addErrorSlot(layout, errorLabel);
    cancelButton = new PhoneCancelButton(tr("取消"), this);
    confirmButton = new PhoneConfirmButton(tr("确定"), this);
    EditDialogFrame::addButtonRow(layout, this, cancelButton, confirmButton);
    connect(confirmButton, &QPushButton::clicked, this, &EditPhoneDialog::onSubmitClicked);
    // Needs phoneEdit and the code row in place, because it connects them and sets the first state
    // of the get-code button.
    wireCodeControls();
    applyRoundedWindowMask(this);
}

QString EditPhoneDialog::phoneDigits() const
{
    return phoneEdit ? normalizePhoneDigits(phoneEdit->text()) : QString();
}

// Judges the text as typed, while phoneDigits() normalises it for sending. Before the edit exists
// no number is valid.
bool EditPhoneDialog::addressValid() const
{
    return phoneEdit && isValidPhone(phoneEdit->text());
}

void EditPhoneDialog::requestCode()
{
    emit sendVerificationRequested(phoneDigits());
}

void EditPhoneDialog::submit()
{
    emit modifyPhoneSubmitted(phoneDigits(), codeText());
}
