#pragma once

#include <QFrame>

// A dark panel with a thin brand-gradient border, its radius and border
// width given in design pixels.
class SettingsLegalPanelFrame : public QFrame
{
    Q_OBJECT
public:
    explicit SettingsLegalPanelFrame(QWidget *parent = nullptr, int radius = 24, int border = 1);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
    int m_border;
};
