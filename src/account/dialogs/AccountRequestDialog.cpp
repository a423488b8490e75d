/*
 * Creates the hidden error label but does not place it: a subclass adds it to its own layout. The
 * submitting flag is only stored here, and subclasses must test it before they send. The window
 * mask is applied again after each resize.
 */
#include "account/dialogs/AccountRequestDialog.h"

#include "account/ProfileEditDialogStyle.h"
#include "ui/widgets/PaintHelpers.h"

#include <QLabel>
#include <QLineEdit>

AccountRequestDialog::AccountRequestDialog(QWidget *parent)
    : QDialog(parent)
{
    errorLabel = ProfileEditDialogStyle::createErrorLabel(this);
}

void AccountRequestDialog::setSubmitting(bool on)
{
    submitting = on;
}

void AccountRequestDialog::setErrorText(const QString &text)
{
    ProfileEditDialogStyle::setErrorText(errorLabel, text);
}

void AccountRequestDialog::hideError()
{
    ProfileEditDialogStyle::setErrorText(errorLabel, QString());
}

void AccountRequestDialog::hideErrorOnEdit(QLineEdit *edit)
{
    connect(edit, &QLineEdit::textChanged, this, &AccountRequestDialog::hideError);
}

void AccountRequestDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    applyRoundedWindowMask(this);
}
