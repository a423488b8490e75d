// The login dialog and its three pages on their own: what each page accepts
// and emits, the moves between the pages, the code countdowns and the keys.

#include "account/AccountInputRules.h"
#include "account/login/AuthGradientCapsuleButton.h"
#include "account/login/CustomLoginWindow.h"
#include "account/login/LoginAgreementCheck.h"
#include "account/login/LoginDialogStyle.h"
#include "account/login/LoginGradientButton.h"
#include "account/login/LoginTabButton.h"
#include "account/login/RegisterGuestTabLabel.h"
#include "account/login/RegisterTabButton.h"
#include "account/login/widgetForgotpassMoudle.h"
#include "account/login/widgetLoginMoudle.h"
#include "account/login/widgetRegisterMoudle.h"
#include "resources/KavroI18n.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

// Builds single pages or a whole CustomLoginWindow with no controller attached, works the widgets
// directly and watches the outgoing signals with QSignalSpy. The test itself plays the
// controller's part by calling setLoginError(), onVerifyCodeSendSuccess() and the like. A login,
// registration or reset request marks its button busy until such a call, so several tests check
// both halves. The tests share no fields; what reaches past a test is an installed translator,
// which the two language tests remove again because the others compare Chinese texts. The later
// tests paint widgets into images and check single pixels.
class TestLoginPages : public QObject
{
    Q_OBJECT
private slots:
    void loginInput_data();
    void loginInput();
    void guestEntersWithoutAgreement();
    void busyButtonKeepsItsText();
    void registerInput_data();
    void registerInput();
    void forgotInput_data();
    void forgotInput();
    void codeRequests();
    void countdownRunsSixtyTicks();
    void pageMoves();
    void forgotPageFromController();
    void escapeAndCloseReject();
    void returnOnBusyButtonDoesNothing();
    void closeButtonPlace();
    void countdownSurvivesLanguageChange();
    void tabUnderline_data();
    void tabUnderline();
    void capsuleStates();
    void agreementTick();
    void englishTextsFit();
};

namespace {

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
}

} // namespace

// Rows with two faults fix the order of the checks: agreement, then account, then password. Tab 0
// is the phone form and 1 the e-mail form.
void TestLoginPages::loginInput_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");      // empty: a request goes out
    QTest::addColumn<QString>("sentAccount");

    const QString badPhone = "请输入正确的手机号";
    // The prefix and the dashes pass the check but are sent as typed; only the outer blanks go, so
    // " +86 138-0013-8000 " leaves as "+86 138-0013-8000".
    QTest::newRow("phone typed with +86, dashes and blanks")
        << 0 << true << " +86 138-0013-8000 " << " pw " << QString() << "+86 138-0013-8000";
    QTest::newRow("phone digits only") << 0 << true << "13800138000" << "x" << QString() << "13800138000";
    // Even with the 86 taken as a country prefix, 12 digits remain, one more than the 11 of the
    // accepted numbers.
    QTest::newRow("14 digits starting with 86") << 0 << true << "86138001380001" << "pw" << badPhone << QString();
    QTest::newRow("11 digits starting with 12") << 0 << true << "12800138000" << "pw" << badPhone << QString();
    QTest::newRow("e-mail on the phone tab") << 0 << true << "a@b.cn" << "pw" << badPhone << QString();
    QTest::newRow("e-mail") << 1 << true << " a@b.cn " << "pw" << QString() << "a@b.cn";
    QTest::newRow("e-mail without a dot after @") << 1 << true << "a.b@cn" << "pw" << "请输入正确的邮箱地址"
                                                  << QString();
    QTest::newRow("empty account before bad password") << 1 << true << "  " << "" << "账号不能为空" << QString();
    QTest::newRow("bad account before empty password") << 0 << true << "123" << "" << badPhone << QString();
    QTest::newRow("empty password") << 0 << true << "13800138000" << "   " << "密码不能为空" << QString();
    QTest::newRow("agreement first") << 0 << false << "" << "" << "请阅读并同意《隐私协议》和《服务协议》"
                                     << QString();
}

// Runs once per row. An input error must stop the click on the page: no signal, a shown message
// and a button that can be pressed again. A good row must emit once and leave the button busy.
void TestLoginPages::loginInput()
{
    QFETCH(int, tab);
    QFETCH(bool, agreed);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, error);
    QFETCH(QString, sentAccount);

    widgetLoginMoudle page;
    QSignalSpy spy(&page, &widgetLoginMoudle::loginRequested);
    QTest::mouseClick(tab == 0 ? page.phoneTab : page.emailTab, Qt::LeftButton);
    QCOMPARE(page.loginType, tab);
    page.agreementCheck->setChecked(agreed);
    typeInto(page.accountEdit, account);
    typeInto(page.passwordEdit, password);
    page.loginButton->click();

    if (!error.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(page.errorLabel->text(), error);
        // isHidden() and not isVisible(): the page is never shown, so isVisible() would be false
        // for each of its children.
        QVERIFY(!page.errorLabel->isHidden());
        QVERIFY(page.loginButton->isEnabled());
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), tab);
    QCOMPARE(spy.at(0).at(1).toString(), sentAccount);
    QCOMPARE(spy.at(0).at(2).toString(), password.trimmed());
    QVERIFY(page.errorLabel->isHidden());
    QVERIFY(!page.loginButton->isEnabled());
    QCOMPARE(page.loginButton->text(), QString("登录中…"));
}

// Type 2 is the guest entry: it skips the agreement and the input checks and emits an empty
// account and password. The button still turns busy, so a later setLoginError() has to release it.
void TestLoginPages::guestEntersWithoutAgreement()
{
    widgetLoginMoudle page;
    QSignalSpy spy(&page, &widgetLoginMoudle::loginRequested);
    page.agreementCheck->setChecked(false);
    QTest::mouseClick(page.guestTab, Qt::LeftButton);
    QCOMPARE(page.loginButton->text(), QString("进入使用"));
    QVERIFY(page.agreementCheck->isHidden());
    page.loginButton->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QList<QVariant>{2, QString(), QString()}));
    QCOMPARE(page.loginButton->text(), QString("进入中…"));

    // A failure shown on the guest tab restores its own text.
    page.setLoginError("网络异常，请重试");
    QVERIFY(page.loginButton->isEnabled());
    QCOMPARE(page.loginButton->text(), QString("进入使用"));
    page.setLoginError(QString());
    QVERIFY(page.errorLabel->isHidden());
}

// Neither a change of tab nor resetInputs() may end the busy state while the request is open, or a
// second one could be sent. The agreement box is left alone, so the test also relies on it being
// ticked from the start.
void TestLoginPages::busyButtonKeepsItsText()
{
    widgetLoginMoudle page;
    typeInto(page.accountEdit, "13800138000");
    typeInto(page.passwordEdit, "a");
    page.loginButton->click();
    QTest::mouseClick(page.guestTab, Qt::LeftButton);
    QCOMPARE(page.loginButton->text(), QString("登录中…"));
    page.resetInputs();
    QVERIFY(!page.loginButton->isEnabled());
    QVERIFY(page.accountEdit->text().isEmpty());
}

// An empty field wins over a mismatch: in "no password" and "no confirmation" the two entries
// differ as well, yet the empty one is reported.
void TestLoginPages::registerInput_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<QStringList>("fields"); // account, password, confirmation, code
    QTest::addColumn<QString>("error");

    const QString policy = passwordPolicyMessage();
    // The leading blank of the password is trimmed before the comparison, so " abc123" and
    // "abc123" match; the blanks inside the number are accepted too.
    QTest::newRow("phone") << 0 << true << QStringList{" 138 0013 8000 ", " abc123", "abc123", " 123456 "} << QString();
    QTest::newRow("e-mail") << 1 << true << QStringList{"a@b.cn", "abc123", "abc123", "1"} << QString();
    QTest::newRow("agreement") << 0 << false << QStringList{"", "", "", ""} << "请阅读并同意《隐私协议》和《服务协议》";
    QTest::newRow("empty account") << 0 << true << QStringList{" ", "abc123", "abc123", "1"} << "账号不能为空";
    QTest::newRow("bad e-mail") << 1 << true << QStringList{"a@b", "abc123", "abc123", "1"} << "请输入正确的邮箱地址";
    QTest::newRow("bad phone") << 0 << true << QStringList{"a@b.cn", "abc123", "abc123", "1"} << "请输入正确的手机号";
    QTest::newRow("no code") << 0 << true << QStringList{"13800138000", "abc123", "abc123", " "} << "验证码不能为空";
    QTest::newRow("no password") << 0 << true << QStringList{"13800138000", "", "abc123", "1"} << "密码不能为空";
    QTest::newRow("no confirmation") << 0 << true << QStringList{"13800138000", "abc123", "", "1"}
                                     << "再次确认密码不能为空";
    QTest::newRow("mismatch before policy") << 0 << true << QStringList{"13800138000", "1", "2", "1"}
                                            << "两次输入的密码不一致";
    // The two entries agree, so the policy is the only check left to fail.
    QTest::newRow("policy") << 0 << true << QStringList{"13800138000", "12345", "12345", "1"} << policy;
}

void TestLoginPages::registerInput()
{
    QFETCH(int, type);
    QFETCH(bool, agreed);
    QFETCH(QStringList, fields);
    QFETCH(QString, error);

    widgetRegisterMoudle page;
    QSignalSpy spy(&page, &widgetRegisterMoudle::registerRequested);
    QTest::mouseClick(type == 0 ? page.phoneTab : page.emailTab, Qt::LeftButton);
    page.agreementCheck->setChecked(agreed);
    typeInto(page.accountEdit, fields[0]);
    typeInto(page.passwordEdit, fields[1]);
    typeInto(page.confirmEdit, fields[2]);
    typeInto(page.codeEdit, fields[3]);
    page.registerButton->click();
    if (!error.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(page.errorLabel->text(), error);
        QVERIFY(page.registerButton->isEnabled());
        return;
    }
    QCOMPARE(spy.count(), 1);
    // The signal's order is account, code, password, not the order of the row, hence the indexes
    // 0, 3, 1. The confirmation is not sent. Blanks inside the number stay: " 138 0013 8000 " goes
    // out as "138 0013 8000".
    QCOMPARE(spy.at(0), (QList<QVariant>{fields[0].trimmed(), fields[3].trimmed(), fields[1].trimmed()}));
    QVERIFY(!page.registerButton->isEnabled());
    // Unlike the login button, this one keeps its text while busy; only its enabled state changes.
    QCOMPARE(page.registerButton->text(), QString("注册"));
    page.setRegisterError(QString());
    QVERIFY(page.registerButton->isEnabled());
    QVERIFY(page.errorLabel->text().isEmpty());
}

// This page only asks for a non-empty account: "not-a-number" is sent on, where the phone forms of
// the other two pages would refuse it.
void TestLoginPages::forgotInput_data()
{
    QTest::addColumn<QStringList>("fields"); // account, code, new, confirmation
    QTest::addColumn<QString>("error");
    QTest::newRow("badly formed account is taken") << QStringList{"not-a-number", "1", "abc123", "abc123"}
                                                   << QString();
    QTest::newRow("empty account") << QStringList{"", "1", "abc123", "abc123"} << "账号不能为空";
    QTest::newRow("no code") << QStringList{"13800138000", "", "abc123", "abc123"} << "验证码不能为空";
    QTest::newRow("no password") << QStringList{"13800138000", "1", "", "abc123"} << "密码不能为空";
    QTest::newRow("no confirmation") << QStringList{"13800138000", "1", "abc123", ""} << "再次确认密码不能为空";
    QTest::newRow("mismatch") << QStringList{"13800138000", "1", "abc123", "abc124"} << "两次输入的密码不一致";
    QTest::newRow("policy") << QStringList{"13800138000", "1", "abc", "abc"} << passwordPolicyMessage();
}

void TestLoginPages::forgotInput()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, error);
    widgetForgotpassMoudle page;
    QSignalSpy spy(&page, &widgetForgotpassMoudle::forgetPasswordRequested);
    typeInto(page.accountEdit, fields[0]);
    typeInto(page.codeEdit, fields[1]);
    typeInto(page.newPasswordEdit, fields[2]);
    typeInto(page.confirmEdit, fields[3]);
    page.confirmButton->click();
    if (!error.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(page.errorLabel->text(), error);
        return;
    }
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0), (QList<QVariant>{fields[0], fields[1], fields[2], fields[3]}));
    QVERIFY(!page.confirmButton->isEnabled());
}

// Checks the three arguments of a code request: account, purpose (1 to register, 2 to reset) and
// area code, which is "86" for a phone number and empty for an e-mail address.
void TestLoginPages::codeRequests()
{
    CustomLoginWindow window;
    QSignalSpy codes(&window, &CustomLoginWindow::getVerifyCodeRequested);
    widgetRegisterMoudle *reg = window.registerPage;

    // The agreement is not needed for a code; every valid click asks again.
    reg->agreementCheck->setChecked(false);
    typeInto(reg->accountEdit, " 13800138000 ");
    reg->getCodeButton->click();
    // The click does not lock the button; only a successful send starts the countdown that does,
    // so a second click gives a second signal.
    reg->getCodeButton->click();
    QCOMPARE(codes.count(), 2);
    QCOMPARE(codes.at(0), (QList<QVariant>{"13800138000", 1, "86"}));
    QVERIFY(reg->getCodeButton->isEnabled());
    window.setRegisterError("验证码发送失败");
    QVERIFY(reg->getCodeButton->isEnabled());
    QCOMPARE(reg->errorLabel->text(), QString("验证码发送失败"));

    QTest::mouseClick(reg->emailTab, Qt::LeftButton);
    typeInto(reg->accountEdit, "a@b");
    reg->getCodeButton->click();
    QCOMPARE(codes.count(), 2);
    QCOMPARE(reg->errorLabel->text(), QString("请输入正确的邮箱地址"));
    typeInto(reg->accountEdit, "a@b.cn");
    reg->getCodeButton->click();
    QCOMPARE(codes.last(), (QList<QVariant>{"a@b.cn", 1, QString()}));

    widgetForgotpassMoudle *forgot = window.forgotPage;
    forgot->setAccountType(1);
    typeInto(forgot->accountEdit, "user@mail.cn");
    forgot->getCodeButton->click();
    QCOMPARE(codes.last(), (QList<QVariant>{"user@mail.cn", 2, QString()}));
}

// Calls the tick slot by hand in place of waiting a minute. No event loop runs between the calls,
// so the real timer cannot slip in ticks of its own.
void TestLoginPages::countdownRunsSixtyTicks()
{
    CustomLoginWindow window;
    widgetRegisterMoudle *reg = window.registerPage;
    // 3 belongs to neither page, so no countdown may start.
    window.onVerifyCodeSendSuccess(3);
    QVERIFY(!reg->countdownTimer->isActive());
    QVERIFY(!window.forgotPage->countdownTimer->isActive());

    window.onVerifyCodeSendSuccess(1);
    QVERIFY(!reg->getCodeButton->isEnabled());
    QCOMPARE(reg->getCodeButton->text(), QString("60s"));
    QCOMPARE(reg->countdownTimer->interval(), 1000);
    reg->onVerifyCodeCountdown();
    QCOMPARE(reg->getCodeButton->text(), QString("59s"));
    window.onVerifyCodeSendSuccess(1); // restarts at 60
    QCOMPARE(reg->countdownSeconds, 60);
    // 59 ticks take 60 down to 1, which still locks the button; the 60th reaches 0 and releases
    // it.
    for (int i = 0; i < 59; ++i)
        reg->onVerifyCodeCountdown();
    QCOMPARE(reg->getCodeButton->text(), QString("1s"));
    QVERIFY(!reg->getCodeButton->isEnabled());
    reg->onVerifyCodeCountdown();
    QVERIFY(reg->getCodeButton->isEnabled());
    QCOMPARE(reg->getCodeButton->text(), QString("获取验证码"));
    QVERIFY(!reg->countdownTimer->isActive());
    reg->stopGetCodeCountdown(); // already ended: nothing changes
    QVERIFY(reg->getCodeButton->isEnabled());

    window.onVerifyCodeSendSuccess(2);
    QVERIFY(window.forgotPage->countdownTimer->isActive());
    // Stopping early must leave the same state as running out: the plain text and 0 seconds.
    window.forgotPage->stopGetCodeCountdown();
    QCOMPARE(window.forgotPage->getCodeButton->text(), QString("获取验证码"));
    QCOMPARE(window.forgotPage->countdownSeconds, 0);
}

// Links are followed by emitting their signal, which needs no shown window. The login page's tab
// decides the form of the page its links lead to. Inputs and countdowns are dropped on the way,
// except that switchToLoginPage() called directly keeps the register inputs.
void TestLoginPages::pageMoves()
{
    CustomLoginWindow window;
    widgetLoginMoudle *login = window.loginPage;
    widgetRegisterMoudle *reg = window.registerPage;

    // E-mail tab to register: e-mail form; the login inputs are gone.
    QTest::mouseClick(login->emailTab, Qt::LeftButton);
    typeInto(login->accountEdit, "a@b.cn");
    emit login->registerLink->linkActivated(" ");
    QCOMPARE(window.pageStack->currentIndex(), 1);
    QVERIFY(reg->emailTab->isChecked());
    QCOMPARE(reg->accountType, 1);
    QVERIFY(login->accountEdit->text().isEmpty());
    // The default button has to move with the page, as Return presses it; otherwise Return would
    // act on a page that is no longer in front.
    QVERIFY(reg->registerButton->isDefault());
    QVERIFY(!login->loginButton->isDefault());

    // A registration answered: back to login, the register inputs stay.
    typeInto(reg->accountEdit, "a@b.cn");
    window.onVerifyCodeSendSuccess(1);
    window.switchToLoginPage();
    QCOMPARE(window.pageStack->currentIndex(), 0);
    QCOMPARE(reg->accountEdit->text(), QString("a@b.cn"));
    QVERIFY(!reg->countdownTimer->isActive());
    QVERIFY(login->loginButton->isDefault());

    // The "去登录" link empties the register page, ends its countdown and
    // keeps its tab.
    emit login->registerLink->linkActivated(" ");
    typeInto(reg->passwordEdit, "abc123");
    // Stands for a password the user has made readable; leaving the page must mask it again.
    reg->passwordEdit->setEchoMode(QLineEdit::Normal);
    window.onVerifyCodeSendSuccess(1);
    QVERIFY(reg->countdownTimer->isActive());
    emit reg->loginLink->linkActivated(" ");
    QCOMPARE(window.pageStack->currentIndex(), 0);
    QVERIFY(!reg->countdownTimer->isActive());
    QVERIFY(reg->getCodeButton->isEnabled());
    QCOMPARE(reg->getCodeButton->text(), QString("获取验证码"));
    QVERIFY(reg->accountEdit->text().isEmpty());
    QVERIFY(reg->passwordEdit->text().isEmpty());
    QCOMPARE(reg->passwordEdit->echoMode(), QLineEdit::Password);
    QVERIFY(login->emailTab->isChecked());
    QCOMPARE(login->loginType, 1);

    // The guest tab's links give the phone form.
    login->setLoginType(2);
    emit login->registerLink->linkActivated(" ");
    QVERIFY(reg->phoneTab->isChecked());
    emit reg->loginLink->linkActivated(" ");

    // To the forgot page and back: its inputs and error are gone each time.
    QTest::mouseClick(login->emailTab, Qt::LeftButton);
    emit login->forgotLink->linkActivated(" ");
    QCOMPARE(window.pageStack->currentIndex(), 2);
    QCOMPARE(window.forgotPage->accountType, 1);
    typeInto(window.forgotPage->accountEdit, "x@y.cn");
    window.setForgetPasswordError("错误");
    emit window.forgotPage->backToLogin();
    QCOMPARE(window.pageStack->currentIndex(), 0);
    QVERIFY(window.forgotPage->accountEdit->text().isEmpty());
    QVERIFY(window.forgotPage->errorLabel->text().isEmpty());
    QVERIFY(login->emailTab->isChecked());
}

// Calls the window's own switch without a link, and first puts the other pages in a state to be
// cleaned: a busy login button and a register error. The call must clear both.
void TestLoginPages::forgotPageFromController()
{
    CustomLoginWindow window;
    window.loginPage->loginButton->setEnabled(false);
    window.setRegisterError("x");
    window.switchToForgotPasswordPage();
    QCOMPARE(window.pageStack->currentIndex(), 2);
    QVERIFY(window.loginPage->loginButton->isEnabled());
    QVERIFY(window.registerPage->errorLabel->text().isEmpty());
    QVERIFY(!window.forgotPage->areaCodeLabel->isHidden());
    QCOMPARE(window.forgotPage->accountEdit->placeholderText(), QString("请输入手机号"));
    QVERIFY(window.forgotPage->confirmButton->isDefault());

    window.switchToLoginPage();
    // From the guest tab this call gives the e-mail form, while the guest tab's register link
    // gives the phone form.
    window.loginPage->setLoginType(2);
    window.switchToForgotPasswordPage();
    QCOMPARE(window.forgotPage->accountType, 1);
    QCOMPARE(window.forgotPage->accountEdit->placeholderText(), QString("请输入邮箱"));
}

void TestLoginPages::escapeAndCloseReject()
{
    for (bool useEscape : {true, false}) {
        CustomLoginWindow window;
        QSignalSpy login(&window, &CustomLoginWindow::loginRequested);
        // exec() blocks, so the action is queued beforehand; the 0 ms timer fires once exec() runs
        // its event loop. The captured references stay valid, as exec() returns before the loop
        // body ends.
        QTimer::singleShot(0, &window, [&] {
            if (useEscape)
                QTest::keyClick(&window, Qt::Key_Escape);
            else
                window.closeButton->click();
        });
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QCOMPARE(login.count(), 0);
    }
}

// Return goes to the dialog, which presses its default button; a disabled one ignores it.
// setLoginError() frees the button, so the last Return sends again and the count goes from 1 to 2.
void TestLoginPages::returnOnBusyButtonDoesNothing()
{
    CustomLoginWindow window;
    QSignalSpy login(&window, &CustomLoginWindow::loginRequested);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    typeInto(window.loginPage->accountEdit, "13800138000");
    typeInto(window.loginPage->passwordEdit, "pw");
    QTest::keyClick(&window, Qt::Key_Return);
    QCOMPARE(login.count(), 1);
    QTest::keyClick(&window, Qt::Key_Return);
    QTest::keyClick(&window, Qt::Key_Enter);
    QCOMPARE(login.count(), 1);
    window.setLoginError("密码错误");
    QTest::keyClick(&window, Qt::Key_Return);
    QCOMPARE(login.count(), 2);
}

void TestLoginPages::closeButtonPlace()
{
    CustomLoginWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.contentPanel->width(), 388);
    QCOMPARE(window.closeButton->size(), QSize(22, 22));
    // 12 px from the top and 12 px from the right edge: 388 - 22 - 12 = 354.
    QCOMPARE(window.closeButton->pos(), QPoint(354, 12));
}

void TestLoginPages::countdownSurvivesLanguageChange()
{
    QTranslator english;
    QVERIFY(KavroI18n::loadCatalogue(english, "en_US"));
    CustomLoginWindow window;
    window.onVerifyCodeSendSuccess(1);
    // One tick brings the text to 59s, so a language change that wrote the plain button text over
    // it, or restarted the countdown, would show.
    window.registerPage->onVerifyCodeCountdown();
    QVERIFY(QCoreApplication::installTranslator(&english));
    // The language change is posted to the windows, so the new texts appear only once events run.
    QTRY_COMPARE(window.registerPage->phoneTab->text(), QString("Phone"));
    QCOMPARE(window.registerPage->getCodeButton->text(), QString("59s"));
    QCOMPARE(window.registerPage->phoneTab->text(), QString("Phone"));
    QCOMPARE(window.loginPage->loginButton->text(), QString("Login"));
    // The ending countdown must fetch its text anew, in the language now in force.
    window.registerPage->stopGetCodeCountdown();
    QCOMPARE(window.registerPage->getCodeButton->text(), QString("Get Code"));
    QCoreApplication::removeTranslator(&english);
    QTRY_COMPARE(window.loginPage->loginButton->text(), QString("登录"));
}

// The bar is 2 px narrower than the tab and lies on its bottom edge: a height of 30 gives a 2 px
// bar from 30 - 2 = 28. A fifteenth of the height fits the rows, 30 to 2 and 45 to 3, with 10
// still giving 1.
void TestLoginPages::tabUnderline_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("bar");
    QTest::newRow("80 x 30 tab") << QSize(80, 30) << QRect(0, 28, 78, 2);
    QTest::newRow("10 px high") << QSize(80, 10) << QRect(0, 9, 78, 1);
    QTest::newRow("45 px high") << QSize(80, 45) << QRect(0, 42, 78, 3);
}

void TestLoginPages::tabUnderline()
{
    QFETCH(QSize, size);
    QFETCH(QRect, bar);
    QWidget tab;
    tab.resize(size);
    for (bool active : {true, false}) {
        QImage image(size, QImage::Format_ARGB32);
        // On a transparent ground the alpha tells painted pixels from untouched ones.
        image.fill(Qt::transparent);
        QPainter p(&image);
        LoginDialogStyle::paintTabUnderline(&p, &tab, active);
        p.end();
        const QColor colour = active ? QColor(0x165DFF) : QColor(0x2A2B3F);
        // The bar's middle is solid; outside it nothing is painted.
        QCOMPARE(image.pixelColor(bar.center()), colour);
        QCOMPARE(image.pixelColor(bar.center().x(), bar.top() - 1).alpha(), 0);
        // QRect::right() is the last column inside, so for a 78 px bar it is 77: column 78 must be
        // empty, while column 75, checked next, must carry some colour, even if partly
        // transparent.
        QCOMPARE(image.pixelColor(bar.right() + 1, bar.center().y()).alpha(), 0);
        QVERIFY(image.pixelColor(bar.right() - 2, bar.center().y()).alpha() > 0);
    }
}

void TestLoginPages::capsuleStates()
{
    QWidget host;
    host.resize(200, 60);
    // Black behind the capsule adds no colour of its own, so 60 % opacity can be read as 6/10 of
    // the blue value.
    QPalette black = host.palette();
    black.setColor(QPalette::Window, Qt::black);
    host.setPalette(black);
    host.setAutoFillBackground(true);
    AuthGradientCapsuleButton capsule("x", &host, 12, 116);
    AuthGradientCapsuleButton wide("a much longer text than fits in it", &host, 12, 116);
    QCOMPARE(wide.sizeHint(), QSize(116, 44));
    // Both buttons lie at the host's origin with no layout; the later one is on top and would
    // cover the sampled point.
    wide.hide();
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Samples near the left end at half of the 44 px height, and grabs the host rather than the
    // capsule so that the black behind is in the picture.
    auto sample = [&] { return host.grab().toImage().pixelColor(capsule.mapTo(&host, QPoint(8, 22))); };
    const QColor enabled = sample();
    capsule.setEnabled(false);
    // An enabled blue of 255, say, should drop to about 153; the 10 allowed either way covers
    // rounding.
    const QColor disabled = sample();
    // The brand blue at 60 % over the black behind it.
    QVERIFY2(qAbs(disabled.blue() - enabled.blue() * 6 / 10) <= 10,
             qPrintable(disabled.name() + " " + enabled.name()));
    QSignalSpy clicked(&capsule, &QPushButton::clicked);
    QTest::mouseClick(&capsule, Qt::LeftButton);
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!capsule.isDown());
}

void TestLoginPages::agreementTick()
{
    LoginAgreementCheck tick(nullptr);
    QCOMPARE(tick.size(), QSize(10, 10));
    QCOMPARE(tick.sizeHint(), QSize(10, 10));
    tick.setChecked(true);
    QImage on = tick.grab().toImage();
    QCOMPARE(on.pixelColor(5, 2), QColor(0x2580FF));
    tick.setChecked(false);
    QImage off = tick.grab().toImage();
    QVERIFY(off.pixelColor(5, 5) != QColor(0x2580FF));
    QVERIFY(off.pixelColor(0, 5).red() > 60); // the thin grey ring
}

// Columns of `image` that hold ink above the underline (any alpha).
static bool inkInColumn(const QImage &image, int x, int bottom)
{
    // The row `bottom` itself is not looked at. Only alpha counts, so the caller must start from a
    // transparent image.
    for (int y = 0; y < bottom; ++y)
        if (image.pixelColor(x, y).alpha() > 0)
            return true;
    return false;
}

// Guards the layout against the English texts: tabs, the questions before the links and the
// agreement lines must all fit. The window is built after the translator is installed and then
// shown, so that its sizes come from those texts.
void TestLoginPages::englishTextsFit()
{
    QTranslator english;
    QVERIFY(KavroI18n::loadCatalogue(english, "en_US"));
    QVERIFY(QCoreApplication::installTranslator(&english));
    CustomLoginWindow window;
    QTRY_COMPARE(window.registerPage->phoneTab->text(), QString("Phone"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Every tab's text stays inside its tab: no ink in the edge columns.
    const QList<QWidget *> tabs{window.loginPage->phoneTab,    window.loginPage->emailTab,
                                window.loginPage->guestTab,    window.registerPage->phoneTab,
                                window.registerPage->emailTab,
                                static_cast<QWidget *>(window.registerPage->guestTab)};
    for (QWidget *tab : tabs) {
        QImage image(tab->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground leaves the window background out, so that it
        // does not count as ink.
        tab->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // Leaves out the bottom 3 rows for the underline: at a height of 30 the rows 0 to 26 are
        // searched, and the bar starts at 28.
        const int bottom = tab->height() - 3;
        QVERIFY2(!inkInColumn(image, 0, bottom) && !inkInColumn(image, tab->width() - 1, bottom),
                 qPrintable(tab->objectName() + QLatin1Char(' ') + tab->property("text").toString()));
    }
    // Both pages name the phone tab alike, each tab's text whole even at the
    // smallest size a tab takes.
    QCOMPARE(window.registerPage->phoneTab->text(), window.loginPage->phoneTab->text());
    for (QWidget *tab : tabs) {
        QFont smallest = tab->font();
        smallest.setPixelSize(10);
        // The list holds different classes as QWidget, which has no text(), so the text is read as
        // a property.
        const QString text = tab->property("text").toString();
        QVERIFY2(QFontMetrics(smallest).horizontalAdvance(text) <= tab->width() - 4, qPrintable(text));
    }
    // A question and the link after it are two words apart, not one.
    for (QLabel *question : {window.loginPage->noAccountLabel, window.registerPage->haveAccountLabel}) {
        QVERIFY2(question->text().endsWith(QLatin1Char(' ')), qPrintable(question->text()));
        QVERIFY(question->width() >= QFontMetrics(question->font()).horizontalAdvance(question->text()));
    }
    // The agreement lines stay inside their pages.
    for (QWidget *page : {static_cast<QWidget *>(window.loginPage), static_cast<QWidget *>(window.registerPage)}) {
        // A page behind the front one may not have its final layout yet, so each is brought to the
        // front and its layout activated before anything is measured.
        window.pageStack->setCurrentWidget(page);
        QTRY_VERIFY(page->isVisible());
        page->layout()->activate();
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (!label->text().contains(QLatin1String("Privacy Policy")))
                continue;
            const QRect onPage(label->mapTo(page, QPoint(0, 0)), label->size());
            QVERIFY(label->width() >= label->sizeHint().width());
            // onPage.right() is the last column the label covers, so it must be below the page
            // width, not equal to it.
            QVERIFY(onPage.left() >= 0 && onPage.right() < page->width());
        }
    }
    QCoreApplication::removeTranslator(&english);
}

QTEST_MAIN(TestLoginPages)
#include "tst_LoginPages.moc"
