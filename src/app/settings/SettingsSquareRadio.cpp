/*
 * Paints a radio option by hand as a 16-pixel square with its text to the right, and reports a
 * size that fits both. Measuring and painting take their font from one helper, so the width in the
 * hint matches the text drawn for the same checked state. Checking an option makes its text
 * heavier, which can also widen its size hint.
 */
#include "app/settings/SettingsSquareRadio.h"

#include "ui/widgets/PaintHelpers.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QFont optionFont(bool checked)
{
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(14);
    f.setWeight(checked ? QFont::DemiBold : QFont::Normal);
    return f;
}

} // namespace

SettingsSquareRadio::SettingsSquareRadio(const QString &text, QWidget *parent)
    : CustomRadioButtons(text, parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SettingsSquareRadio::sizeHint() const
{
    const QFontMetricsF metrics(optionFont(isChecked()));
    // The 24 is the text's left edge in paintEvent: 16 for the box and 8 of gap. Rounding up keeps
    // a fractional advance whole, so 41.2 gives 42 + 24 = 66.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 24, 16);
}

void SettingsSquareRadio::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(245, 63, 63);
    const QRectF box(0, (height() - 16) / 2.0, 16, 16);
    if (isChecked()) {
        QPainterPath path;
        path.addRoundedRect(box, 2, 2);
        p.fillPath(path, red);
        QPen pen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const QPointF tick[] = {{box.left() + 4, box.center().y()},
                                {box.left() + 7, box.bottom() - 4},
                                {box.right() - 3.5, box.top() + 4.5}};
        p.drawPolyline(tick, 3);
    } else {
        p.setPen(QPen(red, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1-pixel outline inside the 16-pixel box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
    p.setFont(optionFont(isChecked()));
    p.setPen(isChecked() ? QColor(Qt::white) : QColor(136, 138, 158));
    p.drawText(QRectF(24, 0, width() - 24, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text());
}
