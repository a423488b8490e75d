#include "standin/FormDecoder.h"
#include "standin/StandinService.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

using namespace Standin;

// The stand-in on its own, spoken to with a bare network access manager.
class TestStandinService : public QObject
{
    Q_OBJECT

private:
    // The endpoint is resolved against the base URL, so it is given without a leading slash, which
    // would replace the base's path. The signature is the hex HMAC-SHA1 of key followed by
    // timestamp, with the same key as the HMAC key. With sign false both headers are left out.
    QNetworkReply *post(const QString &endpoint, const QByteArray &body, const QByteArray &contentType,
                        bool sign = true)
    {
        QNetworkRequest request(m_service.baseUrl().resolved(QUrl(endpoint)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        if (sign) {
            const QByteArray ts = QByteArray::number(QDateTime::currentSecsSinceEpoch());
            const QByteArray key = m_service.signing().key.toUtf8();
            request.setRawHeader("timestamp", ts);
            request.setRawHeader("sign",
                                 QMessageAuthenticationCode::hash(key + ts, key, QCryptographicHash::Sha1).toHex());
        }
        return m_network.post(request, body);
    }

    static QByteArray finish(QNetworkReply *reply, int *status = nullptr)
    {
        // A reply that has already finished will not emit the signal again, so waiting for it
        // would cost the full five seconds. A timeout is not reported here: the caller gets
        // whatever has arrived.
        if (!reply->isFinished()) {
            QSignalSpy done(reply, &QNetworkReply::finished);
            done.wait(5000);
        }
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Deletion is deferred to the event loop, so the body can still be read on the next line,
        // and a caller may still look at the reply directly after finish returns.
        reply->deleteLater();
        return reply->readAll();
    }

    // A body that is not a JSON object, or has no numeric errorCode, gives -99, so it cannot pass
    // for the success value 0.
    static int code(const QByteArray &body) { return QJsonDocument::fromJson(body).object().value("errorCode").toInt(-99); }

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }
    void init()
    {
        m_service.clearFaults();
        m_service.clearRequests();
    }

    void signedFormRequestIsDecodedAndLogged()
    {
        m_service.backend().addUser("a+b c@example.com", "pw");
        // In the user name %2B stands for a plus, the bare plus for a space and %40 for the at
        // sign, which gives the name added above.
        const QByteArray body = "loginType=1&userName=a%2Bb+c%40example.com&password=x";
        const QByteArray answer = finish(post("home/account/login", body, "application/x-www-form-urlencoded"));
        QCOMPARE(code(answer), 2025); // wrong password, but the user was found
        const RecordedRequest r = m_service.lastRequest("home/account/login");
        QVERIFY(r.signatureChecked && r.signatureValid);
        QCOMPARE(r.field("userName"), QString("a+b c@example.com"));
        QCOMPARE(r.fieldNames(), (QStringList{"loginType", "userName", "password"}));
    }

    void formParserReadsLikeAServer()
    {
        // The part c has no equals sign but still counts, hence four parts.
        const QList<FormPart> form = FormDecoder::decodeUrlEncoded("a=1+2&b=%2B86&c&d=x%3Dy");
        QCOMPARE(form.size(), 4);
        QCOMPARE(form.at(0).text(), QString("1 2"));
        QCOMPARE(form.at(1).text(), QString("+86"));
        QCOMPARE(form.at(3).text(), QString("x=y"));

        // An unescaped quote in a file name ends the parameter early and a
        // later "name" wins: this is what a client must never let through.
        const QByteArray body = "--B\r\nContent-Disposition: form-data; name=\"image\"; filename=\"evil\"; "
                                "name=\"token\"\r\n\r\ndata\r\n--B--\r\n";
        QList<FormPart> parts;
        QVERIFY(FormDecoder::decodeMultipart("multipart/form-data; boundary=B", body, &parts));
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts.at(0).name, QString("token"));
        QCOMPARE(parts.at(0).fileName, QString("evil"));
        QCOMPARE(parts.at(0).data, QByteArray("data"));
        // This body breaks off before the blank line that ends the headers and has no closing
        // boundary, so decoding must report failure.
        QVERIFY(!FormDecoder::decodeMultipart("multipart/form-data; boundary=B", "--B\r\nbroken", &parts));
    }

    void badSignatureAndMissingTokenAreRefused()
    {
        // Sent unsigned, this is refused with 1008 but still recorded. The logout below is signed
        // and carries no token, so it gets as far as the token check and answers 1002.
        QCOMPARE(code(finish(post("home/account/login", "", "application/x-www-form-urlencoded", false))), 1008);
        QVERIFY(!m_service.lastRequest("*").signatureValid);
        QCOMPARE(code(finish(post("home/user/logout", "", "application/x-www-form-urlencoded"))), 1002);
        QCOMPARE(m_service.lastRequest("*").tokenStatus, TokenStatus::Missing);
    }

    void customRoutesAndServedBytes()
    {
        // A route is keyed by method and full path, whereas post takes the part after /index.php/.
        // The object handed to ok comes back under "data" in the answer.
        m_service.setRoute("POST", "/index.php/home/common/pcUpdate", [](const HttpRequest &r) {
            return HttpResponse::ok(QJsonObject{{"echo", r.field("v")}});
        });
        const QByteArray answer = finish(post("home/common/pcUpdate", "v=1.2", "application/x-www-form-urlencoded"));
        QCOMPARE(QJsonDocument::fromJson(answer).object().value("data").toObject().value("echo").toString(), QString("1.2"));

        const QUrl url = m_service.serveBytes("/files/fw.bin", QByteArray(3000, 'z'));
        int status = 0;
        QCOMPARE(finish(m_network.get(QNetworkRequest(url)), &status), QByteArray(3000, 'z'));
        QCOMPARE(status, 200);
        finish(m_network.get(QNetworkRequest(m_service.rootUrl().resolved(QUrl("/nothing")))), &status);
        QCOMPARE(status, 404);
    }

    void faultsApplyTheirCountAndKind()
    {
        // The count of 1 uses the fault up on the first request: that one gets 503, and the same
        // request sent again gets errorCode 0 and leaves a verification code in the backend.
        m_service.setFault("home/account/sendVerify", Fault::httpStatus(503), 1);
        int status = 0;
        finish(post("home/account/sendVerify", "userName=x&vcodeType=1", "application/x-www-form-urlencoded"), &status);
        QCOMPARE(status, 503);
        QCOMPARE(code(finish(post("home/account/sendVerify", "userName=x&vcodeType=1",
                                  "application/x-www-form-urlencoded"))), 0);
        QVERIFY(!m_service.backend().verificationCode("x", 1).isEmpty());

        m_service.setFault("*", Fault::dropConnection());
        QNetworkReply *dropped = post("home/account/login", "", "application/x-www-form-urlencoded");
        finish(dropped);
        QVERIFY(dropped->error() != QNetworkReply::NoError);

        // Drops the earlier login request from the record, so that the count of 1 below can only
        // come from the silent one.
        m_service.clearRequests();
        m_service.setFault("*", Fault::silence());
        QNetworkReply *silent = post("home/account/login", "", "application/x-www-form-urlencoded");
        QSignalSpy done(silent, &QNetworkReply::finished);
        // Here the timeout is the expected result: the request is recorded, yet no answer comes
        // and its response status stays 0.
        QVERIFY(!done.wait(300));
        QCOMPARE(m_service.requestCount("home/account/login"), 1);
        QCOMPARE(m_service.lastRequest("*").responseStatus, 0);
        silent->abort();
    }

    // A held answer is made on arrival and sent on release, as it stood.
    void heldAnswersWaitForTheirRelease()
    {
        m_service.setFault("home/account/sendVerify", Fault::httpStatus(503).heldBack(), 1);
        QNetworkReply *held = post("home/account/sendVerify", "userName=h&vcodeType=1",
                                   "application/x-www-form-urlencoded");
        QSignalSpy done(held, &QNetworkReply::finished);
        // The wait shows that no answer comes early and also gives the request time to arrive,
        // without which nothing would be held yet.
        QVERIFY(!done.wait(300));
        QCOMPARE(m_service.heldCount(), 1);
        // Releasing another endpoint lets nothing go and returns 0, so the held answer is still
        // there for the next call, which returns 1.
        QCOMPARE(m_service.release("home/account/login"), 0);
        QCOMPARE(m_service.release("home/account/sendVerify"), 1);
        int status = 0;
        finish(held, &status);
        QCOMPARE(status, 503);
        QCOMPARE(m_service.heldCount(), 0);
    }

private:
    // Members are destroyed in reverse order, so the network manager and its replies go before the
    // service they talk to.
    StandinService m_service;
    QNetworkAccessManager m_network;
};

QTEST_GUILESS_MAIN(TestStandinService)
#include "tst_StandinService.moc"
