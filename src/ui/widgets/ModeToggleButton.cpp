/*
 * Paints the whole button from its checked and enabled state, without calling the base painter.
 * The same inset rectangle serves the fill, the outline and the text, and effectiveCornerRadius()
 * supplies its rounding. Setters and enabled changes only schedule a repaint; the look is worked
 * out afresh in paintEvent().
 */
#include "ui/widgets/ModeToggleButton.h"

#include "ui/widgets/PaintHelpers.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace AudioUi {

ModeToggleButton::ModeToggleButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(36);
    setMinimumWidth(108);
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    setFont(f);
    setStyleSheet(QStringLiteral("border: none; background: transparent; color: #FFFFFF; padding: 0 16px;"));
}

void ModeToggleButton::setStyleFlag(bool boldWhenChecked)
{
    if (m_boldWhenChecked == boldWhenChecked)
        return;
    m_boldWhenChecked = boldWhenChecked;
    update();
}

void ModeToggleButton::setCornerRadius(double radius)
{
    if (qFuzzyCompare(radius, m_cornerRadius))
        return;
    m_cornerRadius = radius;
    update();
}

double ModeToggleButton::effectiveCornerRadius() const
{
    // The half-pixel inset keeps a 1-pixel pen, centred on the outline, inside the widget.
    // paintEvent() must use the same inset. A negative stored radius means half the height: 36
    // pixels become 35, giving 17.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    return m_cornerRadius >= 0 ? m_cornerRadius : r.height() * 0.5;
}

void ModeToggleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = effectiveCornerRadius();
    QPainterPath outline;
    outline.addRoundedRect(r, radius, radius);

    const bool enabled = isEnabled();
    const QColor textColour = enabled ? QColor(Qt::white) : QColor(136, 138, 158);
    QLinearGradient g = brandGradient(r);
    if (!enabled) {
        QGradientStops stops = g.stops();
        // Alpha 102 of 255 leaves the gradient at 40 percent when disabled, for the fill and the
        // outline alike.
        for (auto &stop : stops)
            stop.second.setAlpha(102);
        g.setStops(stops);
    }

    QFont f = font();
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.fillPath(outline, g);
        // Bold needs all three: checked, enabled and the style flag. The weight goes on a copy, so
        // the widget's own font stays as set.
        f.setWeight(m_boldWhenChecked && enabled ? QFont::Bold : QFont::Normal);
    } else {
        p.setPen(QPen(QBrush(g), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    }
    p.setFont(f);
    p.setPen(textColour);
    p.drawText(r, Qt::AlignCenter, text());
}

void ModeToggleButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QPushButton::changeEvent(event);
}

} // namespace AudioUi
