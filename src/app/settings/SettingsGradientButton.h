#pragma once

#include <QPushButton>

// A 108x36 pill of the brand gradient with white text.
class SettingsGradientButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SettingsGradientButton(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
