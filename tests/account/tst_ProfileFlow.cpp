// The profile dialogs end to end: wired to the real service clients the way
// the main window wires them, against the stand-in service over HTTP.

#include "ApiTestSupport.h"
#include "platform/SettingsStore.h"
#include "ModalRun.h"

#include "account/dialogs/ChangePasswordDialog.h"
#include "account/dialogs/EditAvatarDialog.h"
#include "account/dialogs/EditPhoneDialog.h"
#include "account/login/CustomLoginWindow.h"
#include "account/login/LoginGradientButton.h"
#include "account/login/LoginTabButton.h"
#include "account/login/widgetLoginMoudle.h"
#include "account/profile/CustomUserProfilePage.h"
#include "api/AccountApi.h"
#include "api/ApiErrorText.h"
#include "api/LoginController.h"
#include "api/UserApi.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "platform/InMemoryDataProtection.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

// Each test adds its own user to the one shared service, signs that user in through a login
// window, and passes what a dialog yields to the controller's API clients. Clicks and typing
// happen in the callback given to ModalRun::exec, whose return value is the dialog's result. Later
// checks look at the service's records, a second sign-in or the profile page. initTestCase has to
// come first, because it stores the service address and key before a LoginController is created.
class TestProfileFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void changedPasswordSignsIn();
    void phoneChangedWithCode();
    void avatarUploadedAndShown();

private:
    // Signs `account` in through the login dialog.
    bool signIn(LoginController &controller, const QString &account, const QString &password);

    // Declared first, so its constructor redirects the settings before the other members exist,
    // and its folder is removed last.
    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_service;
    QTemporaryDir m_cache;
};

// Qt Test runs this once before the tests. The address is read only after the service has started,
// and then goes into the global settings.
void TestProfileFlow::initTestCase()
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    QVERIFY(m_service.start());
    Platform::SettingsStore &s = Platform::SettingsStore::global();
    s.setValue("api/baseUrl", m_service.baseUrl().toString());
    s.setValue("api/secretKey", m_service.signing().key);
}

// Returns true only when the window was accepted and the controller also reports a login. A
// QTRY_VERIFY that fails inside the callback leaves just the callback, so the outcome has to come
// from this return value.
bool TestProfileFlow::signIn(LoginController &controller, const QString &account, const QString &password)
{
    CustomLoginWindow window;
    controller.attachLoginWindow(&window);
    const int result = ModalRun::exec(window, [&] {
        if (account.contains('@'))
            QTest::mouseClick(window.loginPage->emailTab, Qt::LeftButton);
        window.loginPage->accountEdit->setText(account);
        window.loginPage->passwordEdit->setText(password);
        window.loginPage->loginButton->click();
        QTRY_VERIFY(!window.isVisible());
    });
    return result == QDialog::Accepted && controller.isLoggedIn();
}

// Tries a wrong old password, then the right one, and finally signs in with the new password.
void TestProfileFlow::changedPasswordSignsIn()
{
    m_service.backend().addUser("pw@example.com", "abc123");
    // Declared before the controller, which holds a pointer to it, so that it is destroyed after
    // the controller.
    Platform::InMemoryDataProtection protection;
    LoginController controller(nullptr, &protection);
    QVERIFY(signIn(controller, "pw@example.com", "abc123"));

    ChangePasswordDialog dialog;
    EarphoneApi::UserApi *user = controller.userApi();
    connect(&dialog, &ChangePasswordDialog::modifyPasswordSubmitted, user,
            [&](const QString &oldPassword, const QString &newPassword) {
                // Marked as pending before the request goes out. Both result handlers clear the
                // mark, so a refused attempt can be followed by another.
                dialog.setSubmitting(true);
                user->changePassword(oldPassword, newPassword);
            });
    // The dialog is the context object, so Qt drops this connection when the dialog is destroyed,
    // and the longer-lived client cannot call into it afterwards.
    connect(user, &EarphoneApi::UserApi::passwordChanged, &dialog, [&] {
        dialog.setSubmitting(false);
        dialog.accept();
    });
    connect(user, &EarphoneApi::UserApi::passwordChangeFailed, &dialog, [&](int code, const QString &) {
        dialog.setSubmitting(false);
        dialog.setErrorText(apiErrorMessage(code));
    });
    const int result = ModalRun::exec(dialog, [&] {
        // The account's password is abc123, so this attempt is refused. The dialog stays open with
        // the error text, and the second attempt reuses it.
        dialog.oldPasswordEdit->setText("abc999");
        dialog.newPasswordEdit->setText("next99");
        dialog.confirmButton->click();
        QTRY_COMPARE(dialog.errorLabel->text(), apiErrorMessage(2038));
        // Typed with blanks around both: what is stored can be typed again.
        dialog.oldPasswordEdit->setText(" abc123 ");
        dialog.newPasswordEdit->setText(" next99 ");
        dialog.confirmButton->click();
        dialog.confirmButton->click(); // pending: nothing more goes out
        QTRY_VERIFY(!dialog.isVisible());
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // One refused and one accepted attempt make 2. A second click that got through would make it
    // 3.
    QCOMPARE(m_service.requestCount("home/user/editPassword"), 2);

    QSignalSpy out(&controller, &LoginController::loggedOut);
    controller.logout();
    // wait() notices only emissions that happen while it runs, so loggedOut has to arrive through
    // the event loop and not within logout().
    QVERIFY(out.wait());
    // Signing in with next99, without blanks, shows that the blanks typed around it did not become
    // part of the password.
    QVERIFY(signIn(controller, "pw@example.com", "next99"));
}

void TestProfileFlow::phoneChangedWithCode()
{
    const QString uid = m_service.backend().addUser("13600136000", "abc123");
    Platform::InMemoryDataProtection protection;
    LoginController controller(nullptr, &protection);
    QVERIFY(signIn(controller, "13600136000", "abc123"));

    EditPhoneDialog dialog;
    EarphoneApi::AccountApi *account = controller.accountApi();
    EarphoneApi::UserApi *user = controller.userApi();
    connect(&dialog, &EditPhoneDialog::sendVerificationRequested, account, [&](const QString &digits) {
        // The country code travels as a separate argument, so the digits carry no prefix.
        account->sendVerificationCode(digits, int(EarphoneApi::VerifyCodeType::ChangeAccount), "86");
    });
    connect(account, &EarphoneApi::AccountApi::verificationCodeSent, &dialog, &EditPhoneDialog::onSendCodeSucceeded);
    connect(&dialog, &EditPhoneDialog::modifyPhoneSubmitted, user, [&](const QString &digits, const QString &code) {
        dialog.setSubmitting(true);
        user->changeAccount(digits, code);
    });
    connect(user, &EarphoneApi::UserApi::accountChanged, &dialog, [&] {
        dialog.setSubmitting(false);
        dialog.accept();
    });
    connect(user, &EarphoneApi::UserApi::accountChangeFailed, &dialog, [&](int code, const QString &) {
        dialog.setSubmitting(false);
        dialog.setErrorText(apiErrorMessage(code));
    });

    const QString digits = "13911112222";
    const int result = ModalRun::exec(dialog, [&] {
        // The typed +86 139-1111-2222 has to reach the service as 13911112222, with prefix and
        // dashes removed.
        dialog.phoneEdit->setText("+86 139-1111-2222");
        dialog.getCodeButton->click();
        QTRY_VERIFY(dialog.countdownTimer->isActive());
        QCOMPARE(m_service.lastRequest("home/account/sendVerify").field("userName"), digits);
        // The code is taken straight from the backend, looked up by the bare digits that were
        // sent.
        const QString code = m_service.backend().verificationCode(digits, 3);
        QVERIFY(!code.isEmpty());
        dialog.codeEdit->setText("000000");
        dialog.confirmButton->click();
        QTRY_COMPARE(dialog.errorLabel->text(), apiErrorMessage(2009));
        // The real code still works after the wrong one, so a failed attempt does not use it up.
        dialog.codeEdit->setText(code);
        dialog.confirmButton->click();
        QTRY_VERIFY(!dialog.isVisible());
    });
    QCOMPARE(result, int(QDialog::Accepted));
    // Looked up by uid, because the user name is the very thing that changed.
    QCOMPARE(m_service.backend().user(uid)->userName, digits);
}

void TestProfileFlow::avatarUploadedAndShown()
{
    m_service.backend().addUser("pic@example.com", "abc123");
    Platform::InMemoryDataProtection protection;
    LoginController controller(nullptr, &protection);
    QVERIFY(signIn(controller, "pic@example.com", "abc123"));

    QImage picture(90, 60, QImage::Format_RGB32);
    picture.fill(QColor(0x40, 0x90, 0xF0));
    // The upper-case suffix checks that the dialog takes such a file. The format is passed to
    // save() explicitly.
    const QString file = m_cache.filePath("mine.PNG");
    QVERIFY(picture.save(file, "PNG"));

    // The outer braces matter: with parentheses, this line would declare a function instead of a
    // dialog.
    EditAvatarDialog dialog{QString()};
    dialog.setSelectedFile(file);
    // The dialog only picks the file. The upload starts below, from the path it hands back.
    const int result = ModalRun::exec(dialog, [&] { dialog.confirmButton->click(); });
    QCOMPARE(result, int(QDialog::Accepted));

    CustomUserProfilePage page;
    EarphoneApi::UserApi *user = controller.userApi();
    QSignalSpy uploaded(user, &EarphoneApi::UserApi::profilePictureUploaded);
    user->uploadProfilePicture(dialog.selectedFilePath());
    QVERIFY(uploaded.wait());
    const QString url = uploaded.at(0).at(0).toString();
    QVERIFY(url.startsWith("http://127.0.0.1"));
    page.setAvatarUrl(url);
    QTRY_VERIFY(page.avatarCache.contains(url));
    // The picture is one flat colour and PNG is lossless, so scaling 90 by 60 pixels to the label
    // leaves this pixel's colour exact.
    QCOMPARE(page.avatarLabel->pixmap().toImage().pixelColor(60, 60), QColor(0x40, 0x90, 0xF0));
}

QTEST_MAIN(TestProfileFlow)
#include "tst_ProfileFlow.moc"
