#pragma once

#include <QPushButton>

// The main button of every login dialog page ("登录", "注册", "确定").
class LoginGradientButton : public QPushButton
{
    Q_OBJECT
public:
    LoginGradientButton(const QString &text, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};
