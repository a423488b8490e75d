/*
 * Makes a square, transparent pixmap holding a centred circular cut of the source, or a null
 * pixmap when there is no source or no area.
 */
#include "ui/widgets/RoundedAvatar.h"

#include <QPainter>
#include <QPainterPath>

QPixmap roundedAvatar(const QPixmap &source, const QSize &size)
{
    const int a = qMin(size.width(), size.height());
    if (source.isNull() || a <= 0)
        return QPixmap();
    const QPixmap scaled = source.scaled(a, a, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap out(a, a);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(0, 0, a, a);
    p.setClipPath(clip);
    // Takes the middle of the scaled picture: a 200x100 source with a = 50 becomes 100x50 and is
    // read from x = 25.
    p.drawPixmap(0, 0, scaled, (scaled.width() - a) / 2, (scaled.height() - a) / 2, a, a);
    return out;
}
