/*
 * Strips a QPushButton of its native frame, focus and padding and fixes its size and font.
 */
#include "pages/more/MoreSettingsFlatButton.h"

#include "ui/widgets/PaintHelpers.h"

#include <QPushButton>

void setUpMoreSettingsFlatButton(QPushButton *button, int width, int height)
{
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(width, height);
    button->setAttribute(Qt::WA_TranslucentBackground);
    QFont f;
    f.setFamilies(uiFontFamilies());
    // A pixel size, not a point size, keeps the text in proportion to the fixed width and height.
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    button->setFont(f);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; margin: 0; outline: none; }"));
}
