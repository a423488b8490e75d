#pragma once

#include <QPushButton>

// A text tab of the login dialog with its underline bar.
class LoginTabButton : public QPushButton
{
    Q_OBJECT
public:
    LoginTabButton(const QString &text, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
