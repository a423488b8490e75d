#pragma once

#include <QPushButton>

// The outlined gradient pill of the update dialogs (decline).
class UpdateOutlineGradientButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
