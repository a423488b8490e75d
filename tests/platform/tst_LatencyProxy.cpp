// The late-answering proxy that sound server tests put between libpulse and
// their private servers: it must hold bytes at least as long as it is told,
// never reorder them, and let go of every connection when it stops.

#include "latencyproxy/LatencyProxy.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int kArrivalMs = 10000;

// A server that echoes every byte back, and the client's connection to it
// through the proxy.
struct EchoSetup
{
    QTemporaryDir dir;
    QLocalServer server;
    std::vector<std::unique_ptr<QLocalSocket>> accepted;
    QByteArray serverGot;
    SimNet::LatencyProxy proxy;
    QLocalSocket client;

    bool start(int toClientMs, int toServerMs)
    {
        server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!dir.isValid() || !server.listen(dir.path() + QStringLiteral("/server.sock")))
            return false;
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this] {
            while (QLocalSocket *s = server.nextPendingConnection()) {
                accepted.emplace_back(s);
                QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] {
                    const QByteArray bytes = s->readAll();
                    serverGot += bytes;
                    s->write(bytes);
                });
            }
        });
        proxy.setServerToClientMs(toClientMs);
        proxy.setClientToServerMs(toServerMs);
        if (!proxy.start(server.fullServerName(), dir.path() + QStringLiteral("/proxy.sock")))
            return false;
        client.connectToServer(proxy.listenPath());
        return client.waitForConnected(kArrivalMs);
    }
};

} // namespace

class TstLatencyProxy : public QObject
{
    Q_OBJECT
private slots:
    void bytesWaitTheirLatency_data();
    void bytesWaitTheirLatency();
    void shorterLatencyOvertakesNothing();
    void missingServerClosesTheClient();
    void stopClosesEveryConnection();
};

void TstLatencyProxy::bytesWaitTheirLatency_data()
{
    QTest::addColumn<int>("toClientMs");
    QTest::addColumn<int>("toServerMs");
    QTest::newRow("server to client") << 120 << 0;
    QTest::newRow("client to server") << 0 << 120;
    QTest::newRow("both ways") << 80 << 80;
}

void TstLatencyProxy::bytesWaitTheirLatency()
{
    QFETCH(int, toClientMs);
    QFETCH(int, toServerMs);
    EchoSetup s;
    QVERIFY2(s.start(toClientMs, toServerMs), qPrintable(s.proxy.errorString()));

    const QByteArray message("hello, late world");
    QElapsedTimer sent;
    sent.start();
    QVERIFY(s.client.write(message) == message.size());
    QVERIFY(s.client.flush());
    QTRY_COMPARE_WITH_TIMEOUT(s.serverGot, message, kArrivalMs);
    // Lower bounds only: a loaded machine makes every delay longer.
    QVERIFY2(sent.elapsed() >= toServerMs, qPrintable(QString::number(sent.elapsed())));
    QByteArray echoed;
    QTRY_VERIFY_WITH_TIMEOUT((echoed += s.client.readAll()) == message, kArrivalMs);
    QVERIFY2(sent.elapsed() >= toServerMs + toClientMs, qPrintable(QString::number(sent.elapsed())));
    QCOMPARE(s.proxy.connectionsAccepted(), 1);
    QCOMPARE(s.proxy.bytesToServer(), quint64(message.size()));
    QCOMPARE(s.proxy.bytesToClient(), quint64(message.size()));
}

void TstLatencyProxy::shorterLatencyOvertakesNothing()
{
    EchoSetup s;
    QVERIFY2(s.start(150, 150), qPrintable(s.proxy.errorString()));

    // Many writes of many sizes, the latency dropped to nothing half way:
    // the later bytes still queue behind the earlier ones, both ways.
    QByteArray all;
    for (int i = 0; i < 200; ++i) {
        if (i == 100) {
            QTest::qWait(20);
            s.proxy.setServerToClientMs(0);
            s.proxy.setClientToServerMs(0);
        }
        const QByteArray chunk = QByteArray::number(i) + QByteArray(i % 37 * 50, char('a' + i % 26)) + ';';
        all += chunk;
        QVERIFY(s.client.write(chunk) == chunk.size());
        s.client.flush();
    }
    QByteArray echoed;
    QTRY_VERIFY_WITH_TIMEOUT((echoed += s.client.readAll()).size() >= all.size(), kArrivalMs);
    QCOMPARE(s.serverGot, all);
    QCOMPARE(echoed, all);
}

void TstLatencyProxy::missingServerClosesTheClient()
{
    QTemporaryDir dir;
    SimNet::LatencyProxy proxy;
    QVERIFY(proxy.start(dir.path() + QStringLiteral("/nobody.sock"), dir.path() + QStringLiteral("/proxy.sock")));
    QCOMPARE(proxy.server(), QStringLiteral("unix:") + dir.path() + QStringLiteral("/proxy.sock"));
    QLocalSocket client;
    client.connectToServer(proxy.listenPath());
    // Connected to the proxy, then closed, as a refusing server would.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, kArrivalMs);
    QCOMPARE(proxy.connectionsAccepted(), 0);
}

void TstLatencyProxy::stopClosesEveryConnection()
{
    EchoSetup s;
    QVERIFY2(s.start(0, 0), qPrintable(s.proxy.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(s.accepted.size(), size_t(1), kArrivalMs);
    // Held bytes do not keep it from stopping.
    s.proxy.setClientToServerMs(60000);
    QVERIFY(s.client.write("never") == 5);
    s.client.flush();
    s.proxy.stop();
    QTRY_COMPARE_WITH_TIMEOUT(s.client.state(), QLocalSocket::UnconnectedState, kArrivalMs);
    QTRY_COMPARE_WITH_TIMEOUT(s.accepted.front()->state(), QLocalSocket::UnconnectedState, kArrivalMs);
    QVERIFY(s.serverGot.isEmpty());
    QVERIFY(!QFile::exists(s.proxy.listenPath()));
    // Stopping twice is harmless, and it can start again.
    s.proxy.stop();
    QVERIFY(s.proxy.start(s.server.fullServerName(), s.proxy.listenPath()));
}

QTEST_GUILESS_MAIN(TstLatencyProxy)
#include "tst_LatencyProxy.moc"
