// Every endpoint of the four clients against the stand-in: what each failure
// of the transport, the envelope or the service turns into.

#include "ApiTestSupport.h"

#include "api/AccountApi.h"
#include "api/EqApi.h"
#include "api/FirmwareApi.h"
#include "api/UserApi.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace EarphoneApi;
using Standin::Fault;

namespace {

// One client of each kind, so that a table row can pick the one it needs. The pointers from all()
// lead into this object and are valid only as long as it lives.
struct Clients
{
    AccountApi account;
    UserApi user;
    EqApi eq;
    FirmwareApi firmware;
    QList<ApiManager *> all() { return {&account, &user, &eq, &firmware}; }
};

// One row of the endpoint table: how to set off a request, and where and in what form its failure
// shows. With this, two test functions cover the endpoints without code of their own for each.
struct EndpointCase
{
    QString endpoint;
    std::function<QObject *(Clients &)> target;
    // The text made by SIGNAL(), which lets signals with different parameters share one table. It
    // is matched at run time, so a changed signature does not stop the build but leaves the spy
    // without a signal.
    const char *failSignal;
    // Position of the error code among the signal's arguments; the message follows it. For
    // cloudOperate an operation and two numbers come first, so the code is at 3 and the message at
    // 4.
    int codeArg;
    std::function<void(Clients &)> call;
    bool firmwareCodes = false; // reports Qt's own code on transport failures
};

// The upload entry reads this when it is called, not when the table is built, so initTestCase()
// has to fill it before the first request.
QString g_avatar;

// Builds the table anew on each call. Test rows hold just an index into it, so the order must be
// the same in the data function and in the test. A new entry here adds eleven failure rows and six
// signing rows without further code.
QList<EndpointCase> endpointCases()
{
    auto acc = [](Clients &c) -> QObject * { return &c.account; };
    auto usr = [](Clients &c) -> QObject * { return &c.user; };
    auto eq = [](Clients &c) -> QObject * { return &c.eq; };
    auto fw = [](Clients &c) -> QObject * { return &c.firmware; };
    return {
        {"home/account/login", acc, SIGNAL(loginFailed(int, QString)), 0,
         [](Clients &c) { c.account.login("u@example.com", "pw", ""); }},
        {"home/account/register", acc, SIGNAL(registerFailed(int, QString)), 0,
         [](Clients &c) { c.account.registerAccount("u@example.com", "123", "pw"); }},
        {"home/account/sendVerify", acc, SIGNAL(verificationCodeSendFailed(int, QString)), 0,
         [](Clients &c) { c.account.sendVerificationCode("u@example.com", 1, ""); }},
        {"home/account/forgetPwd", acc, SIGNAL(passwordResetFailed(int, QString)), 0,
         [](Clients &c) { c.account.forgetPassword("u@example.com", "1", "a", "a"); }},
        {"home/user/getOtherinfo", usr, SIGNAL(getUserInfoFailed(int, QString)), 0,
         [](Clients &c) { c.user.requestUserInfo("10001"); }},
        {"home/user/editUserinfo", usr, SIGNAL(userInfoUpdateFailed(int, QString)), 0,
         [](Clients &c) {
             UserInfo u;
             // One field has to be set: an update with nothing in it is refused by the client and
             // would never reach the service.
             u.nickName = "n";
             c.user.updateUserInfo(u);
         }},
        {"home/user/editPassword", usr, SIGNAL(passwordChangeFailed(int, QString)), 0,
         [](Clients &c) { c.user.changePassword("a", "b"); }},
        {"home/user/editAccount", usr, SIGNAL(accountChangeFailed(int, QString)), 0,
         [](Clients &c) { c.user.changeAccount("n@example.com", "1"); }},
        {"home/user/logout", usr, SIGNAL(logoutFailed(int, QString)), 0, [](Clients &c) { c.user.logout(); }},
        {"home/system/picUpload", usr, SIGNAL(profilePictureUploadFailed(int, QString)), 0,
         [](Clients &c) { c.user.uploadProfilePicture(g_avatar); }},
        {"home/common/soundList", eq, SIGNAL(eqEffectsFailed(int, QString, QString)), 0,
         [](Clients &c) { c.eq.requestEQEffects("1"); }},
        {"home/cloud/gameType", eq, SIGNAL(gameTypesFailed(int, QString)), 0,
         [](Clients &c) { c.eq.requestGameTypes("1"); }},
        {"home/cloud/saveCloud", eq, SIGNAL(cloudEQUploadFailed(int, QString)), 0,
         [](Clients &c) { c.eq.uploadCloudEQ("n", "d", "10001", "1", "2", {"31"}, {"1"}, {"0"}, {"1"}, 0); }},
        {"home/cloud/cloudList", eq, SIGNAL(cloudEQListFailed(int, QString, int)), 0,
         [](Clients &c) { c.eq.requestCloudEQList("1", 1, -1, "download_num", "", 1, 15); }},
        {"home/cloud/cloudOperate", eq,
         SIGNAL(cloudEQOperateFailed(EarphoneApi::CloudEQOperation, int, int, int, QString)), 3,
         [](Clients &c) { c.eq.operateCloudEQ(1001, 2, 1); }},
        {"home/cloud/downloadList", eq, SIGNAL(downloadListFailed(int, QString)), 0,
         [](Clients &c) { c.eq.requestDownloadList(); }},
        {"home/cloud/downloadDel", eq, SIGNAL(downloadRecordDeleteFailed(int, QString)), 0,
         [](Clients &c) { c.eq.deleteDownloadRecord(1001); }},
        {"home/cloud/cloudDel", eq, SIGNAL(cloudEQDeleteFailed(int, QString)), 0,
         [](Clients &c) { c.eq.deleteCloudEQ(1001); }},
        {"home/common/pcFirmwareInfo", fw, SIGNAL(pcFirmwareInfoFailed(int, QString, QString)), 0,
         [](Clients &c) { c.firmware.requestPcFirmwareInfo("1"); }, true},
    };
}

// Nine of these are faults set at the service for the endpoint. Refused and NoBaseUrl change the
// clients' address instead, so no request arrives.
enum FailureKind { InvalidJson, Truncated, JsonArray, ServiceError, SessionExpired, NonNumericCode, HttpError,
                   Silence, Refused, NoBaseUrl, Dropped };

} // namespace

// Runs a table of endpoints against two lists: ways to fail and ways to sign. The data functions
// pass an endpoint's index and a kind or scheme as plain numbers; the test functions look the
// entry up, build new clients, make the call and check the signals and the recorded request. The
// service, its one user and the avatar file are shared by all rows, so each row first clears
// faults and requests.
class TestApiEndpoints : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The file must exist before an upload is tried, or the client would refuse it without a
        // request. The temporary directory removes it at the end.
        g_avatar = m_dir.path() + "/avatar.png";
        QFile f(g_avatar);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p'));
        f.close();
        QVERIFY(m_service.start());
        m_uid = m_service.backend().addUser("u@example.com", "pw");
    }

    void failures_data();
    void failures();
    void signedUnderEveryScheme_data();
    void signedUnderEveryScheme();

private:
    ApiTest::IsolatedStore m_store;
    QTemporaryDir m_dir;
    Standin::StandinService m_service;
    QString m_uid;
};

// Crosses 19 endpoints with 11 kinds of failure, which gives 209 rows, each named after both.
void TestApiEndpoints::failures_data()
{
    QTest::addColumn<int>("caseIndex");
    QTest::addColumn<int>("kind");
    const QList<EndpointCase> cases = endpointCases();
    const QList<QPair<const char *, FailureKind>> kinds = {
        {"invalid json", InvalidJson}, {"truncated json", Truncated}, {"json array", JsonArray},
        {"service error", ServiceError}, {"session expired", SessionExpired}, {"text errorCode", NonNumericCode},
        {"http 500", HttpError}, {"time-out", Silence}, {"refused", Refused}, {"no base url", NoBaseUrl},
        {"dropped", Dropped},
    };
    for (int i = 0; i < cases.size(); ++i)
        for (const auto &k : kinds)
            QTest::addRow("%s: %s", qPrintable(cases.at(i).endpoint), k.first) << i << int(k.second);
}

// Sets up one failure, makes the call, and expects exactly one failure signal whose code tells the
// group of causes: -1 for transport, -2 for text that is not JSON, -3 for JSON of the wrong shape,
// or the service's own number.
void TestApiEndpoints::failures()
{
    QFETCH(int, caseIndex);
    QFETCH(int, kind);
    const EndpointCase c = endpointCases().at(caseIndex);
    m_service.clearFaults();
    m_service.clearRequests();

    auto clients = std::make_unique<Clients>();
    const QString token = m_service.backend().issueToken(m_uid);
    for (ApiManager *client : clients->all()) {
        ApiTest::pointAt(client, m_service);
        // The account client gets the token too, which lets the last check prove that it is not
        // sent where it is not required.
        client->token = token;
        // Short limits let the rows with a silent service end soon. Some requests have a limit of
        // their own, so those are lowered as well.
        client->defaultTimeoutMs = 250;
        client->timings.soundListTimeoutMs = client->timings.cloudListTimeoutMs = 250;
        client->timings.downloadListTimeoutMs = client->timings.firmwareInfoTimeoutMs = 250;
    }
    switch (FailureKind(kind)) {
    case InvalidJson: m_service.setFault(c.endpoint, Fault::invalidJson()); break;
    case Truncated: m_service.setFault(c.endpoint, Fault::truncatedJson()); break;
    case JsonArray: m_service.setFault(c.endpoint, Fault::jsonArray()); break;
    case ServiceError: m_service.setFault(c.endpoint, Fault::serviceError(2000, "账户不能为空")); break;
    case SessionExpired: m_service.setFault(c.endpoint, Fault::serviceError(1004, "expired")); break;
    case NonNumericCode: m_service.setFault(c.endpoint, Fault::rawBody(R"({"errorCode":"abc","data":{}})")); break;
    case HttpError: m_service.setFault(c.endpoint, Fault::httpStatus(500)); break;
    case Silence: m_service.setFault(c.endpoint, Fault::silence()); break;
    case Dropped: m_service.setFault(c.endpoint, Fault::dropConnection()); break;
    // Replaces the address that pointAt() has just set, so this has to come after the loop above.
    case Refused:
        for (ApiManager *client : clients->all())
            client->setBaseUrl(ApiTest::refusedUrl().toString());
        break;
    case NoBaseUrl:
        for (ApiManager *client : clients->all())
            client->setBaseUrl(QString());
        break;
    }

    QObject *target = c.target(*clients);
    // The spies are in place before the call, because without a base URL the failure is emitted
    // inside it.
    QSignalSpy failed(target, c.failSignal);
    QSignalSpy tokenInvalid(target, SIGNAL(tokenInvalid(int, QString)));
    QSignalSpy timeout(target, SIGNAL(requestTimeout(QString)));
    QSignalSpy network(target, SIGNAL(networkError(int, QString)));
    c.call(*clients);
    // Checked before anything waits, which shows that the signal did not need the event loop.
    if (kind == NoBaseUrl) {
        QCOMPARE(failed.size(), 1); // reported at once, nothing sent
        QCOMPARE(m_service.requestCount(), 0);
    }
    const QList<QVariant> args = ApiTest::takeOne(failed);
    QVERIFY2(!args.isEmpty(), "no failure signal");
    const int code = args.at(c.codeArg).toInt();
    // takeOne() has removed the expected signal, so after this short wait a second one would leave
    // the spy with size 1.
    QTest::qWait(5);
    QCOMPARE(failed.size(), 0); // exactly one failure

    switch (FailureKind(kind)) {
    case InvalidJson:
    case Truncated:
        QCOMPARE(code, -2);
        break;
    // Both bodies are valid JSON, but an array is no envelope and "abc" is no number.
    case JsonArray:
    case NonNumericCode:
        QCOMPARE(code, -3);
        break;
    // The service's code and message reach the caller unchanged.
    case ServiceError:
        QCOMPARE(code, 2000);
        QCOMPARE(args.at(c.codeArg + 1).toString(), QString("账户不能为空"));
        break;
    case SessionExpired:
        QCOMPARE(code, 1004);
        // the firmware information never ends the session
        QCOMPARE(tokenInvalid.size(), c.firmwareCodes ? 0 : 1);
        break;
    // A 500 answer is treated like a lost connection, although the service did reply. The firmware
    // client passes on a positive code and stays silent on networkError; the others report -1 and
    // emit networkError once.
    case HttpError:
    case Silence:
    case Refused:
    case Dropped:
        if (c.firmwareCodes) {
            QVERIFY(code > 0);
            QCOMPARE(network.size(), 0);
        } else {
            QCOMPARE(code, -1);
            QCOMPARE(network.size(), 1);
        }
        QVERIFY(!args.at(c.codeArg + 1).toString().isEmpty());
        // A time-out is announced by requestTimeout as well, with the endpoint as its argument.
        if (kind == Silence) {
            QCOMPARE(timeout.size(), 1);
            QCOMPARE(timeout.at(0).at(0).toString(), c.endpoint);
        }
        break;
    case NoBaseUrl:
        QCOMPARE(code, -1);
        break;
    }
    // No other failure may end the session, whatever its code.
    if (kind != SessionExpired)
        QCOMPARE(tokenInvalid.size(), 0);
    // In the other nine kinds the request did reach the service, even when the answer was dropped
    // or never came, so its signature and headers can be checked.
    if (kind != Refused && kind != NoBaseUrl) {
        const Standin::RecordedRequest r = m_service.lastRequest(c.endpoint);
        QVERIFY2(r.signatureValid, "request not signed as the service expects");
        // Holds in both directions: the header is there where the backend requires it and missing
        // elsewhere.
        QCOMPARE(r.hasHeader("token"), Standin::StandinBackend::requiresToken(c.endpoint));
    }
}

// Crosses the 19 endpoints with six schemes, 114 rows in all.
void TestApiEndpoints::signedUnderEveryScheme_data()
{
    QTest::addColumn<int>("caseIndex");
    QTest::addColumn<int>("scheme");
    const QList<EndpointCase> cases = endpointCases();
    const QList<QPair<const char *, Standin::SignScheme>> schemes = {
        {"hmac_sha1", Standin::SignScheme::HmacSha1},
        {"key_plus_timestamp_hmac", Standin::SignScheme::KeyPlusTimestampHmac},
        {"md5_timestamp", Standin::SignScheme::Md5Timestamp},
        {"custom_formula", Standin::SignScheme::CustomFormula},
        {"fixed_value", Standin::SignScheme::FixedValue},
        {"none", Standin::SignScheme::None},
    };
    for (int i = 0; i < cases.size(); ++i)
        for (const auto &s : schemes)
            QTest::addRow("%s: %s", qPrintable(cases.at(i).endpoint), s.first) << i << int(s.second);
}

// Switches the service to the row's scheme, sends one request and checks that the service accepts
// its signature and token. Whether the operation itself succeeds is not the point here.
void TestApiEndpoints::signedUnderEveryScheme()
{
    QFETCH(int, caseIndex);
    QFETCH(int, scheme);
    const EndpointCase c = endpointCases().at(caseIndex);
    m_service.clearFaults();
    m_service.clearRequests();
    // A copy, since the lines below change the service's own configuration through the reference.
    const Standin::SigningConfig saved = m_service.signing();
    m_service.signing().scheme = Standin::SignScheme(scheme);
    // Key and fixed value differ by endpoint: index 7 gives "custom-7" and "47". A value kept from
    // another endpoint's row would not match.
    m_service.signing().customKey = QStringLiteral("custom-%1").arg(caseIndex);
    m_service.signing().fixedValue = QStringLiteral("4%1").arg(caseIndex);

    auto clients = std::make_unique<Clients>();
    const QString token = m_service.backend().issueToken(m_uid);
    for (ApiManager *client : clients->all()) {
        // Comes after the scheme is set, so the clients are set up against this row's
        // configuration.
        ApiTest::pointAt(client, m_service);
        client->token = token;
    }
    QSignalSpy received(&m_service, &Standin::StandinService::requestReceived);
    c.call(*clients);
    // Waits for the request to arrive, not for the client to handle the answer.
    QVERIFY(received.wait());
    QCOMPARE(m_service.requestCount(c.endpoint), 1);
    // Restored before the checks on the recorded request, so that one of them failing does not
    // pass this row's scheme on to the next.
    m_service.signing() = saved;
    const Standin::RecordedRequest r = m_service.lastRequest(c.endpoint);
    QVERIFY(r.signatureValid);
    // Other error codes pass, and the message shows the number when one of these three comes back.
    QVERIFY2(r.errorCode != 1008 && r.errorCode != 1009 && r.errorCode != 1010, qPrintable(QString::number(r.errorCode)));
    if (Standin::StandinBackend::requiresToken(c.endpoint))
        QCOMPARE(r.tokenStatus, Standin::TokenStatus::Valid);
    else
        QVERIFY(!r.hasHeader("token"));
}

// The clients need an event loop but no display, so a QCoreApplication will do.
QTEST_GUILESS_MAIN(TestApiEndpoints)
#include "tst_ApiEndpoints.moc"
