/*
 * Wires a checkable push button to the shared tab set-up and drawing, which follow its checked
 * state and text.
 */
#include "account/login/LoginTabButton.h"

#include "account/login/LoginDialogStyle.h"

#include <QPainter>

LoginTabButton::LoginTabButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    LoginDialogStyle::setupTab(this);
}

void LoginTabButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    LoginDialogStyle::paintTab(&p, this, text(), isChecked());
}
