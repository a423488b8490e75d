/*
 * Draws a radio button as a 16 pixel disc with a tick, or a ring when unchecked, with its text to
 * the right. A change of the checked state emits toggled, which runs updateFont: the weight
 * changes, the metrics are measured again and the layout is told. sizeHint relies on those
 * metrics, so m_metrics has to follow every font change.
 */
#include "ui/widgets/CustomRadioButtons.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

CustomRadioButtons::CustomRadioButtons(const QString &text, QWidget *parent)
    : QRadioButton(text, parent)
    , m_metrics(font())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StaticContents, true);
    setAttribute(Qt::WA_PaintOnScreen, false);
    setStyleSheet(QStringLiteral("\n        QRadioButton {\n            background-color: transparent;\n"
                                 "            border: none;\n            padding: 0;\n            outline: none;\n"
                                 "        }\n        QRadioButton:focus { outline: none; }\n    "));
    // The first updateFont call is made by hand, because toggled has not fired yet and the font
    // would otherwise stay the default.
    connect(this, &QRadioButton::toggled, this, &CustomRadioButtons::updateFont);
    updateFont();
}

void CustomRadioButtons::setCheckedState(bool checked)
{
    // Goes through setChecked, so a real change also updates the font. In an exclusive group Qt
    // does not let the checked button be unchecked this way; checking another one does that.
    if (checked != isChecked())
        setChecked(checked);
}

void CustomRadioButtons::updateFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"), QStringLiteral("Segoe UI")});
    f.setPixelSize(11);
    f.setWeight(isChecked() ? QFont::Black : QFont::Medium);
    f.setStyle(QFont::StyleNormal);
    setFont(f);
    m_metrics = QFontMetricsF(f);
    // Black text is usually wider than Medium, and the size policy is Fixed, so the layout must
    // ask sizeHint again or the text may not fit.
    updateGeometry();
    update();
}

QSize CustomRadioButtons::sizeHint() const
{
    // The extra 19.33 covers the indicator and the gap before the text. An advance of 40 gives
    // 59.33, rounded up to 60; without text only the indicator's 16 remain.
    const qreal w = text().isEmpty() ? 16.0 : m_metrics.horizontalAdvance(text()) + 19.333333;
    return QSize(int(std::ceil(w)), 16);
}

void CustomRadioButtons::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QRadioButton::mousePressEvent(event);
        return;
    }
    // Other buttons are left to the parent widget, for example for a context menu.
    event->ignore();
}

void CustomRadioButtons::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool checked = isChecked();
    const QRectF indicator(0, (height() - 16) / 2.0, 16, 16);
    const QColor grey(128, 128, 128);

    if (checked) {
        // An inset of 1.33 on each side of 16 leaves a disc of 13.33, the same circle the
        // unchecked ring follows, so toggling does not shift the shape.
        const QRectF disc(indicator.x() + 1.3333335, indicator.y() + 1.3333335, 13.333333, 13.333333);
        p.setPen(Qt::NoPen);
        if (enabled) {
            QLinearGradient g(QPointF(disc.left(), disc.center().y()), QPointF(disc.right(), disc.center().y()));
            g.setColorAt(0, QColor(101, 50, 203));
            g.setColorAt(1, QColor(65, 2, 144));
            p.setBrush(g);
        } else {
            p.setBrush(grey);
        }
        p.drawEllipse(disc);
        QPen tick(enabled ? QColor(Qt::white) : grey, 1.333333, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const qreal x0 = indicator.x() + 5.33;
        const qreal y0 = indicator.y() + 5.33;
        // The tick runs through a box of 4.67 that starts 5.33 into the indicator: about (5.48,
        // 7.66), (7.66, 9.85) and (9.85, 5.48) from its corner. The 0.15 pulls the ends inwards.
        QPainterPath path(QPointF(x0 + 0.15, y0 + 2.3333335));
        path.lineTo(x0 + 2.3333335, y0 + 4.666667 - 0.15);
        path.lineTo(x0 + 4.666667 - 0.15, y0 + 0.15);
        p.drawPath(path);
    } else {
        QColor ring = enabled ? QColor(255, 255, 255, 80) : QColor(128, 128, 128, 80);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(indicator.adjusted(1.333333, 1.333333, -1.333333, -1.333333));
    }

    QColor textColour = !enabled ? grey : checked ? QColor(228, 228, 228) : QColor(153, 153, 153);
    p.setPen(textColour);
    p.setFont(font());
    // The text starts at 19, in step with the 19.33 in sizeHint. The width is kept at 1 or more
    // for very narrow buttons, and TextDontClip still lets the text run past it.
    p.drawText(QRectF(19, 0, qMax(width() - 19, 1), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
               text());
}

void CustomRadioButtons::changeEvent(QEvent *event)
{
    QRadioButton::changeEvent(event);
    // Catches font changes made from outside updateFont too, so sizeHint does not measure with an
    // old font.
    if (event->type() == QEvent::FontChange)
        m_metrics = QFontMetricsF(font());
}
