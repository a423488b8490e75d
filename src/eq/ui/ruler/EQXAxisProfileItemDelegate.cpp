/*
 * Draws each row of a combo box's list by hand: a faint background, elided text, a ring with a dot
 * at the right and a separator line. The size hint and the painting share itemFont, so measured
 * and drawn text agree. Names and row count are read from the combo box, which also owns the
 * delegate and so outlives it.
 */
#include "eq/ui/ruler/EQXAxisProfileItemDelegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>

#include <algorithm>

EQXAxisProfileItemDelegate::EQXAxisProfileItemDelegate(QComboBox *combo)
    : QStyledItemDelegate(combo)
    , m_combo(combo)
{
}

EQXAxisProfileItemDelegate::~EQXAxisProfileItemDelegate() = default;

QFont EQXAxisProfileItemDelegate::itemFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Segoe UI"),
                   QStringLiteral("sans-serif")});
    f.setPointSizeF(8.17);
    f.setWeight(QFont::Normal);
    return f;
}

QSize EQXAxisProfileItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const QFontMetrics fm(itemFont());
    int widest = 0;
    for (int i = 0; i < m_combo->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(m_combo->itemText(i)));
    // Every row gets the same width, taken from the widest name: 90 pixels gives 120 + 45 = 165,
    // and 150 gives 195.
    return QSize(std::max(120, widest) + 45, 26);
}

void EQXAxisProfileItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const QAbstractItemView *view = m_combo->view();
    // This is the list's current row, which can differ from the box's chosen index while the popup
    // is open.
    const bool current = view && view->currentIndex().row() == index.row();
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (current)
        painter->fillRect(r, QColor(255, 255, 255, 10));
    else if (hovered)
        painter->fillRect(r, QColor(255, 255, 255, 6));

    painter->setFont(itemFont());
    painter->setPen(current ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x99, 0x99, 0x99));
    // The 37 pixels are 10 on the left and 27 for the mark. In a row 165 wide the text ends at 137
    // and the ring, centred at 149, starts at 143.5.
    const QRect textBox(r.left() + 10, r.top(), r.width() - 37, r.height());
    const QString text = painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, textBox.width());
    painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);

    const QPointF centre(r.right() - 15, r.center().y() + 0.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(current ? QColor(0, 214, 139, 128) : QColor(85, 85, 85, 128), 1));
    painter->drawEllipse(centre, 5.5, 5.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(current ? QColor(0x00, 0xD6, 0x8B) : QColor(0x55, 0x55, 0x55));
    painter->drawEllipse(centre, 4, 4);

    // The last row has no neighbour below, so it gets no separator.
    if (index.row() < m_combo->count() - 1) {
        painter->setPen(QColor(0x55, 0x55, 0x55));
        painter->drawLine(QPoint(r.left() + 10, r.bottom()), QPoint(r.right() - 10, r.bottom()));
    }
    painter->restore();
}
