#pragma once

#include "app/sidebar/SidebarMenuItem.h"

// "More settings": a plain entry that can carry a red dot after its title.
class MoreSettingsMenuItem : public SidebarMenuItem
{
    Q_OBJECT
public:
    explicit MoreSettingsMenuItem(QWidget *parent = nullptr, bool selected = false);

    void setBadgeVisible(bool visible);
    bool isBadgeVisible() const { return m_badgeVisible; }
    // Where the dot is drawn.
    QRectF badgeRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_badgeVisible = false;
};
