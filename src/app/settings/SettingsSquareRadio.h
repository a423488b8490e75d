#pragma once

#include "ui/widgets/CustomRadioButtons.h"

// The settings page's option: a red square box with a tick and its text.
class SettingsSquareRadio : public CustomRadioButtons
{
    Q_OBJECT
public:
    explicit SettingsSquareRadio(const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
