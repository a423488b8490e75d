/*
 * Lets a user set a new password: it collects an account, a code and a password typed twice,
 * checks them and emits a request for the receiver to carry out. The constructor builds the
 * widgets before wiring them, because the connections need the pointers that buildUi fills in. The
 * confirm button is disabled while a request is out, and setForgetPasswordError or resetInputs
 * enables it again. The code button's countdown runs independently on one timer and one counter,
 * shared by the start, stop and tick slots and by retranslateUi.
 */
#include "account/login/widgetForgotpassMoudle.h"

#include "account/AccountInputRules.h"
#include "account/ProfileEditDialogStyle.h"
#include "account/login/AuthGradientCapsuleButton.h"
#include "account/login/LoginDialogStyle.h"
#include "account/login/LoginGradientButton.h"
#include "account/login/LoginPasswordFieldWrap.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace LoginDialogStyle;

widgetForgotpassMoudle::widgetForgotpassMoudle(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
    connectUi();
}

void widgetForgotpassMoudle::buildUi()
{
    QVBoxLayout *layout = makePageLayout(this);

    titleLabel = new QLabel(tr("忘记密码?"), this);
    titleLabel->setStyleSheet(forgotTitleStyle());
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(titleLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(28);

    // buildColumn fills in the account, password and code fields, so it must run before
    // setAccountType and connectUi use them.
    layout->addWidget(buildColumn(), 0, Qt::AlignHCenter);
    layout->addWidget(makeErrorArea(this, 84, &errorLabel));
    layout->addSpacing(2);

    confirmButton = new LoginGradientButton(tr("确定"), this);
    layout->addWidget(confirmButton, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    backLink = new QLabel(this);
    setupLinkLabel(backLink, backLinkStyle());
    backLink->setAlignment(Qt::AlignCenter);
    backLink->setText(linkHtml(tr("返回上一级"), QStringLiteral("#165DFF")));
    layout->addWidget(backLink, 0, Qt::AlignHCenter);

    // Created idle: connectUi attaches the tick, and the timer is handed over when
    // startGetCodeCountdown is called.
    countdownTimer = new QTimer(this);
    setAccountType(0);
}

// Returns the edit and passes its visibility button back through toggle, which must not be null.
// Both are children of a fixed 332 x 44 wrap and sit in no layout; the wrap is given their
// pointers instead.
QLineEdit *widgetForgotpassMoudle::addPasswordField(QWidget *column, const QString &placeholder, QToolButton **toggle)
{
    auto *wrap = new LoginPasswordFieldWrap(column);
    wrap->setFixedSize(332, 44);
    auto *edit = new QLineEdit(wrap);
    edit->setPlaceholderText(placeholder);
    edit->setEchoMode(QLineEdit::Password);
    edit->setFixedHeight(44);
    ProfileEditDialogStyle::applyLineEditStyle(edit, forgotPasswordEditStyle());
    *toggle = ProfileEditDialogStyle::createVisibilityToggleButton(wrap);
    wrap->lineEdit = edit;
    wrap->toggleButton = *toggle;
    (*toggle)->raise();
    // The column must already have its layout, since layout() is used unchecked; buildColumn
    // installs it before the first call.
    column->layout()->addWidget(wrap);
    column->layout()->setAlignment(wrap, Qt::AlignHCenter);
    return edit;
}

QWidget *widgetForgotpassMoudle::buildColumn()
{
    auto *column = new QWidget(this);
    column->setFixedWidth(332);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeAccountRow(column, 28, bareLineEditFocusStyle(), &areaCodeLabel, &accountEdit), 0,
                   Qt::AlignHCenter);
    col->addSpacing(16);
    newPasswordEdit = addPasswordField(column, tr("请输入密码"), &newPasswordToggle);
    col->addSpacing(16);
    confirmEdit = addPasswordField(column, tr("请再次输入密码"), &confirmToggle);
    col->addSpacing(16);
    col->addWidget(makeCodeRow(column, forgotCodeEditStyle(), tr("请输入验证码"), tr("获取验证码"), &codeEdit,
                               &getCodeButton),
                   0, Qt::AlignHCenter);
    return column;
}

void widgetForgotpassMoudle::connectUi()
{
    connect(confirmButton, &QPushButton::clicked, this, &widgetForgotpassMoudle::onConfirmClicked);
    connect(getCodeButton, &QPushButton::clicked, this, &widgetForgotpassMoudle::onGetCodeClicked);
    connect(backLink, &QLabel::linkActivated, this, &widgetForgotpassMoudle::backToLogin);
    connect(countdownTimer, &QTimer::timeout, this, &widgetForgotpassMoudle::onVerifyCodeCountdown);
    ProfileEditDialogStyle::connectVisibilityToggle(newPasswordEdit, newPasswordToggle);
    ProfileEditDialogStyle::connectVisibilityToggle(confirmEdit, confirmToggle);
}

// Type 0 means phone and other values are treated as e-mail, which also decides the rule in
// accountRuleMessage. Text already typed stays in the field.
void widgetForgotpassMoudle::setAccountType(int type)
{
    accountType = type;
    areaCodeLabel->setVisible(type == 0);
    accountEdit->setPlaceholderText(type == 0 ? tr("请输入手机号") : tr("请输入邮箱"));
}

// Returns an empty string for a valid account, so the caller tests the message and needs no
// separate flag. onGetCodeClicked catches an empty account first, with its own message.
QString widgetForgotpassMoudle::accountRuleMessage(const QString &account) const
{
    if (accountType != 0)
        return isValidEmail(account) ? QString() : tr("请输入正确的邮箱地址");
    return isValidPhone(account) ? QString() : tr("请输入正确的手机号");
}

// Asks for a code once the account is filled in and fits the current type. The countdown is not
// started here; startGetCodeCountdown is a separate slot, so a request that fails need not lock
// the code button.
void widgetForgotpassMoudle::onGetCodeClicked()
{
    const QString account = accountEdit->text().trimmed();
    if (account.isEmpty()) {
        setForgetPasswordError(tr("账号不能为空"));
        return;
    }
    const QString rule = accountRuleMessage(account);
    if (!rule.isEmpty()) {
        setForgetPasswordError(rule);
        return;
    }
    setForgetPasswordError(QString());
    emit getVerifyCodeRequested(account);
    codeEdit->setFocus();
}

// Stops at the first problem, so one message shows at a time. Input is trimmed, passwords
// included: " abc " and "abc" count as equal, and the trimmed form is what gets emitted.
void widgetForgotpassMoudle::onConfirmClicked()
{
    const QString userName = accountEdit->text().trimmed();
    const QString vcode = codeEdit->text().trimmed();
    const QString newPassword = newPasswordEdit->text().trimmed();
    const QString confirmation = confirmEdit->text().trimmed();
    const QString problem = [&]() -> QString {
        // The account's form was checked when the code was asked for.
        if (userName.isEmpty())
            return tr("账号不能为空");
        if (vcode.isEmpty())
            return tr("验证码不能为空");
        if (newPassword.isEmpty())
            return tr("密码不能为空");
        if (confirmation.isEmpty())
            return tr("再次确认密码不能为空");
        // Compared before the policy check, so "abc" against "abd" reports the mismatch even if
        // neither would pass the policy. Once they match, checking one covers both.
        if (confirmation != newPassword)
            return tr("两次输入的密码不一致");
        if (!isValidPassword(newPassword))
            return passwordPolicyMessage();
        return QString();
    }();
    if (!problem.isEmpty()) {
        setForgetPasswordError(problem);
        return;
    }
    setForgetPasswordError(QString());
    // Must follow setForgetPasswordError, which enables the button, and precede the emit: a
    // directly connected receiver may report an error at once, and disabling after that would
    // leave the button locked.
    confirmButton->setEnabled(false);
    emit forgetPasswordRequested(userName, vcode, newPassword, confirmation);
}

// Also ends a pending request: the confirm button is enabled whether msg holds an error or is
// empty.
void widgetForgotpassMoudle::setForgetPasswordError(const QString &msg)
{
    confirmButton->setEnabled(true);
    if (msg.isEmpty())
        errorLabel->clear();
    else
        errorLabel->setText(msg);
}

void widgetForgotpassMoudle::resetInputs()
{
    accountEdit->clear();
    codeEdit->clear();
    // setEchoMode does not touch the toggle, so the icon is reset by hand to match. Without the
    // masking, a field left visible would show the next password typed.
    for (auto [edit, toggle] : {std::pair{newPasswordEdit, newPasswordToggle}, std::pair{confirmEdit, confirmToggle}}) {
        edit->clear();
        edit->setEchoMode(QLineEdit::Password);
        toggle->setIcon(QIcon(QStringLiteral(":/images/invisible.png")));
    }
    errorLabel->clear();
    confirmButton->setEnabled(true);
}

// The counter goes in by address, so the ticks and retranslateUi work on the same value. The
// lambda turns 42 into "42s" and calls tr each time it runs, so it follows a language change.
void widgetForgotpassMoudle::startGetCodeCountdown()
{
    startCountdown(getCodeButton, countdownTimer, &countdownSeconds, [this](int n) { return tr("%1s").arg(n); });
}

void widgetForgotpassMoudle::stopGetCodeCountdown()
{
    stopCountdown(getCodeButton, countdownTimer, &countdownSeconds, tr("获取验证码"));
}

void widgetForgotpassMoudle::onVerifyCodeCountdown()
{
    tickCountdown(getCodeButton, countdownTimer, &countdownSeconds, [this](int n) { return tr("%1s").arg(n); },
                  tr("获取验证码"));
}

// Text from tr() is fixed once set on a widget, so a language change has to set it again.
void widgetForgotpassMoudle::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void widgetForgotpassMoudle::retranslateUi()
{
    titleLabel->setText(tr("忘记密码?"));
    // Passes the current type again just to translate the placeholder; the typed account is kept.
    setAccountType(accountType);
    codeEdit->setPlaceholderText(tr("请输入验证码"));
    newPasswordEdit->setPlaceholderText(tr("请输入密码"));
    confirmEdit->setPlaceholderText(tr("请再次输入密码"));
    if (confirmButton->isEnabled())
        confirmButton->setText(tr("确定"));
    backLink->setText(linkHtml(tr("返回上一级"), QStringLiteral("#165DFF")));
    // With the timer active and 37 left, the button keeps "37s"; a stopped timer or a count of 0
    // gives the idle caption.
    getCodeButton->setText(countdownTimer->isActive() && countdownSeconds > 0 ? tr("%1s").arg(countdownSeconds)
                                                                               : tr("获取验证码"));
}
