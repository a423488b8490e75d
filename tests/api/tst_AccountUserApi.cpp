// Reply details of the account and user clients.

#include "ApiTestSupport.h"

#include "api/AccountApi.h"
#include "api/UserApi.h"

#include "GuiStallDetector.h"
#include "HostileFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace EarphoneApi;
using Standin::Fault;

// Feeds hand-written answers to one account client and one user client, and checks which signal
// and code they become and what the client keeps or sends. Both clients are members that live
// through the whole run, so init() restores the shared state: it drops faults and recorded
// requests, points the clients at the service and issues a new user token. The account client's
// token is not reset there; the login test clears it itself.
class TestAccountUserApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_uid = m_service.backend().addUser("me@example.com", "pw");
    }
    // Qt Test runs this before each data row, not just once per function.
    void init()
    {
        m_service.clearFaults();
        // With the log emptied, a request count of 0 means that the current row sent nothing, and
        // lastRequest("*") cannot return a request of an earlier row.
        m_service.clearRequests();
        ApiTest::pointAt(&m_account, m_service);
        ApiTest::pointAt(&m_user, m_service);
        // A successful logout empties this token, so the next row needs another one.
        m_user.token = m_service.backend().issueToken(m_uid);
    }

    // The four bodies have errorCode 0, so the outcome hangs on the token alone: it must be a
    // string with more than blanks in it, inside a `data` object. The number 5 is not turned into
    // "5".
    void loginKeepsTheTokenOrFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("token") << QByteArray(R"({"errorCode":0,"data":{"token":"T1","userInfo":{"uid":"5"}}})") << true;
        QTest::newRow("blank token") << QByteArray(R"({"errorCode":0,"data":{"token":"  "}})") << false;
        QTest::newRow("data not object") << QByteArray(R"({"errorCode":0,"data":"T1"})") << false;
        QTest::newRow("token number") << QByteArray(R"({"errorCode":0,"data":{"token":5}})") << false;
    }

    void loginKeepsTheTokenOrFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        // The client outlives the row: "T1" kept from the first row would make the isEmpty() check
        // of the failing rows fail.
        m_account.token.clear();
        m_service.setFault("home/account/login", Fault::rawBody(body));
        QSignalSpy success(&m_account, &AccountApi::loginSuccess);
        QSignalSpy failed(&m_account, &AccountApi::loginFailed);
        m_account.login("me@example.com", "pw", "");
        // Waiting for the sum ends on either outcome, so a wrong one shows in the next comparison
        // and not as a time-out.
        QTRY_COMPARE(success.size() + failed.size(), 1);
        QCOMPARE(success.size(), ok ? 1 : 0);
        if (ok) {
            QCOMPARE(m_account.token, QString("T1"));
            QCOMPARE(success.at(0).at(0).value<LoginResponse>().userInfo.uid, QString("5"));
        } else {
            QCOMPARE(failed.at(0).at(0).toInt(), -1);
            QVERIFY(m_account.token.isEmpty());
        }
    }

    // Registration succeeds in all three rows; the token decides whether a login comes with it.
    // The uid is found directly in `data` in the first row and in `userInfo` in the other two.
    void registerAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("logins");
        QTest::newRow("with token") << QByteArray(R"({"errorCode":0,"data":{"token":" R1 ","uid":"9"}})") << 1;
        QTest::newRow("blank token") << QByteArray(R"({"errorCode":0,"data":{"token":" ","userInfo":{"uid":"9"}}})") << 0;
        QTest::newRow("no token") << QByteArray(R"({"errorCode":0,"data":{"userInfo":{"uid":"9"}}})") << 0;
    }

    void registerAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, logins);
        m_service.setFault("home/account/register", Fault::rawBody(body));
        QStringList order;
        // Both handlers write to one list, which shows the order between two different signals;
        // two spies could not.
        connect(&m_account, &AccountApi::loginSuccess, this, [&](const LoginResponse &r) { order << "login:" + r.token; });
        connect(&m_account, &AccountApi::registerSuccess, this, [&](const UserInfo &u) { order << "register:" + u.uid; });
        m_account.registerAccount("me@example.com", "1", "pw");
        // The register signal comes last, so the list is complete once it is there: two entries
        // with a token, one without.
        QTRY_VERIFY(order.contains("register:9"));
        QCOMPARE(order.size(), 1 + logins);
        // The login is announced before the registration, with " R1 " trimmed to "R1".
        if (logins)
            QCOMPARE(order.first(), QString("login:R1"));
        // The handlers hold a reference to the local `order`, while the client lives on. Left
        // connected, they would write to a dead list in the next row.
        disconnect(&m_account, nullptr, this, nullptr);
    }

    // An area code of blanks counts as none: the field is left out, not sent empty.
    void verificationCodeFields()
    {
        QSignalSpy sent(&m_account, &AccountApi::verificationCodeSent);
        m_account.sendVerificationCode("new@example.com", 1, "   ");
        QVERIFY(sent.wait());
        QCOMPARE(m_service.lastRequest("*").fieldNames(), (QStringList{"userName", "vcodeType"}));
        QCOMPARE(m_service.lastRequest("*").field("vcodeType"), QString("1"));
    }

    // Zero and the empty string mean "not set", while a sex of -1 is a value and is sent. With 0,
    // 0 and "" no field remains.
    void profileFields_data()
    {
        QTest::addColumn<int>("sex");
        QTest::addColumn<int>("age");
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("negative sex is sent") << -1 << 0 << "" << QStringList{"sex"};
        QTest::newRow("age zero alone is nothing") << 0 << 0 << "" << QStringList{};
        QTest::newRow("nick and age") << 0 << 20 << "n" << QStringList{"nickName", "age"};
    }

    void profileFields()
    {
        QFETCH(int, sex);
        QFETCH(int, age);
        QFETCH(QString, nick);
        QFETCH(QStringList, fields);
        UserInfo info;
        info.sex = sex;
        info.age = age;
        info.nickName = nick;
        QSignalSpy ok(&m_user, &UserApi::userInfoUpdateSuccess);
        QSignalSpy failed(&m_user, &UserApi::userInfoUpdateFailed);
        m_user.updateUserInfo(info);
        // The failure is emitted inside updateUserInfo(), so it can be checked without waiting.
        if (fields.isEmpty()) {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.at(0).at(0).toInt(), -4);
            QCOMPARE(failed.at(0).at(1).toString(), QString("No fields to update"));
            // Gives a request sent by mistake time to arrive before the count is read.
            QTest::qWait(20);
            QCOMPARE(m_service.requestCount(), 0);
            return;
        }
        QVERIFY(ok.wait());
        QCOMPARE(m_service.lastRequest("*").fieldNames(), fields);
    }

    // With `userInfo` a string and not an object, the profile is read from `data` itself.
    void profileReadFromDataWhenUserInfoIsNotAnObject()
    {
        m_service.setFault("home/user/getOtherinfo",
                           Fault::rawBody(R"({"errorCode":0,"data":{"userInfo":"x","uid":"77","nickName":"flat"}})"), 1);
        QSignalSpy got(&m_user, &UserApi::userInfoUpdated);
        m_user.requestUserInfo("77");
        QVERIFY(got.wait());
        QCOMPARE(got.at(0).at(0).value<UserInfo>().nickName, QString("flat"));
    }

    // A body that is empty or only white space counts as a logout; other text must be an envelope
    // with errorCode 0.
    void logoutAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty body") << QByteArray() << true;
        QTest::newRow("blank body") << QByteArray("  \n ") << true;
        QTest::newRow("envelope") << QByteArray(R"({"errorCode":0})") << true;
        QTest::newRow("service error") << QByteArray(R"({"errorCode":2080,"message":"退出失败"})") << false;
        QTest::newRow("not json") << QByteArray("bye") << false;
    }

    void logoutAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        m_service.setFault("home/user/logout", Fault::rawBody(body));
        QSignalSpy out(&m_user, &UserApi::loggedOut);
        QSignalSpy failed(&m_user, &UserApi::logoutFailed);
        // Kept for the comparison below: success empties the client's token, failure leaves it as
        // it was.
        const QString token = m_user.token;
        m_user.logout();
        QTRY_COMPARE(out.size() + failed.size(), 1);
        QCOMPARE(out.size(), ok ? 1 : 0);
        QCOMPARE(m_user.token, ok ? QString() : token);
    }

    // The first two refusals happen inside the call, which returns false; the third needs the
    // service's answer. takeFirst() empties the spy after the first two, so the third is again at
    // index 0.
    void avatarUploadRefusals()
    {
        QSignalSpy failed(&m_user, &UserApi::profilePictureUploadFailed);
        QVERIFY(!m_user.uploadProfilePicture("   "));
        QCOMPARE(failed.takeFirst(), (QList<QVariant>{-4, QString("Empty file path")}));
        // Besides hiding the warning, this fails the test if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("postMultipartFile: "));
        QVERIFY(!m_user.uploadProfilePicture("/nonexistent/me.png"));
        QCOMPARE(failed.takeFirst(), (QList<QVariant>{-1, QString("Network request not created")}));

        QTemporaryDir dir;
        QFile f(dir.path() + "/me.jpg");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The hex escape ends at "j", which is no hex digit; a letter from a to f there would be
        // read as part of it.
        f.write("\xff\xd8\xff\xe0jpeg");
        f.close();
        // An answer without errors but with a blank path still fails, with -2.
        m_service.setFault("home/system/picUpload", Fault::rawBody(R"({"errorCode":0,"data":{"path":"  "}})"), 1);
        m_user.uploadProfilePicture(f.fileName());
        QVERIFY(failed.wait());
        QCOMPARE(failed.at(0).at(0).toInt(), -2);
        QCOMPARE(failed.at(0).at(1).toString(), QString("服务器未返回图片地址"));
    }

    void hostileAvatarFilesAreRefused_data() { HostileFile::addRows({"fifo-link", "zero", "urandom", "folder", "large"}); }

    // Whatever the picked name stands for, the upload neither waits on it
    // nor reads it without end: it is refused at once and nothing is sent.
    void hostileAvatarFilesAreRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("me.png"));
        // The size given is one byte above the limit, the smallest that is too large.
        QVERIFY(HostileFile::make(kind, path, ApiManager::kMaxUploadBytes + 1));
        QSignalSpy failed(&m_user, &UserApi::profilePictureUploadFailed);
        const int before = m_service.requestCount("home/system/picUpload");
        GuiStallDetector detector;
        detector.start();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("postMultipartFile: "));
        QVERIFY(!m_user.uploadProfilePicture(path));
        // Runs the event loop, so an upload started after all would reach the service before the
        // counts are compared.
        QTest::qWait(20);
        QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(m_service.requestCount("home/system/picUpload"), before);
    }

private:
    // Declared first, so the store is in place before the service and the clients are constructed.
    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_service;
    AccountApi m_account;
    UserApi m_user;
    QString m_uid;
};

// A QCoreApplication is enough, as no widget is used.
QTEST_GUILESS_MAIN(TestAccountUserApi)
#include "tst_AccountUserApi.moc"
