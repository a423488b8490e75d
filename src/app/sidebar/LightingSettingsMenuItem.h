/*
 * Declares a sidebar entry that changes only the painting of its base.
 */
#pragma once

#include "app/sidebar/SidebarMenuItem.h"

// "Lighting settings": a plain entry.
class LightingSettingsMenuItem : public SidebarMenuItem
{
    Q_OBJECT
public:
    explicit LightingSettingsMenuItem(QWidget *parent = nullptr, bool selected = false);

protected:
    void paintEvent(QPaintEvent *event) override;
};
