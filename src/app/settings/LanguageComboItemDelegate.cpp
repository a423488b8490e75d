/*
 * Paints each language row by hand, without the base class, so the style's own highlight and focus
 * marks do not appear. State set on the painter is saved first and restored at the end, because
 * the view shares it between rows.
 */
#include "app/settings/LanguageComboItemDelegate.h"

#include "ui/widgets/PaintHelpers.h"

#include <QPainter>

#include <algorithm>

void LanguageComboItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (index.row() > 0) {
        painter->setPen(QPen(QColor(42, 43, 63), 1));
        // The half pixel centres the 1 px line on a pixel row; on a whole coordinate, antialiasing
        // would blur it over two.
        painter->drawLine(QPointF(r.left() + 16, r.top() + 0.5), QPointF(r.right() - 16, r.top() + 0.5));
    }
    const bool selected = option.state & QStyle::State_Selected;
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(12);
    f.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    painter->setFont(f);
    painter->setPen(selected ? QColor(Qt::white) : QColor(136, 138, 158));
    painter->drawText(r.adjusted(20, 0, -37, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize LanguageComboItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Two rows of 40 px fill the 80 px popup exactly.
    return QSize(std::max(option.rect.width(), 1), 40);
}
