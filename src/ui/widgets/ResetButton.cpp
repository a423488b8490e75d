/*
 * Shows nothing but an icon and passes each click on as resetRequested().
 */
#include "ui/widgets/ResetButton.h"

#include <QPainter>

namespace AudioUi {

ResetButton::ResetButton(QWidget *parent)
    : QPushButton(parent)
{
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    connect(this, &QPushButton::clicked, this, &ResetButton::resetRequested);
}

void ResetButton::setIconPath(const QString &path)
{
    m_iconPath = path;
    // An empty path clears the icon. paintEvent() then draws nothing, yet the button keeps its
    // 20x20 area and still answers clicks.
    m_icon = path.isEmpty() ? QIcon() : QIcon(path);
    update();
}

void ResetButton::paintEvent(QPaintEvent *)
{
    if (m_icon.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_icon.paint(&p, rect(), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

} // namespace AudioUi
