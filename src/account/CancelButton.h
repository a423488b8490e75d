#pragma once

#include <QPushButton>

namespace ProfileEditDialogStyle {

// The outlined capsule button of the account dialogs.
class CancelButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CancelButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ProfileEditDialogStyle
