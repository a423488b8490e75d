#pragma once

#include <QPushButton>

// The cancel button of the factory-reset question: a dark pill in a ring of
// the brand gradient.
class FactoryConfirmOutlineButton : public QPushButton
{
public:
    explicit FactoryConfirmOutlineButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
