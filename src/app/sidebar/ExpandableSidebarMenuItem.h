#pragma once

#include "app/sidebar/SidebarMenuItem.h"

#include <QList>

class EQSubMenuItem;

// A sidebar item with sub-entries below it: a press selects it and flips
// its expansion; selecting expands it and deselecting collapses it.
class ExpandableSidebarMenuItem : public SidebarMenuItem
{
    Q_OBJECT
public:
    void setSelected(bool selected) override;
    bool isExpanded() const { return m_expanded; }
    QSize sizeHint() const override;
    // Index of the sub-entry that is on, else -1.
    int currentSubIndex() const;
    QWidget *subContainer() const { return m_container; }
    EQSubMenuItem *subItem(int index) const { return m_subItems.value(index); }

signals:
    void subItemClicked(int index);

protected:
    ExpandableSidebarMenuItem(QWidget *parent, bool selected, int expandedHeight, int expandedHint, int containerHeight);
    EQSubMenuItem *addSubItem(const QString &text, bool on);
    void selectSubItem(int index);
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    virtual QString title() const = 0;
    virtual QString subItemText(int index) const = 0;

private:
    void applyExpansion();

    bool m_expanded = false;
    int m_expandedHeight = 44;
    int m_expandedHint = 44;
    QWidget *m_container = nullptr;
    QList<EQSubMenuItem *> m_subItems;
};
