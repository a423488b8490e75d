#pragma once

#include <QPushButton>

// The confirm button of the factory-reset question: a pill filled with the
// brand gradient.
class FactoryConfirmFilledButton : public QPushButton
{
public:
    explicit FactoryConfirmFilledButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
