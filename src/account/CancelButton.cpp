/*
 * Draws itself wholly through paintGradientOutlineButton(), so QPushButton's own painting never
 * runs; the label is in normal weight.
 */
#include "account/CancelButton.h"

#include "account/ProfileEditDialogStyle.h"

namespace ProfileEditDialogStyle {

CancelButton::CancelButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setupDialogButton(this, false);
    setFixedSize(116, 44);
}

void CancelButton::paintEvent(QPaintEvent *)
{
    paintGradientOutlineButton(this);
}

} // namespace ProfileEditDialogStyle
