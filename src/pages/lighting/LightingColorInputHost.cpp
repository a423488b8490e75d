/*
 * Draws a rounded gradient border around a child line edit and keeps that edit sized to the host.
 */
#include "pages/lighting/LightingColorInputHost.h"

#include "ui/widgets/PaintHelpers.h"
#include "pages/lighting/LightingColorLineEdit.h"

#include <QPainter>
#include <QPainterPath>

LightingColorInputHost::LightingColorInputHost(int width, int height, QWidget *parent)
    : QWidget(parent), m_lineEdit(new LightingColorLineEdit(this))
{
    setFixedSize(width, height);
    setAttribute(Qt::WA_StyledBackground, false);
    // One pixel stays free at the left and right for the border: a width of 100 gives an edit 98
    // wide.
    m_lineEdit->setGeometry(1, 0, width - 2, height);
}

void LightingColorInputHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_lineEdit->setGeometry(1, 0, width() - 2, height());
}

void LightingColorInputHost::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Half a pixel of inset keeps the antialiased outer edge within the widget; the inner radius
    // is one less than the outer, matching the one-pixel ring.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outer;
    outer.addRoundedRect(r, 12, 12);
    QPainterPath inner;
    inner.addRoundedRect(r.adjusted(1, 1, -1, -1), 11, 11);
    p.setBrush(QColor(26, 27, 47));
    p.drawPath(inner);
    p.setBrush(brandGradient(r));
    p.drawPath(outer.subtracted(inner));
}
