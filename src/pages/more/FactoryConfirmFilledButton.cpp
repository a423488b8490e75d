/*
 * Paints a push button wholly by hand, as a gradient pill with centered white text.
 */
#include "pages/more/FactoryConfirmFilledButton.h"

#include "ui/widgets/PaintHelpers.h"
#include "pages/more/MoreSettingsFlatButton.h"

#include <QPainter>

FactoryConfirmFilledButton::FactoryConfirmFilledButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setUpMoreSettingsFlatButton(this, 116, 44);
}

void FactoryConfirmFilledButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The half-pixel inset keeps the antialiased edge inside the widget. At 116 by 44 the pill is
    // 115 by 43, with a radius of 21.5.
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    p.setBrush(brandGradient(r));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
}
