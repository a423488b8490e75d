#pragma once

#include <QFont>
#include <QString>

#include <functional>

class AuthGradientCapsuleButton;
class LoginAgreementCheck;
class QHBoxLayout;
class QVBoxLayout;
class QAbstractButton;
class QLineEdit;
class QLabel;
class QPainter;
class QPushButton;
class QTimer;
class QWidget;

// Painting helpers and style sheets of the login dialog's pages.
namespace LoginDialogStyle {

// The gradient capsule of the main and get-code buttons, in the colours of
// the button's state (disabled, pressed, hovered, normal).
void paintCapsule(QAbstractButton *button);
// Set-up shared by the two capsule classes.
void setupCapsule(QPushButton *button, int width, int height, int pixelSize);
// The tab font (the four families, 16 px, bold) on top of `base`.
QFont tabFont(const QFont &base);
// Set-up shared by the two tab classes: checkable, exclusive, 80 x 30.
void setupTab(QPushButton *tab);
// The tab's bottom bar: #165DFF when active, else #2A2B3F.
void paintTabUnderline(QPainter *painter, QWidget *widget, bool active);
// A tab's text centred on its baseline and its underline.
void paintTab(QPainter *painter, QWidget *widget, const QString &text, bool checked);

QString pageErrorLabelStyle();
QString areaCodeLabelStyle();
QString smallHintLabelStyle();
QString loginAgreementTextStyle();
QString guestHintStyle();
QString backLinkStyle();
QString forgotTitleStyle();
QString bareLineEditStyle();
QString bareLineEditFocusStyle();
QString loginPasswordEditStyle();
QString registerFieldEditStyle();
QString forgotPasswordEditStyle();
QString forgotCodeEditStyle();
QString accountRowStyle();

// A rich-text link in `color` that the label reports instead of opening.
QString linkHtml(const QString &text, const QString &color);
void setupLinkLabel(QLabel *label, const QString &style);
// "已阅读并同意《隐私协议》和《服务协议》" with both legal links, in `context`.
QString agreementHtml(const char *context, const QString &linkColor);
// Address of one of the service's legal pages ("privacy", "serviceAgree").
QString legalPageUrl(const QString &page, const QString &language);

// The page's column layout: 28 px margins, no spacing.
QVBoxLayout *makePageLayout(QWidget *page);
// The 240 x 30 row that holds the three tabs, filled by the caller.
QWidget *makeTabRow(QWidget *page, QHBoxLayout **layout);
// The 18 px agreement row: tick (checked), `gap` px, the rich text of
// `context` in `textStyle`, opening its links in the browser.
QWidget *makeAgreementRow(QWidget *page, int gap, const QString &textStyle, const char *context,
                          const QString &linkColor, LoginAgreementCheck **check, QLabel **label);
// Sets an agreement row's text again (language change), keeping it within
// the row.
void setAgreementText(QLabel *label, const char *context, const QString &linkColor);

// Rows shared by the register and forgot pages. The account row holds
// "+86" and the account edit, with `sideMargin` on both sides.
QWidget *makeAccountRow(QWidget *parent, int sideMargin, const QString &editStyle, QLabel **areaCode,
                        QLineEdit **edit);
// The 208 px code edit beside the 116 px get-code capsule.
QWidget *makeCodeRow(QWidget *parent, const QString &editStyle, const QString &placeholder,
                     const QString &buttonText, QLineEdit **edit, AuthGradientCapsuleButton **button);
// A fixed-height area whose error label sits at its bottom.
QWidget *makeErrorArea(QWidget *parent, int height, QLabel **label);
// A 332 x 44 edit in one of the filled styles.
QLineEdit *makeFieldEdit(QWidget *parent, const QString &placeholder, const QString &style, bool password);

// The get-code countdown of the register and forgot pages. The texts are
// the page's own ("%1s" and "获取验证码" through its context).
using SecondsText = std::function<QString(int)>;
void startCountdown(QPushButton *button, QTimer *timer, int *seconds, const SecondsText &secondsText);
// One tick; true when the countdown reached its end.
bool tickCountdown(QPushButton *button, QTimer *timer, int *seconds, const SecondsText &secondsText,
                   const QString &idleText);
void stopCountdown(QPushButton *button, QTimer *timer, int *seconds, const QString &idleText);

} // namespace LoginDialogStyle
