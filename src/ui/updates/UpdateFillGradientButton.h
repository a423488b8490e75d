#pragma once

#include <QPushButton>

// The filled gradient pill of the update dialogs (accept).
class UpdateFillGradientButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
