/*
 * Paints the capsule buttons and gradient-edged panels, and builds the styled line edits, password
 * fields and error labels of the dialogs. A password field is put together in
 * createPasswordField(): the wrap holds the edit and the toggle, and the toggle's click handler
 * flips the echo mode. Edit styles go through applyLineEditStyle(), which keeps a dynamic property
 * in step with the text so that the style sheet can tell an empty edit from a filled one.
 */
#include "account/ProfileEditDialogStyle.h"

#include "account/PasswordFieldWrap.h"
#include "ui/widgets/PaintHelpers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace ProfileEditDialogStyle {

void paintGradientOutlinePill(QPainter *painter, const QRectF &outer, double outerRadius, double innerRadius)
{
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    QPainterPath outerPath;
    outerPath.addRoundedRect(outer, outerRadius, outerRadius);
    QPainterPath innerPath;
    // A radius below zero is clamped, so a very small shape gets square inner corners.
    innerPath.addRoundedRect(inner, qMax(innerRadius, 0.0), qMax(innerRadius, 0.0));
    painter->setPen(Qt::NoPen);
    painter->fillPath(innerPath, QColor(0x14, 0x15, 0x23));
    painter->fillPath(outerPath.subtracted(innerPath), brandGradient(outer));
}

void paintGradientOutlineButton(QAbstractButton *button)
{
    QPainter p(button);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget. A 116 by 44 button gives
    // a shape of 115 by 43, an outer radius of 21.5 and an inner one of 20.5.
    const QRectF outer = QRectF(button->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = outer.height() / 2;
    paintGradientOutlinePill(&p, outer, r, qMax(r - 1, 0.0));
    // The pill leaves the painter without a pen, and text is drawn in the pen's colour.
    p.setPen(Qt::white);
    p.setFont(button->font());
    p.drawText(outer, Qt::AlignCenter, button->text());
}

void paintGradientFilledButton(QAbstractButton *button)
{
    QPainter p(button);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, button->width() - 1, button->height() - 1);
    p.setPen(Qt::NoPen);
    p.setBrush(brandGradient(r));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(Qt::white);
    p.setFont(button->font());
    p.drawText(r, Qt::AlignCenter, button->text());
}

QFont dialogFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

void setupDialogButton(QPushButton *button, bool bold)
{
    if (!button)
        return;
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAttribute(Qt::WA_TranslucentBackground);
    // The sheet below names no font, so button->font(), which the paint functions read, stays this
    // one.
    button->setFont(dialogFont(16, bold));
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; margin: 0; outline: none; }"));
}

namespace {

// The selectors and the code that sets the property share this name; if they differed, the 12 px
// rule would never match.
const char kPlaceholderShown[] = "placeholderShown";

// Qt has no ::placeholder sub-control and draws the placeholder in the edit's
// own font, so the 12 px size goes with a property that is true while the
// edit is empty. The colour comes from the palette.
QString lineEditStyle(const QString &padding)
{
    return QStringLiteral("QLineEdit { background: #252638; border-radius: 16px; border: none; padding: %1;"
                          " font-family: %2; font-size: 14px; color: #FFFFFF; font-weight: 400; }"
                          "QLineEdit[%3=\"true\"] { font-size: 12px; }")
        .arg(padding, uiFontFamilyList(), QLatin1String(kPlaceholderShown));
}

} // namespace

QString placeholderSizeRule()
{
    // The selector compares text, and a bool property reads as "true" or "false".
    return QStringLiteral("QLineEdit[%1=\"true\"] { font-size: 12px; }").arg(QLatin1String(kPlaceholderShown));
}

void applyLineEditStyle(QLineEdit *edit, const QString &style)
{
    if (!edit)
        return;
    edit->setStyleSheet(style);
    // Polishing now keeps the first polish from happening at show time, when it would undo the
    // placeholder colour set below.
    edit->ensurePolished();
    const auto follow = [edit] {
        const QVariant shown = edit->property(kPlaceholderShown);
        const bool empty = edit->text().isEmpty();
        // The property is unset on the first run, so that run always goes through. After that only
        // a change between empty and filled does: typing "a" polishes the edit again, going on to
        // "ab" returns here.
        if (shown.isValid() && shown.toBool() == empty)
            return;
        edit->setProperty(kPlaceholderShown, empty);
        // Property selectors are matched at polish time only, and polishing
        // puts the sheet's palette back.
        edit->style()->unpolish(edit);
        edit->style()->polish(edit);
        QPalette pal = edit->palette();
        // Set for all three groups, so the colour also holds in a disabled edit or an inactive
        // window.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setBrush(group, QPalette::PlaceholderText, QColor(0x88, 0x8A, 0x9E));
        edit->setPalette(pal);
    };
    follow();
    // With the edit as context the connection ends with it, so the captured pointer cannot outlive
    // the edit.
    QObject::connect(edit, &QLineEdit::textChanged, edit, follow);
}

void applyFieldLineEditStyle(QLineEdit *edit)
{
    applyLineEditStyle(edit, fieldLineEditStyle());
}

void applyPasswordLineEditStyle(QLineEdit *edit)
{
    applyLineEditStyle(edit, passwordLineEditStyle());
}

QString fieldLineEditStyle()
{
    return lineEditStyle(QStringLiteral("0 20px"));
}

QString passwordLineEditStyle()
{
    // The order is top, right, bottom, left. The toggle takes 24 px plus its 20 px margin, so 50
    // px on the right leaves 6 px between it and the text.
    return lineEditStyle(QStringLiteral("0 50px 0 20px"));
}

QToolButton *createVisibilityToggleButton(QWidget *parent)
{
    auto *toggle = new QToolButton(parent);
    toggle->setFixedSize(24, 24);
    // This icon stands for hidden text, so the edit that goes with the toggle has to start in
    // Password mode.
    toggle->setIcon(QIcon(QStringLiteral(":/images/invisible.png")));
    toggle->setIconSize(QSize(20, 20));
    toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"
                                         "QToolButton::menu-indicator { image: none; }"));
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setFocusPolicy(Qt::NoFocus);
    return toggle;
}

void connectVisibilityToggle(QLineEdit *edit, QToolButton *toggle)
{
    if (!edit || !toggle)
        return;
    // The echo mode is the only state: each click reads it and sets mode and icon together, so
    // code that changes the mode elsewhere must change the icon too.
    QObject::connect(toggle, &QToolButton::clicked, edit, [edit, toggle] {
        if (edit->echoMode() == QLineEdit::Password) {
            edit->setEchoMode(QLineEdit::Normal);
            toggle->setIcon(QIcon(QStringLiteral(":/images/visible.png")));
        } else {
            edit->setEchoMode(QLineEdit::Password);
            toggle->setIcon(QIcon(QStringLiteral(":/images/invisible.png")));
        }
    });
}

// The dialog owns the wrap, and the wrap owns the edit and the toggle. The pointer written to
// editOut is borrowed, and editOut may be null.
QWidget *createPasswordField(QDialog *dialog, const QString &placeholder, QLineEdit **editOut)
{
    auto *wrap = new PasswordFieldWrap(dialog);
    auto *edit = new QLineEdit(wrap);
    edit->setPlaceholderText(placeholder);
    edit->setEchoMode(QLineEdit::Password);
    edit->setFixedHeight(44);
    applyPasswordLineEditStyle(edit);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QToolButton *toggle = createVisibilityToggleButton(wrap);
    wrap->setParts(edit, toggle);
    // The edit covers the whole wrap, so a toggle beneath it would be hidden and get no clicks.
    toggle->raise();
    connectVisibilityToggle(edit, toggle);
    if (editOut)
        *editOut = edit;
    return wrap;
}

QLabel *createErrorLabel(QWidget *dialog)
{
    auto *label = new QLabel(dialog);
    label->setStyleSheet(QStringLiteral("color: #FF6B6B; font-size: 12px; font-family: %1; font-style: normal;"
                                        " background: transparent; border: none;")
                             .arg(uiFontFamilyList()));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // As wide as the password fields.
    label->setMinimumWidth(332);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    label->hide();
    return label;
}

void setErrorText(QLabel *errorLabel, const QString &text)
{
    if (!errorLabel)
        return;
    const QString t = text.trimmed();
    // Blank text is how callers hide the line; the old message is cleared as well.
    if (t.isEmpty()) {
        errorLabel->clear();
        errorLabel->hide();
        return;
    }
    errorLabel->setText(t);
    errorLabel->show();
}

} // namespace ProfileEditDialogStyle

void paintGradientBorderPanel(QPainter *painter, const QRectF &rect, int radius, const QColor &fill)
{
    if (!painter)
        return;
    QPainterPath outer;
    outer.addRoundedRect(rect, radius, radius);
    QPainterPath inner;
    const int innerRadius = qMax(radius - 1, 0);
    inner.addRoundedRect(rect.adjusted(1, 1, -1, -1), innerRadius, innerRadius);
    // Callers get their own pen back, unlike with paintGradientOutlinePill(), which leaves it off.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->fillPath(inner, fill);
    painter->fillPath(outer.subtracted(inner), brandGradient(rect));
    painter->restore();
}
