/*
 * Places two overlapping children by hand whenever the field is resized; either may be null.
 */
#include "account/login/LoginPasswordFieldWrap.h"

#include <QLineEdit>

LoginPasswordFieldWrap::LoginPasswordFieldWrap(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(48);
}

void LoginPasswordFieldWrap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (lineEdit)
        lineEdit->setGeometry(0, 0, width(), height());
    // With a width of 332 and a 20 px toggle, x is 292.
    if (toggleButton)
        toggleButton->move(width() - toggleButton->width() - 20, (height() - toggleButton->height()) / 2);
}
