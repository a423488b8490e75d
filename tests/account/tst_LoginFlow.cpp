// The login dialog end to end: the real login controller and its clients
// against the stand-in service over HTTP, the dialog run modally.

#include "ApiTestSupport.h"
#include "platform/SettingsStore.h"
#include "ModalRun.h"

#include "account/login/AuthGradientCapsuleButton.h"
#include "account/login/CustomLoginWindow.h"
#include "account/login/LoginGradientButton.h"
#include "account/login/LoginTabButton.h"
#include "account/login/widgetForgotpassMoudle.h"
#include "account/login/widgetLoginMoudle.h"
#include "account/login/widgetRegisterMoudle.h"
#include "api/ApiErrorText.h"
#include "api/LoginController.h"
#include "platform/InMemoryDataProtection.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

// Plays the user on the dialog's real widgets and checks both what they show and what reached the
// service. Each test joins its own controller and window with attachLoginWindow(), then hands
// ModalRun::exec() a lambda that works the open dialog. The service and the global settings are
// shared by the whole run. init() clears the stored login, the faults and the request log before
// each test but removes no accounts, so each test that needs one has its own address or number.
class TestLoginFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void registerByPhone();
    void loginByEmail();
    void forgotPasswordWhileLoggedOut();
    void guestMode();
    void answerAfterTheDialogClosed();

private:
    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_service;
};

void TestLoginFlow::initTestCase()
{
    QVERIFY(m_service.start());
    Platform::SettingsStore &s = Platform::SettingsStore::global();
    s.setValue("api/baseUrl", m_service.baseUrl().toString());
    // The clients have to sign with the key the service knows, so the service's own key is copied
    // into the settings.
    s.setValue("api/secretKey", m_service.signing().key);
}

void TestLoginFlow::init()
{
    // A test that signs in leaves its login in the store; removed here, it cannot make the next
    // controller start logged in.
    Platform::SettingsStore::global().remove("Login");
    m_service.clearFaults();
    m_service.clearRequests();
}

// The service is told to answer a registration without a token, so success leads back to the login
// page, not to a logged-in controller. The last line puts the shared service back.
void TestLoginFlow::registerByPhone()
{
    Platform::InMemoryDataProtection protection;
    LoginController controller(nullptr, &protection);
    m_service.backend().setRegisterReturnsToken(false);
    CustomLoginWindow window;
    controller.attachLoginWindow(&window);
    widgetRegisterMoudle *reg = window.registerPage;
    const QString phone = "13900139000";

    // A failed QVERIFY or QCOMPARE returns only from the lambda it stands in, so it ends this
    // script while the checks after exec() still run.
    const int result = ModalRun::exec(window, [&] {
        emit window.loginPage->registerLink->linkActivated(" ");
        QCOMPARE(window.pageStack->currentIndex(), 1);
        reg->accountEdit->setText(phone);
        // The 200 ms delay opens a gap between click and answer in which the countdown can be seen
        // not to have started.
        m_service.setFault("home/account/sendVerify", Standin::Fault::delay(200), 1);
        reg->getCodeButton->click();
        // The countdown waits for the service's answer.
        QVERIFY(reg->getCodeButton->isEnabled());
        QVERIFY(!reg->countdownTimer->isActive());
        QTRY_VERIFY(reg->countdownTimer->isActive());
        QCOMPARE(reg->getCodeButton->text(), QString("60s"));
        QCOMPARE(m_service.lastRequest("home/account/sendVerify").field("areaCode"), QString("86"));
        // 1 is the purpose of a registration code here; the forgotten password flow asks with 2.
        const QString code = m_service.backend().verificationCode(phone, 1);
        QVERIFY(!code.isEmpty());

        reg->passwordEdit->setText("abc123");
        reg->confirmEdit->setText("abc123");
        // Only the code is wrong, so the refusal has no other cause. The button must come back
        // enabled, as click() on a disabled button does nothing and the second try would be lost.
        reg->codeEdit->setText("000000");
        reg->registerButton->click();
        QVERIFY(!reg->registerButton->isEnabled());
        QTRY_COMPARE(reg->errorLabel->text(), apiErrorMessage(2009));
        QVERIFY(reg->registerButton->isEnabled());

        reg->codeEdit->setText(code);
        reg->registerButton->click();
        // The inputs survive this way back; the register page's own link to the login page would
        // empty them.
        QTRY_COMPARE(window.pageStack->currentIndex(), 0);
        QCOMPARE(reg->accountEdit->text(), phone);
        QCOMPARE(reg->passwordEdit->text(), QString("abc123"));
        QVERIFY(reg->errorLabel->text().isEmpty());
        QVERIFY(!reg->countdownTimer->isActive());
        window.reject();
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(m_service.backend().userByName(phone));
    QVERIFY(!controller.isLoggedIn());
    m_service.backend().setRegisterReturnsToken(true);
}

void TestLoginFlow::loginByEmail()
{
    const QString email = "reader@example.com";
    m_service.backend().addUser(email, "abc123");
    Platform::InMemoryDataProtection protection;
    LoginController controller(nullptr, &protection);
    CustomLoginWindow window;
    controller.attachLoginWindow(&window);
    widgetLoginMoudle *login = window.loginPage;

    const int result = ModalRun::exec(window, [&] {
        QTest::mouseClick(login->emailTab, Qt::LeftButton);
        login->accountEdit->setText(" " + email + " ");
        login->passwordEdit->setText("wrong1");
        // Keeps the login unanswered for 300 ms, so that the extra key presses fall in the busy
        // time.
        m_service.setFault("home/account/login", Standin::Fault::delay(300), 1);
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(!login->loginButton->isEnabled());
        // Return on the busy button sends nothing more.
        QTest::keyClick(&window, Qt::Key_Return);
        QTest::keyClick(&window, Qt::Key_Enter);
        QTRY_COMPARE(login->errorLabel->text(), apiErrorMessage(2025));
        // Counted only after the answer, when a second request would have had time to arrive.
        QCOMPARE(m_service.requestCount("home/account/login"), 1);
        QCOMPARE(m_service.lastRequest("home/account/login").field("userName"), email);
        QVERIFY(login->loginButton->isEnabled());
        QCOMPARE(login->loginButton->text(), QString("登录"));

        login->passwordEdit->setText("abc123");
        login->loginButton->click();
        QTRY_VERIFY(!window.isVisible());
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(controller.isLoggedIn());
    QCOMPARE(controller.loadStoredUserInfo().userName, email);
}

void TestLoginFlow::forgotPasswordWhileLoggedOut()
{
    const QString phone = "13700137000";
    m_service.backend().addUser(phone, "abc123");
    Platform::InMemoryDataProtection protection;
    LoginController controller(nullptr, &protection);
    CustomLoginWindow window;
    controller.attachLoginWindow(&window);
    widgetForgotpassMoudle *forgot = window.forgotPage;

    const int result = ModalRun::exec(window, [&] {
        window.switchToForgotPasswordPage();
        forgot->accountEdit->setText(phone);
        forgot->getCodeButton->click();
        QTRY_VERIFY(forgot->countdownTimer->isActive());
        const QString code = m_service.backend().verificationCode(phone, 2);
        QVERIFY(!code.isEmpty());
        forgot->codeEdit->setText(code);
        forgot->newPasswordEdit->setText("fresh99");
        // The blank before the confirmation must not count as a mismatch with the new password.
        forgot->confirmEdit->setText(" fresh99");
        forgot->confirmButton->click();
        QTRY_COMPARE(window.pageStack->currentIndex(), 0);
        QVERIFY(forgot->accountEdit->text().isEmpty());

        // The new password is the one that signs in now.
        window.loginPage->accountEdit->setText(phone);
        window.loginPage->passwordEdit->setText("fresh99");
        window.loginPage->loginButton->click();
        QTRY_VERIFY(!window.isVisible());
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(controller.isLoggedIn());
    QCOMPARE(m_service.lastRequest("home/account/login").field("areaCode"), QString("86"));
}

void TestLoginFlow::guestMode()
{
    Platform::InMemoryDataProtection protection;
    LoginController controller(nullptr, &protection);
    QSignalSpy guest(&controller, &LoginController::guestModeEntered);
    CustomLoginWindow window;
    controller.attachLoginWindow(&window);
    const int result = ModalRun::exec(window, [&] {
        QTest::mouseClick(window.loginPage->guestTab, Qt::LeftButton);
        // For a guest this click alone closes the dialog as accepted; the script calls neither
        // accept() nor reject().
        window.loginPage->loginButton->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(guest.count(), 1);
    QVERIFY(controller.isGuestMode());
    QVERIFY(!controller.isLoggedIn());
    QCOMPARE(m_service.requestCount(), 0);
}

void TestLoginFlow::answerAfterTheDialogClosed()
{
    const QString email = "late@example.com";
    m_service.backend().addUser(email, "abc123");
    Platform::InMemoryDataProtection protection;
    LoginController controller(nullptr, &protection);
    // On the heap, so that the test can destroy the dialog while the controller lives on; the
    // QPointer turns null at that point.
    QPointer<CustomLoginWindow> window = new CustomLoginWindow;
    controller.attachLoginWindow(window);
    m_service.setFault("home/account/login", Standin::Fault::delay(300), 1);
    const int result = ModalRun::exec(*window, [&] {
        QTest::mouseClick(window->loginPage->emailTab, Qt::LeftButton);
        window->loginPage->accountEdit->setText(email);
        window->loginPage->passwordEdit->setText("abc123");
        window->loginPage->loginButton->click();
        // Rejected in the same script step as the click, before the delayed answer can come in.
        window->reject();
    });
    QCOMPARE(result, int(QDialog::Rejected));
    delete window;
    // The request still has to reach the service, or the wait below would prove nothing.
    QTRY_COMPARE(m_service.requestCount("home/account/login"), 1);
    // The wait must outlast the 300 ms delay; 500 leaves 200 to spare.
    QTest::qWait(500); // the delayed answer arrives with no dialog left
    QVERIFY(!controller.isLoggedIn());
}

QTEST_MAIN(TestLoginFlow)
#include "tst_LoginFlow.moc"
