#pragma once

#include <QWidget>

// The guide window's painted background: a dark panel inside a thin ring of
// the brand gradient.
class InstructionGuidePanel : public QWidget
{
public:
    explicit InstructionGuidePanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
