/*
 * Holds one page in a horizontal row and rebuilds that row on show or resize, but only when the
 * host's own width has changed.
 */
#include "ui/scaling/ContentZoneRowHost.h"

#include <QHBoxLayout>

namespace AudioUi {

// The page's width is taken here once, so it must be final by now. A null page or a zero width
// turns relayout() into a no-op.
ContentZoneRowHost::ContentZoneRowHost(QWidget *page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_pageWidth(page ? page->width() : 0)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumSize(0, 0);
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(0);
    relayout();
}

void ContentZoneRowHost::relayout()
{
    if (!m_layout || !m_page || m_pageWidth <= 0)
        return;
    if (m_page->width() != m_pageWidth)
        m_page->setFixedWidth(m_pageWidth);
    if (m_laidOut && m_laidOutWidth == width())
        return;
    m_laidOut = true;
    m_laidOutWidth = width();
    // Deleting a layout item does not delete its widget, so the page survives to be added again.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    m_layout->setContentsMargins(0, 0, 0, 0);
    // A page of 800 in a host of 1000 gets 100 on each side.
    const bool centre = m_pageWidth < width();
    if (centre)
        m_layout->addStretch();
    m_layout->addWidget(m_page, 0, Qt::AlignTop | Qt::AlignHCenter);
    if (centre)
        m_layout->addStretch();
}

void ContentZoneRowHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ContentZoneRowHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
}

} // namespace AudioUi

QWidget *wrapInContentZone(QWidget *page, QWidget *parent)
{
    return new AudioUi::ContentZoneRowHost(page, parent);
}
