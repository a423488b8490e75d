#pragma once

#include <QPushButton>

// The cross in the update progress dialog's corner.
class UpdateDialogCloseButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
