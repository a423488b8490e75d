/*
 * Draws a push button as a filled pill with centred text, leaving nothing for the style to paint.
 */
#include "eq/ui/share/CloudShareUploadButton.h"

#include "account/ProfileEditDialogStyle.h"
#include "ui/widgets/PaintHelpers.h"

#include <QPainter>

CloudShareUploadButton::CloudShareUploadButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(ProfileEditDialogStyle::dialogFont(16, false));
    // A starting size; the share dialog's layout code replaces it with a scaled one.
    setFixedSize(243, 44);
    setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; padding: 0; margin: 0; outline: none; }"));
}

CloudShareUploadButton::~CloudShareUploadButton() = default;

void CloudShareUploadButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The half-pixel inset keeps the antialiased edge inside the widget: 243 by 44 gives a box of
    // 242 by 43, and a radius of 21.5 rounds the ends fully.
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    if (isEnabled())
        p.setBrush(brandGradient(r));
    else
        p.setBrush(QColor(85, 85, 102));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}
