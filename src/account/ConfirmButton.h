#pragma once

#include <QPushButton>

namespace ProfileEditDialogStyle {

// The gradient-filled capsule button of the account dialogs.
class ConfirmButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ConfirmButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ProfileEditDialogStyle
