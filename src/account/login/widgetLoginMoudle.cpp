/*
 * Runs the sign-in page, where one integer, loginType, decides which panel shows, which account
 * rule applies and what the button says. A tab click goes through onLoginTypeChanged to
 * setLoginType, which brings the widgets into line with the new type. A login click checks the
 * input, disables the button and emits loginRequested. The button then stays disabled until
 * setLoginError is called, with a message or an empty string. Construction builds first and
 * connects second, since the connections use the pointers made while building.
 */
#include "account/login/widgetLoginMoudle.h"

#include "account/AccountInputRules.h"
#include "account/ProfileEditDialogStyle.h"
#include "account/login/LoginAgreementCheck.h"
#include "account/login/LoginDialogStyle.h"
#include "account/login/LoginGradientButton.h"
#include "account/login/LoginPasswordFieldWrap.h"
#include "account/login/LoginTabButton.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace LoginDialogStyle;

widgetLoginMoudle::widgetLoginMoudle(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
    connectUi();
}

void widgetLoginMoudle::buildUi()
{
    QVBoxLayout *layout = makePageLayout(this);

    QHBoxLayout *tabLayout = nullptr;
    QWidget *tabRow = makeTabRow(this, &tabLayout);
    phoneTab = new LoginTabButton(tr("手机号"), tabRow);
    emailTab = new LoginTabButton(tr("邮箱"), tabRow);
    guestTab = new LoginTabButton(tr("游客"), tabRow);
    tabLayout->addWidget(phoneTab);
    tabLayout->addWidget(emailTab);
    tabLayout->addWidget(guestTab);
    typeGroup = new QButtonGroup(this);
    // The group ids are the login types: 0 phone, 1 e-mail, 2 guest. onLoginTypeChanged passes the
    // id straight to setLoginType, so these numbers must agree with the tests on loginType.
    typeGroup->addButton(phoneTab, 0);
    typeGroup->addButton(emailTab, 1);
    typeGroup->addButton(guestTab, 2);
    phoneTab->setChecked(true);
    layout->addWidget(tabRow, 0, Qt::AlignHCenter);
    layout->addSpacing(28);

    formHolder = new QWidget(this);
    // The holder and the stack share one fixed height, so the widgets below do not move when the
    // panel changes.
    formHolder->setFixedHeight(146);
    auto *holderLayout = new QVBoxLayout(formHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    // Both panels take formHolder as their parent, so it must exist first; adding them to the
    // stack then moves them under it.
    buildAccountPanel();
    buildGuestPanel();
    formStack = new QStackedWidget(formHolder);
    formStack->setFixedHeight(146);
    formStack->addWidget(accountPanel);
    formStack->addWidget(guestPanel);
    holderLayout->addWidget(formStack);
    layout->addWidget(formHolder, 0, Qt::AlignHCenter);

    bottomSpacer = new QWidget(this);
    bottomSpacer->setFixedHeight(160);
    bottomSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(bottomSpacer);

    errorLabel = new QLabel(this);
    errorLabel->setStyleSheet(pageErrorLabelStyle());
    errorLabel->setAlignment(Qt::AlignCenter);
    errorLabel->setWordWrap(true);
    errorLabel->setMinimumWidth(332);
    errorLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // A hidden label takes no room in the layout, so the space appears only with a message.
    errorLabel->hide();
    layout->addWidget(errorLabel, 0, Qt::AlignHCenter);

    loginButton = new LoginGradientButton(tr("登录"), this);
    layout->addWidget(loginButton, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    // Fills in agreementCheck and agreementLabel, which setLoginType uses below. The name and
    // colour are passed again to setAgreementText in retranslateUi, so change them in both places.
    agreementRow = makeAgreementRow(this, 4, loginAgreementTextStyle(), "widgetLoginMoudle", QStringLiteral("#2580FF"),
                                    &agreementCheck, &agreementLabel);
    layout->addWidget(agreementRow);

    // Comes last because it touches the stack, the agreement widgets, the account field, the
    // button and the tabs.
    setLoginType(0);
    // Asks for focus on the page itself, so that neither field starts out with the caret.
    setFocus();
    accountEdit->clearFocus();
    passwordEdit->clearFocus();
}

void widgetLoginMoudle::buildAccountPanel()
{
    accountPanel = new QWidget(formHolder);
    // Two fields of 44 and two gaps of 16 use 120 of the 134, leaving 14 for the link row. A
    // change to a field or gap must be carried into this total.
    accountPanel->setFixedSize(332, 134);
    auto *panelLayout = new QVBoxLayout(accountPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    auto *accountRow = new QWidget(accountPanel);
    accountRow->setFixedSize(332, 44);
    accountRow->setStyleSheet(accountRowStyle());
    auto *rowLayout = new QHBoxLayout(accountRow);
    // Margins of 20 leave 292 of the 332 for the contents. When the area code is hidden, the
    // layout drops it and the gap of 8, and the edit gets the whole 292.
    rowLayout->setContentsMargins(20, 0, 20, 0);
    rowLayout->setSpacing(8);
    areaCodeLabel = new QLabel(QStringLiteral("+86"), accountRow);
    areaCodeLabel->setStyleSheet(areaCodeLabelStyle());
    areaCodeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    accountEdit = new QLineEdit(accountRow);
    accountEdit->setPlaceholderText(tr("请输入手机号"));
    accountEdit->setFixedHeight(44);
    ProfileEditDialogStyle::applyLineEditStyle(accountEdit, bareLineEditStyle());
    // Focus comes by mouse click, so the Tab key skips this field.
    accountEdit->setFocusPolicy(Qt::ClickFocus);
    rowLayout->addWidget(areaCodeLabel, 0, Qt::AlignVCenter);
    rowLayout->addWidget(accountEdit, 1);
    panelLayout->addWidget(accountRow, 0, Qt::AlignHCenter);
    panelLayout->addSpacing(16);

    auto *wrap = new LoginPasswordFieldWrap(accountPanel);
    wrap->setFixedSize(332, 44);
    passwordEdit = new QLineEdit(wrap);
    passwordEdit->setPlaceholderText(tr("请输入密码"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setFixedHeight(44);
    ProfileEditDialogStyle::applyLineEditStyle(passwordEdit, loginPasswordEditStyle());
    passwordToggle = ProfileEditDialogStyle::createVisibilityToggleButton(wrap);
    // The edit and the button sit in no layout; the wrap is given their pointers instead.
    wrap->lineEdit = passwordEdit;
    wrap->toggleButton = passwordToggle;
    // Where the two overlap, the button has to be on top to be seen and clicked.
    passwordToggle->raise();
    panelLayout->addWidget(wrap, 0, Qt::AlignHCenter);
    panelLayout->addSpacing(16);

    auto *links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    noAccountLabel = new QLabel(tr("没有账号？"), accountPanel);
    noAccountLabel->setStyleSheet(smallHintLabelStyle());
    registerLink = new QLabel(accountPanel);
    forgotLink = new QLabel(accountPanel);
    setupLinkLabel(registerLink, smallHintLabelStyle());
    setupLinkLabel(forgotLink, smallHintLabelStyle());
    registerLink->setText(linkHtml(tr("去注册"), QStringLiteral("#2580FF")));
    forgotLink->setText(linkHtml(tr("忘记密码?"), QStringLiteral("#2580FF")));
    links->addWidget(noAccountLabel);
    links->addWidget(registerLink);
    links->addStretch(1);
    links->addWidget(forgotLink);
    panelLayout->addLayout(links);
}

void widgetLoginMoudle::buildGuestPanel()
{
    guestPanel = new QWidget(formHolder);
    guestPanel->setFixedHeight(146);
    auto *guestLayout = new QVBoxLayout(guestPanel);
    guestLayout->setContentsMargins(0, 0, 0, 0);
    guestLayout->setSpacing(0);
    // The stretch pushes the hint to the bottom: the label takes 16 of the 146, so it starts at
    // 130.
    guestLayout->addStretch(1);
    guestHintLabel = new QLabel(tr("使用游客身份进入使用，部分功能将不能使用！"), guestPanel);
    guestHintLabel->setStyleSheet(guestHintStyle());
    guestHintLabel->setAlignment(Qt::AlignCenter);
    guestHintLabel->setWordWrap(false);
    guestHintLabel->setFixedSize(332, 16);
    guestLayout->addWidget(guestHintLabel, 0, Qt::AlignHCenter);
}

void widgetLoginMoudle::connectUi()
{
    // buttonClicked reports clicks, not setChecked, so checking a tab from code does not change
    // loginType.
    connect(typeGroup, &QButtonGroup::buttonClicked, this, &widgetLoginMoudle::onLoginTypeChanged);
    // The register page has no guest type, so 2 is sent as 0; phone and e-mail keep their number.
    connect(registerLink, &QLabel::linkActivated, this,
            [this] { emit onRegisterLink(loginType == 0 || loginType == 1 ? loginType : 0); });
    connect(forgotLink, &QLabel::linkActivated, this, [this] { emit onForgotPasswordLink(loginType); });
    connect(loginButton, &QPushButton::clicked, this, &widgetLoginMoudle::onLoginClicked);
    ProfileEditDialogStyle::connectVisibilityToggle(passwordEdit, passwordToggle);
}

void widgetLoginMoudle::repaintTabs()
{
    for (QWidget *tab : {static_cast<QWidget *>(phoneTab), static_cast<QWidget *>(emailTab),
                         static_cast<QWidget *>(guestTab)})
        tab->update();
}

void widgetLoginMoudle::onLoginTypeChanged(QAbstractButton *button)
{
    setLoginType(typeGroup->id(button));
}

// Does not move the checked tab: after a click the button group has already done that. Typed text
// is kept across types. For guest the hidden account field keeps its old placeholder, which is set
// again when phone or e-mail is chosen.
void widgetLoginMoudle::setLoginType(int type)
{
    loginType = type;
    formStack->setCurrentWidget(type == 2 ? guestPanel : accountPanel);
    agreementCheck->setVisible(type != 2);
    agreementLabel->setVisible(type != 2);
    areaCodeLabel->setVisible(type == 0);
    if (type == 0)
        accountEdit->setPlaceholderText(tr("请输入手机号"));
    else if (type == 1)
        accountEdit->setPlaceholderText(tr("请输入邮箱"));
    refreshLoginButtonText();
    repaintTabs();
}

// Leaves a disabled button alone, so the "登录中…" or "进入中…" caption survives a language change while
// a request is pending.
void widgetLoginMoudle::refreshLoginButtonText()
{
    if (!loginButton || !loginButton->isEnabled())
        return;
    loginButton->setText(loginType == 2 ? tr("进入使用") : tr("登录"));
}

void widgetLoginMoudle::onLoginClicked()
{
    errorLabel->hide();
    // Guests are exempt, because setLoginType hides the checkbox for them and they could not tick
    // it.
    if (!agreementCheck->isChecked() && loginType != 2) {
        setLoginError(tr("请阅读并同意《隐私协议》和《服务协议》"));
        return;
    }
    if (loginType == 2) {
        loginButton->setEnabled(false);
        loginButton->setText(tr("进入中…"));
        // A guest has no credentials, so both strings are empty and the receiver has to go by the
        // type.
        emit loginRequested(2, QString(), QString());
        return;
    }
    // Both values are trimmed before the checks and are emitted that way, so a password of blanks
    // counts as empty.
    const QString account = accountEdit->text().trimmed();
    const QString password = passwordEdit->text().trimmed();
    if (account.isEmpty()) {
        setLoginError(tr("账号不能为空"));
        return;
    }
    if (loginType == 1 && !isValidEmail(account)) {
        setLoginError(tr("请输入正确的邮箱地址"));
        return;
    }
    if (loginType == 0 && !isValidPhone(account)) {
        setLoginError(tr("请输入正确的手机号"));
        return;
    }
    // The password just has to be non-empty here; the format policy is not applied at sign-in.
    if (password.isEmpty()) {
        setLoginError(tr("密码不能为空"));
        return;
    }
    // Disabled before the emit, so that a second click cannot send the request twice and a
    // receiver that calls setLoginError at once can enable the button again. The other order would
    // undo that.
    loginButton->setEnabled(false);
    loginButton->setText(tr("登录中…"));
    emit loginRequested(loginType, account, password);
}

void widgetLoginMoudle::setLoginError(const QString &msg)
{
    if (loginButton) {
        // Enable first: refreshLoginButtonText returns early on a disabled button, and the pending
        // caption would stay.
        loginButton->setEnabled(true);
        refreshLoginButtonText();
    }
    if (!errorLabel)
        return;
    // An empty message is the way to end a pending request without showing an error.
    if (msg.isEmpty()) {
        errorLabel->clear();
        errorLabel->hide();
        return;
    }
    errorLabel->setText(msg);
    errorLabel->show();
}

// Clears what was typed and masks the password again. The login type, the agreement tick and the
// button's state are left alone; enabling the button is up to setLoginError.
void widgetLoginMoudle::resetInputs()
{
    accountEdit->clear();
    passwordEdit->clear();
    passwordEdit->setEchoMode(QLineEdit::Password);
    // The icon is separate from the echo mode, so both are reset to keep them in step.
    passwordToggle->setIcon(QIcon(QStringLiteral(":/images/invisible.png")));
    errorLabel->clear();
    errorLabel->hide();
}

// Translated text is stored in the widgets as plain strings, so it must be set again when the
// language changes.
void widgetLoginMoudle::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void widgetLoginMoudle::retranslateUi()
{
    phoneTab->setText(tr("手机号"));
    emailTab->setText(tr("邮箱"));
    guestTab->setText(tr("游客"));
    // Reapplies the current type to translate the account placeholder and the button caption; the
    // panel shown stays the same.
    setLoginType(loginType);
    passwordEdit->setPlaceholderText(tr("请输入密码"));
    noAccountLabel->setText(tr("没有账号？"));
    registerLink->setText(linkHtml(tr("去注册"), QStringLiteral("#2580FF")));
    forgotLink->setText(linkHtml(tr("忘记密码?"), QStringLiteral("#2580FF")));
    guestHintLabel->setText(tr("使用游客身份进入使用，部分功能将不能使用！"));
    setAgreementText(agreementLabel, "widgetLoginMoudle", QStringLiteral("#2580FF"));
    refreshLoginButtonText();
    repaintTabs();
}
