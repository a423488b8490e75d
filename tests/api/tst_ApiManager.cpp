// Transport, signing and envelope of the service clients, checked from the
// service's side of the wire.

#include "ApiTestSupport.h"

#include "api/AccountApi.h"
#include "api/EqApi.h"
#include "api/UserApi.h"

#include <QJsonArray>
#include <QTimer>
#include <QtTest>

using namespace EarphoneApi;
using Standin::Fault;
using Standin::SignScheme;

class TestApiManager : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the tests. If the service can't start, Qt Test skips them instead of
    // letting each one time out.
    void initTestCase() { QVERIFY(m_service.start()); }
    // Runs before each test and each data row. Without it a fault set for "*" would silence the
    // tests that follow, a changed signing key would make them fail, and requestCount() would not
    // start at zero.
    void init()
    {
        m_service.clearFaults();
        m_service.clearRequests();
        m_service.signing() = Standin::SigningConfig();
    }

    void parseEnvelope_data();
    void parseEnvelope();
    void setBaseUrlKeepsOneSlash();

    void signaturesMatchKnownAnswers_data();
    void signaturesMatchKnownAnswers();
    void passwordsMatchKnownAnswers_data();
    void passwordsMatchKnownAnswers();
    void everySchemeIsAcceptedByTheService_data();
    void everySchemeIsAcceptedByTheService();
    void wrongKeyIsRejected();
    void tokenHeaderOnlyOnListedPaths();

    void formFieldsReachTheServiceUnchanged_data();
    void formFieldsReachTheServiceUnchanged();
    void uploadFileNameCannotInjectHeaders();
    void passwordRequestsNeedTheSigningKey();

    void timeoutsApplyToTransferAndWatchdog();
    void watchdogAfterFinishDoesNothing();
    void hugeReplyIsRefused();

private:
    ApiTest::IsolatedStore m_store;
    // Shared by all tests. init() has no step that removes the backend's users, so tests that add
    // one use different addresses.
    Standin::StandinService m_service;
};

// The codes below zero come from the parser: -1 for an empty body, -2 for text that isn't JSON, -3
// for JSON that is no usable envelope. A missing or null errorCode counts as 0, that is, success.
// Text is accepted if it is a whole number after trimming, so "1003" gives 1003 and " 0 " gives 0,
// whereas 1.5, false and 1e300 end in -3. A message that isn't text becomes empty and leaves the
// code alone.
void TestApiManager::parseEnvelope_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << QByteArray() << -1 << "Empty response";
    QTest::newRow("not json") << QByteArray("{oops") << -2 << "";
    QTest::newRow("array") << QByteArray("[1]") << -3 << "Invalid JSON response: not an object";
    QTest::newRow("success") << QByteArray(R"({"errorCode":0,"message":"ok","data":{}})") << 0 << "ok";
    QTest::newRow("missing code") << QByteArray(R"({"data":1})") << 0 << "";
    QTest::newRow("service code") << QByteArray(R"({"errorCode":2003,"message":"账户不存在"})") << 2003 << "账户不存在";
    QTest::newRow("decimal text code") << QByteArray(R"({"errorCode":"1003","message":"m"})") << 1003 << "m";
    QTest::newRow("padded text code") << QByteArray(R"({"errorCode":" 0 "})") << 0 << "";
    QTest::newRow("word code") << QByteArray(R"({"errorCode":"ok"})") << -3 << "Invalid JSON response: errorCode is not a number";
    QTest::newRow("fractional code") << QByteArray(R"({"errorCode":1.5})") << -3 << "Invalid JSON response: errorCode is not a number";
    QTest::newRow("bool code") << QByteArray(R"({"errorCode":false})") << -3 << "Invalid JSON response: errorCode is not a number";
    QTest::newRow("null code") << QByteArray(R"({"errorCode":null,"message":"m"})") << 0 << "m";
    QTest::newRow("huge code") << QByteArray(R"({"errorCode":1e300})") << -3 << "Invalid JSON response: errorCode is not a number";
    QTest::newRow("message not text") << QByteArray(R"({"errorCode":5,"message":7})") << 5 << "";
}

void TestApiManager::parseEnvelope()
{
    QFETCH(QByteArray, body);
    const ApiResult r = ApiManager::parseApiResult(body);
    QTEST(r.errorCode, "code");
    QFETCH(QString, message);
    // Only the prefix is compared for -2, because the rest is the JSON parser's own wording; that
    // is why the "not json" row has an empty message.
    if (r.errorCode == -2)
        QVERIFY(r.message.startsWith("JSON parse error: "));
    else
        QCOMPARE(r.message, message);
}

// Chops the closing slash off the service address, so setBaseUrl() has to put it back; the
// recorded path then shows that joining added no second one.
void TestApiManager::setBaseUrlKeepsOneSlash()
{
    AccountApi api;
    api.setBaseUrl(m_service.baseUrl().toString().chopped(1));
    QVERIFY(api.baseUrl().endsWith("/index.php/"));
    // This test doesn't use pointAt(), so it sets the key itself. Without a key login() would fail
    // at once and send nothing, and wait() would miss a signal emitted before it began.
    api.signingKey = m_service.signing().key;
    QSignalSpy failed(&api, &AccountApi::loginFailed);
    api.login("x", "y", "");
    QVERIFY(failed.wait());
    QCOMPARE(m_service.lastRequest("*").path, QString("/index.php/home/account/login"));
}

// Known answers worked out apart from the client and the stand-in, for the
// key below, the path "home/user/getOtherinfo" and the time stamp 1700000000.
static const char kVectorKey[] = "5f4dcc3b5aa765d61d8327deb882cf99";

// The row names tell what is signed. With an empty custom key nothing is appended to path and time
// stamp, so the last row has the same digest as md5_timestamp. The HMAC-SHA1 results have 40 hex
// digits, the MD5 results 32.
void TestApiManager::signaturesMatchKnownAnswers_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("customKey");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hmac_sha1: path + time stamp")
        << int(SignAlgorithm::HmacSha1) << "" << "2a23072c1f6e150d252d3eedd00f5e30b039341d";
    QTest::newRow("key_plus_timestamp_hmac: key + time stamp")
        << int(SignAlgorithm::KeyPlusTimestampHmac) << "" << "4cd5f7efb1272aa031e71f913c24f93b9832dc70";
    QTest::newRow("md5_timestamp") << int(SignAlgorithm::Md5Timestamp) << "" << "24920decf83f6960b80f737a28eeafc1";
    QTest::newRow("custom_formula: path + time stamp + custom key")
        << int(SignAlgorithm::CustomFormula) << "c-key" << "f17242fee699079d2d1d13ff95bb40b2";
    QTest::newRow("custom_formula without key")
        << int(SignAlgorithm::CustomFormula) << "" << "24920decf83f6960b80f737a28eeafc1";
}

void TestApiManager::signaturesMatchKnownAnswers()
{
    QFETCH(int, scheme);
    QFETCH(QString, customKey);
    QFETCH(QString, expected);
    UserApi api;
    api.signingKey = QString::fromLatin1(kVectorKey);
    api.customSignKey = customKey;
    api.signAlgorithm = SignAlgorithm(scheme);
    // The time stamp is an argument, which makes the result repeatable; no request is sent.
    QCOMPARE(api.computeSign(QStringLiteral("home/user/getOtherinfo"), QStringLiteral("1700000000")), expected);
}

void TestApiManager::passwordsMatchKnownAnswers_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii") << "Secret-123" << QByteArray("2a8f301cb9ba0f4fed3353ba93a047d34558f587");
    // Pins the encoding: the characters outside ASCII must be hashed as UTF-8 bytes.
    QTest::newRow("utf-8") << QString::fromUtf8("密码Aa1") << QByteArray("fbf449251e9d5e8fa72cb8fce19ca16b87c8b52c");
}

// Read off the wire, as the service sees the field.
void TestApiManager::passwordsMatchKnownAnswers()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, expected);
    // Service and client get the same fixed key, the one the expected hashes were worked out with;
    // otherwise the request would carry a signature the service rejects.
    m_service.signing().key = QString::fromLatin1(kVectorKey);
    AccountApi api;
    ApiTest::pointAt(&api, m_service);
    api.signingKey = QString::fromLatin1(kVectorKey);
    QSignalSpy done(&api, &AccountApi::loginFailed);
    QSignalSpy ok(&api, &AccountApi::loginSuccess);
    QVERIFY(api.login(QStringLiteral("13800000000"), password, QStringLiteral("86")));
    // Either outcome will do, as the request is recorded whether or not the login succeeds.
    QTRY_COMPARE(done.size() + ok.size(), 1);
    QCOMPARE(m_service.lastRequest("home/account/login").field("password").toUtf8(), expected);
}

void TestApiManager::everySchemeIsAcceptedByTheService_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QString>("customKey");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("hmac_sha1") << int(SignScheme::HmacSha1) << "" << "";
    QTest::newRow("key_plus_timestamp_hmac") << int(SignScheme::KeyPlusTimestampHmac) << "" << "";
    QTest::newRow("md5_timestamp") << int(SignScheme::Md5Timestamp) << "" << "";
    QTest::newRow("custom_formula") << int(SignScheme::CustomFormula) << "c-key" << "";
    QTest::newRow("custom_formula without key") << int(SignScheme::CustomFormula) << "" << "";
    QTest::newRow("fixed_value") << int(SignScheme::FixedValue) << "" << "731";
    QTest::newRow("fixed_value fallback") << int(SignScheme::FixedValue) << "" << "";
    QTest::newRow("none") << int(SignScheme::None) << "" << "";
}

void TestApiManager::everySchemeIsAcceptedByTheService()
{
    QFETCH(int, scheme);
    QFETCH(QString, customKey);
    QFETCH(QString, fixed);
    m_service.signing().scheme = SignScheme(scheme);
    m_service.signing().customKey = customKey;
    // An empty fixed value on the client must go out as "000", so that is what the service is told
    // to expect in the "fixed_value fallback" row.
    m_service.signing().fixedValue = fixed.isEmpty() ? QStringLiteral("000") : fixed;

    UserApi api;
    ApiTest::pointAt(&api, m_service);
    api.fixedSignValue = fixed;
    QSignalSpy failed(&api, &UserApi::getUserInfoFailed);
    api.requestUserInfo("1");
    QVERIFY(failed.wait());
    // Signature accepted: the service went on to the token check.
    QCOMPARE(failed.at(0).at(0).toInt(), 1002);
    const Standin::RecordedRequest r = m_service.lastRequest("home/user/getOtherinfo");
    QVERIFY(r.signatureValid);
    // Under the None scheme the header is still sent, but empty; this differs from the token
    // header, which is left out altogether when there is no token.
    QVERIFY(r.hasHeader("sign"));
    if (SignScheme(scheme) == SignScheme::None)
        QVERIFY(r.header("sign").isEmpty());
    QCOMPARE(r.header("lang"), QByteArray("zh"));
}

void TestApiManager::wrongKeyIsRejected()
{
    AccountApi api;
    ApiTest::pointAt(&api, m_service);
    api.signingKey = "another-key";
    QSignalSpy failed(&api, &AccountApi::verificationCodeSendFailed);
    api.sendVerificationCode("a@example.com", 1, "");
    QVERIFY(failed.wait());
    QCOMPARE(failed.at(0).at(0).toInt(), 1010);

    // Without a key both HMAC schemes send an empty signature.
    api.signingKey.clear();
    // Must come before the call that logs the warning, and the test fails if the warning never
    // appears. Unlike the password requests, this one is still sent without a key.
    QTest::ignoreMessage(QtWarningMsg, "HmacSHA1: Key is empty!");
    api.sendVerificationCode("a@example.com", 1, "");
    QVERIFY(failed.wait());
    QVERIFY(m_service.lastRequest("*").header("sign").isEmpty());
}

void TestApiManager::tokenHeaderOnlyOnListedPaths()
{
    const QString uid = m_service.backend().addUser("t@example.com", "pw");
    UserApi user;
    AccountApi account;
    ApiTest::pointAt(&user, m_service);
    ApiTest::pointAt(&account, m_service);

    QSignalSpy failed(&user, &UserApi::getUserInfoFailed);
    user.requestUserInfo(uid);
    QVERIFY(failed.wait());
    QVERIFY(!m_service.lastRequest("*").hasHeader("token"));

    // Both clients get the token, so the missing header on the account request below is due to its
    // path and not to an empty token.
    user.token = account.token = m_service.backend().issueToken(uid);
    QSignalSpy got(&user, &UserApi::userInfoUpdated);
    user.requestUserInfo(uid);
    QVERIFY(got.wait());
    QCOMPARE(m_service.lastRequest("*").header("token"), user.token.toUtf8());

    QSignalSpy sent(&account, &AccountApi::verificationCodeSendFailed);
    account.sendVerificationCode("t@example.com", 1, "");
    QVERIFY(sent.wait());
    QVERIFY(!m_service.lastRequest("*").hasHeader("token"));
}

// Each row would arrive changed if the client escaped too little. A bare "+" decodes to a blank in
// form data, so "a+b" would become "a b"; an unescaped "&" would end userName at "x" and start a
// new field "y"; and "%20" would turn into a blank unless its percent sign is escaped.
void TestApiManager::formFieldsReachTheServiceUnchanged_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("areaCode");
    QTest::newRow("plus in address") << "a+b@example.com" << "86";
    QTest::newRow("plus area code") << "13800000000" << "+86 10";
    QTest::newRow("reserved characters") << "x&y=z%20;/?#[]@!$'()*,~" << "86";
    QTest::newRow("blanks and cjk") << "用户 名" << "86";
}

void TestApiManager::formFieldsReachTheServiceUnchanged()
{
    QFETCH(QString, userName);
    QFETCH(QString, areaCode);
    AccountApi api;
    ApiTest::pointAt(&api, m_service);
    QSignalSpy done(&api, &AccountApi::loginFailed);
    api.login(userName, "pw", areaCode);
    QVERIFY(done.wait());
    const Standin::RecordedRequest r = m_service.lastRequest("home/account/login");
    // Compares the whole list in order, so a value that was split into an extra field shows up
    // here as well.
    QCOMPARE(r.fieldNames(), (QStringList{"loginType", "areaCode", "userName", "password"}));
    QCOMPARE(r.field("userName"), userName);
    QCOMPARE(r.field("areaCode"), areaCode);
    QCOMPARE(r.field("loginType"), QString("1"));
    QCOMPARE(r.field("password"), Standin::passwordHash(m_service.signing(), "pw"));
}

void TestApiManager::uploadFileNameCannotInjectHeaders()
{
    QTemporaryDir dir;
    // The name holds quotes, a backslash and a line break, which could end the quoted file name or
    // start a new header line in the multipart body. They have to arrive as %22, %5C, %0D and %0A,
    // while the semicolon, equals sign, colon and blanks stay as they are.
    const QString name = QStringLiteral("evil\"; name=\"token\\\r\nX-Injected: 1.png");
    QFile f(dir.path() + "/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG\r\n\x1a\nimage");
    f.close();

    const QString uid = m_service.backend().addUser("up@example.com", "pw");
    UserApi api;
    ApiTest::pointAt(&api, m_service);
    api.token = m_service.backend().issueToken(uid);
    QSignalSpy uploaded(&api, &UserApi::profilePictureUploaded);
    api.uploadProfilePicture(f.fileName());
    QVERIFY(uploaded.wait());

    const Standin::RecordedRequest r = m_service.lastRequest("home/system/picUpload");
    QCOMPARE(r.parts.size(), 1);
    QCOMPARE(r.parts.at(0).name, QString("image"));
    QCOMPARE(r.parts.at(0).fileName, QString("evil%22; name=%22token%5C%0D%0AX-Injected: 1.png"));
    QVERIFY(!r.body.contains("\r\nX-Injected"));
    // The content has line breaks of its own, so this also shows that the escaping touches the
    // file name and not the data.
    QCOMPARE(r.parts.at(0).data, QByteArray("\x89PNG\r\n\x1a\nimage"));
}

// Without a key these four calls must return false and report -4 through their failure signal
// before they return; the spies are read with no event loop in between. Each has to fail exactly
// once.
void TestApiManager::passwordRequestsNeedTheSigningKey()
{
    AccountApi account;
    UserApi user;
    ApiTest::pointAt(&account, m_service);
    ApiTest::pointAt(&user, m_service);
    account.signingKey.clear();
    user.signingKey.clear();
    QSignalSpy login(&account, &AccountApi::loginFailed);
    QSignalSpy reg(&account, &AccountApi::registerFailed);
    QSignalSpy reset(&account, &AccountApi::passwordResetFailed);
    QSignalSpy change(&user, &UserApi::passwordChangeFailed);
    QVERIFY(!account.login("a", "pw", ""));
    QVERIFY(!account.registerAccount("a", "1", "pw"));
    QVERIFY(!account.forgetPassword("a", "1", "pw", "pw"));
    QVERIFY(!user.changePassword("a", "b"));
    for (QSignalSpy *spy : {&login, &reg, &reset, &change}) {
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0).at(0).toInt(), -4);
    }
    // Gives the event loop time to deliver a request that was sent after all, before the count is
    // checked.
    QTest::qWait(20);
    QCOMPARE(m_service.requestCount(), 0);
}

void TestApiManager::timeoutsApplyToTransferAndWatchdog()
{
    EqApi eq;
    ApiTest::pointAt(&eq, m_service);
    // Keeps the replies unanswered, so they and their timers are still alive when inspected.
    m_service.setFault("*", Fault::silence());
    // The watchdog is found as a QTimer child of the reply; -1 means that it has none.
    auto watchdogOf = [](QNetworkReply *reply) {
        const auto timers = reply->findChildren<QTimer *>();
        return timers.isEmpty() ? -1 : timers.first()->interval();
    };
    QNetworkReply *list = eq.requestCloudEQList("1", 1, -1, "add_time", "", 1, 15);
    QCOMPARE(list->request().transferTimeout(), 22000);
    QCOMPARE(watchdogOf(list), 22000);
    QNetworkReply *downloads = eq.requestDownloadList();
    QCOMPARE(downloads->request().transferTimeout(), 18000);
    QCOMPARE(watchdogOf(downloads), 18000);
    // Changed only now to show that the upload follows the default, while the two requests above
    // have limits of their own.
    eq.defaultTimeoutMs = 1234;
    QNetworkReply *upload = eq.uploadCloudEQ("n", "d", "u", "1", "2", {}, {}, {}, {}, 0);
    QCOMPARE(upload->request().transferTimeout(), 1234);
    QCOMPARE(watchdogOf(upload), 1234);
    for (QNetworkReply *r : {list, downloads, upload})
        r->abort();

    // The watchdog ends a silent request: failure first, then the signals.
    eq.timings.cloudListTimeoutMs = 200;
    QStringList order;
    connect(&eq, &EqApi::cloudEQListFailed, this, [&](int code, const QString &, int tag) {
        order << QStringLiteral("failed %1 %2").arg(code).arg(tag);
    });
    connect(&eq, &EqApi::networkError, this, [&](int, const QString &) { order << "networkError"; });
    connect(&eq, &EqApi::requestTimeout, this, [&](const QString &path) { order << "timeout " + path; });
    QTest::ignoreMessage(QtWarningMsg, "Request timeout for endpoint: \"home/cloud/cloudList\"");
    eq.requestCloudEQList("1", 2, -1, "add_time", "", 3, 15);
    QTRY_COMPARE(order.size(), 3);
    // In the first entry -1 is the error code and 2003 the request's tag, not a service code.
    QCOMPARE(order, (QStringList{"failed -1 2003", "networkError", "timeout home/cloud/cloudList"}));
}

void TestApiManager::watchdogAfterFinishDoesNothing()
{
    AccountApi api;
    ApiTest::pointAt(&api, m_service);
    api.defaultTimeoutMs = 150;
    QSignalSpy timeout(&api, &AccountApi::requestTimeout);
    QSignalSpy sent(&api, &AccountApi::verificationCodeSent);
    api.sendVerificationCode("w@example.com", 1, "");
    QVERIFY(sent.wait());
    // Waits past the 150 ms limit, so a watchdog still running after the reply finished would have
    // fired by now.
    QTest::qWait(250);
    QCOMPARE(timeout.size(), 0);
}

void TestApiManager::hugeReplyIsRefused()
{
    EqApi eq;
    ApiTest::pointAt(&eq, m_service);
    // The limit is 65536 bytes and the body 524288, eight times as much. The request has to end in
    // a failure, and the success signal must not follow.
    eq.timings.maxReplyBytes = 64 * 1024;
    m_service.setFault("home/common/soundList", Fault::hugeBody(512 * 1024));
    QSignalSpy failed(&eq, &EqApi::eqEffectsFailed);
    QSignalSpy received(&eq, &EqApi::eqEffectsReceived);
    eq.requestEQEffects("1");
    QVERIFY(failed.wait());
    QCOMPARE(failed.at(0).at(0).toInt(), -2);
    QCOMPARE(failed.at(0).at(1).toString(), QString("Response too large"));
    QCOMPARE(received.size(), 0);
}

QTEST_GUILESS_MAIN(TestApiManager)
#include "tst_ApiManager.moc"
