/*
 * Paints the whole button itself from the gradient and the text; the style sheet only removes the
 * native look. Since the base paint is not called, hover, pressed and disabled states look the
 * same.
 */
#include "app/settings/SettingsGradientButton.h"

#include "ui/widgets/PaintHelpers.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

SettingsGradientButton::SettingsGradientButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(108, 36);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; padding: 0; margin: 0; outline: none; }"));
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(12);
    setFont(f);
}

void SettingsGradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    // Half the height gives round ends: at 36 px the radius is 18. The limit of 30 matters only
    // above 60 px.
    const double radius = std::min(30.0, height() / 2.0);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, brandGradient(r));
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}
