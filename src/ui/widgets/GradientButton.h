#pragma once

#include <QPushButton>

// A checkable button with a purple gradient when checked; style sheet only.
class GradientButton : public QPushButton
{
    Q_OBJECT
public:
    explicit GradientButton(const QString &text, QWidget *parent = nullptr);

    void setSelected(bool selected);
};
