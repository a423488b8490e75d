#pragma once

#include <QStyledItemDelegate>

// Rows of the language list: 40 px high, a separator above every row but
// the first, the selected row bold and white.
class LanguageComboItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
