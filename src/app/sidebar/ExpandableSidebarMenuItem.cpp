/*
 * Adds a container of sub-entries below the title pill and shows or hides it together with a
 * change of the item's height. Subclasses create their sub-entries through addSubItem, whose order
 * gives the indexes used for texts, selection and the signal. Presses and setSelected both change
 * the expansion and pass through applyExpansion, which keeps container and height in step.
 */
#include "app/sidebar/ExpandableSidebarMenuItem.h"

#include "app/sidebar/EQSubMenuItem.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// Sub-entries are left to the subclass constructors, because subItemText is pure virtual and
// cannot be called from here.
ExpandableSidebarMenuItem::ExpandableSidebarMenuItem(QWidget *parent, bool selected, int expandedHeight,
                                                     int expandedHint, int containerHeight)
    : SidebarMenuItem(parent, selected)
    , m_expanded(selected)
    , m_expandedHeight(expandedHeight)
    , m_expandedHint(expandedHint)
{
    setFixedWidth(200);
    m_container = new QWidget(this);
    m_container->setGeometry(0, 44, 200, containerHeight);
    auto *layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    applyExpansion();
}

EQSubMenuItem *ExpandableSidebarMenuItem::addSubItem(const QString &text, bool on)
{
    auto *item = new EQSubMenuItem(m_container, text, on, on);
    const int index = int(m_subItems.size());
    m_subItems.append(item);
    m_container->layout()->addWidget(item);
    // The captured index stays right because entries are only appended.
    connect(item, &EQSubMenuItem::clicked, this, [this, index] { selectSubItem(index); });
    return item;
}

void ExpandableSidebarMenuItem::selectSubItem(int index)
{
    // One pass turns the chosen entry on and the others off; an index outside the list turns them
    // all off, and the signal still goes out.
    for (int i = 0; i < m_subItems.size(); ++i)
        m_subItems.at(i)->setState(i == index, i == index);
    emit subItemClicked(index);
}

int ExpandableSidebarMenuItem::currentSubIndex() const
{
    for (int i = int(m_subItems.size()) - 1; i >= 0; --i) {
        if (m_subItems.at(i)->isSelected())
            return i;
    }
    return -1;
}

void ExpandableSidebarMenuItem::applyExpansion()
{
    m_container->setVisible(m_expanded);
    setFixedHeight(m_expanded ? m_expandedHeight : 44);
}

void ExpandableSidebarMenuItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (m_expanded != selected) {
        m_expanded = selected;
        applyExpansion();
    }
    update();
}

QSize ExpandableSidebarMenuItem::sizeHint() const
{
    return QSize(200, m_expanded ? m_expandedHint : 44);
}

void ExpandableSidebarMenuItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A second press collapses the item but leaves it selected. State is set before the signal, so
    // a listener calling setSelected(true) hits the early return and does not undo the collapse.
    m_selected = true;
    m_expanded = !m_expanded;
    applyExpansion();
    emit clicked();
    update();
}

void ExpandableSidebarMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTitled(p, title());
}

void ExpandableSidebarMenuItem::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        for (int i = 0; i < m_subItems.size(); ++i)
            m_subItems.at(i)->setText(subItemText(i));
    }
    SidebarMenuItem::changeEvent(event);
}
