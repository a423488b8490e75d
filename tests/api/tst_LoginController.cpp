// The session: login, protected storage, restore, expiry, retries, logout.

#include "ApiTestSupport.h"
#include "platform/SettingsStore.h"
#include "FakeLoginWindow.h"
#include "GuiStallDetector.h"
#include "HeldProtection.h"

#include "api/AccountApi.h"
#include "api/ApiFactory.h"
#include "api/EqApi.h"
#include "api/LoginController.h"
#include "api/UserApi.h"
#include "platform/FailingDataProtection.h"
#include "platform/FileKeyDataProtection.h"
#include "platform/InMemoryDataProtection.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace EarphoneApi;
using Standin::Fault;

namespace {
// Counts what it is asked to open.
class CountingProtection final : public Platform::DataProtection
{
public:
    // Forwarded without counting, so `opened` stands for attempts to open a blob and not for the
    // storing side.
    std::optional<QByteArray> protect(const QByteArray &plain, const QString &description) override
    {
        return m_inner.protect(plain, description);
    }
    std::optional<QByteArray> unprotect(const QByteArray &blob, const QString &description) override
    {
        // Counted before the inner call, so an attempt that fails to open the blob is counted as
        // well.
        ++opened;
        return m_inner.unprotect(blob, description);
    }
    int opened = 0;

private:
    Platform::InMemoryDataProtection m_inner;
};
} // namespace

class TestLoginController : public QObject
{
    Q_OBJECT

private:
    // Takes the service as a parameter so that a test can point the settings at a service of its
    // own. init() points them back at the shared one before the next test.
    void configure(Standin::StandinService &service)
    {
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        s.setValue("api/baseUrl", service.baseUrl().toString());
        s.setValue("api/secretKey", service.signing().key);
    }

    // Logs `user` in through the window; returns the token. With `settle`,
    // returns once the protected session is stored or told not to be.
    QString logIn(LoginController &c, FakeLoginWindow &window, const QString &user = "s@example.com",
                  bool settle = true)
    {
        // May run again for a window that is already attached: windowFlows() shows that a second
        // attach does not double the connections.
        c.attachLoginWindow(&window);
        // Both spies have to exist before the request is emitted, since a spy records just what is
        // emitted after its creation.
        QSignalSpy ui(&c, &LoginController::loginSucceededUpdateUI);
        QSignalSpy notRemembered(&c, &LoginController::sessionNotRemembered);
        emit window.loginRequested(LoginController::Email, "  " + user + " ", "pw");
        // An empty string reports the failure to the caller. QVERIFY cannot be used here because
        // it returns without a value.
        if (!ui.wait())
            return QString();
        // Either outcome ends the wait: the session is stored, or the controller says it will not
        // be. Waiting for the first alone would run into the timeout under a protection that
        // fails.
        if (settle && !QTest::qWaitFor([&] { return c.isSessionRemembered() || !notRemembered.isEmpty(); }))
            return QString();
        return c.eqApi()->token;
    }

    QStringList storedLoginKeys() const { return Platform::SettingsStore::global().allKeys().filter("Login/"); }

    // Reads the raw file so that tests can search for clear text. The flush comes first because
    // values just set may not be on disk yet. A file that cannot be opened reads as empty.
    QByteArray settingsText() const
    {
        Platform::SettingsStore::global().flush();
        QFile f(Platform::SettingsStore::global().fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Runs once, so both accounts and their uids hold for the whole run. Tests may end sessions or
    // expire tokens but must leave the accounts as they are.
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_uid = m_service.backend().addUser("s@example.com", "pw", "86", "小明");
        m_otherUid = m_service.backend().addUser("t@example.com", "pw", "86", "小红");
    }
    void init()
    {
        // The store is cleared before configure(), otherwise the address and key just written
        // would be wiped. Dropping faults and recorded requests lets a test compare request counts
        // from zero, whatever the test before it left armed.
        m_store.clear();
        configure(m_service);
        m_service.clearFaults();
        m_service.clearRequests();
    }

    void loginStoresTheTokenProtectedAndANewControllerRestoresIt()
    {
        // One protection object serves both controllers, so the second can open what the first
        // stored.
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        QString token;
        {
            // The inner scope destroys the first controller, which leaves the second nothing but
            // the stored settings to restore from.
            LoginController c(nullptr, &protection);
            FakeLoginWindow window;
            QSignalSpy tokenChanged(&c, &LoginController::sessionTokenChanged);
            token = logIn(c, window);
            QVERIFY(!token.isEmpty());
            QCOMPARE(tokenChanged.size(), 1);
            QCOMPARE(tokenChanged.at(0).at(0).toString(), token);
            QVERIFY(window.accepted);
            QVERIFY(c.isLoggedIn());
            QVERIFY(c.isSessionRemembered());
            QCOMPARE(c.loadStoredUserInfo().uid, m_uid);
            QCOMPARE(c.userApi()->token, token);
            const Standin::RecordedRequest r = m_service.lastRequest("home/account/login");
            QCOMPARE(r.field("userName"), QString("s@example.com"));
            QCOMPARE(r.field("areaCode"), QString("86")); // e-mail logins send the default
        }
        const QByteArray stored = settingsText();
        // An empty file would also pass the two negative checks that follow, so this first shows
        // that the login section was written.
        QVERIFY(stored.contains("Login"));
        QVERIFY(!stored.contains(token.toUtf8()));
        QVERIFY(!stored.contains("s@example.com"));

        // Forgets the first controller's requests, so the profile request examined below must come
        // from the restored session.
        m_service.clearRequests();
        LoginController again(nullptr, &protection);
        // The token is there as soon as the constructor returns, before the event loop runs. The
        // profile answer comes later, which is why a spy created after the constructor still
        // catches it.
        QCOMPARE(again.eqApi()->token, token);
        QSignalSpy ui(&again, &LoginController::loginSucceededUpdateUI);
        QVERIFY(ui.wait());
        QCOMPARE(ui.at(0).at(1).toString(), QString("小明"));
        const Standin::RecordedRequest sync = m_service.lastRequest("home/user/getOtherinfo");
        QCOMPARE(sync.field("uid"), m_uid);
        QCOMPARE(sync.header("token"), token.toUtf8());
        QCOMPARE(sync.tokenStatus, Standin::TokenStatus::Valid);
    }

    // The sign-in holds from memory while its token is protected on the
    // worker: the window closes at once and the GUI thread never waits for
    // the key; the protected session is stored afterwards and read back by
    // the next start.
    void signInHoldsAtOnceWhileTheTokenIsProtected()
    {
        HeldProtection protection(5000);
        QString token;
        {
            LoginController c(nullptr, &protection);
            FakeLoginWindow window;
            GuiStallDetector detector;
            detector.start();
            // Without settling: the protection is held, so the session can be neither stored nor
            // refused yet, and logIn() would wait until its timeout.
            token = logIn(c, window, "s@example.com", false);
            QVERIFY(!token.isEmpty());
            QVERIFY(window.accepted);
            QVERIFY(c.isLoggedIn());
            QCOMPARE(c.loadStoredUserInfo().uid, m_uid);
            // One call has entered and is being held. The user record is protected after the
            // token, so the count stays at 1 until permission is given.
            QTRY_COMPARE(protection.entered.load(), 1);
            // Gives the event loop 300 ms with the protection still held, so a GUI thread waiting
            // for it would show as a long gap in the detector.
            QTest::qWait(300);
            QCOMPARE(protection.returned.load(), 0);
            QVERIFY(!c.isSessionRemembered());
            // Not even the logged-in flag may be written before the protected token is ready, or a
            // restart at this moment would find half a session.
            QCOMPARE(storedLoginKeys(), QStringList());
            QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(),
                     qPrintable(QString::number(detector.longestGapMs())));

            protection.allow();
            QTRY_VERIFY(c.isSessionRemembered());
            QVERIFY(Platform::SettingsStore::global().contains("Login/token"));
            QCOMPARE(c.loadStoredUserInfo().uid, m_uid);
        }
        LoginController again(nullptr, &protection);
        QVERIFY(again.isLoggedIn());
        QCOMPARE(again.userApi()->token, token);
        QCOMPARE(again.loadStoredUserInfo().uid, m_uid);
        // The profile the restart fetches is stored through the worker too.
        QSignalSpy ui(&again, &LoginController::loginSucceededUpdateUI);
        QVERIFY(ui.wait());
        // Equal counts mean that no protection is still under way, so the count of calls made on
        // the GUI thread is judged after they have ended.
        QTRY_COMPARE(protection.returned.load(), protection.entered.load());
        QCOMPARE(protection.onGuiThread.load(), 0);
    }

    // An answer for a session that ended while its token was protected
    // stores nothing.
    void protectionAnswerForAnEndedSessionStoresNothing_data()
    {
        // The test body compares these strings literally. A new row needs its own branch there, or
        // the session is not ended and the final check for a signed-out controller fails.
        QTest::addColumn<QString>("end");
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("guest") << "guest";
        QTest::newRow("another sign-in") << "another sign-in";
        QTest::newRow("controller gone") << "controller gone";
    }
    void protectionAnswerForAnEndedSessionStoresNothing()
    {
        QFETCH(QString, end);
        HeldProtection protection(5000);
        // Held by pointer so that the "controller gone" row can destroy it while its token is
        // still being protected.
        auto c = std::make_unique<LoginController>(nullptr, &protection);
        FakeLoginWindow window;
        QVERIFY(!logIn(*c, window, "s@example.com", false).isEmpty());
        QTRY_COMPARE(protection.entered.load(), 1);

        QString otherToken;
        if (end == "sign-out") {
            QSignalSpy out(c.get(), &LoginController::loggedOut);
            c->logout();
            QVERIFY(out.wait());
        } else if (end == "guest") {
            window.visible = true;
            emit window.loginRequested(LoginController::Guest, QString(), QString());
            QVERIFY(c->isGuestMode());
        } else if (end == "another sign-in") {
            // An answer for a window that is not visible is dropped, as windowFlows() shows, so
            // the window is shown again before the second sign-in.
            window.visible = true;
            otherToken = logIn(*c, window, "t@example.com", false);
            QVERIFY(!otherToken.isEmpty());
        }
        protection.allow(2); // the first session's token and record only
        // Permission is given first and the controller destroyed right after, so the held call may
        // come back before, during or after the destruction.
        if (end == "controller gone")
            c.reset();
        // The first session's two calls were queued first, so they are the two that return. In the
        // "another sign-in" row the second session's calls stay held, and any login key seen now
        // would come from the ended session.
        QTRY_COMPARE(protection.returned.load(), 2);
        // Something that must not happen cannot be waited for, so the event loop gets 50 ms to
        // deliver the late answers before the store is checked.
        QTest::qWait(50);
        // Guest mode writes its own mark, so that row expects exactly this one key. The others
        // expect none.
        QCOMPARE(storedLoginKeys(), end == "guest" ? QStringList{"Login/guestMode"} : QStringList());

        if (end == "another sign-in") {
            QVERIFY(!c->isSessionRemembered());
            QCOMPARE(c->loadStoredUserInfo().uid, m_otherUid);
            protection.allow();
            QTRY_VERIFY(c->isSessionRemembered());
            LoginController again(nullptr, &protection);
            QCOMPARE(again.userApi()->token, otherToken);
            QCOMPARE(again.loadStoredUserInfo().uid, m_otherUid);
        } else if (c) {
            // The pointer is null in the "controller gone" row, which has no state left to check.
            QVERIFY(!c->isLoggedIn());
        }
        // Releases whatever is still held, so no worker call remains blocked when the objects of
        // this test are destroyed.
        protection.allow();
    }

    // A session that could not be stored keeps every later profile in
    // memory: no protection is tried again, least of all on the GUI thread.
    void unstoredSessionKeepsItsProfileInMemory()
    {
        // With these arguments storing the session fails, which the single sessionNotRemembered
        // below confirms. The sign-in itself still succeeds and yields a token.
        HeldProtection protection(0, true);
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        QSignalSpy notRemembered(&c, &LoginController::sessionNotRemembered);
        QVERIFY(!logIn(c, window).isEmpty());
        QCOMPARE(notRemembered.size(), 1);
        QCOMPARE(notRemembered.at(0).at(0).toString(), QString("登录信息无法安全保存，下次启动需要重新登录。"));
        QVERIFY(c.isLoggedIn());
        // Taken as a baseline because the check below concerns further attempts, not how many the
        // sign-in itself needed.
        const int tried = protection.entered.load();

        QSignalSpy ui(&c, &LoginController::loginSucceededUpdateUI);
        // In a stored session a fetched profile goes through the protection again. Here it must
        // stay in memory, so `entered` may not move.
        c.userApi()->requestUserInfo(m_uid);
        QVERIFY(ui.wait());
        QTest::qWait(50);
        QCOMPARE(protection.entered.load(), tried);
        QCOMPARE(protection.onGuiThread.load(), 0);
        QCOMPARE(c.loadStoredUserInfo().uid, m_uid);
        QCOMPARE(storedLoginKeys(), QStringList());
    }

    void expiredTokenEndsTheSession()
    {
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        const QString token = logIn(c, window);
        // Expires the token at the service alone. The controller still believes in its session
        // until a request is refused.
        m_service.backend().expireToken(token);
        QSignalSpy toast(&c, &LoginController::sessionExpiredToastRequested);
        QSignalSpy out(&c, &LoginController::loggedOut);
        // Created after the sign-in, so its first entry is the clearing of the token and not the
        // token the sign-in announced.
        QSignalSpy tokenChanged(&c, &LoginController::sessionTokenChanged);
        // The refusal arrives through a different API object than the one used for the profile,
        // yet it has to end the session for all of them.
        c.eqApi()->requestDownloadList();
        QVERIFY(toast.wait());
        QCOMPARE(toast.at(0).at(0).toString(), QString("登录已失效，请重新登录"));
        // loggedOut has already been emitted when the wait for the toast returns, so it is checked
        // without a wait of its own.
        QCOMPARE(out.size(), 1);
        QCOMPARE(tokenChanged.at(0).at(0).toString(), QString());
        QVERIFY(!c.isLoggedIn());
        QVERIFY(!Platform::SettingsStore::global().contains("Login/token"));
        QVERIFY(c.eqApi()->token.isEmpty());
    }

    void profileRetriesFollowTheirSchedule_data()
    {
        QTest::addColumn<bool>("realDelays");
        QTest::newRow("shortened") << false;
        QTest::newRow("default 1500 and 2500 ms") << true;
    }

    void profileRetriesFollowTheirSchedule()
    {
        QFETCH(bool, realDelays);
        const EarphoneApi::SessionTimings timings = realDelays ? EarphoneApi::SessionTimings() : EarphoneApi::SessionTimings{100, 50, 2};
        // The wait before retry n is n times the step plus a fixed extra. A step of 1000 ms and an
        // extra of 500 ms give the default 1000 + 500 = 1500 ms and 2 * 1000 + 500 = 2500 ms.
        const int first = timings.syncRetryStepMs + timings.syncRetryExtraMs;
        const int second = 2 * timings.syncRetryStepMs + timings.syncRetryExtraMs;
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        {
            // Signs in and stores a session, then goes away, so that the controller under test
            // starts by restoring it. Inside this scope `first` is the controller and hides the
            // delay of the same name.
            LoginController first(nullptr, &protection);
            FakeLoginWindow window;
            QVERIFY(!logIn(first, window).isEmpty());
        }
        // Set without a count, unlike the one-time faults elsewhere, because the first request and
        // both retries have to fail. init() removes it before the next test.
        m_service.setFault("home/user/getOtherinfo", Fault::serviceError(2030, "x"));
        m_service.clearRequests();
        QElapsedTimer clock;
        QList<qint64> at;
        // Arrival times are recorded at the service, so the test measures when requests were
        // really made and not when the controller planned them.
        connect(&m_service, &Standin::StandinService::requestReceived, this,
                [&](const Standin::RecordedRequest &r) {
                    if (r.endpoint == "home/user/getOtherinfo")
                        at << clock.elapsed();
                });
        clock.start();
        LoginController c(nullptr, &protection);
        // Setting the timings after construction is early enough: the restore's profile request is
        // answered once the event loop runs, and the first failure is what schedules a retry.
        c.setSessionTimings(timings);
        QSignalSpy failed(&c, &LoginController::profileSyncFromServerFailed);
        // The failure is reported after both delays, so the limit is their sum plus 3 s for the
        // requests themselves: 1500 + 2500 + 3000 = 7000 ms with the default timings.
        QVERIFY(failed.wait(first + second + 3000));
        // The lambda refers to local variables while the service and this object outlive the
        // function, so the connection has to end here.
        disconnect(&m_service, nullptr, this, nullptr);
        // The first request and two retries.
        QCOMPARE(at.size(), 3);
        // Lower bounds alone are checked, as a busy machine may fire a timer late.
        QVERIFY2(at[1] - at[0] >= first, qPrintable(QString::number(at[1] - at[0])));
        QVERIFY2(at[2] - at[1] >= second, qPrintable(QString::number(at[2] - at[1])));
        // One report for the whole series, not one for each failed attempt.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QString("同步失败：获取用户信息失败"));
        QVERIFY(c.isLoggedIn()); // a failing profile does not end the session

        // With no synchronisation running a failure is reported at once.
        c.onGetUserInfoFailed(-1, "Connection timed out");
        // The direct call reports before it returns, so no wait is needed. A timeout also gets its
        // own text instead of the general synchronisation message.
        QCOMPARE(failed.size(), 2);
        QCOMPARE(failed.at(1).at(0).toString(), QString("连接超时，请重试。"));
    }

    void logoutEndsTheSessionEvenWhenTheServiceIsGone()
    {
        // A service of its own, because the test stops it and the shared one must keep running for
        // the other tests.
        Standin::StandinService service;
        QVERIFY(service.start());
        service.backend().addUser("gone@example.com", "pw");
        configure(service);
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        c.attachLoginWindow(&window);
        QSignalSpy ui(&c, &LoginController::loginSucceededUpdateUI);
        // Emitted directly instead of through logIn(), so the logout does not wait for the session
        // to be stored first.
        emit window.loginRequested(LoginController::Email, "gone@example.com", "pw");
        QVERIFY(ui.wait());
        // Stopped before the logout, so the logout request can get no answer. loggedOut must come
        // all the same.
        service.stop();
        QSignalSpy out(&c, &LoginController::loggedOut);
        c.logout();
        QVERIFY(out.wait());
        QVERIFY(!c.isLoggedIn());
        QVERIFY(!Platform::SettingsStore::global().contains("Login/loggedIn"));
    }

    void logoutRevokesTheTokenAtTheService()
    {
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        const QString token = logIn(c, window);
        QSignalSpy out(&c, &LoginController::loggedOut);
        c.logout();
        QVERIFY(out.wait());
        // The request must still carry the token although the logout clears it, or the service
        // would not know which session to revoke.
        QCOMPARE(m_service.lastRequest("home/user/logout").header("token"), token.toUtf8());
        QVERIFY(!m_service.backend().isTokenActive(token));
        c.logout(); // nothing stored: ends at once, no request
        QCOMPARE(out.size(), 2);
        QCOMPARE(m_service.requestCount("home/user/logout"), 1);
    }

    void unprotectableTokenKeepsTheSessionInMemory()
    {
        Platform::FailingDataProtection failing;
        QString token;
        {
            LoginController c(nullptr, &failing);
            FakeLoginWindow window;
            QSignalSpy notRemembered(&c, &LoginController::sessionNotRemembered);
            token = logIn(c, window);
            QVERIFY(!token.isEmpty());
            // One notice for the session, though neither the token nor the user record could be
            // stored.
            QCOMPARE(notRemembered.size(), 1);
            QVERIFY(!notRemembered.at(0).at(0).toString().isEmpty());
            QVERIFY(c.isLoggedIn()); // title bar and state agree for this run
            QVERIFY(!c.isSessionRemembered());
            QCOMPARE(c.loadStoredUserInfo().uid, m_uid);
            QVERIFY(!Platform::SettingsStore::global().contains("Login/token"));
            QVERIFY(!Platform::SettingsStore::global().contains("Login/userInfo"));
            // The whole file is searched, not just the known keys, to show that a failed
            // protection does not fall back to storing clear text.
            QVERIFY(!settingsText().contains(token.toUtf8()));

            // The session in memory is a working one: a request made with its token is answered.
            QSignalSpy got(c.eqApi(), &EqApi::downloadListReceived);
            c.eqApi()->requestDownloadList();
            QVERIFY(got.wait());
        }
        // Nothing was stored, so the next start finds no session.
        LoginController next(nullptr, &failing);
        QVERIFY(!next.isLoggedIn());
    }

    void storedValuesThatDoNotOpenReadAsEmpty()
    {
        // Written before the controller exists, because its constructor is what reads the stored
        // session.
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        s.setValue("Login/loggedIn", true);
        s.setValue("Login/token", "tok-10001-1"); // clear text from nowhere
        // Base64 is the outer form of a genuine record too, so this value decodes well and must
        // fail at the opening, not at the decoding.
        s.setValue("Login/userInfo", QString::fromLatin1(QByteArray("{\"uid\":\"10001\"}").toBase64()));
        s.flush();
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        QVERIFY(!c.isLoggedIn());
        QVERIFY(c.eqApi()->token.isEmpty());
        QCOMPARE(c.loadStoredUserInfo().uid, QString());
        QTest::qWait(50);
        // Without a usable token no profile request may go out. The 50 ms before this give a
        // mistaken one time to arrive.
        QCOMPARE(m_service.requestCount("home/user/getOtherinfo"), 0);
    }

    void storedRecordWithoutUidAsksForANewLogin()
    {
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        {
            // A real sign-in provides a valid flag and token, so the record replaced below is the
            // one thing wrong with the stored session.
            LoginController c(nullptr, &protection);
            FakeLoginWindow window;
            QVERIFY(!logIn(c, window).isEmpty());
        }
        // Replace the stored record by one without uid, protected properly.
        const auto blob = protection.protect(R"({"uid":"  ","nickName":"n"})", LoginController::protectionDescription());
        Platform::SettingsStore::global().setValue("Login/userInfo", QString::fromLatin1(blob->toBase64()));
        LoginController c(nullptr, &protection);
        // The spy is created after the constructor and still catches the signal, so the request
        // for a new login has to be emitted later, from the event loop.
        QSignalSpy relogin(&c, &LoginController::needReLogin);
        QVERIFY(relogin.wait());
        QCOMPARE(relogin.at(0).at(0).toString(), QString("账号数据异常，请重新登录"));
        QVERIFY(!c.isLoggedIn());
        // The flag and token go together with the bad record. If they stayed, the next start would
        // run into the same state again.
        QVERIFY(Platform::SettingsStore::global().allKeys().filter("Login/").isEmpty());
    }

    void windowFlows()
    {
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        c.attachLoginWindow(&window);
        c.attachLoginWindow(&window); // attaching again never doubles a connection

        emit window.loginRequested(LoginController::Phone, "s@example.com", "wrong");
        QTRY_COMPARE(window.calls.size(), 1);
        QCOMPARE(window.calls.at(0), QString("setLoginError:密码错误"));
        // One request for one click, although the window was attached twice.
        QCOMPARE(m_service.requestCount("home/account/login"), 1);
        QCOMPARE(m_service.lastRequest("home/account/login").field("areaCode"), QString("86"));

        // Armed for two requests, so that a resend of the same login would be dropped as well.
        m_service.setFault("home/account/login", Fault::dropConnection(), 2);
        emit window.loginRequested(LoginController::Email, "s@example.com", "pw");
        QTRY_COMPARE(window.calls.size(), 2);
        QCOMPARE(window.calls.at(1), QString("setLoginError:网络异常，请重试"));

        // An answer that arrives after the window was closed stores nothing.
        window.calls.clear();
        m_service.setFault("home/account/login", Fault::delay(100), 1);
        QSignalSpy ui(&c, &LoginController::loginSucceededUpdateUI);
        emit window.loginRequested(LoginController::Email, "s@example.com", "pw");
        // The window closes before the event loop has run, so the answer, delayed by 100 ms, is
        // certain to find it closed. The 300 ms wait then lets it arrive.
        window.visible = false;
        QTest::qWait(300);
        QCOMPARE(ui.size(), 0);
        QVERIFY(!c.isLoggedIn());

        window.visible = true;
        QSignalSpy guest(&c, &LoginController::guestModeEntered);
        emit window.loginRequested(LoginController::Guest, QString(), QString());
        // Guest mode involves no request here and is entered within the emit, so the count is
        // checked at once.
        QCOMPARE(guest.size(), 1);
        QVERIFY(c.isGuestMode());
        QVERIFY(window.accepted);
    }

    // A slow answer to the forgot-password page's code request, arriving
    // after the register page asked for one, goes to the forgot page.
    void codeAnswersGoToThePageThatAsked_data()
    {
        QTest::addColumn<QString>("forgotAccount");
        QTest::addColumn<QStringList>("calls");
        // The digit is the type of the asking page, 1 for register and 2 for forgot password. Type
        // 1 comes first because the answer to the earlier request, type 2, is held back by 300 ms.
        QTest::newRow("both sent") << "s@example.com" << QStringList{"codeSent:1", "codeSent:2"};
        QTest::newRow("slow one refused")
            << "nobody@example.com" << QStringList{"codeSent:1", "setForgetPasswordError:账户不存在"};
    }
    void codeAnswersGoToThePageThatAsked()
    {
        QFETCH(QString, forgotAccount);
        QFETCH(QStringList, calls);
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        c.attachLoginWindow(&window);
        m_service.setFault("home/account/sendVerify", Fault::delay(300), 1);
        emit window.getVerifyCodeRequested(forgotAccount, 2, QString());
        // The fault applies to one request. Waiting until the forgot page's request has arrived
        // makes sure that it takes the delay and not the register page's.
        QTRY_COMPARE(m_service.requestCount("home/account/sendVerify"), 1);
        emit window.getVerifyCodeRequested("newcomer@example.com", 1, "86");
        QTRY_COMPARE(window.calls, calls);

        // A code request the controller did not make (a profile dialog's)
        // reaches no page of the login window.
        window.calls.clear();
        QSignalSpy sent(c.accountApi(), &AccountApi::verificationCodeSent);
        c.accountApi()->sendVerificationCode("other@example.com", int(VerifyCodeType::ChangeAccount), QString());
        // Waits for the answer itself, so the empty list below shows that it was ignored and not
        // that it was still on its way.
        QVERIFY(sent.wait());
        QCOMPARE(window.calls, QStringList());
    }

    // A verdict on an earlier session's token, arriving after a new login,
    // leaves the new session alone.
    void staleTokenVerdictKeepsTheNewSession()
    {
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        QVERIFY(!logIn(c, window).isEmpty());
        m_service.setFault("home/user/getOtherinfo", Fault::serviceError(1003).after(400), 1);
        c.userApi()->requestUserInfo(m_uid);
        // The request has to reach the service with the old token before the logout, otherwise the
        // refusal would not concern the earlier session.
        QTRY_COMPARE(m_service.requestCount("home/user/getOtherinfo"), 1);
        QSignalSpy out(&c, &LoginController::loggedOut);
        c.logout();
        QVERIFY(out.wait());
        window.visible = true;
        QVERIFY(!logIn(c, window).isEmpty());
        QSignalSpy expired(&c, &LoginController::sessionExpiredToastRequested);
        // Longer than the 400 ms by which the refusal is held back, so it has arrived when the
        // checks are made.
        QTest::qWait(600);
        QCOMPARE(expired.size(), 0);
        QVERIFY(c.isLoggedIn());
    }

    // A code request that cannot be sent (no service configured) answers
    // within the call: its error goes to the page that asked.
    void unsentCodeRequestAnswersItsPage_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("call");
        QTest::newRow("register") << 1 << "setRegisterError:网络异常，请重试";
        QTest::newRow("forgot password") << 2 << "setForgetPasswordError:网络异常，请重试";
    }
    void unsentCodeRequestAnswersItsPage()
    {
        QFETCH(int, type);
        QFETCH(QString, call);
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        c.attachLoginWindow(&window);
        // Cleared on the API object after construction, so the settings and the rest of the
        // controller stay as usual.
        c.accountApi()->setBaseUrl(QString());
        emit window.getVerifyCodeRequested("s@example.com", type, QString());
        // Compared straight after the emit, with no wait. The controller must therefore have noted
        // which page asked before it calls the API, or the error would find no page.
        QCOMPARE(window.calls, QStringList{call});
        QCOMPARE(m_service.requestCount("home/account/sendVerify"), 0);
    }

    // A token longer than 4 KiB is refused like an empty one: no session,
    // nothing stored, the window told of the failure.
    void overlongTokenIsRefused_data()
    {
        // The limit is inclusive: 4096 is accepted and 4097 refused. The tokens are plain ASCII,
        // so characters and bytes agree. The registration test uses the same rows.
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("4 KiB") << 4096 << true;
        QTest::newRow("one byte more") << 4097 << false;
        QTest::newRow("7.5 MB") << 7500000 << false;
    }
    // A registration answered with a token signs in with it, within the
    // same bound as a login.
    void overlongTokenAtRegistrationIsRefused_data() { overlongTokenIsRefused_data(); }
    void overlongTokenAtRegistrationIsRefused()
    {
        QFETCH(int, length);
        QFETCH(bool, accepted);
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        c.attachLoginWindow(&window);
        answerOnceWithToken("home/account/register", length);
        emit window.registerRequested("s@example.com", "123456", "Secret123");
        QTRY_VERIFY(!window.calls.isEmpty());
        QTest::qWait(50);
        QCOMPARE(c.isLoggedIn(), accepted);
        QCOMPARE(window.accepted, accepted);
        // Retried because an accepted token is stored after the window has been told, once the
        // worker has protected it. A refused one must leave the key absent.
        QTRY_COMPARE(Platform::SettingsStore::global().contains("Login/token"), accepted);
        QCOMPARE(c.userApi()->token.isEmpty(), !accepted);
    }

    // A stored token past any protected form of a usable one is not even
    // opened: the program starts signed out.
    void overlongStoredTokenIsNotOpened()
    {
        CountingProtection protection;
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        s.setValue("Login/loggedIn", true);
        // One character more than 4 * 4096 = 16384. Base64 alone turns a 4096-byte token into 5464
        // characters, so the bound leaves ample room for what the protection adds.
        s.setValue("Login/token", QString(4 * 4096 + 1, 'A'));
        LoginController c(nullptr, &protection);
        QVERIFY(!c.isLoggedIn());
        QCOMPARE(c.userApi()->token, QString());
        // Being signed out does not prove the point, as a value that fails to open gives the same
        // result. The count shows that the length is checked before the opening.
        QCOMPARE(protection.opened, 0);
    }
    void overlongTokenIsRefused()
    {
        QFETCH(int, length);
        QFETCH(bool, accepted);
        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        c.attachLoginWindow(&window);
        answerOnceWithToken("home/account/login", length);
        emit window.loginRequested(LoginController::Email, "s@example.com", "pw");
        // Exactly one call reaches the window, either the acceptance or the error, and its text is
        // compared below.
        QTRY_COMPARE(window.calls.size(), 1);
        QCOMPARE(c.isLoggedIn(), accepted);
        // A refused token is shown with the same text as a lost connection.
        QCOMPARE(window.calls.at(0), accepted ? QString("accept") : QString("setLoginError:网络异常，请重试"));
        QTRY_COMPARE(Platform::SettingsStore::global().contains("Login/token"), accepted);
    }

private:
    // The endpoint's next answer signs `m_uid` in with a token of `length`.
    void answerOnceWithToken(const QString &endpoint, int length)
    {
        // The record carries nothing but the uid. The token is made up here and was not issued by
        // the backend, so it serves to test the sign-in and not later requests.
        const QJsonObject data{{"token", QString(length, 't')}, {"userInfo", QJsonObject{{"uid", m_uid}}}};
        const QByteArray body =
            QJsonDocument(QJsonObject{{"errorCode", 0}, {"message", "ok"}, {"data", data}}).toJson();
        // Used up by one answer, after which the endpoint behaves normally again.
        m_service.setFault(endpoint, Fault::rawBody(body), 1);
    }

    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_service;
    QString m_uid;
    // The second account lets a test tell from the stored uid which of two sessions was kept.
    QString m_otherUid;
};

// Runs with a core application and no display, which is enough because the login window is a fake.
QTEST_GUILESS_MAIN(TestLoginController)
#include "tst_LoginController.moc"
