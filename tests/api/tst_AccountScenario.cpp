// The account from registration to logout, end to end through the login
// controller and its clients against the stand-in service.

#include "ApiTestSupport.h"
#include "platform/SettingsStore.h"
#include "FakeLoginWindow.h"

#include "api/AccountApi.h"
#include "api/LoginController.h"
#include "api/UserApi.h"
#include "platform/InMemoryDataProtection.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QtTest>

using namespace EarphoneApi;

// Drives the controller through the window's signals and the clients through their own calls, then
// checks what comes back against what the backend stored or the last request carried. Both test
// functions share one service and its accounts, but each builds its own controller, window and
// protection. Steps inside a function build on one another: the password and account changed
// midway are what the last login uses.
class TestAccountScenario : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The service starts first, since its address is read right after and written to the
        // settings before a controller is built. The tests hand the controllers no address or key
        // themselves.
        QVERIFY(m_service.start());
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        s.setValue("api/baseUrl", m_service.baseUrl().toString());
        s.setValue("api/secretKey", m_service.signing().key);
    }

    void registerLoginEditAndLogout()
    {
        // Locals are destroyed in reverse order, so the protection outlives the controller that
        // was given its address.
        Platform::InMemoryDataProtection protection;
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        c.attachLoginWindow(&window);
        // The plus sign is a probe: where a body is decoded as a form, a bare plus becomes a
        // space, and the comparison with the stored userName would fail.
        const QString email = "new+user@example.com";

        // Registration: a code, then the account; the answer carries a token.
        emit window.getVerifyCodeRequested(email, 1, " 86 ");
        // Comparing the whole list also fails on an error call that came before the success.
        QTRY_COMPARE(window.calls, QStringList{"codeSent:1"});
        // The blanks around " 86 " are gone by the time the field arrives.
        QCOMPARE(m_service.lastRequest("home/account/sendVerify").field("areaCode"), QString("86"));
        const QString code = m_service.backend().verificationCode(email, 1);
        QVERIFY(!code.isEmpty());
        // One spy serves three logins. wait() asks for a further emission, so a signal counted
        // earlier does not satisfy it.
        QSignalSpy ui(&c, &LoginController::loginSucceededUpdateUI);
        emit window.registerRequested(email, code, "first-pw");
        QVERIFY(ui.wait());
        QVERIFY(window.accepted);
        QVERIFY(c.isLoggedIn());
        const UserInfo me = c.loadStoredUserInfo();
        QVERIFY(!me.uid.isEmpty());
        QCOMPARE(m_service.backend().user(me.uid)->userName, email);

        // Log out and back in with the new account.
        QSignalSpy out(&c, &LoginController::loggedOut);
        c.logout();
        QVERIFY(out.wait());
        // accept() hid the window at registration, so it is shown again for the next login.
        window.visible = true;
        emit window.loginRequested(LoginController::Email, email, "first-pw");
        QVERIFY(ui.wait());
        UserApi *user = c.userApi();

        // Read and edit the profile.
        QSignalSpy profile(user, &UserApi::userInfoUpdated);
        user->requestUserInfo(me.uid);
        QVERIFY(profile.wait());
        QCOMPARE(profile.at(0).at(0).value<UserInfo>().userName, email);
        UserInfo edit;
        edit.nickName = "新昵称";
        edit.sex = 1;
        edit.location = "深圳";
        QSignalSpy edited(user, &UserApi::userInfoUpdateSuccess);
        user->updateUserInfo(edit);
        QVERIFY(edited.wait());
        QCOMPARE(m_service.backend().user(me.uid)->nickName, QString("新昵称"));
        // Fields left at their defaults are not sent. The list comparison also fixes the order of
        // the three that are.
        QCOMPARE(m_service.lastRequest("home/user/editUserinfo").fieldNames(),
                 (QStringList{"nickName", "sex", "location"}));

        // Upload an avatar; it is served where the answer says.
        QTemporaryDir dir;
        QFile png(dir.path() + "/me.png");
        QVERIFY(png.open(QIODevice::WriteOnly));
        // Eight signature bytes and 500 filler bytes make 508, which the download has to return
        // unchanged.
        const QByteArray image = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(500, 'a');
        png.write(image);
        // Closing writes out buffered bytes before the upload opens the file by its name.
        png.close();
        QSignalSpy uploaded(user, &UserApi::profilePictureUploaded);
        user->uploadProfilePicture(png.fileName());
        QVERIFY(uploaded.wait());
        const QString url = uploaded.at(0).at(0).toString();
        QCOMPARE(m_service.lastRequest("home/system/picUpload").part("image")->contentType, QByteArray("image/png"));
        QNetworkAccessManager net;
        QNetworkReply *get = net.get(QNetworkRequest(QUrl(url)));
        // The reply finishes from the event loop, so a spy attached after get() still sees the
        // signal.
        QSignalSpy fetched(get, &QNetworkReply::finished);
        QVERIFY(fetched.wait());
        QCOMPARE(get->readAll(), image);
        // The caller owns the reply, and it goes before its manager does.
        delete get;
        UserInfo icon;
        icon.iconUrl = url;
        user->updateUserInfo(icon);
        QVERIFY(edited.wait());
        QCOMPARE(m_service.backend().user(me.uid)->iconUrl, url);

        // Change the password: a wrong current one is told apart.
        QSignalSpy pwFailed(user, &UserApi::passwordChangeFailed);
        // The refused attempt leaves the old password in force: the next call still gives
        // "first-pw" as the current one.
        user->changePassword("not-it", "second-pw");
        QVERIFY(pwFailed.wait());
        QCOMPARE(pwFailed.at(0).at(0).toInt(), 2038);
        QCOMPARE(pwFailed.at(0).at(1).toString(), QString("原始密码输入错误"));
        QSignalSpy pwChanged(user, &UserApi::passwordChanged);
        user->changePassword("first-pw", "second-pw");
        QVERIFY(pwChanged.wait());

        // New e-mail address and phone number, each with its code.
        for (const QString &account : {QStringLiteral("other@example.com"), QStringLiteral("+86 13800000000")}) {
            // New spies in each round keep index 0 for this round's answer. The second round ends
            // on the phone number, which the final login uses.
            QSignalSpy sent(c.accountApi(), &AccountApi::verificationCodeSent);
            c.accountApi()->sendVerificationCode(account, int(VerifyCodeType::ChangeAccount), QString());
            QVERIFY(sent.wait());
            QSignalSpy changed(user, &UserApi::accountChanged);
            user->changeAccount(account, m_service.backend().verificationCode(account, 3));
            QVERIFY(changed.wait());
            QCOMPARE(changed.at(0).at(0).toString(), QString("修改成功"));
            QCOMPARE(m_service.backend().user(me.uid)->userName, account);
        }

        // Logout ends the session here and at the service.
        const QString token = user->token;
        c.logout();
        QVERIFY(out.wait());
        QVERIFY(!c.isLoggedIn());
        QVERIFY(!m_service.backend().isTokenActive(token));

        // The new password works for the changed account.
        window.visible = true;
        emit window.loginRequested(LoginController::Phone, "+86 13800000000", "second-pw");
        QVERIFY(ui.wait());
        QVERIFY(c.isLoggedIn());
    }

    // Resets a password with a wrong code first, then the right one. The account is put straight
    // into the backend, so no registration is needed.
    void forgottenPassword()
    {
        Platform::InMemoryDataProtection protection;
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        c.attachLoginWindow(&window);
        m_service.backend().addUser("forgot@example.com", "old");
        emit window.getVerifyCodeRequested("forgot@example.com", 2, QString());
        QTRY_COMPARE(window.calls, QStringList{"codeSent:2"});
        emit window.forgetPasswordRequested("forgot@example.com", "000000", "new", "new");
        // `calls` grows by one per step, so the answer to the wrong code is at index 1 and the
        // answer to the right one at index 2.
        QTRY_COMPARE(window.calls.size(), 2);
        QCOMPARE(window.calls.at(1), QString("setForgetPasswordError:验证码错误"));
        emit window.forgetPasswordRequested("forgot@example.com",
                                            m_service.backend().verificationCode("forgot@example.com", 2), "new",
                                            "new");
        QTRY_COMPARE(window.calls.size(), 3);
        QCOMPARE(window.calls.at(2), QString("switchToLoginPage"));
        QSignalSpy ui(&c, &LoginController::loginSucceededUpdateUI);
        emit window.loginRequested(LoginController::Email, "forgot@example.com", "new");
        QVERIFY(ui.wait());

        // A code for an account that exists already is refused on the register page.
        window.calls.clear();
        // The login before this hid the window and added its own entry; clearing the list puts the
        // next answer at index 0.
        window.visible = true;
        emit window.getVerifyCodeRequested("forgot@example.com", 1, "86");
        QTRY_COMPARE(window.calls.size(), 1);
        QCOMPARE(window.calls.at(0), QString("setRegisterError:注册时该账户已经存在"));
    }

private:
    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_service;
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAccountScenario)
#include "tst_AccountScenario.moc"
