/*
 * Offers stateless helpers for shared colours, fonts, picture drawing, window masks and button
 * state; those that take a pointer return quietly when it is null.
 */
#include "ui/widgets/PaintHelpers.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QStringList>

QLinearGradient brandGradient(const QRectF &rect)
{
    QLinearGradient g(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    g.setColorAt(0, QColor(0x16, 0x5D, 0xFF));
    g.setColorAt(0.5, QColor(0x7B, 0x61, 0xFF));
    g.setColorAt(1, QColor(0xF5, 0x3F, 0x3F));
    return g;
}

QString uiFontFamilyList()
{
    return QStringLiteral("'Microsoft YaHei UI', 'Microsoft YaHei', 'PingFang SC', 'Segoe UI', sans-serif");
}

QStringList uiFontFamilies()
{
    // Keep the names and their order in step with uiFontFamilyList(); the generic sans-serif
    // appears only in the style sheet form.
    return {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"),
            QStringLiteral("Segoe UI")};
}

void drawPixmapCentered(QPainter *painter, const QRect &target, const QPoint &offset, const QSize &box,
                        const QPixmap &pixmap)
{
    if (!painter || pixmap.isNull() || box.isEmpty() || target.isEmpty())
        return;
    const QPixmap scaled = pixmap.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The overflow of the scaled picture is split evenly, then shifted by the offset. A 200x100
    // picture covering a 100x100 box stays 200x100, so with offset (10, 0) the source starts at x
    // = 10 + 50 = 60.
    const QRect source(offset.x() + (scaled.width() - box.width()) / 2,
                       offset.y() + (scaled.height() - box.height()) / 2, target.width(), target.height());
    const QRect part = source.intersected(scaled.rect());
    if (part.isEmpty())
        return;
    painter->drawPixmap(target.topLeft(), scaled, part);
}

void applyRoundedWindowMask(QWidget *widget)
{
    if (!widget)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), 24, 24);
    // The mask is a fixed region made from the current size, so call this again after a resize.
    widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void setCheckedAndUpdate(QAbstractButton *button, bool checked)
{
    if (!button)
        return;
    button->setChecked(checked);
    button->update();
}
