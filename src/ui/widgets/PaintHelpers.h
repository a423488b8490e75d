#pragma once

#include <QLinearGradient>
#include <QRectF>
#include <QString>

class QAbstractButton;
class QPainter;
class QPixmap;
class QPoint;
class QRect;
class QSize;
class QWidget;

// The horizontal brand gradient #165DFF, #7B61FF, #F53F3F across `rect`.
QLinearGradient brandGradient(const QRectF &rect);

// The font-family value for style sheets.
QString uiFontFamilyList();

// The four families of uiFontFamilyList() as a QFont list.
QStringList uiFontFamilies();

// Draws the part of `pixmap`, scaled to cover `box`, that lies under
// `target` when the box's origin is `offset` away: one picture designed for
// the whole canvas is shared by the widgets laid over it.
void drawPixmapCentered(QPainter *painter, const QRect &target, const QPoint &offset, const QSize &box,
                        const QPixmap &pixmap);

// Cuts the widget to its rectangle with corners of radius 24.
void applyRoundedWindowMask(QWidget *widget);

// Sets the checked state and schedules a repaint.
void setCheckedAndUpdate(QAbstractButton *button, bool checked);
