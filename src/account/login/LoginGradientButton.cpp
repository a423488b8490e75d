/*
 * Binds a push button to the shared capsule drawing, at 243 x 44 with 16 px text.
 */
#include "account/login/LoginGradientButton.h"

#include "account/login/LoginDialogStyle.h"

#include <QEvent>

LoginGradientButton::LoginGradientButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    LoginDialogStyle::setupCapsule(this, 243, 44, 16);
}

void LoginGradientButton::paintEvent(QPaintEvent *)
{
    LoginDialogStyle::paintCapsule(this);
}

void LoginGradientButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The capsule is drawn by hand from the button's font and text, so changes repaint it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
        update();
}
