/*
 * Shows a tab in one of two forms that share one selection flag. In the ordinary form child
 * widgets do the drawing, and refreshStyle() restyles the label and underline; in the compact form
 * paintEvent() draws a pill behind the label and the underline is hidden. A left press emits
 * clicked() and then flips the selection through setSelected(), which emits toggled() only for a
 * real change.
 */
#include "ui/widgets/TabItem.h"

#include "ui/widgets/PaintHelpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QString labelStyle(const char *colour, int weight)
{
    return QStringLiteral("QLabel {font-family: 'Microsoft YaHei', 'PingFang SC', 'Segoe UI', sans-serif;"
                          "font-style: normal;font-weight: %1;font-size: 14px;line-height: 20px;"
                          "text-align: center;color: %2;background: transparent;}")
        .arg(weight)
        .arg(QLatin1String(colour));
}

// isUnderlineShown() compares the frame's sheet with this text, so the two strings also serve as
// state and must stay different.
const char *const kUnderlineShown = "QFrame {   background-color: #E4E4E4;   border-radius: 2px;}";
const char *const kUnderlineHidden = "QFrame {   background-color: transparent;   border-radius: 2px;}";

} // namespace

TabItem::TabItem(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);

    m_label = new QLabel(text, this);
    m_label->setMinimumHeight(20);
    m_label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);

    auto *row = new QHBoxLayout;
    row->addStretch();
    m_underline = new QFrame(this);
    m_underline->setFixedSize(40, 2);
    m_underline->setFrameShape(QFrame::NoFrame);
    row->addWidget(m_underline);
    row->addStretch();
    layout->addLayout(row);

    setFixedHeight(31);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    m_label->setCursor(Qt::PointingHandCursor);
    m_underline->setCursor(Qt::PointingHandCursor);
    // Needs the label and the underline to exist, so it comes last.
    refreshStyle();
}

bool TabItem::isUnderlineShown() const
{
    // Reports the style in use, which depends on selection and form, not whether the frame is
    // visible on screen.
    return m_underline->styleSheet() == QLatin1String(kUnderlineShown);
}

QString TabItem::text() const
{
    return m_label->text();
}

void TabItem::setText(const QString &text)
{
    m_label->setText(text);
    m_underline->setFixedWidth(40);
}

void TabItem::refreshStyle()
{
    // Compact text is white whether selected or not, because there the pill behind it shows the
    // selection.
    if (m_compact)
        m_label->setStyleSheet(labelStyle("#FFFFFF", 400));
    else
        m_label->setStyleSheet(labelStyle(m_selected ? "#E4E4E4" : "#999999", 600));
    const bool shown = m_selected && m_underlineEnabled;
    m_underline->setStyleSheet(QLatin1String(shown ? kUnderlineShown : kUnderlineHidden));
}

void TabItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // A compact tab shows its selection in paintEvent(), so the widget itself needs a repaint.
    if (m_compact)
        update();
    refreshStyle();
    // Sent after the flag and styles are updated, so slots see the new state.
    emit toggled(selected);
}

void TabItem::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (compact) {
        // refreshStyle() reads this flag at the end, so it must change first.
        m_underlineEnabled = false;
        setFixedSize(92, 36);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_label->setAlignment(Qt::AlignCenter);
        m_underline->hide();
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        m_underlineEnabled = true;
        m_underline->show();
        // setFixedSize() pinned both the minimum and the maximum width to 92; both have to be
        // released before the tab can follow its text again.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(31);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    refreshStyle();
    update();
}

void TabItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Slots run before the flip and still see the old selection. The next line reads m_selected
    // afterwards, so a slot that changes it also changes the result. Pressing a selected tab
    // deselects it.
    emit clicked();
    setSelected(!m_selected);
    event->accept();
}

void TabItem::paintEvent(QPaintEvent *)
{
    if (!m_compact)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outerPath;
    outerPath.addRoundedRect(outer, 18, 18);
    if (m_selected) {
        p.fillPath(outerPath, brandGradient(outer));
        return;
    }
    // Moving in by 1 pixel and cutting the radius from 18 to 17 keeps the border equally thick
    // round the corners. Subtracting the inner path leaves only that ring for the gradient.
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    QPainterPath innerPath;
    innerPath.addRoundedRect(inner, 17, 17);
    p.fillPath(innerPath, QColor(20, 21, 35));
    p.fillPath(outerPath.subtracted(innerPath), brandGradient(outer));
}

void TabItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_underline->setFixedWidth(40);
}
