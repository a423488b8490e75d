/*
 * Replaces the native check box drawing with a fixed 10 px circle: filled blue with a white tick
 * when checked, a grey ring when not. Checking and toggling stay with QCheckBox.
 */
#include "account/login/LoginAgreementCheck.h"

#include <QPainter>
#include <QPainterPath>

LoginAgreementCheck::LoginAgreementCheck(QWidget *parent)
    : QCheckBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QCheckBox { spacing: 0; background: transparent; border: none; }"));
    setFixedSize(10, 10);
}

QSize LoginAgreementCheck::sizeHint() const
{
    return QSize(10, 10);
}

void LoginAgreementCheck::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, 10, 10);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2580FF));
        p.drawEllipse(rect);
        QPen pen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath tick(QPointF(2.5, 5.2));
        tick.lineTo(4.4, 7.2);
        tick.lineTo(7.6, 3.2);
        p.drawPath(tick);
        return;
    }
    p.setPen(QPen(QColor(0x888A9E), 1));
    p.setBrush(Qt::NoBrush);
    // The 1 px pen is centred on the outline, so the half-pixel inset keeps the whole ring inside
    // the 10 px widget.
    p.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
}
