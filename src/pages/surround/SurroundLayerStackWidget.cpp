/*
 * Paints three pixmaps into fixed boxes of a 400 by 382 widget. The setters only store state and
 * schedule a repaint; paintEvent does all the drawing from that state, one clip region per layer.
 */
#include "pages/surround/SurroundLayerStackWidget.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Boxes in widget coordinates. The outer one has to match the fixed size set in the constructor.
const QRectF kOuter(0, 0, 400, 382);
const QRectF kMiddle(60, 51, 280, 280);
const QRectF kInner(157, 141, 85, 100);
const QColor kBackground(0x25, 0x26, 0x38);

void drawFitted(QPainter &p, const QPixmap &pixmap, const QRectF &box)
{
    if (pixmap.isNull())
        return;
    // Fits the whole image without distortion: an 800 by 400 pixmap in the 280 by 280 middle box
    // becomes 280 by 140 and is drawn at (60, 121).
    const QPixmap scaled = pixmap.scaled(box.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QPointF topLeft(box.center().x() - scaled.width() / 2.0, box.center().y() - scaled.height() / 2.0);
    p.drawPixmap(topLeft, scaled);
}

} // namespace

SurroundLayerStackWidget::SurroundLayerStackWidget(QWidget *parent) : QWidget(parent)
{
    setFixedSize(400, 382);
    setAttribute(Qt::WA_StyledBackground, false);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

void SurroundLayerStackWidget::setOuterPixmap(const QPixmap &pixmap)
{
    m_outer = pixmap;
    update();
}

void SurroundLayerStackWidget::setMiddlePixmap(const QPixmap &pixmap)
{
    m_middle = pixmap;
    update();
}

void SurroundLayerStackWidget::setInnerPixmap(const QPixmap &pixmap)
{
    m_inner = pixmap;
    update();
}

void SurroundLayerStackWidget::setOpacity(double opacity)
{
    opacity = qBound(0.0, opacity, 1.0);
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

void SurroundLayerStackWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath outer;
    outer.addRect(kOuter);
    QPainterPath circle;
    circle.addEllipse(kMiddle);

    // The circle is cut out of the outer layer, because at an opacity below 1 the outer image
    // would otherwise show through the middle one.
    p.setClipPath(outer.subtracted(circle));
    p.fillRect(kOuter, kBackground);
    drawFitted(p, m_outer, kOuter);

    p.setClipPath(circle);
    p.fillRect(kMiddle, kBackground);
    drawFitted(p, m_middle, kMiddle);

    p.setClipRect(kInner);
    drawFitted(p, m_inner, kInner);
}
