/*
 * A push button of fixed 44 px height whose look comes entirely from LoginDialogStyle, with the
 * constructor's width reported again by sizeHint().
 */
#include "account/login/AuthGradientCapsuleButton.h"

#include "account/login/LoginDialogStyle.h"

#include <QEvent>

AuthGradientCapsuleButton::AuthGradientCapsuleButton(const QString &text, QWidget *parent, int pixelSize, int width)
    : QPushButton(text, parent)
    , capsuleWidth(width)
{
    LoginDialogStyle::setupCapsule(this, width, 44, pixelSize);
}

QSize AuthGradientCapsuleButton::sizeHint() const
{
    return QSize(capsuleWidth, 44);
}

void AuthGradientCapsuleButton::paintEvent(QPaintEvent *)
{
    LoginDialogStyle::paintCapsule(this);
}

void AuthGradientCapsuleButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // The label is drawn in paintEvent(), so a new font or language needs a repaint to show.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
        update();
}
