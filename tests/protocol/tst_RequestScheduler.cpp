/*
 * Checks the scheduling rules of RequestScheduler without a device, a clock or an event loop. The
 * scheduler's functions are called statically and work on state the caller owns, so the tests
 * build an in-flight table, a queue and a next sequence number, pass the time in as a plain
 * number, and then inspect both the returned result and the changed state. Sending and resending
 * go through callbacks, which lets a test record, refuse or count transmissions.
 */
#include "protocol/RequestScheduler.h"

#include <QTest>

using namespace HeadsetProtocol;
using RS = RequestScheduler;

namespace {

// Puts the sequence number in the low byte and the command above it, so command 0x23 with sequence
// 3 gives 0x2303. The same sequence number can therefore be open for two commands at once without
// a clash.
quint32 key(quint16 cmd, quint8 seq) { return (quint32(cmd) << 8) | seq; }

// State that outlives a single call: consecutive sends share the table and the sequence counter,
// as inFlightLimit() needs.
struct Fixture
{
    RS::InFlightTable inFlight;
    RS::Queue queue;
    quint8 nextSeq = 0;
    QList<QPair<quint16, quint8>> sent;
    // When false, the send callback reports failure and records nothing in sent, so sent counts
    // the messages that really went out.
    bool sendOk = true;
    QStringList log;

    // Runs trySend with a limit of 5 open requests and an empty payload. The sequence number used
    // comes back through seq; the tests preset it to 99, outside the range handed out, so a value
    // left unwritten shows up.
    RS::TrySendResult send(quint16 cmd, quint8 &seq, qint64 now = 1000, CommandType type = CommandType::Request)
    {
        return RS::trySend({cmd, type, {}, now}, 5, nextSeq, inFlight, key, now,
                           [this](quint16 c, CommandType, quint8 s, const QByteArray &) {
                               if (sendOk)
                                   sent.append({c, s});
                               return sendOk;
                           },
                           seq, [this](const QString &t, int) { log << t; });
    }
    // Plants an open request directly, bypassing trySend, so that a test can choose its sequence
    // number and send time. The table key must be built from the same cmd and seq as the entry, or
    // later lookups miss it.
    void putInFlight(quint16 cmd, quint8 seq, qint64 sentAt)
    {
        PendingRequest p;
        p.cmd = cmd;
        p.seq = seq;
        p.sentAtMs = sentAt;
        p.info = QStringLiteral("Cmd:0x%1, Payload:0 bytes").arg(cmd, 0, 16);
        inFlight.insert(key(cmd, seq), p);
    }
};

} // namespace

class TestRequestScheduler : public QObject
{
    Q_OBJECT
private slots:
    void inFlightLimit();
    void sequenceAllocation_data();
    void sequenceAllocation();
    void failedSendChangesNothing();
    void untrackedMessages_data();
    void untrackedMessages();
    void dequeueDropsFailuresAndSendsOne();
    void expiryBoundaries_data();
    void expiryBoundaries();
    void retriesBeforeExpiry();
    void queueExpiryStopsAtFirstYoungRequest();
};

// Four planted requests leave one free slot under the limit of 5. The first send fills it; the
// second is told Busy, which is distinct from Failed because the request may be tried again later.
void TestRequestScheduler::inFlightLimit()
{
    Fixture f;
    for (int i = 0; i < 4; ++i)
        f.putInFlight(0x20 + i, quint8(i), 0);
    quint8 seq = 99;
    QCOMPARE(f.send(0x10, seq), RS::TrySendResult::Sent);
    QCOMPARE(f.send(0x11, seq), RS::TrySendResult::Busy);
    QCOMPARE(f.inFlight.size(), 5);
    QCOMPARE(f.sent.size(), 1);
}

// Sequence numbers run from 0 to 15. Starting at 3 with 3 and 4 open for command 0x23, that
// command gets 5 and the counter moves to 6, while 0x25 may still use 3 and moves it to 4.
void TestRequestScheduler::sequenceAllocation_data()
{
    QTest::addColumn<int>("nextSeq");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("expectedSeq");
    QTest::addColumn<int>("expectedNext");
    QTest::newRow("15 wraps to 0") << 15 << 0x23 << 15 << 0;
    QTest::newRow("same command skips taken") << 3 << 0x23 << 5 << 6;
    QTest::newRow("other command reuses") << 3 << 0x25 << 3 << 4;
}

void TestRequestScheduler::sequenceAllocation()
{
    QFETCH(int, nextSeq);
    QFETCH(int, cmd);
    QFETCH(int, expectedSeq);
    QFETCH(int, expectedNext);
    Fixture f;
    // The rows starting at 3 need these two occupied numbers; the wrap row runs with an empty
    // table.
    if (nextSeq == 3) {
        f.putInFlight(0x23, 3, 0);
        f.putInFlight(0x23, 4, 0);
    }
    f.nextSeq = quint8(nextSeq);
    quint8 seq = 99;
    QCOMPARE(f.send(quint16(cmd), seq), RS::TrySendResult::Sent);
    QCOMPARE(int(seq), expectedSeq);
    QCOMPARE(int(f.nextSeq), expectedNext);
    QVERIFY(f.inFlight.contains(key(quint16(cmd), seq)));
    QVERIFY(f.log.contains(QStringLiteral("Request sent. Cmd: 0x%1, Seq: %2, Payload: 0 bytes").arg(cmd, 0, 16).arg(seq)));
}

// A refused send must not use up a sequence number or leave an entry behind, which would hold a
// slot for a message that never went out.
void TestRequestScheduler::failedSendChangesNothing()
{
    Fixture f;
    f.nextSeq = 7;
    f.sendOk = false;
    quint8 seq = 99;
    QCOMPARE(f.send(0x21, seq), RS::TrySendResult::Failed);
    QCOMPARE(int(f.nextSeq), 7);
    QVERIFY(f.inFlight.isEmpty());
}

void TestRequestScheduler::untrackedMessages_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("type");
    QTest::newRow("heartbeat") << 0x27 << int(CommandType::Request);
    QTest::newRow("notify type") << 0x11 << int(CommandType::Notify);
}

// A heartbeat or a notification awaits no answer, so it takes no in-flight slot. It still consumes
// a sequence number: 0 is used and the counter moves to 1.
void TestRequestScheduler::untrackedMessages()
{
    QFETCH(int, cmd);
    QFETCH(int, type);
    Fixture f;
    quint8 seq = 99;
    QCOMPARE(f.send(quint16(cmd), seq, 1000, CommandType(type)), RS::TrySendResult::Sent);
    QCOMPARE(int(seq), 0);
    QCOMPARE(int(f.nextSeq), 1);
    QVERIFY(f.inFlight.isEmpty());
}

// Failed requests are removed and reported, and the loop goes on until one is sent. Here 0x21 and
// 0x22 are dropped, 0x23 goes out and 0x25 stays for the next call.
void TestRequestScheduler::dequeueDropsFailuresAndSendsOne()
{
    RS::Queue queue{{0x21, CommandType::Request, {}, 1}, {0x22, CommandType::Request, {}, 1},
                    {0x23, CommandType::Request, {}, 1}, {0x25, CommandType::Request, {}, 1}};
    int calls = 0;
    const auto result = RS::dequeueNext(
        queue,
        [&calls](const RS::QueuedRequest &, quint8 &seq) {
            seq = 9;
            return ++calls <= 2 ? RS::TrySendResult::Failed : RS::TrySendResult::Sent;
        },
        {});
    QVERIFY(result.dequeued);
    QCOMPARE(int(result.cmd), 0x23);
    QCOMPARE(int(result.seq), 9);
    QCOMPARE(result.queueSize, 1);
    QCOMPARE(result.dropped.size(), 2);
    QCOMPARE(result.dropped[1].text, QString("Queued request dropped: frame build failed or no sequence (Cmd:0x22)"));

    // Busy leaves the head in place.
    const auto busy = RS::dequeueNext(queue, [](const RS::QueuedRequest &, quint8 &) { return RS::TrySendResult::Busy; }, {});
    QVERIFY(!busy.dequeued);
    QCOMPARE(queue.size(), 1);
}

void TestRequestScheduler::expiryBoundaries_data()
{
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<bool>("expired");
    QTest::newRow("3000 ms stays") << 3000 << false;
    QTest::newRow("3001 ms expires") << 3001 << true;
}

// The limit is exclusive: sent at 10000 with a time-out of 3000, the request is still open at
// 13000 and expires at 13001. With 0 retries it expires without a resend.
void TestRequestScheduler::expiryBoundaries()
{
    QFETCH(int, ageMs);
    QFETCH(bool, expired);
    Fixture f;
    f.putInFlight(0x23, 2, 10000);
    const auto r = RS::cleanupTimeouts(10000 + ageMs, 3000, 0, 5000, f.inFlight, f.queue, {}, {});
    QCOMPARE(r.changed, expired);
    QCOMPARE(r.expired.size(), expired ? 1 : 0);
    QCOMPARE(f.inFlight.isEmpty(), expired);
    if (expired)
        QCOMPARE(r.expired.first().info, QString("Cmd:0x23, Payload:0 bytes"));
}

// With 2 retries, each resend restarts the age. Resends happen at 3001 and 6002, the check at 6000
// is 2999 ms after the first and does nothing, and at 9003 the retries are used up and the request
// expires.
void TestRequestScheduler::retriesBeforeExpiry()
{
    Fixture f;
    f.putInFlight(0x21, 0, 0);
    int resent = 0;
    const RS::ResendFunction resend = [&resent](quint16, CommandType, quint8, const QByteArray &) { ++resent; };
    qint64 now = 3001;
    auto r = RS::cleanupTimeouts(now, 3000, 2, 5000, f.inFlight, f.queue, resend, {});
    QVERIFY(!r.changed);
    r = RS::cleanupTimeouts(now + 2999, 3000, 2, 5000, f.inFlight, f.queue, resend, {});
    QCOMPARE(resent, 1); // not yet 3000 ms after the first resend
    r = RS::cleanupTimeouts(now + 3001, 3000, 2, 5000, f.inFlight, f.queue, resend, {});
    QCOMPARE(resent, 2);
    r = RS::cleanupTimeouts(now + 6002, 3000, 2, 5000, f.inFlight, f.queue, resend, {});
    QVERIFY(r.changed);
    QCOMPARE(r.expired.size(), 1);
    QCOMPARE(resent, 2);
}

// The queue is taken to be in order of arrival, so the sweep ends at the first entry that is young
// enough. At 10000 the head is 4000 ms old and shields the 9000 ms old entry behind it; at 11001
// the head is 5001 ms old and both go.
void TestRequestScheduler::queueExpiryStopsAtFirstYoungRequest()
{
    Fixture f;
    f.queue = {{0x21, CommandType::Request, {}, 6000}, {0x22, CommandType::Request, {}, 1000}};
    auto r = RS::cleanupTimeouts(10000, 3000, 0, 5000, f.inFlight, f.queue, {}, {});
    QVERIFY(!r.changed);
    QCOMPARE(f.queue.size(), 2);
    r = RS::cleanupTimeouts(11001, 3000, 0, 5000, f.inFlight, f.queue, {}, {});
    QCOMPARE(r.expiredQueued.size(), 2);
    QCOMPARE(r.expiredQueued.first().text, QString("Queued request timed out after 5000ms (not sent). Cmd:0x21"));
    QVERIFY(f.queue.isEmpty());
}

QTEST_GUILESS_MAIN(TestRequestScheduler)
#include "tst_RequestScheduler.moc"
