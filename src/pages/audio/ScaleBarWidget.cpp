/*
 * Paints a row of ticks with numbers below them, and a unit text beside the last number. The
 * constructor fixes the scale's values and the widget's size, and paintEvent works out the
 * positions from them on each repaint.
 */
#include "pages/audio/ScaleBarWidget.h"

#include "ui/widgets/PaintHelpers.h"

#include <QFontMetrics>
#include <QPainter>

ScaleBarWidget::ScaleBarWidget(int leftOffset, int minimum, int maximum, int majorStep, int minorCount,
                               const QString &unitText, QWidget *parent)
    : QWidget(parent), m_leftOffset(leftOffset), m_minimum(minimum), m_maximum(maximum),
      m_majorStep(qMax(1, majorStep)), m_minorCount(minorCount), m_unitText(unitText)
{
    setFixedSize(432, 28);
}

void ScaleBarWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(10);
    p.setFont(f);
    const QFontMetrics fm(f);
    for (int i = 0; i < m_minorCount; ++i) {
        // With 10 marks over the 320 pixel scale they stand 32 apart, at 0 to 288 plus the offset;
        // the right end gets none.
        const int x = i * m_scaleWidth / m_minorCount + m_leftOffset;
        p.drawLine(x, 2, x, 8);
    }
    for (int v = m_minimum; v <= m_maximum; v += m_majorStep) {
        // The product is taken in 64 bits so a wide range cannot overflow. Equal bounds give one
        // number at the offset instead of a division by zero.
        const int fraction =
            m_minimum >= m_maximum ? 0 : int(qint64(m_scaleWidth) * (v - m_minimum) / (m_maximum - m_minimum));
        const int x = fraction + m_leftOffset;
        if (m_minorCount <= 0)
            p.drawLine(x, 2, x, 8);
        const QString number = QString::number(v);
        p.drawText(QRect(x - 20, 12, 40, 14), Qt::AlignHCenter | Qt::AlignTop, number);
        // The unit needs a step that lands on the maximum: 0 to 100 by 30 ends at 90 and shows
        // none.
        if (v == m_maximum && !m_unitText.isEmpty()) {
            const int left = x + (fm.horizontalAdvance(number) + 1) / 2 + 12;
            p.drawText(QRect(left, 12, fm.horizontalAdvance(m_unitText), 14), Qt::AlignLeft | Qt::AlignTop,
                       m_unitText);
        }
    }
}
