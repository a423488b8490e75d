// The bounded transfers against peers that never stop sending, and the
// framing of ordinary answers read by them.

#include "net/BoundedNetworkAccessManager.h"
#include "net/ConnectionSlots.h"
#include "standin/StandinService.h"

#include "GuiStallDetector.h"

#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using Standin::Fault;

namespace {

// Answers every connection with fixed bytes and then closes it.
class RawPeer : public QObject
{
public:
    // Keeps the answer and starts listening at once, so url() is valid as soon as the object
    // exists. The same bytes go out whatever the request asks for.
    explicit RawPeer(QByteArray answer) : m_answer(std::move(answer))
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    // Marks the socket as served, so a later readyRead on it returns early and the
                    // answer is not written twice.
                    socket->setProperty("answered", true);
                    socket->write(m_answer);
                    // disconnectFromHost() closes only after the pending bytes are written, so a
                    // 70 KB answer still leaves whole. The close itself matters: it ends the
                    // "until close" body and cuts "cut short" off.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one; url() must ask serverPort() for it.
        m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
    QByteArray m_answer;
};

// Builds a request whose body cap travels as an attribute. The parameter is qint64, so the
// attribute holds that type even where a caller passes a plain int such as 1 << 20.
QNetworkRequest patientRequest(const QUrl &url, qint64 maxBody)
{
    QNetworkRequest request(url);
    // Far away: only the bounds may end a flood here.
    request.setTransferTimeout(120000);
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, maxBody);
    return request;
}

} // namespace

class TestBoundedTransfer : public QObject
{
    Q_OBJECT

private slots:
    void floodsEndWithTheirConnection_data();
    void floodsEndWithTheirConnection();
    void aFloodingHostHoldsUpNoOther();
    void framing_data();
    void framing();
    void cachedAnswerIsRevalidated();
    void connectionsWaitForTheirTurn();
    void aTricklingAnswerEndsAtItsDeadline();
};

void TestBoundedTransfer::floodsEndWithTheirConnection_data()
{
    // The fault kind travels as an int and is cast back in the test, which spares registering the
    // enum as a meta type.
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("giveUpAfterMs"); // 0: the bounds end it
    QTest::newRow("1-byte chunks") << int(Fault::EndlessChunks) << 0;
    QTest::newRow("header lines") << int(Fault::EndlessHeaders) << 0;
    QTest::newRow("endless body") << int(Fault::EndlessBody) << 0;
    // Same fault as the row above, but here the owner aborts after 300 ms and no bound is reached.
    QTest::newRow("endless body, given up") << int(Fault::EndlessBody) << 300;
}

// Whatever ends the transfer (a bound or its owner), the peer sees the
// connection closed: nothing keeps reading in the background.
void TestBoundedTransfer::floodsEndWithTheirConnection()
{
    QFETCH(int, fault);
    QFETCH(int, giveUpAfterMs);
    Standin::StandinService service;
    QVERIFY(service.start());
    const QUrl url = service.serveBytes("/flood", "never served");
    service.setFault("/flood", Fault{Fault::Kind(fault), 0, {}, {}});
    BoundedNetworkAccessManager manager;
    GuiStallDetector detector;
    // Either 1 TiB, which a flood cannot reach in 300 ms, or 4 MiB, which it soon passes. The cast
    // comes before the shift because 1 << 40 does not fit an int.
    detector.start();
    // An owner that gives up does so long before a cap it would never reach.
    const QNetworkRequest request = patientRequest(url, giveUpAfterMs ? qint64(1) << 40 : qint64(4) << 20);
    QPointer<QNetworkReply> reply = manager.get(request);
    // Attached before the event loop runs again, so an early finish is still counted.
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    if (giveUpAfterMs) {
        // Waits until the peer is really flooding; otherwise the abort could hit a transfer that
        // has not yet connected.
        QTRY_COMPARE(service.floodsStarted(), 1);
        QTest::qWait(giveUpAfterMs);
        // Proves that nothing else ended the transfer during the wait, so the error below comes
        // from abort().
        QVERIFY(reply->isRunning());
        reply->abort();
        // Compared without waiting: abort() has to emit finished before it returns, and only once.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    } else {
        // The 20 s allowed here are well under the request's 120 s time-out, so a pass cannot come
        // from that time-out.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QVERIFY(reply->error() != QNetworkReply::NoError);
    }
    // Checked while the reply still exists, so the close must come from the end of the transfer
    // and not from deleting the reply.
    QTRY_COMPARE_WITH_TIMEOUT(service.openFloods(), 0, 5000);
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
    delete reply;
}

// One manager serves both hosts, so a flood that blocked its thread or its event handling would
// delay the second answer past 5 s.
void TestBoundedTransfer::aFloodingHostHoldsUpNoOther()
{
    Standin::StandinService hostile;
    Standin::StandinService friendly;
    QVERIFY(hostile.start());
    QVERIFY(friendly.start());
    const QUrl flood = hostile.serveBytes("/flood", "never served");
    hostile.setFault("/flood", Fault::endlessBody());
    const QUrl picture = friendly.serveBytes("/a.png", QByteArray(2048, 'p'), "image/png");
    BoundedNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> flooding(manager.get(patientRequest(flood, qint64(1) << 40)));
    QTRY_COMPARE(hostile.floodsStarted(), 1);
    // Gives the flood time to fill whatever buffers it can before the second request starts.
    QTest::qWait(200);
    std::unique_ptr<QNetworkReply> other(manager.get(patientRequest(picture, 1 << 20)));
    QSignalSpy done(other.get(), &QNetworkReply::finished);
    QVERIFY(done.wait(5000));
    QCOMPARE(other->error(), QNetworkReply::NoError);
    QCOMPARE(other->readAll(), QByteArray(2048, 'p'));
    // The flood must still be going; had it ended, the picture's success would prove nothing.
    QVERIFY(flooding->isRunning());
    // Destroys a running reply without abort(), the other way an owner can let go; the connection
    // must close then too.
    flooding.reset();
    QTRY_COMPARE(hostile.openFloods(), 0);
}

// Each row holds raw bytes for RawPeer, the expected error and the expected body. An empty body
// means that the body is not compared.
void TestBoundedTransfer::framing_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("body");
    const int none = QNetworkReply::NoError;
    const int protocol = QNetworkReply::ProtocolFailure;
    // Only the 5 announced bytes count: "hello" is delivered and "IGNORED" is dropped.
    QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloIGNORED") << none
                            << QByteArray("hello");
    // Chunks of 3 and 2 bytes join to "abcde"; the extension after the size and the trailer line
    // must not leak into the body.
    QTest::newRow("chunked, extension and trailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\n"
                      "X-Trailer: 1\r\n\r\n")
        << none << QByteArray("abcde");
    // With neither a length nor chunks, the close is the normal end of the body and no error.
    QTest::newRow("until close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nall of it") << none << QByteArray("all of it");
    // The 100 answer has its own blank line, so a reader that stopped there would take the real
    // answer for a body.
    QTest::newRow("interim answer first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << none
        << QByteArray("ok");
    QTest::newRow("not found keeps its body")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope") << int(QNetworkReply::ContentNotFoundError)
        << QByteArray("nope");
    // 50 bytes are announced and 5 arrive before the close, which must be told apart from a
    // complete answer.
    QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort")
                               << int(QNetworkReply::RemoteHostClosedError) << QByteArray();
    QTest::newRow("chunk extension flood")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;") + QByteArray(8192, 'e') + "\r\nZ\r\n0\r\n\r\n"
        << protocol << QByteArray();
    // The size says 1, so the second Z stands where the line end must be.
    QTest::newRow("chunk longer than its size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nZZ\r\n0\r\n\r\n") << protocol
        << QByteArray();
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-hello\r\n\r\n") << protocol << QByteArray();
    // Each under the overall cap, so only its own limit ends it.
    QTest::newRow("more header lines than allowed")
        << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray("X-A: 1\r\n").repeated(200) + "Content-Length: 2\r\n\r\nok"
        << protocol << QByteArray();
    // A single line of more than 70 KB: the count of lines stays small, so it is the header's size
    // that is refused.
    QTest::newRow("one header line past the header's bytes")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Long: ") + QByteArray(70 * 1024, 'a') + "\r\nContent-Length: 2\r\n\r\nok"
        << protocol << QByteArray();
    // Refused while it comes, not when the peer gives up.
    QTest::newRow("one header line that never ends")
        << QByteArray("HTTP/1.1 200 OK\r\nX-Long: ") + QByteArray(70 * 1024, 'a') << protocol << QByteArray();
    // Only 10000 bytes of body, but 6 bytes on the wire for each, 60000 in all. Both are far below
    // the 1 MiB cap, so the refusal is for the framing.
    QTest::newRow("many one-byte chunks")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + QByteArray("1\r\nZ\r\n").repeated(10000)
               + "0\r\n\r\n"
        << protocol << QByteArray();
    // The counterpart that must pass: hexadecimal 40 is 64, so 1000 chunks give 64000 bytes with
    // only 6 bytes of framing around each 64.
    QTest::newRow("many small chunks")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
               + (QByteArray("40\r\n") + QByteArray(64, 'c') + "\r\n").repeated(1000) + "0\r\n\r\n"
        << none << QByteArray(64000, 'c');
    // 99999999 is past the 1048576 allowed. No body follows, so a reader that waited for one would
    // report a closed connection instead of a protocol failure.
    QTest::newRow("announced past the cap")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\n\r\n") << protocol << QByteArray();
}

void TestBoundedTransfer::framing()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, error);
    QFETCH(QByteArray, body);
    RawPeer peer(answer);
    BoundedNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(patientRequest(peer.url(), 1 << 20)));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    QVERIFY(done.wait(5000));
    QCOMPARE(int(reply->error()), error);
    // Skipped for rows without a body; the 404 row is compared, since an error answer still
    // delivers its bytes.
    if (!body.isEmpty())
        QCOMPARE(reply->readAll(), body);
}

// A picture kept in the manager's disk cache is asked for again with its
// validator, and a "not modified" answer gives the kept bytes.
void TestBoundedTransfer::cachedAnswerIsRevalidated()
{
    Standin::StandinService service;
    QVERIFY(service.start());
    QList<QByteArray> validators;
    // Records the validator of each request, then answers 304 if it matches and otherwise the full
    // picture with its ETag.
    service.setRoute("GET", "/avatars/kept.png", [&validators](const Standin::HttpRequest &r) {
        validators << r.header("if-none-match");
        if (r.header("if-none-match") == "\"v1\"")
            return Standin::HttpResponse::plain(304);
        Standin::HttpResponse answer = Standin::HttpResponse::bytes("picture bytes", "image/png");
        answer.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v1\"")));
        return answer;
    });
    // Declared before the manager, so the folder is removed only after the manager and its cache
    // are gone.
    QTemporaryDir dir;
    BoundedNetworkAccessManager manager;
    auto *cache = new QNetworkDiskCache(&manager);
    cache->setCacheDirectory(dir.path());
    manager.setCache(cache);
    const QUrl url = service.rootUrl().resolved(QUrl("/avatars/kept.png"));
    // The first round fills the empty cache, the second must be answered from it.
    for (bool fromCache : {false, true}) {
        std::unique_ptr<QNetworkReply> reply(manager.get(patientRequest(url, 1 << 20)));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("picture bytes"));
        QCOMPARE(reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool(), fromCache);
        // The caller sees 200 in both rounds; the 304 of the second stays between the manager and
        // the service.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }
    // Exactly two requests reached the service: the first without a validator, the second with the
    // tag, quotes included.
    QCOMPARE(validators, (QList<QByteArray>{QByteArray(), "\"v1\""}));
}

// At most `perHost` connections to one host and `total` in all, whatever
// the managers; the others wait in order, and one given up leaves the queue.
void TestBoundedTransfer::connectionsWaitForTheirTurn()
{
    ConnectionSlots &pool = ConnectionSlots::instance();
    pool.setLimits({2, 3});
    // The pool is shared by the whole process, so its limits are put back even when a check
    // returns early. Declared before the replies, the guard runs after they are destroyed.
    auto restore = qScopeGuard([&pool] { pool.setLimits({}); });
    Standin::StandinService a;
    Standin::StandinService b;
    QVERIFY(a.start());
    QVERIFY(b.start());
    a.setFault("*", Fault::silence());
    b.setFault("*", Fault::silence());
    BoundedNetworkAccessManager first;
    BoundedNetworkAccessManager second;
    std::vector<std::unique_ptr<QNetworkReply>> toA;
    std::vector<std::unique_ptr<QNetworkReply>> toB;
    // Requests to A alternate between the managers, so a limit kept per manager would let more
    // than 2 through.
    for (int i = 0; i < 4; ++i)
        toA.emplace_back((i % 2 ? first : second).get(patientRequest(a.rootUrl().resolved(QUrl("/a")), 1024)));
    for (int i = 0; i < 4; ++i)
        toB.emplace_back(first.get(patientRequest(b.rootUrl().resolved(QUrl("/b")), 1024)));
    QTRY_COMPARE(a.requestCount(), 2);
    QTRY_COMPARE(b.requestCount(), 1);
    // Of 8 requests, A's first two and B's first are open, which makes the total of 3; two for A
    // and three for B wait.
    QCOMPARE(pool.waitingCount(), 5);
    toA.at(3)->abort(); // waiting: it gives up its turn
    QCOMPARE(pool.waitingCount(), 4);
    toA.at(0)->abort(); // open: the next one to that host takes its place
    QTRY_COMPARE(a.requestCount(), 3);
    // A connection too many would need time to show up, so the counts are read again after a
    // pause.
    QTest::qWait(200);
    QCOMPARE(a.requestCount(), 3);
    QCOMPARE(b.requestCount(), 1);
    QCOMPARE(a.mostConnectionsOpen(), 2);
    QCOMPARE(b.mostConnectionsOpen(), 1);
    // Frees both of A's places, yet B gains only one: its second connection reaches the limit per
    // host, although the total would allow a third.
    toA.clear();
    QTRY_COMPARE(b.requestCount(), 2);
    QTest::qWait(200);
    QCOMPARE(b.requestCount(), 2);
    QCOMPARE(b.mostConnectionsOpen(), 2);
    toB.clear();
    // No waiting here: destroying a reply must give back its place, or its turn in the queue, at
    // once.
    QCOMPARE(pool.openCount(), 0);
    QCOMPARE(pool.waitingCount(), 0);
}

// A byte now and then never lets the idle time-out fire: the deadline of
// the transfer's kind ends it, and closes its connection.
void TestBoundedTransfer::aTricklingAnswerEndsAtItsDeadline()
{
    Standin::StandinService service;
    QVERIFY(service.start());
    const QUrl url = service.serveBytes("/slow", QByteArray(100, 's'));
    service.setFault("/slow", Fault::trickle(100));
    BoundedNetworkAccessManager manager(TransferKind::Picture);
    TransferDeadlines deadlines;
    // Only the deadline for pictures is shortened; it applies because the manager was made with
    // TransferKind::Picture.
    deadlines.pictureMs = 600;
    manager.setDeadlines(deadlines);
    QElapsedTimer clock;
    // Started before the request, so the lower bound of 600 ms below shows that the deadline did
    // not fire early.
    clock.start();
    std::unique_ptr<QNetworkReply> reply(manager.get(patientRequest(url, 1024)));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    QVERIFY(done.wait(5000));
    // A deadline reports TimeoutError, which tells it apart from the OperationCanceledError of an
    // owner's abort.
    QCOMPARE(reply->error(), QNetworkReply::TimeoutError);
    QVERIFY(clock.elapsed() >= 600);
    QTRY_COMPARE(service.openFloods(), 0);
}

QTEST_MAIN(TestBoundedTransfer)
#include "tst_BoundedTransfer.moc"
