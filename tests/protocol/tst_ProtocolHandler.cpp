/*
 * Drives a ProtocolHandler through its public calls and signals, with no device attached. Each
 * test builds its own Fixture, so no state passes between tests. Requests go in through the send
 * calls and come out as parsed frames in Fixture::sent. Device traffic is built by deviceFrames,
 * fed in as raw bytes, and checked through signal spies and recorded log lines. Request, queue and
 * reassembly timeouts depend on the manual clock and move only when a test advances it, while the
 * heartbeat test waits in real time. Frame work is deferred, so the event loop has to turn before
 * results are checked.
 */
#include "protocol/HeartbeatController.h"
#include "protocol/ProtocolHandler.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace HeadsetProtocol;

// Lets receiveStream_data store lists of chunks in a test column and QFETCH read them back.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// Builds the byte stream a device would send for one message. A payload longer than perFrame
// becomes several frames joined back to back: 151 bytes at the default 53 give frames carrying 53,
// 53 and 45 bytes. Tests that need to reorder or drop single frames call splitIntoFrames directly
// instead.
QByteArray deviceFrames(quint16 cmd, CommandType type, quint8 seq, const QByteArray &payload, int perFrame = 53)
{
    QByteArray out;
    for (const QByteArray &f : splitIntoFrames(cmd, quint8(type), seq, payload, false, {}, {}, perFrame))
        out += f;
    return out;
}

// A handler on the test thread with a hand-driven clock and every frame
// leaving through frameReady recorded.
struct Fixture
{
    Platform::ManualClock clock;
    QList<ParsedFrame> sent;
    QStringList logs;
    ProtocolHandler handler; // last: its destructor still logs

    static ProtocolTimings timings()
    {
        // With no deferral time and an hour between automatic cleanups, a test finishes its frame
        // work by turning the event loop, and cleanup runs only when expire calls it.
        ProtocolTimings t;
        t.frameDeferMs = 0;
        t.cleanupIntervalMs = 3600 * 1000; // driven by hand
        return t;
    }

    Fixture()
        : handler(timings(), clock)
    {
        QObject::connect(&handler, &ProtocolHandler::frameReady, &handler,
                         [this](const QByteArray &f) { sent << parseFrame(f, false, {}, {}); });
        QObject::connect(&handler, &ProtocolHandler::logMessage, &handler,
                         [this](const QString &line, int) { logs << line; });
    }
    // Matches the end of a line, so a prefix on the line does not matter but extra text after the
    // wanted words does. A line ending in ", heartbeat resumed" therefore does not satisfy a check
    // for the same line without that clause. The log is never emptied, so a match may come from
    // any earlier step of the test.
    bool logged(const QString &text) const
    {
        return std::any_of(logs.cbegin(), logs.cend(), [&text](const QString &l) { return l.endsWith(text); });
    }
    // The sequence number must be the one the request was sent with, or the handler treats the
    // answer as unknown.
    void answer(quint16 cmd, quint8 seq, const QByteArray &payload)
    {
        feed(deviceFrames(cmd, CommandType::Response, seq, payload));
    }
    void feed(const QByteArray &bytes)
    {
        // onIncomingData only starts the work; the rest of the frames in the chunk are handled in
        // later event loop turns, so callers can check results only after settle.
        handler.onIncomingData(bytes);
        settle();
    }
    static void settle()
    {
        // Deferred frame tasks are zero timers; a few turns finish a burst.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }
    // Moves the clock before running cleanup, because cleanup judges ages by that clock. Calls add
    // up: expire(3000) followed by expire(1) leaves the clock at 3001. Any queued request that
    // cleanup sends has left by the time this returns.
    void expire(int ms)
    {
        clock.advanceMs(ms);
        handler.onCleanupTimeout();
        settle();
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the test of the same name. A new test must be declared here to be run.
class TestProtocolHandler : public QObject
{
    Q_OBJECT
private slots:
    void sixthRequestIsQueuedAndSentOnAnswer();
    void freeSlotDoesNotWaitBehindQueue();
    void queueFullRefuses();
    void refusals_data();
    void refusals();
    void timeoutReportsAndSendsQueued();
    void queuedRequestExpires();
    void responseStatus_data();
    void responseStatus();
    void failureTexts_data();
    void failureTexts();
    void unknownResponseIsOnlyLogged();
    void threadContractRefusesOtherThreads();
    void resetEndsEveryAcceptedRequestOnce();
    void payloadSizePerFrame();
    void receiveStream_data();
    void receiveStream();
    void overflowKeepsTailFromLastSync();
    void badCrcReportsFrame();
    void reassemblyOutOfOrderWithDuplicate();
    void reassemblyExpiry_data();
    void reassemblyExpiry();
    void notifyItemsInOrder();
    void notifyRejectsUnrealValues();
    void basicInfoLinkFeedsHeartbeatOnly();
    void heartbeatOnlyInIdleGaps();
    void heartbeatGate();
};

void TestProtocolHandler::sixthRequestIsQueuedAndSentOnAnswer()
{
    Fixture f;
    QSignalSpy dequeued(&f.handler, &ProtocolHandler::requestDequeued);
    const quint16 cmds[] = {0x21, 0x22, 0x23, 0x25, 0x2F, 0x10};
    QList<int> results;
    for (quint16 c : cmds)
        results << f.handler.sendRequest(c, CommandType::Request, QByteArray(1, 1));
    // The first five requests take the five in-flight slots and return their sequence numbers. The
    // sixth returns 254, which means queued and is not a sequence number.
    QCOMPARE(results, (QList<int>{0, 1, 2, 3, 4, 254}));
    QCOMPARE(f.handler.inFlightCount(), 5);
    QVERIFY(f.logged("Request queued. Cmd: 0x10, Queue size: 1"));
    // Answering sequence 1 frees one slot, and the waiting 0x10 is sent at once. It gets its
    // number only now, the next one after 0 to 4, which is 5.
    f.answer(0x22, 1, QByteArray(1, 0));
    QCOMPARE(dequeued.size(), 1);
    QCOMPARE(dequeued.first().at(0).value<quint16>(), quint16(0x10));
    QCOMPARE(dequeued.first().at(1).value<quint8>(), quint8(5));
    QCOMPARE(f.sent.last().seq, quint8(5));
}

void TestProtocolHandler::freeSlotDoesNotWaitBehindQueue()
{
    Fixture f;
    // Seven requests fill the five slots and leave two in the queue.
    for (int i = 0; i < 7; ++i)
        f.handler.sendGetBasicInfo(0x01);
    QCOMPARE(f.handler.queuedCount(), 2);
    f.expire(3001); // five expire, one queued goes out
    QCOMPARE(f.handler.inFlightCount(), 1);
    QCOMPARE(f.handler.queuedCount(), 1);
    // One request is in flight and one is still queued, so four slots are free. A new request
    // takes a free slot directly: a result below 16 is a sequence number, not the queued marker
    // 254, and the queue length stays at 1.
    QVERIFY(f.handler.sendFactoryReset() < 16);
    QCOMPARE(f.handler.queuedCount(), 1);
}

void TestProtocolHandler::queueFullRefuses()
{
    Fixture f;
    // Five in flight plus 200 queued make 205 accepted requests. The next one is refused and also
    // reported through commandFailed, so a caller that ignores the return value still learns of
    // it.
    for (int i = 0; i < 205; ++i)
        QVERIFY(f.handler.sendGetBasicInfo(0x01) != ProtocolHandler::kRefused);
    QSignalSpy failed(&f.handler, &ProtocolHandler::commandFailed);
    QCOMPARE(f.handler.sendGetBasicInfo(0x02), ProtocolHandler::kRefused);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(), QString("Request queue full. Cmd:0x10, Max:200"));
}

void TestProtocolHandler::refusals_data()
{
    // Picks the call in the switch of refusals. The numbers must match its cases, but the rows
    // need not be in numeric order.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("text");
    QTest::newRow("device-only command") << 0 << "Command 0x11 not allowed to send from host";
    QTest::newRow("unregistered") << 1 << "Command not registered: 0x30";
    QTest::newRow("info type 0x0a") << 2 << "Invalid info type: 0xa";
    QTest::newRow("tone 0") << 3 << "Tone volume level must be 1-7, got: 0";
    QTest::newRow("tone 8") << 4 << "Tone volume level must be 1-7, got: 8";
    QTest::newRow("empty name") << 5 << "Invalid Bluetooth name UTF-8 length: 0 (max 31 bytes)";
    QTest::newRow("33-byte name") << 6 << "Invalid Bluetooth name UTF-8 length: 33 (max 31 bytes)";
    QTest::newRow("30 ASCII and half a surrogate pair") << 9 << "Invalid Bluetooth name: not valid UTF-16";
    QTest::newRow("lone low surrogate inside") << 10 << "Invalid Bluetooth name: not valid UTF-16";
    QTest::newRow("invalid EQ") << 7 << "Invalid EQ data";
    QTest::newRow("invalid surround") << 8 << "Invalid surround sound configuration";
}

void TestProtocolHandler::refusals()
{
    QFETCH(int, which);
    QFETCH(QString, text);
    Fixture f;
    QSignalSpy validation(&f.handler, &ProtocolHandler::validationError);
    // Zero is a valid sequence number, so a call that failed to refuse could not pass the check by
    // accident.
    quint8 r = 0;
    switch (which) {
    case 0: r = f.handler.sendRequest(0x11, CommandType::Request, {}); break;
    case 1: r = f.handler.sendRequest(0x30, CommandType::Request, {}); break;
    case 2: r = f.handler.sendGetBasicInfo(0x0A); break;
    case 3: r = f.handler.sendSetToneVolume(0); break;
    case 4: r = f.handler.sendSetToneVolume(8); break;
    case 5: r = f.handler.sendSetBluetoothName(QString()); break;
    // This character takes three bytes in UTF-8, so 11 of them make 33 bytes. The limit counts
    // encoded bytes, not characters.
    case 6: r = f.handler.sendSetBluetoothName(QString(11, QChar(0x8033))); break;
    case 7: r = f.handler.sendEqData(EQData{}); break;
    case 8: r = f.handler.sendSurroundSound(SurroundSoundConfig{1, 3, 0, 1}); break;
    // The last unit is a high surrogate with no partner. The name is refused for its encoding
    // before its length is considered, so the message speaks of UTF-16 and not of a byte count.
    case 9: r = f.handler.sendSetBluetoothName(QString(30, 'a') + QChar(0xD83D)); break;
    case 10: r = f.handler.sendSetBluetoothName(QStringLiteral("ab") + QChar(0xDE00) + QStringLiteral("cd")); break;
    }
    QCOMPARE(r, ProtocolHandler::kRefused);
    // A refusal reports exactly one validation error and lets no frame out.
    QCOMPARE(validation.size(), 1);
    QCOMPARE(validation.first().at(0).toString(), text);
    QVERIFY(f.sent.isEmpty());
    // The 31-byte limit itself is accepted.
    if (which == 6)
        QVERIFY(f.handler.sendSetBluetoothName(QString(31, 'a')) < 16);
}

void TestProtocolHandler::timeoutReportsAndSendsQueued()
{
    Fixture f;
    QSignalSpy timeouts(&f.handler, &ProtocolHandler::timeoutError);
    for (int i = 0; i < 6; ++i)
        f.handler.sendSetToneVolume(3);
    // At exactly 3000 ms nothing has expired; the limit must be exceeded. One millisecond later
    // all five in-flight requests time out in the same cleanup, and the sixth leaves the queue.
    f.expire(3000);
    QCOMPARE(timeouts.size(), 0);
    f.expire(1);
    QCOMPARE(timeouts.size(), 5);
    QCOMPARE(timeouts.first().at(2).toString(), QString("Cmd:0x23, Payload:1 bytes"));
    // The request just sent is not timed out with the others, because its in-flight time starts
    // when it is sent.
    QCOMPARE(f.handler.inFlightCount(), 1);
    QCOMPARE(f.handler.queuedCount(), 0);
    QVERIFY(f.logged("Cleanup completed. Removed timed out requests/buffers"));
}

void TestProtocolHandler::queuedRequestExpires()
{
    Fixture f;
    QSignalSpy failed(&f.handler, &ProtocolHandler::commandFailed);
    for (int i = 0; i < 5; ++i)
        f.handler.sendGetBasicInfo(0x01);
    // The two tone requests enter the queue at 1000 ms, so their ages are counted from there and
    // not from zero.
    f.clock.advanceMs(1000);
    f.handler.sendSetToneVolume(2); // queued; in flight ones expire first, then it goes out
    f.handler.sendSetToneVolume(3);
    // The clock is now at 3500. The first five are over 3000 ms old and time out. The tone request
    // still queued has waited 2500 ms, well within its limit of 5000.
    f.expire(2500); // in-flight expire, one queued request sent, the other still waits
    QCOMPARE(f.handler.queuedCount(), 1);
    // The clock reaches 6001, so the queued request has waited 5001 ms and is dropped, even though
    // four slots are free. The one sent at 3500 is 2501 ms old and stays in flight.
    f.expire(2501);
    QCOMPARE(f.handler.queuedCount(), 0);
    // Only the queued request is counted here. In-flight requests that run out of time are
    // reported through timeoutError instead.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(), QString("Queued request timed out after 5000ms (not sent). Cmd:0x23"));
}

void TestProtocolHandler::responseStatus_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("payload");
    // For 0x23 the first byte is the status, 0 for success and 1 for failure, and it is cut off
    // before the payload is passed on. An empty answer counts as success.
    QTest::newRow("tone failure") << 0x23 << QByteArray::fromHex("01") << 1 << QByteArray();
    QTest::newRow("tone success with data") << 0x23 << QByteArray::fromHex("0007") << 0 << QByteArray::fromHex("07");
    QTest::newRow("tone empty") << 0x23 << QByteArray() << 0 << QByteArray();
    // A first byte other than 0 or 1 is taken as a failure. It stays in the payload, so the
    // failure text can show it as an error code.
    QTest::newRow("tone bad status") << 0x23 << QByteArray::fromHex("05") << 1 << QByteArray::fromHex("05");
    // For 0x2F the length matters as well: a single zero byte is success, but two zero bytes are a
    // failure with no payload.
    QTest::newRow("mic two bytes") << 0x2F << QByteArray::fromHex("0000") << 1 << QByteArray();
    QTest::newRow("mic one byte") << 0x2F << QByteArray::fromHex("00") << 0 << QByteArray();
    // 0x10 answers carry no status byte. The leading 06 is data, and the payload must arrive
    // whole.
    QTest::newRow("basic info no status") << 0x10 << QByteArray::fromHex("060103") << 0 << QByteArray::fromHex("060103");
}

void TestProtocolHandler::responseStatus()
{
    QFETCH(int, cmd);
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, payload);
    Fixture f;
    QSignalSpy responses(&f.handler, &ProtocolHandler::responseReceived);
    QSignalSpy errors(&f.handler, &ProtocolHandler::errorOccurred);
    const quint8 seq = f.handler.sendRequest(quint16(cmd), CommandType::Request, QByteArray(1, 0));
    f.answer(quint16(cmd), seq, answer);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(int(responses.first().at(2).value<ResponseStatus>()), status);
    QCOMPARE(responses.first().at(3).toByteArray(), payload);
    if (answer == QByteArray::fromHex("05"))
        QCOMPARE(errors.first().at(0).toString(), QString("Invalid status code in response for cmd 0x23: 0x5"));
    // The slot is freed whatever the status was; a failed command does not keep it.
    QCOMPARE(f.handler.inFlightCount(), 0);
}

void TestProtocolHandler::failureTexts_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("code") << QByteArray::fromHex("05") << "Command 0x23 failed with error code: 0x5";
    // The literal is split on purpose. In one piece, the hex escape would also take in the b of
    // busy, because b is a hex digit.
    QTest::newRow("reason") << QByteArray("\x01" "busy") << "Command 0x23 failed: busy";
    // The status byte and 150 characters make 151 bytes, which arrive in three frames, so this row
    // also passes through reassembly. A text this long is replaced by its size.
    QTest::newRow("long") << QByteArray(1, 1) + QByteArray(150, 'x') << "Command 0x23 failed (payload: 150 bytes)";
    QTest::newRow("plain") << QByteArray::fromHex("01") << "Command 0x23 failed";
}

void TestProtocolHandler::failureTexts()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    Fixture f;
    QSignalSpy failed(&f.handler, &ProtocolHandler::commandFailed);
    const quint8 seq = f.handler.sendSetToneVolume(5);
    f.feed(deviceFrames(0x23, CommandType::Response, seq, answer));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(), text);
}

void TestProtocolHandler::unknownResponseIsOnlyLogged()
{
    Fixture f;
    QSignalSpy responses(&f.handler, &ProtocolHandler::responseReceived);
    // Nothing was sent, so no request waits for sequence 9. The answer is logged with a preview of
    // its bytes and no signal reaches the user of the handler.
    f.answer(0x23, 9, QByteArray::fromHex("00AB"));
    f.answer(0x27, 0, {});
    QCOMPARE(responses.size(), 0);
    QVERIFY(f.logged("Received response for unknown request. Cmd: 0x23, Seq: 9, PayloadLen:2, PayloadPreview:00 AB"));
    QVERIFY(f.logged("Heartbeat 0x27: device sent Response (ignored, host does not await ack)"));
}

void TestProtocolHandler::threadContractRefusesOtherThreads()
{
    Fixture f;
    QSignalSpy rejected(&f.handler, &ProtocolHandler::requestRejected);
    quint8 result = 0;
    // The fixture belongs to the test thread, so this call comes from a thread that does not own
    // the handler.
    QThread *other = QThread::create([&f, &result] { result = f.handler.sendSetToneVolume(3); });
    other->start();
    // Waiting for the thread to end makes it fine to read result and the spy here, and keeps both
    // threads from using the handler at once.
    QVERIFY(other->wait(5000));
    delete other;
    QCOMPARE(result, ProtocolHandler::kRefused);
    QCOMPARE(rejected.size(), 1);
    const QString text = rejected.first().at(1).toString();
    QVERIFY2(text.startsWith("Thread contract violation in sendRequest. CurrentThread=0x"), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("OwnerThread=0x%1").arg(quintptr(QThread::currentThread()), 0, 16)));
    QVERIFY(text.endsWith(", Cmd:0x23"));
    QVERIFY(f.sent.isEmpty());
}

void TestProtocolHandler::resetEndsEveryAcceptedRequestOnce()
{
    Fixture f;
    QSignalSpy failed(&f.handler, &ProtocolHandler::commandFailed);
    QSignalSpy timeouts(&f.handler, &ProtocolHandler::timeoutError);
    QList<quint16> accepted;
    // Five in flight, then three queued (a queued heartbeat is accepted too).
    for (quint16 c : {0x21, 0x22, 0x23, 0x25, 0x2F, 0x10, 0x20, 0x27}) {
        const QByteArray payload = c == 0x10 ? QByteArray::fromHex("0100") : QByteArray(1, 1);
        QVERIFY(f.handler.sendRequest(c, CommandType::Request, payload) != ProtocolHandler::kRefused);
        accepted << c;
    }
    // Three bytes are too few for a frame, so they would stay in the receive buffer. The reset has
    // to clear them, or they would be joined to the first bytes of the next connection.
    f.handler.onIncomingData(QByteArray::fromHex("FE0010")); // half a frame
    f.handler.resetTransportState();
    QList<quint16> ended;
    for (const auto &args : failed)
        ended << args.at(0).value<quint16>();
    // The order in which requests are ended is not part of the contract. Sorting keeps duplicates,
    // so a request reported twice or not at all still makes the lists differ.
    std::sort(ended.begin(), ended.end());
    std::sort(accepted.begin(), accepted.end());
    QCOMPARE(ended, accepted);
    QCOMPARE(f.handler.inFlightCount(), 0);
    QCOMPARE(f.handler.queuedCount(), 0);
    QCOMPARE(f.handler.receiveBufferSize(), 0);
    // Ten seconds is beyond both the 3000 ms in-flight limit and the 5000 ms queue limit. Any
    // request left behind by the reset would be reported a second time here.
    f.expire(10000);
    QCOMPARE(timeouts.size(), 0);
    QCOMPARE(failed.size(), accepted.size());
    // Sequence numbers go on from where they were.
    QCOMPARE(int(f.handler.sendFactoryReset()), 5);
}

void TestProtocolHandler::payloadSizePerFrame()
{
    Fixture f;
    // Sizes outside the range are ignored rather than clamped: after 0 and 54 the value is still
    // 53.
    f.handler.setMaxSendPayloadSize(0);
    f.handler.setMaxSendPayloadSize(54);
    QCOMPARE(f.handler.maxSendPayloadSize(), qsizetype(53));
    f.handler.setMaxSendPayloadSize(52);
    EQData eq;
    eq.index = 1;
    eq.bandCount = 10;
    eq.frequencies = QList<quint16>(10, 1000);
    eq.gains = QList<qint16>(10, 0);
    eq.qValues = QList<quint16>(10, 100);
    eq.filterTypes = QList<quint8>(10, 1);
    eq.totalGain = 5;
    f.handler.sendEqData(eq); // 87 bytes
    QCOMPARE(f.sent.size(), 2);
    // The 87 bytes are cut into a full frame of 52 and a remainder of 35.
    QCOMPARE(int(f.sent[0].payloadLength), 52);
    QCOMPARE(int(f.sent[1].payloadLength), 35);
}

void TestProtocolHandler::receiveStream_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<bool>("strip");
    QTest::addColumn<int>("notifies");
    QTest::addColumn<int>("bufferLeft");
    // One battery notification in a single frame of 14 bytes: three bytes of payload and 11 around
    // it.
    const QByteArray n = deviceFrames(0x11, CommandType::Notify, 1, QByteArray::fromHex("010150"));
    QTest::newRow("report id stripped") << QList<QByteArray>{QByteArray(1, 0) + n} << true << 1 << 0;
    QTest::newRow("report id skipped by sync") << QList<QByteArray>{QByteArray(1, 0) + n} << false << 1 << 0;
    QTest::newRow("two frames in one chunk") << QList<QByteArray>{n + n} << false << 2 << 0;
    QTest::newRow("split over two chunks") << QList<QByteArray>{n.left(6), n.mid(6)} << false << 1 << 0;
    // Ten bytes are fewer than the smallest frame of 11, so they are kept in case more follows.
    // With 11 bytes and no sync among them, the buffer is emptied.
    QTest::newRow("short garbage waits") << QList<QByteArray>{QByteArray(10, 0x11)} << false << 0 << 10;
    QTest::newRow("long garbage dropped") << QList<QByteArray>{QByteArray(11, 0x11)} << false << 0 << 0;
    // The 0xFE looks like a sync, but the length read after it is 255, which no frame can have.
    // Only that one byte is skipped, so the search goes on and finds the real frame behind it.
    QTest::newRow("false sync costs one byte") << QList<QByteArray>{QByteArray::fromHex("FE000000000000FF00") + n}
                                               << false << 1 << 0;
    QTest::newRow("zero padding after frame") << QList<QByteArray>{n + QByteArray(50, 0), n} << false << 2 << 0;
}

void TestProtocolHandler::receiveStream()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(bool, strip);
    QFETCH(int, notifies);
    QFETCH(int, bufferLeft);
    Fixture f;
    f.handler.setStripReportId(strip);
    QSignalSpy battery(&f.handler, &ProtocolHandler::notifyBatteryReceived);
    for (const QByteArray &c : chunks)
        f.feed(c);
    QCOMPARE(battery.size(), notifies);
    QCOMPARE(int(f.handler.receiveBufferSize()), bufferLeft);
    if (QByteArray(QTest::currentDataTag()).startsWith("false sync"))
        QVERIFY(f.logged("Invalid frame length 255, skipping sync byte"));
}

void TestProtocolHandler::overflowKeepsTailFromLastSync()
{
    Fixture f;
    QSignalSpy errors(&f.handler, &ProtocolHandler::errorOccurred);
    QSignalSpy battery(&f.handler, &ProtocolHandler::notifyBatteryReceived);
    const QByteArray n = deviceFrames(0x11, CommandType::Notify, 1, QByteArray::fromHex("010150"));
    QVERIFY(n.indexOf(char(0xFE), 1) < 0); // its sync is its only 0xFE
    // A burst arrives faster than frames are worked off: one frame is cut per
    // chunk, so the second chunk overflows and only the last frame is kept.
    f.handler.onIncomingData(n.repeated(140));
    // The first chunk is 140 frames of 14 bytes, 1960 in all, and 1946 remain after one is cut.
    // These 114 bytes would make 2060, which is too much. Only the old bytes are trimmed, down to
    // their last frame, and then the new chunk is added.
    f.handler.onIncomingData(n + QByteArray(100, 0x22));
    Fixture::settle();
    QVERIFY(f.logged("Receive buffer trimmed to last sync. New size: 14"));
    QCOMPARE(errors.last().at(0).toString(), QString("Receive buffer overflow, trimmed"));
    // One frame was cut from the first chunk, one survived the trim and one came with the second
    // chunk. The other 138 are lost.
    QCOMPARE(battery.size(), 3);

    // Nothing to keep: a short remnant without sync is cleared.
    errors.clear();
    // Five bytes are too few to be dropped as garbage, so they are still in the buffer when the
    // next chunk overflows it. Only they are cleared; the frame at the end of that chunk is still
    // found.
    f.feed(QByteArray(5, 0x22));
    f.feed(QByteArray(2044, 0x22) + n);
    QVERIFY(f.logged("Receive buffer overflow and no sync found, cleared"));
    QCOMPARE(errors.size(), 2);
    QCOMPARE(battery.size(), 4);
}

void TestProtocolHandler::badCrcReportsFrame()
{
    Fixture f;
    QSignalSpy crc(&f.handler, &ProtocolHandler::crcError);
    QSignalSpy battery(&f.handler, &ProtocolHandler::notifyBatteryReceived);
    QByteArray n = deviceFrames(0x11, CommandType::Notify, 1, QByteArray::fromHex("010150"));
    // Changing a byte after the frame was built makes its checksum wrong. The whole damaged frame
    // is reported, and its content must not reach the battery signal.
    n[9] = char(0x51);
    f.feed(n);
    QCOMPARE(crc.size(), 1);
    QCOMPARE(crc.first().at(0).toByteArray(), n);
    QCOMPARE(battery.size(), 0);
}

void TestProtocolHandler::reassemblyOutOfOrderWithDuplicate()
{
    Fixture f;
    QSignalSpy info(&f.handler, &ProtocolHandler::deviceInfoReceived);
    const quint8 seq = f.handler.sendGetBasicInfo(0x02);
    // Written as hex text: item type 02, length 0x16, which is 22, then the 22 characters of the
    // name. The 24 bytes cut into pieces of 5 give five frames, the last one holding 4 bytes.
    QByteArray name = "0216" + QByteArray("Kavro Wireless Headset").toHex();
    const QList<QByteArray> frames =
        splitIntoFrames(0x10, 2, seq, QByteArray::fromHex(name), false, {}, {}, 5);
    QCOMPARE(frames.size(), 5);
    // Frame 1 comes twice and the gap at 2 is filled last. The message is complete only then, so
    // it must be announced exactly once.
    for (int i : {3, 1, 1, 4, 0, 2})
        f.feed(frames[i]);
    QVERIFY(f.logged("Duplicate frame received. Seq: 1"));
    QCOMPARE(info.size(), 1);
    QCOMPARE(info.first().at(0).value<DeviceInfo>().name, QString("Kavro Wireless Headset"));
    QCOMPARE(f.handler.reassemblyCount(), 0);
    // Same command and sequence, other type: a buffer of its own.
    f.feed(splitIntoFrames(0x10, 3, seq, QByteArray(10, 1), false, {}, {}, 5).first());
    f.feed(splitIntoFrames(0x10, 2, seq, QByteArray(10, 1), false, {}, {}, 5).first());
    // Each message needs two frames and only its first was fed, so both stay incomplete. If type
    // were not part of the key, they would share one buffer.
    QCOMPARE(f.handler.reassemblyCount(), 2);
}

void TestProtocolHandler::reassemblyExpiry_data()
{
    QTest::addColumn<QList<int>>("received");
    QTest::addColumn<int>("keptAtMs");
    QTest::addColumn<int>("droppedAtMs");
    // How long an incomplete message is kept depends on how much of it has come: 5 seconds with
    // one frame of three, 10 seconds with two. Both limits must be exceeded by a millisecond
    // before the buffer is dropped.
    QTest::newRow("one of three") << QList<int>{0} << 5000 << 5001;
    QTest::newRow("two of three") << QList<int>{0, 2} << 10000 << 10001;
}

void TestProtocolHandler::reassemblyExpiry()
{
    QFETCH(QList<int>, received);
    QFETCH(int, keptAtMs);
    QFETCH(int, droppedAtMs);
    Fixture f;
    QSignalSpy errors(&f.handler, &ProtocolHandler::errorOccurred);
    // Fifteen bytes in pieces of 5 give three frames.
    const auto frames = splitIntoFrames(0x11, 3, 4, QByteArray(15, 1), false, {}, {}, 5);
    for (int i : received)
        f.feed(frames[i]);
    f.expire(keptAtMs);
    QCOMPARE(f.handler.reassemblyCount(), 1);
    f.expire(droppedAtMs - keptAtMs);
    QCOMPARE(f.handler.reassemblyCount(), 0);
    QCOMPARE(errors.last().at(0).toString(), QString("Frame reassembly timeout or incomplete"));
}

void TestProtocolHandler::notifyItemsInOrder()
{
    Fixture f;
    QStringList order;
    // All four handlers append to one list, which shows the order across different signals.
    // Separate spies would show only counts.
    QObject::connect(&f.handler, &ProtocolHandler::notifyBatteryReceived, [&order] { order << "battery"; });
    QObject::connect(&f.handler, &ProtocolHandler::notifyDongleHeadsetLinkReceived, [&order] { order << "link"; });
    QObject::connect(&f.handler, &ProtocolHandler::surroundSoundConfigReceived, [&order] { order << "surround"; });
    QObject::connect(&f.handler, &ProtocolHandler::notifyNameAndHeadsetFirmwareReceived, [&order] { order << "name"; });
    QSignalSpy requests(&f.handler, &ProtocolHandler::requestReceived);
    // Items given link-first on the wire; handled 0x01, 0x07, 0x03, 0x04.
    f.feed(deviceFrames(0x11, CommandType::Notify, 0,
                        QByteArray::fromHex("040100" "010164" "0706010100040102" "03050203616263")));
    QCOMPARE(order, (QStringList{"battery", "surround", "name", "link"}));
    QVERIFY(f.handler.heartbeat()->linkKnown());
    // A Request-type message from the device is announced, not answered.
    f.feed(deviceFrames(0x21, CommandType::Request, 3, {}));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(f.sent.size(), 0);
}

void TestProtocolHandler::notifyRejectsUnrealValues()
{
    Fixture f;
    QSignalSpy battery(&f.handler, &ProtocolHandler::notifyBatteryReceived);
    QSignalSpy link(&f.handler, &ProtocolHandler::notifyDongleHeadsetLinkReceived);
    QSignalSpy surround(&f.handler, &ProtocolHandler::surroundSoundConfigReceived);
    // The battery value 0x65 is 101, just above the 100 accepted elsewhere. Link value 02 is
    // neither up nor down, and item 0x07 has length zero. Each is dropped, and the link stays
    // unknown.
    f.feed(deviceFrames(0x11, CommandType::Notify, 0, QByteArray::fromHex("010165" "040102" "0700")));
    QCOMPARE(battery.size(), 0);
    QCOMPARE(link.size(), 0);
    QCOMPARE(surround.size(), 0); // an empty surround list confirms nothing
    QVERIFY(f.logged("0x11 TLV 0x04 invalid value: 0x02"));
    QVERIFY(!f.handler.heartbeat()->linkKnown());
}

void TestProtocolHandler::basicInfoLinkFeedsHeartbeatOnly()
{
    Fixture f;
    QSignalSpy info(&f.handler, &ProtocolHandler::deviceInfoReceived);
    QSignalSpy link(&f.handler, &ProtocolHandler::notifyDongleHeadsetLinkReceived);
    QSignalSpy surround(&f.handler, &ProtocolHandler::surroundSoundConfigReceived);
    const quint8 seq = f.handler.sendGetBasicInfo(0x09);
    // Item 0x09 with value 01 means the link is down. It changes the heartbeat state, but the link
    // and surround signals stay silent because this is an answer to a query and not a
    // notification.
    f.answer(0x10, seq, QByteArray::fromHex("090101" "0800"));
    QCOMPARE(info.size(), 1);
    QVERIFY(info.first().at(0).value<DeviceInfo>().isValid());
    QCOMPARE(link.size(), 0);
    QCOMPARE(surround.size(), 0);
    QVERIFY(f.handler.heartbeat()->linkKnown());
    QVERIFY(!f.handler.heartbeat()->linkUp());
    QVERIFY(f.logged("Dongle/headset link disconnected (GetBasicInfo(TLV0x09)), heartbeat paused"));
}

void TestProtocolHandler::heartbeatOnlyInIdleGaps()
{
    Fixture f;
    int heartbeats = 0;
    QObject::connect(&f.handler, &ProtocolHandler::requestSent, [&heartbeats](quint16 cmd) {
        heartbeats += cmd == Command::Heartbeat;
    });
    // Six rounds of 100 ms take longer than one interval of 500 ms. A timer that was not put off
    // by other traffic would fire inside the loop and break the zero count below.
    f.handler.setHeartbeatIntervalMs(500); // far above the 100 ms between requests
    f.handler.setHeartbeatEnabled(true);
    QVERIFY(f.logged("Heartbeat (0x27) enabled, interval 500 ms"));
    for (int i = 0; i < 6; ++i) {
        QTest::qWait(100);
        const quint8 seq = f.handler.sendGetBasicInfo(0x01);
        f.answer(0x10, seq, QByteArray::fromHex("010150"));
    }
    QCOMPARE(heartbeats, 0);
    // With no more requests, two heartbeats should come after about one second. The 3000 ms limit
    // leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(heartbeats, 2, 3000);
    // Heartbeats are never tracked.
    QCOMPARE(f.handler.inFlightCount(), 0);
    // No "Created frame" lines for heartbeats.
    QVERIFY(f.logged("已发送心跳包"));
    f.handler.setHeartbeatEnabled(false);
    QVERIFY(f.logged("Heartbeat (0x27) disabled"));
}

void TestProtocolHandler::heartbeatGate()
{
    Fixture f;
    HeartbeatController *hb = f.handler.heartbeat();
    // The interval is clamped to between 200 and 600000 ms. The upper value remains set for the
    // rest of the test, so no heartbeat comes due while the states are checked.
    hb->setIntervalMs(50);
    QCOMPARE(hb->intervalMs(), 200);
    hb->setIntervalMs(700000);
    QCOMPARE(hb->intervalMs(), 600000);
    // Only 0x00 for up and 0x01 for down are accepted. Any other value returns 0 and leaves the
    // link unknown.
    QCOMPARE(int(hb->setLinkState(0x02)), 0);
    QVERIFY(!hb->linkKnown());

    // Disabled: link up is reported without the resumed clause, no timer runs.
    f.handler.applyDongleHeadsetLinkState(0x00, "Notify(TLV0x04)");
    QVERIFY(f.logged("Dongle/headset link connected (Notify(TLV0x04))"));
    QVERIFY(!hb->isRunning());
    // Repeating the state already held returns 1, so the caller can tell it from an invalid value.
    QCOMPARE(int(hb->setLinkState(0x00)), 1);

    f.handler.setHeartbeatEnabled(true);
    QVERIFY(hb->isRunning());
    // Link loss stops the timer but does not disable the heartbeat.
    f.handler.applyDongleHeadsetLinkState(0x01, "Notify(TLV0x04)");
    QVERIFY(!hb->isRunning());
    QVERIFY(f.logged("Dongle/headset link disconnected (Notify(TLV0x04)), heartbeat paused"));

    // A reset turns the heartbeat off but keeps the link state.
    f.handler.resetTransportState();
    // Enabling while the link is known to be down is remembered but starts no timer. The later
    // link-up therefore resumes the heartbeat without another call to enable it.
    f.handler.setHeartbeatEnabled(true);
    QVERIFY(f.logged("Heartbeat (0x27) suppressed: dongle/headset link is disconnected"));
    QVERIFY(!hb->isRunning());
    f.handler.applyDongleHeadsetLinkState(0x00, "Notify(TLV0x04)");
    QVERIFY(hb->isRunning());
    QVERIFY(f.logged("Dongle/headset link connected (Notify(TLV0x04)), heartbeat resumed"));
}

// The tests need an event loop for deferred frames and timers but no windows, so a core
// application is enough. The moc output is included below because the Q_OBJECT class is defined in
// a source file and not in a header.
QTEST_GUILESS_MAIN(TestProtocolHandler)
#include "tst_ProtocolHandler.moc"
