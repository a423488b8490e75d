/*
 * Supplies the common body of the sidebar entries: the pill, the icon label, the title and the
 * press signal. Subclasses call paintTitled from their paint handlers with a freshly translated
 * title. The pill, icon and title positions all derive from the current width with a centred pill
 * of 168 pixels, so they move together.
 */
#include "app/sidebar/SidebarMenuItem.h"

#include "ui/widgets/PaintHelpers.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

QFont sidebarItemFont()
{
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(14);
    f.setWeight(QFont::Normal);
    return f;
}

void paintSidebarPill(QPainter *painter, const QRect &rect, bool selected)
{
    const int radius = rect.height() / 2;
    // Saved and restored so that the caller's pen and brush survive.
    painter->save();
    painter->setPen(Qt::NoPen);
    if (selected)
        painter->setBrush(brandGradient(QRectF(rect)));
    else
        painter->setBrush(QColor(255, 255, 255, 26));
    painter->drawRoundedRect(rect, radius, radius);
    painter->restore();
}

SidebarMenuItem::SidebarMenuItem(QWidget *parent, bool selected)
    : QWidget(parent)
    , m_selected(selected)
{
    setFixedHeight(44);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    setAttribute(Qt::WA_Hover);
}

void SidebarMenuItem::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void SidebarMenuItem::placeIcon()
{
    // At width 200 the pill starts at 16 and the icon at 40; 12 centres its 20 pixels in the
    // height of 44.
    if (m_iconLabel)
        m_iconLabel->move((width() - 168) / 2 + 24, 12);
}

void SidebarMenuItem::setIconPath(const QString &path)
{
    // The label is made once, on the first call, and reused for later paths.
    if (!m_iconLabel) {
        m_iconLabel = new QLabel(this);
        m_iconLabel->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        m_iconLabel->setFixedSize(20, 20);
        m_iconLabel->setAlignment(Qt::AlignCenter);
        m_iconLabel->setScaledContents(false);
        placeIcon();
    }
    m_iconPath = path;
    if (path.isEmpty()) {
        m_iconLabel->clear();
        return;
    }
    const QPixmap pix(path);
    if (!pix.isNull())
        m_iconLabel->setPixmap(pix.scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QRect SidebarMenuItem::titleRect() const
{
    const int inset = (width() - 168) / 2;
    // At width 200 the inset is 16, so the title starts at 76 and is 116 wide.
    return QRect(inset + 60, 0, width() - inset - 68, 44);
}

void SidebarMenuItem::paintTitled(QPainter &painter, const QString &title)
{
    painter.setRenderHint(QPainter::Antialiasing);
    paintSidebarPill(&painter, QRect((width() - 168) / 2, 0, 168, 44), m_selected);
    painter.setPen(Qt::white);
    painter.setFont(sidebarItemFont());
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, title);
}

void SidebarMenuItem::mousePressEvent(QMouseEvent *event)
{
    // Only reports the press; the selected state is left to the receiver.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void SidebarMenuItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The icon is a child widget and not painted, so it has to be moved when the width changes.
    placeIcon();
}

void SidebarMenuItem::changeEvent(QEvent *event)
{
    // Titles are translated while painting, so a repaint is enough to renew them.
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}
