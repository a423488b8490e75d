#pragma once

#include <QStyledItemDelegate>

class QComboBox;

// Rows of the band ruler's profile list: the name and a radio mark.
class EQXAxisProfileItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit EQXAxisProfileItemDelegate(QComboBox *combo);
    ~EQXAxisProfileItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QFont itemFont();

private:
    QComboBox *m_combo;
};
