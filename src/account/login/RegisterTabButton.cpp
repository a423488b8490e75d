/*
 * Leaves both the setup and the painting of a register-page tab to LoginDialogStyle, passing the
 * button's current text and checked state at each paint.
 */
#include "account/login/RegisterTabButton.h"

#include "account/login/LoginDialogStyle.h"

#include <QPainter>

RegisterTabButton::RegisterTabButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    LoginDialogStyle::setupTab(this);
}

void RegisterTabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    LoginDialogStyle::paintTab(&p, this, text(), isChecked());
}
