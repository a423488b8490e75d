#pragma once

#include <QPushButton>

// The get-code capsule of the register and forgot-password pages.
class AuthGradientCapsuleButton : public QPushButton
{
    Q_OBJECT
public:
    AuthGradientCapsuleButton(const QString &text, QWidget *parent, int pixelSize, int width);

    QSize sizeHint() const override;

    int capsuleWidth;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
};
