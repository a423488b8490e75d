#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace SimTray {

// One tray item as the stand-in host last read it over the bus: the
// properties of its StatusNotifierItem object and the top level of its
// menu, decoded by the host itself.
struct TrayItemView
{
    struct Pixmap
    {
        int width = 0;
        int height = 0;
        QList<std::uint32_t> argb; // row by row, 0xAARRGGBB

        std::uint32_t pixel(int x, int y) const { return argb.value(y * width + x); }
    };

    struct MenuEntry
    {
        int id = 0;
        QString label;
        bool enabled = true;
        bool visible = true;
        bool separator = false;
    };

    QString service; // bus name the item was registered under
    QString path;
    QString id;
    QString category;
    QString title;
    QString status;
    QString iconName;
    QList<Pixmap> iconPixmaps;
    QString toolTipTitle;
    QString toolTipText;
    QString menuPath;
    QList<MenuEntry> menu;
    int reads = 0; // complete reads so far; grows with every change heard

    QStringList menuLabels() const
    {
        QStringList out;
        for (const MenuEntry &e : menu)
            if (e.visible && !e.separator)
                out << e.label;
        return out;
    }

    // The largest pixmap offered, as a host picks for a big panel.
    Pixmap largestPixmap() const
    {
        Pixmap best;
        for (const Pixmap &p : iconPixmaps)
            if (p.width * p.height > best.width * best.height)
                best = p;
        return best;
    }
};

} // namespace SimTray
