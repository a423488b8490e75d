/*
 * Holds the table of headset themes and the row of swatches built from it. Two lookups lead from
 * primary colour to picture and back. A click on a dot and setCurrentColor both end in select(),
 * which moves the mark, stores the colour and emits colorChanged.
 */
#include "ui/widgets/ColorSelector.h"

#include "ui/widgets/ColorDot.h"

#include <QHBoxLayout>

namespace {

struct Theme
{
    QColor primary;
    QColor secondary;
    const char *picture;
};

// The primary colour serves as the key, so it has to stay unique in the table. Each entry also
// becomes a dot in the row, in this order.
const Theme kThemes[] = {
    {QColor(25, 25, 25), QColor(255, 109, 109), ":/images/Group 18057.png"},
    {QColor(207, 207, 209), QColor(182, 106, 255), ":/images/#6E00FF.png"},
    {QColor(27, 26, 28), QColor(200, 106, 255), ":/images/Group 18056.png"},
    {QColor(255, 255, 255), QColor(163, 163, 163), ":/images/Group 18058.png"},
    {QColor(222, 222, 222), QColor(255, 210, 221), ":/images/Group 18059.png"},
};

} // namespace

QString themeImageForColor(const QColor &primary)
{
    for (const Theme &t : kThemes) {
        if (t.primary == primary)
            return QString::fromUtf8(t.picture);
    }
    return QString();
}

QColor colorForThemeImage(const QString &path)
{
    for (const Theme &t : kThemes) {
        // Only the file name is compared, so the folder or prefix of the path may differ: a path
        // ending in "Group 18057.png" gives QColor(25, 25, 25).
        const QString name = QString::fromUtf8(t.picture).mid(QStringLiteral(":/images/").size());
        if (path.endsWith(name))
            return t.primary;
    }
    return QColor();
}

ColorSelector::ColorSelector(QWidget *parent)
    : QWidget(parent)
{
    // Five dots of 24 and four gaps of 7 make 120 + 28 = 148. A further theme needs a wider row.
    setFixedSize(148, 24);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    for (const Theme &t : kThemes) {
        auto *dot = new ColorDot(t.primary, t.secondary, this);
        dot->setFixedSize(24, 24);
        dot->setCursor(Qt::PointingHandCursor);
        connect(dot, &ColorDot::clicked, this, &ColorSelector::onColorDotClicked);
        row->addWidget(dot);
        m_dots.append(dot);
    }
}

void ColorSelector::select(ColorDot *dot)
{
    if (m_currentDot)
        m_currentDot->setSelected(false);
    dot->setSelected(true);
    m_currentDot = dot;
    // Stored before the signal, so a slot that asks currentColor() gets the new value.
    m_currentColor = dot->primaryColor();
    emit colorChanged(m_currentColor);
}

bool ColorSelector::setCurrentColor(const QColor &color)
{
    // The current colour counts as success without a signal. A colour no dot has returns false and
    // leaves the selection as it was.
    if (color == m_currentColor)
        return true;
    for (ColorDot *dot : m_dots) {
        if (dot->primaryColor() == color) {
            select(dot);
            return true;
        }
    }
    return false;
}

void ColorSelector::onColorDotClicked()
{
    // sender() is set only while a signal is being delivered, so calling this slot directly does
    // nothing.
    auto *dot = qobject_cast<ColorDot *>(sender());
    if (!dot || dot == m_currentDot || dot->primaryColor() == m_currentColor)
        return;
    select(dot);
}
