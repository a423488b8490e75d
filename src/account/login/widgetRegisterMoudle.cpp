/*
 * Collects a new account by phone or e-mail, checks it and emits the request, leaving the work to
 * the receiver. The selected tab sets accountType, which picks the placeholder, the area code and
 * the account rule for both the code request and the registration. Registering disables the button
 * until setRegisterError is called. The code button has its own countdown, whose timer and counter
 * are shared by three slots and retranslateUi. The constructor must build before it connects,
 * since the connections use the widgets just made.
 */
#include "account/login/widgetRegisterMoudle.h"

#include "account/AccountInputRules.h"
#include "account/login/AuthGradientCapsuleButton.h"
#include "account/login/LoginAgreementCheck.h"
#include "account/login/LoginDialogStyle.h"
#include "account/login/LoginGradientButton.h"
#include "account/login/RegisterGuestTabLabel.h"
#include "account/login/RegisterTabButton.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace LoginDialogStyle;

widgetRegisterMoudle::widgetRegisterMoudle(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
    connectUi();
}

void widgetRegisterMoudle::buildUi()
{
    QVBoxLayout *layout = makePageLayout(this);

    QHBoxLayout *tabLayout = nullptr;
    QWidget *tabRow = makeTabRow(this, &tabLayout);
    phoneTab = new RegisterTabButton(tr("手机号"), tabRow);
    emailTab = new RegisterTabButton(tr("邮箱"), tabRow);
    guestTab = new RegisterGuestTabLabel(tr("游客"), tabRow);
    tabLayout->addWidget(phoneTab);
    tabLayout->addWidget(emailTab);
    tabLayout->addWidget(guestTab);
    typeGroup = new QButtonGroup(this);
    // The ids are the account types, 0 phone and 1 e-mail. The guest label is no button and stays
    // out of the group, so a click on a tab yields just these two values.
    typeGroup->addButton(phoneTab, 0);
    typeGroup->addButton(emailTab, 1);
    phoneTab->setChecked(true);
    layout->addWidget(tabRow, 0, Qt::AlignHCenter);
    layout->addSpacing(28);

    // Creates the account, password and code fields, which setAccountType below and connectUi
    // depend on.
    layout->addWidget(buildColumn(), 0, Qt::AlignHCenter);
    layout->addWidget(makeErrorArea(this, 52, &errorLabel));
    layout->addSpacing(2);

    registerButton = new LoginGradientButton(tr("注册"), this);
    layout->addWidget(registerButton, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    // The name and colour must match those given to setAgreementText in retranslateUi, or the text
    // changes its look after a language change.
    agreementRow = makeAgreementRow(this, 3, smallHintLabelStyle(), "widgetRegisterMoudle", QStringLiteral("#165DFF"),
                                    &agreementCheck, &agreementLabel);
    layout->addWidget(agreementRow);

    // Not started here; it waits for startGetCodeCountdown.
    countdownTimer = new QTimer(this);
    setAccountType(0);
}

QWidget *widgetRegisterMoudle::buildColumn()
{
    auto *column = new QWidget(this);
    column->setFixedWidth(332);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The row hands back its label and edit through the two pointers, so areaCodeLabel and
    // accountEdit are null until this call.
    col->addWidget(makeAccountRow(column, 20, bareLineEditFocusStyle(), &areaCodeLabel, &accountEdit), 0,
                   Qt::AlignHCenter);
    col->addSpacing(16);
    passwordEdit = makeFieldEdit(column, tr("请输入密码"), registerFieldEditStyle(), true);
    col->addWidget(passwordEdit, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    confirmEdit = makeFieldEdit(column, tr("请再次输入密码"), registerFieldEditStyle(), true);
    col->addWidget(confirmEdit, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    col->addWidget(makeCodeRow(column, registerFieldEditStyle(), tr("请输入验证码"), tr("获取验证码"), &codeEdit,
                               &getCodeButton),
                   0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto *links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    haveAccountLabel = new QLabel(tr("已有账号？"), column);
    haveAccountLabel->setStyleSheet(smallHintLabelStyle());
    loginLink = new QLabel(column);
    setupLinkLabel(loginLink, smallHintLabelStyle());
    loginLink->setText(linkHtml(tr("去登录"), QStringLiteral("#165DFF")));
    links->addWidget(haveAccountLabel);
    links->addWidget(loginLink);
    links->addStretch(1);
    col->addLayout(links);
    return column;
}

void widgetRegisterMoudle::connectUi()
{
    connect(typeGroup, &QButtonGroup::buttonClicked, this, &widgetRegisterMoudle::onRegisterTypeChanged);
    // Sends the current type along, so the receiver can open the login page on the same one: 0
    // phone, 1 e-mail.
    connect(loginLink, &QLabel::linkActivated, this, [this] { emit onLoginLink(accountType); });
    connect(getCodeButton, &QPushButton::clicked, this, &widgetRegisterMoudle::onGetVerificationCode);
    connect(registerButton, &QPushButton::clicked, this, &widgetRegisterMoudle::onRegisterClicked);
    connect(countdownTimer, &QTimer::timeout, this, &widgetRegisterMoudle::onVerifyCodeCountdown);
}

// update() just schedules a paint, so calling it more than once in a pass, as retranslateUi does,
// costs little.
void widgetRegisterMoudle::repaintTabs()
{
    phoneTab->update();
    emailTab->update();
    guestTab->update();
}

// Type 0 shows the area code and asks for a phone number; other values mean e-mail. The typed
// account is kept, so a number entered under phone is then judged by the e-mail rule.
void widgetRegisterMoudle::setAccountType(int type)
{
    accountType = type;
    areaCodeLabel->setVisible(type == 0);
    accountEdit->setPlaceholderText(type == 0 ? tr("请输入手机号") : tr("请输入邮箱"));
    repaintTabs();
}

void widgetRegisterMoudle::onRegisterTypeChanged(QAbstractButton *button)
{
    setAccountType(typeGroup->id(button));
}

// Expects a trimmed account. Both callers test for an empty one first, so that case gets its own
// message.
QString widgetRegisterMoudle::accountRuleMessage(const QString &account) const
{
    if (accountType != 0)
        return isValidEmail(account) ? QString() : tr("请输入正确的邮箱地址");
    return isValidPhone(account) ? QString() : tr("请输入正确的手机号");
}

void widgetRegisterMoudle::onGetVerificationCode()
{
    // Clears the label directly, because setRegisterError would also enable the register button.
    errorLabel->clear();
    const QString account = accountEdit->text().trimmed();
    if (account.isEmpty()) {
        setRegisterError(tr("账号不能为空"));
        return;
    }
    const QString rule = accountRuleMessage(account);
    if (!rule.isEmpty()) {
        setRegisterError(rule);
        return;
    }
    // The area code goes out without the plus sign, "86", for a phone and as an empty string for
    // e-mail. The countdown is left to startGetCodeCountdown, a separate slot.
    emit getVerifyCodeRequested(account, accountType == 0 ? QStringLiteral("86") : QString());
    codeEdit->setFocus();
}

void widgetRegisterMoudle::onRegisterClicked()
{
    errorLabel->clear();
    // Checked before the fields, so a missing agreement is reported even when the form is empty.
    if (!agreementCheck->isChecked()) {
        setRegisterError(tr("请阅读并同意《隐私协议》和《服务协议》"));
        return;
    }
    // Passwords are trimmed like the rest, so outer blanks neither cause a mismatch nor reach the
    // receiver.
    const QString userName = accountEdit->text().trimmed();
    const QString password = passwordEdit->text().trimmed();
    const QString confirmation = confirmEdit->text().trimmed();
    const QString vcode = codeEdit->text().trimmed();
    // Returns the first problem found, or an empty string. With the account valid and the rest
    // empty, the message is about the code, not the passwords.
    const QString problem = [&]() -> QString {
        if (userName.isEmpty())
            return tr("账号不能为空");
        // Checked again although the code request did so, since the account or the tab may have
        // changed since then.
        if (const QString rule = accountRuleMessage(userName); !rule.isEmpty())
            return rule;
        if (vcode.isEmpty())
            return tr("验证码不能为空");
        if (password.isEmpty())
            return tr("密码不能为空");
        if (confirmation.isEmpty())
            return tr("再次确认密码不能为空");
        // Equality comes before the policy, so differing passwords are reported as such first, and
        // one policy check then serves for both.
        if (confirmation != password)
            return tr("两次输入的密码不一致");
        if (!isValidPassword(password))
            return passwordPolicyMessage();
        return QString();
    }();
    if (!problem.isEmpty()) {
        setRegisterError(problem);
        return;
    }
    // Must precede the emit: a directly connected receiver may call setRegisterError before emit
    // returns, and disabling afterwards would lock the button again.
    registerButton->setEnabled(false);
    // The confirmation is not sent, as it equals the password by now.
    emit registerRequested(userName, vcode, password);
}

// Serves as the end of a request too: the button is enabled even when msg is empty and the label
// is just cleared.
void widgetRegisterMoudle::setRegisterError(const QString &msg)
{
    registerButton->setEnabled(true);
    if (msg.isEmpty())
        errorLabel->clear();
    else
        errorLabel->setText(msg);
}

// The tick slot gets the same button, timer and counter, so these must stay the same in the start,
// stop and tick calls. The lambda formats the count, for example 59 as "59s".
void widgetRegisterMoudle::startGetCodeCountdown()
{
    startCountdown(getCodeButton, countdownTimer, &countdownSeconds, [this](int n) { return tr("%1s").arg(n); });
}

// Passes the idle caption, translated at the time of the call.
void widgetRegisterMoudle::stopGetCodeCountdown()
{
    stopCountdown(getCodeButton, countdownTimer, &countdownSeconds, tr("获取验证码"));
}

void widgetRegisterMoudle::onVerifyCodeCountdown()
{
    tickCountdown(getCodeButton, countdownTimer, &countdownSeconds, [this](int n) { return tr("%1s").arg(n); },
                  tr("获取验证码"));
}

// Sets the translated texts again before the base class handles the event.
void widgetRegisterMoudle::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void widgetRegisterMoudle::retranslateUi()
{
    phoneTab->setText(tr("手机号"));
    emailTab->setText(tr("邮箱"));
    // labelText is a plain field, so assigning it does not repaint; the update() call is what
    // makes the new text show.
    guestTab->labelText = tr("游客");
    guestTab->update();
    // Repeats the current type for its translated placeholder, without touching the input.
    setAccountType(accountType);
    codeEdit->setPlaceholderText(tr("请输入验证码"));
    passwordEdit->setPlaceholderText(tr("请输入密码"));
    confirmEdit->setPlaceholderText(tr("请再次输入密码"));
    haveAccountLabel->setText(tr("已有账号？"));
    loginLink->setText(linkHtml(tr("去登录"), QStringLiteral("#165DFF")));
    // A disabled button has a request pending, and its caption is left as it is.
    if (registerButton->isEnabled())
        registerButton->setText(tr("注册"));
    setAgreementText(agreementLabel, "widgetRegisterMoudle", QStringLiteral("#165DFF"));
    // Keeps a running count visible: active with 12 left gives "12s". Both tests are needed, as
    // either a stopped timer or a count of 0 means the idle caption.
    getCodeButton->setText(countdownTimer->isActive() && countdownSeconds > 0 ? tr("%1s").arg(countdownSeconds)
                                                                               : tr("获取验证码"));
    repaintTabs();
}
