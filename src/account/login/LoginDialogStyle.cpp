/*
 * Supplies the login dialog's look and its repeated rows, so that the pages and small widget
 * classes hold little drawing or layout code of their own. The set-up functions prepare a button
 * once, and the paint functions are then called from its paintEvent and read its current state,
 * font and text. The make functions build a row under the given parent and hand its inner widgets
 * back through pointers, which must not be null. The countdown functions keep no state: the caller
 * owns the button, timer and counter, and passes the same ones each time.
 */
#include "account/login/LoginDialogStyle.h"

#include "account/ProfileEditDialogStyle.h"
#include "account/login/AuthGradientCapsuleButton.h"
#include "account/login/LoginAgreementCheck.h"
#include "api/ApiDefaults.h"
#include "api/ApiFactory.h"
#include "ui/widgets/PaintHelpers.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace LoginDialogStyle {

namespace {

struct Stops
{
    QColor start, middle, end;
};

// Picks the gradient colours by priority. Disabled comes first, and pressed is tested before
// hovered because a button being pressed is normally under the mouse too.
Stops capsuleStops(const QAbstractButton *button)
{
    if (!button->isEnabled()) {
        // QColor ignores the alpha of a QRgb, so 0x165DFF starts opaque and the alpha is set
        // separately; 153 of 255 is 60 %.
        auto faded = [](QRgb rgb) {
            QColor c(rgb);
            c.setAlpha(153);
            return c;
        };
        return {faded(0x165DFF), faded(0x7B61FF), faded(0xF53F3F)};
    }
    if (button->isDown())
        return {QColor(0x0E4AD9), QColor(0x6A52E6), QColor(0xD93636)};
    if (button->underMouse())
        return {QColor(0x3D7AFF), QColor(0x9580FF), QColor(0xFF6565)};
    return {QColor(0x165DFF), QColor(0x7B61FF), QColor(0xF53F3F)};
}

// An agreement label's own style and the width it may take, kept on it.
constexpr char kAgreementStyle[] = "kavroAgreementStyle";
constexpr char kAgreementRoom[] = "kavroAgreementRoom";

// Declarations without a selector, for one label's own sheet. setAgreementText searches the result
// for the exact text "font-size: 10px", so the spelling and spacing here must stay in step with
// it.
QString labelStyle(int pixelSize, const QString &color)
{
    return QStringLiteral("font-family: %1; font-size: %2px; color: %3; font-weight: 400; border: none;"
                          " background: transparent;")
        .arg(uiFontFamilyList())
        .arg(pixelSize)
        .arg(color);
}

// Puts the box declarations ahead of the shared font rules in one QLineEdit block. `box` has to
// end with a semicolon, as filledBox and bareBox do, or the font-family after it would be misread.
QString lineEditStyle(const QString &box, bool focusRule)
{
    // The placeholder's #888A9E comes from the palette (applyLineEditStyle):
    // style sheets have no placeholder rule.
    QString s = QStringLiteral("QLineEdit { %1 font-family: %2; font-size: 12px; color: #FFFFFF; font-weight: 400; }")
                    .arg(box, uiFontFamilyList());
    if (focusRule)
        s += QStringLiteral("QLineEdit:focus { border: none; outline: none; }");
    return s;
}

QString filledBox(const QString &padding)
{
    return QStringLiteral("background: #252638; border-radius: 16px; border: none; padding: %1;").arg(padding);
}

QString bareBox()
{
    return QStringLiteral("background: transparent; border: none; padding: 0;");
}

} // namespace

void paintCapsule(QAbstractButton *button)
{
    QPainter p(button);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget. The radius is half the
    // height, which makes the ends full semicircles: a 243 x 44 button gives a 242 x 43 shape with
    // a radius of 21.5.
    const QRectF rect(0.5, 0.5, button->width() - 1, button->height() - 1);
    const Stops stops = capsuleStops(button);
    QLinearGradient gradient(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    gradient.setColorAt(0, stops.start);
    gradient.setColorAt(0.5, stops.middle);
    gradient.setColorAt(1, stops.end);
    QPainterPath path;
    path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    p.setClipPath(path, Qt::ReplaceClip);
    p.fillPath(path, gradient);
    p.setClipping(false);
    p.setPen(Qt::white);
    p.setFont(button->font());
    p.drawText(rect, Qt::AlignCenter, button->text());
}

// Strips the native look so that only paintCapsule's drawing shows. The style sheet names no font,
// so the one set here is what paintCapsule reads back from the button. Without a focus policy, a
// click leaves the keyboard focus in the edit being typed in.
void setupCapsule(QPushButton *button, int width, int height, int pixelSize)
{
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(width, height);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setAttribute(Qt::WA_TranslucentBackground);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; margin: 0;"
                                         " outline: none; }QPushButton:flat { border: none; background: transparent; }"));
    QFont f = button->font();
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Bold);
    button->setFont(f);
}

QFont tabFont(const QFont &base)
{
    QFont f = base;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(16);
    f.setWeight(QFont::Bold);
    return f;
}

void setupTab(QPushButton *tab)
{
    tab->setCheckable(true);
    // Auto-exclusion works among buttons with the same parent, so tabs meant to exclude each other
    // must share one row widget.
    tab->setAutoExclusive(true);
    tab->setFocusPolicy(Qt::NoFocus);
    tab->setCursor(Qt::PointingHandCursor);
    tab->setFlat(true);
    tab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tab->setFixedSize(80, 30);
    tab->setFont(tabFont(tab->font()));
    QObject::connect(tab, &QAbstractButton::toggled, tab, [tab] { tab->update(); });
}

void paintTabUnderline(QPainter *painter, QWidget *widget, bool active)
{
    if (!painter || !widget || widget->width() <= 0 || widget->height() <= 0)
        return;
    // Both values scale from the 80 x 30 design size. At that size t is 2 and e is 2, giving a bar
    // 78 px wide and 2 px high at the bottom, with a small gap before the next tab. At least 1 px
    // of height remains on a very low widget.
    const int t = qMax(1, int(std::lround(widget->height() / 30.0 * 2)));
    const int e = int(std::lround(widget->width() / 80.0 * 2));
    const QRectF bar(0, widget->height() - t, widget->width() - qMax(e, 0), t);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(active ? QColor(0x165DFF) : QColor(0x2A2B3F));
    painter->drawRoundedRect(bar, t / 2.0, t / 2.0);
    painter->restore();
}

void paintTab(QPainter *painter, QWidget *widget, const QString &text, bool checked)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // A text wider than the tab (a translation) is set smaller, down to
    // 10 px, and elided if it still does not fit.
    QFont font = widget->font();
    // Leaves 2 px free on each side, so an 80 px tab has 76 px for its text. The loop below needs
    // a font sized in pixels, as tabFont makes it: with a point size pixelSize() is -1 and nothing
    // would shrink.
    const int room = widget->width() - 4;
    QFontMetrics fm(font);
    while (fm.horizontalAdvance(text) > room && font.pixelSize() > 10) {
        font.setPixelSize(font.pixelSize() - 1);
        fm = QFontMetrics(font);
    }
    const QString shown = fm.horizontalAdvance(text) > room ? fm.elidedText(text, Qt::ElideRight, room) : text;
    painter->setFont(font);
    painter->setPen(checked ? QColor(Qt::white) : QColor(0x888A9E));
    const int x = (widget->width() - fm.horizontalAdvance(shown)) / 2;
    // drawText takes the baseline, not the top, so the ascent is added to the top of the centred
    // line.
    const int y = (widget->height() - fm.height()) / 2 + fm.ascent();
    painter->drawText(x, y, shown);
    paintTabUnderline(painter, widget, checked);
}

QString pageErrorLabelStyle()
{
    return QStringLiteral("color: #FF6B6B; font-size: 12px; font-family: %1; font-style: normal;").arg(uiFontFamilyList());
}

QString areaCodeLabelStyle() { return labelStyle(12, QStringLiteral("#888A9E")); }
QString smallHintLabelStyle() { return labelStyle(10, QStringLiteral("#888A9E")); }
QString loginAgreementTextStyle() { return labelStyle(10, QStringLiteral("#999AB2")); }
QString guestHintStyle() { return labelStyle(10, QStringLiteral("#F53F3F")); }
QString backLinkStyle() { return labelStyle(10, QStringLiteral("#165DFF")); }

QString forgotTitleStyle()
{
    return QStringLiteral("QLabel { font-family: %1; font-style: normal; font-weight: 700; font-size: 16px;"
                          " line-height: 22px; text-align: center; color: #FFFFFF; border: none; }")
        .arg(uiFontFamilyList());
}

// The bare styles suit an edit inside a row that draws the box itself, as accountRowStyle does
// with the same colour and radius as filledBox.
QString bareLineEditStyle() { return lineEditStyle(bareBox(), false); }
QString bareLineEditFocusStyle() { return lineEditStyle(bareBox(), true); }
// The 50 px right padding keeps typed text clear of a visibility toggle, which
// LoginPasswordFieldWrap places 20 px from the right edge.
QString loginPasswordEditStyle() { return lineEditStyle(filledBox(QStringLiteral("16px 50px 16px 20px")), false); }
QString registerFieldEditStyle() { return lineEditStyle(filledBox(QStringLiteral("16px 20px")), true); }
QString forgotPasswordEditStyle() { return lineEditStyle(filledBox(QStringLiteral("16px 50px 16px 28px")), true); }
QString forgotCodeEditStyle() { return lineEditStyle(filledBox(QStringLiteral("16px 28px")), true); }
QString accountRowStyle() { return QStringLiteral("background: #252638; border-radius: 16px;"); }

// The href is a single space because the label needs some target to treat the text as a link. With
// setupLinkLabel turning external opening off, a click arrives as linkActivated instead.
QString linkHtml(const QString &text, const QString &color)
{
    return QStringLiteral("<a style='color: %1; text-decoration: none' href=' '>%2</a>").arg(color, text);
}

void setupLinkLabel(QLabel *label, const QString &style)
{
    label->setStyleSheet(style);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setCursor(Qt::PointingHandCursor);
}

QString legalPageUrl(const QString &page, const QString &language)
{
    // The same host as the service client; without a configured service the
    // address stays relative and opens nothing.
    QString base = EarphoneApi::ApiFactory::instance(QCoreApplication::instance())->baseUrl().trimmed();
    // The default address steps in when the client has none. The slash is added only if missing,
    // so a base with or without one gives the same "home/web/privacy?lang=zh" ending.
    if (base.isEmpty())
        base = EarphoneApi::ApiDefaults::baseUrl();
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QStringLiteral("%1home/web/%2?lang=%3").arg(base, page, language);
}

// The context comes in at run time, so each page uses its own translations. The language code is
// itself a translated string: a catalogue turns "zh" into its own code, and without one it stays
// "zh". Texts and addresses are escaped because they are placed inside markup.
QString agreementHtml(const char *context, const QString &linkColor)
{
    auto tr = [context](const char *text) { return QCoreApplication::translate(context, text); };
    const QString language = tr("zh");
    auto link = [&](const QString &page, const QString &text) {
        return QStringLiteral("<a style=\"color: %1; text-decoration: none\" href=\"%2\">%3</a>")
            .arg(linkColor, legalPageUrl(page, language).toHtmlEscaped(), text.toHtmlEscaped());
    };
    return QStringLiteral("<html>") + tr("已阅读并同意").toHtmlEscaped()
        + link(QStringLiteral("privacy"), tr("《隐私协议》")) + tr("和").toHtmlEscaped()
        + link(QStringLiteral("serviceAgree"), tr("《服务协议》")) + QStringLiteral("</html>");
}

QVBoxLayout *makePageLayout(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(0);
    return layout;
}

// The row's 240 px are exactly three 80 px tabs with no spacing between them.
QWidget *makeTabRow(QWidget *page, QHBoxLayout **layout)
{
    auto *row = new QWidget(page);
    row->setFixedSize(240, 30);
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    return row;
}

// Must run after the label's two properties are set. Each size starts from the stored style rather
// than the current sheet, so a shorter text after a language change returns to 10 px. A style
// without "font-size: 10px" passes through unchanged.
void setAgreementText(QLabel *label, const char *context, const QString &linkColor)
{
    label->setText(agreementHtml(context, linkColor));
    // A translation longer than the row is set smaller, down to 8 px.
    const QString style = label->property(kAgreementStyle).toString();
    const int room = label->property(kAgreementRoom).toInt();
    for (int size = 10; size >= 8; --size) {
        label->setStyleSheet(QString(style).replace(QLatin1String("font-size: 10px"),
                                                    QStringLiteral("font-size: %1px").arg(size)));
        // A missing width reads as 0 and keeps the 10 px size. If the text is still too wide at 8
        // px, the loop simply ends there.
        if (room <= 0 || label->sizeHint().width() <= room)
            break;
    }
}

QWidget *makeAgreementRow(QWidget *page, int gap, const QString &textStyle, const char *context,
                          const QString &linkColor, LoginAgreementCheck **check, QLabel **label)
{
    auto *row = new QWidget(page);
    row->setFixedHeight(18);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    *check = new LoginAgreementCheck(row);
    (*check)->setChecked(true);
    *label = new QLabel(row);
    (*label)->setTextFormat(Qt::RichText);
    (*label)->setOpenExternalLinks(true);
    (*label)->setStyleSheet(textStyle);
    (*label)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The row is as wide as the page's 332 px column.
    (*label)->setProperty(kAgreementStyle, textStyle);
    (*label)->setProperty(kAgreementRoom, 332 - (*check)->width() - gap);
    setAgreementText(*label, context, linkColor);
    // Equal stretches at both ends keep the tick and text centred together, whatever the
    // translation's length.
    layout->addStretch(1);
    layout->addWidget(*check, 0, Qt::AlignVCenter);
    layout->addSpacing(gap);
    layout->addWidget(*label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QWidget *makeAccountRow(QWidget *parent, int sideMargin, const QString &editStyle, QLabel **areaCode,
                        QLineEdit **edit)
{
    auto *row = new QWidget(parent);
    row->setFixedSize(332, 44);
    // This sheet has no selector and therefore reaches the child widgets as well; the label sets
    // its own transparent background to override it.
    row->setStyleSheet(accountRowStyle());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(sideMargin, 0, sideMargin, 0);
    layout->setSpacing(8);
    auto *label = new QLabel(QStringLiteral("+86"), row);
    label->setStyleSheet(areaCodeLabelStyle());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *lineEdit = new QLineEdit(row);
    lineEdit->setFixedHeight(44);
    ProfileEditDialogStyle::applyLineEditStyle(lineEdit, editStyle);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(lineEdit, 1);
    *areaCode = label;
    *edit = lineEdit;
    return row;
}

QWidget *makeCodeRow(QWidget *parent, const QString &editStyle, const QString &placeholder,
                     const QString &buttonText, QLineEdit **edit, AuthGradientCapsuleButton **button)
{
    auto *row = new QWidget(parent);
    row->setFixedSize(332, 44);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *lineEdit = new QLineEdit(row);
    lineEdit->setPlaceholderText(placeholder);
    // 208 for the edit, 8 of spacing and 116 for the capsule add up to the 332 px row.
    lineEdit->setFixedSize(208, 44);
    ProfileEditDialogStyle::applyLineEditStyle(lineEdit, editStyle);
    auto *capsule = new AuthGradientCapsuleButton(buttonText, row, 12, 116);
    layout->addWidget(lineEdit);
    layout->addWidget(capsule);
    *edit = lineEdit;
    *button = capsule;
    return row;
}

// The area keeps its height with or without a message, so the widgets around it do not move when
// an error appears. The stretch pushes the label down, and its maximum height holds it within the
// area.
QWidget *makeErrorArea(QWidget *parent, int height, QLabel **label)
{
    auto *area = new QWidget(parent);
    area->setFixedHeight(height);
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    auto *error = new QLabel(area);
    error->setStyleSheet(pageErrorLabelStyle());
    error->setAlignment(Qt::AlignCenter);
    error->setWordWrap(true);
    error->setMinimumWidth(332);
    error->setMaximumHeight(height);
    error->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(error, 0, Qt::AlignBottom | Qt::AlignHCenter);
    *label = error;
    return area;
}

QLineEdit *makeFieldEdit(QWidget *parent, const QString &placeholder, const QString &style, bool password)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    edit->setFixedSize(332, 44);
    ProfileEditDialogStyle::applyLineEditStyle(edit, style);
    return edit;
}

// Shows 60 at once and then starts the one-second timer. The caller connects the timer's timeout
// to its own handler, which calls tickCountdown; nothing here does so.
void startCountdown(QPushButton *button, QTimer *timer, int *seconds, const SecondsText &secondsText)
{
    if (!button || !timer)
        return;
    button->setEnabled(false);
    *seconds = 60;
    button->setText(secondsText(*seconds));
    timer->start(1000);
}

bool tickCountdown(QPushButton *button, QTimer *timer, int *seconds, const SecondsText &secondsText,
                   const QString &idleText)
{
    // The first tick shows 59 and the sixtieth reaches 0, which stops the timer and gives the
    // button back. A null button or timer is skipped, but the counter still runs.
    --*seconds;
    if (*seconds > 0) {
        if (button)
            button->setText(secondsText(*seconds));
        return false;
    }
    *seconds = 0;
    if (timer)
        timer->stop();
    if (button) {
        button->setEnabled(true);
        button->setText(idleText);
    }
    return true;
}

void stopCountdown(QPushButton *button, QTimer *timer, int *seconds, const QString &idleText)
{
    // With no countdown running nothing is touched, so a button that is disabled or carries
    // another text for some other reason keeps both.
    if (!timer || !timer->isActive())
        return;
    timer->stop();
    *seconds = 0;
    if (button) {
        button->setEnabled(true);
        button->setText(idleText);
    }
}

} // namespace LoginDialogStyle
