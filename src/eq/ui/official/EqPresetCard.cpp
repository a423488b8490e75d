/*
 * Draws a preset card entirely in paintEvent(), which reads the button's own checked state, font
 * and text, so code that changes those and repaints restyles the card. The transparent, borderless
 * style sheet leaves the card's look to that painting.
 */
#include "eq/ui/official/EqPresetCard.h"

#include "ui/widgets/PaintHelpers.h"
#include "account/ProfileEditDialogStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace AudioUi {

namespace {
constexpr qreal kCornerRadius = 24.0;
} // namespace

EqPresetCard::EqPresetCard(const QString &id, const QString &title, bool placeholder, QWidget *parent)
    : QPushButton(title, parent), m_id(id.trimmed()), m_placeholder(placeholder)
{
    setFlat(true);
    // Not being checkable keeps a placeholder unfilled, since setChecked() has no effect on it.
    setCheckable(!placeholder);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kWidth, kHeight);
    setFont(ProfileEditDialogStyle::dialogFont(16, false));
    setStyleSheet(QStringLiteral("border: none; background: transparent; color: #FFFFFF; padding: 0;"));
}

void EqPresetCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole stroke
    // inside the widget: across a width of 240 the path runs from 0.5 to 239.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, kCornerRadius, kCornerRadius);
    if (isChecked()) {
        p.fillPath(path, brandGradient(r));
    } else {
        QPen pen(QBrush(brandGradient(r)), 1.0);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}

} // namespace AudioUi
