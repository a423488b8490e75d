/*
 * Draws itself wholly through paintGradientFilledButton(), so QPushButton's own painting never
 * runs; the label is bold.
 */
#include "account/ConfirmButton.h"

#include "account/ProfileEditDialogStyle.h"

namespace ProfileEditDialogStyle {

ConfirmButton::ConfirmButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setupDialogButton(this, true);
    setFixedSize(116, 44);
}

void ConfirmButton::paintEvent(QPaintEvent *)
{
    paintGradientFilledButton(this);
}

} // namespace ProfileEditDialogStyle
