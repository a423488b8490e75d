/*
 * Places a line edit and its toggle by hand: the edit fills the widget and the toggle lies over
 * it. setParts() and resizeEvent() must keep the same geometry.
 */
#include "account/PasswordFieldWrap.h"

#include <QLineEdit>

namespace ProfileEditDialogStyle {

PasswordFieldWrap::PasswordFieldWrap(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(332, 44);
}

void PasswordFieldWrap::setParts(QLineEdit *edit, QWidget *toggle)
{
    lineEdit = edit;
    toggleButton = toggle;
    if (lineEdit)
        lineEdit->setGeometry(0, 0, width(), height());
    // A 24 px toggle in 332 by 44 lands at x = 288, y = 10.
    if (toggleButton)
        toggleButton->move(width() - toggleButton->width() - 20, (height() - toggleButton->height()) / 2);
}

void PasswordFieldWrap::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (lineEdit)
        lineEdit->setGeometry(0, 0, width(), height());
    if (toggleButton)
        toggleButton->move(width() - toggleButton->width() - 20, (height() - toggleButton->height()) / 2);
}

} // namespace ProfileEditDialogStyle
