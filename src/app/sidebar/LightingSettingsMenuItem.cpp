/*
 * Provides a fixed-size entry with an icon, whose title is translated at each paint.
 */
#include "app/sidebar/LightingSettingsMenuItem.h"

#include <QPainter>

LightingSettingsMenuItem::LightingSettingsMenuItem(QWidget *parent, bool selected)
    : SidebarMenuItem(parent, selected)
{
    setFixedSize(200, 44);
    setIconPath(QStringLiteral(":/svgs/lighting.svg"));
}

void LightingSettingsMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTitled(p, tr("灯光设置"));
}
