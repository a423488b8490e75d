/*
 * Draws the popup backdrop in two layers, a gradient shape and a smaller dark one on top, so that
 * only the rim of the first stays visible.
 */
#include "app/settings/LanguageComboPopupFrame.h"

#include "ui/widgets/PaintHelpers.h"

#include <QPainter>
#include <QPainterPath>

LanguageComboPopupFrame::LanguageComboPopupFrame(QWidget *parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFrameShape(QFrame::NoFrame);
}

void LanguageComboPopupFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(1, 1, width() - 2, height() - 2);
    QPainterPath ring;
    ring.addRoundedRect(outer, 16, 16);
    p.fillPath(ring, brandGradient(outer));
    QPainterPath inner;
    // Inset by 2 px with radius 16 - 2 = 14, which keeps the ring equally thick around the
    // corners.
    inner.addRoundedRect(outer.adjusted(2, 2, -2, -2), 14, 14);
    p.fillPath(inner, QColor(20, 21, 35));
}
