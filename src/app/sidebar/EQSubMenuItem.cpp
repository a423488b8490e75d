/*
 * Draws a dot and a text whose colours follow two separate flags, and reports left presses. A
 * press changes nothing here: the receiver of the signal decides and calls setState, which
 * repaints.
 */
#include "app/sidebar/EQSubMenuItem.h"

#include "app/sidebar/SidebarMenuItem.h"

#include <QMouseEvent>
#include <QPainter>

EQSubMenuItem::EQSubMenuItem(QWidget *parent, const QString &text, bool selected, bool markerLit)
    : QWidget(parent)
    , m_text(text)
    , m_selected(selected)
    , m_markerLit(markerLit)
{
    setFixedSize(200, 24);
    setStyleSheet(QStringLiteral("background: transparent; border: none;font-family: 'Microsoft YaHei','PingFang SC',"
                                 "'Segoe UI',sans-serif;font-style: normal;font-weight: 500;font-size: 12px;"
                                 "line-height: 17px;"));
}

void EQSubMenuItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

bool EQSubMenuItem::setState(bool selected, bool markerLit)
{
    if (selected == m_selected && markerLit == m_markerLit)
        return false;
    m_selected = selected;
    m_markerLit = markerLit;
    update();
    return true;
}

// The base handler is not called and the event stays accepted, so a press here does not travel on
// to the expandable item, where it would flip the expansion.
void EQSubMenuItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void EQSubMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor lit(234, 25, 57);
    const QColor dim(136, 138, 158);
    p.setPen(Qt::NoPen);
    p.setBrush(m_markerLit ? lit : dim);
    // At the fixed height of 24 the dot starts at 24 / 2 - 3 = 9 and ends at 15, which centres it.
    p.drawEllipse(QRectF(76, height() / 2 - 3, 6, 6));
    QFont f = sidebarItemFont();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(m_selected ? lit : dim);
    p.drawText(QRect(98, 0, width() - 98, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
