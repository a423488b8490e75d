/*
 * Draws a fixed, never-checked tab on a plain widget, repeating setupTab's size and font because
 * that function takes only push buttons.
 */
#include "account/login/RegisterGuestTabLabel.h"

#include "account/login/LoginDialogStyle.h"

#include <QPainter>

RegisterGuestTabLabel::RegisterGuestTabLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , labelText(text)
{
    setFixedSize(80, 30);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(LoginDialogStyle::tabFont(font()));
}

void RegisterGuestTabLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    LoginDialogStyle::paintTab(&p, this, labelText, false);
}
