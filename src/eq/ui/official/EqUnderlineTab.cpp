/*
 * Draws a checkable tab by hand: the caption is centred in a band at the top, and the checked
 * state alone decides its colour and whether the pill appears below it.
 */
#include "eq/ui/official/EqUnderlineTab.h"

#include "account/ProfileEditDialogStyle.h"

#include <QPainter>

namespace AudioUi {

namespace {
const QColor kAccent(0xEA, 0x19, 0x39);
constexpr int kTextBandHeight = 32;
constexpr int kPillWidth = 20;
constexpr int kPillHeight = 8;
// Starts 4 pixels below the 32-pixel text band and ends at 36 + 8 = 44, flush with the tab's fixed
// height.
constexpr int kPillTop = 36;
} // namespace

EqUnderlineTab::EqUnderlineTab(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFlat(true);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(100, 44);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(ProfileEditDialogStyle::dialogFont(18, false));
    setStyleSheet(QStringLiteral("border: none; background: transparent; padding: 0; margin: 0;"));
}

void EqUnderlineTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    p.setPen(isChecked() ? kAccent : QColor(Qt::white));
    p.drawText(QRect(0, 0, width(), kTextBandHeight), Qt::AlignCenter, text());
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // At the fixed width of 100 the pill starts at x = 40. The radius of 4 is half its height,
        // which makes both ends half circles.
        p.drawRoundedRect(QRectF((width() - kPillWidth) / 2, kPillTop, kPillWidth, kPillHeight), 4, 4);
    }
}

} // namespace AudioUi
