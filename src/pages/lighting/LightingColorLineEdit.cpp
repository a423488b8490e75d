/*
 * Gives the field a transparent, borderless look and selects its whole text whenever it gains the
 * focus.
 */
#include "pages/lighting/LightingColorLineEdit.h"

#include "ui/widgets/PaintHelpers.h"

#include <QTimer>

LightingColorLineEdit::LightingColorLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setStyleSheet(QStringLiteral("QLineEdit { font-family: %1; font-size: 14px; font-weight: 400; color: #FFFFFF; "
                                 "background: transparent; border: none; padding: 0 8px; "
                                 "selection-background-color: #165DFF; }")
                      .arg(uiFontFamilyList()));
}

void LightingColorLineEdit::mousePressEvent(QMouseEvent *event)
{
    // Gaining the focus here queues the select-all. A field that already has the focus gets no
    // focusInEvent, so a second click just places the cursor.
    setFocus(Qt::MouseFocusReason);
    QLineEdit::mousePressEvent(event);
}

void LightingColorLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // After the press has placed the cursor.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}
