// A bounded run of random and mutated device input into the receive path:
// nothing may crash or hang, the buffers stay bounded, and valid frames
// after the noise are still decoded.

#include "protocol/ProtocolHandler.h"

#include <QSignalSpy>
#include <QTest>

#include <random>

using namespace HeadsetProtocol;

namespace {

QByteArray frameOf(quint16 cmd, quint8 type, quint8 seq, const QByteArray &payload, int perFrame = 53)
{
    QByteArray out;
    for (const QByteArray &f : splitIntoFrames(cmd, type, seq, payload, false, {}, {}, perFrame))
        out += f;
    return out;
}

// Recomputes the trailer so that a mutated header or payload passes the CRC
// and reaches the parser and the decoders.
QByteArray withValidCrc(QByteArray frame)
{
    if (frame.size() < 11)
        return frame;
    const quint16 crc = crc16CcittFalse(frame.constData(), frame.size() - 2);
    frame[frame.size() - 2] = char(crc >> 8);
    frame[frame.size() - 1] = char(crc & 0xFF);
    return frame;
}

class Noise
{
public:
    explicit Noise(quint32 seed) : m_rng(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    QByteArray bytes(int n)
    {
        QByteArray out(n, Qt::Uninitialized);
        for (char &c : out)
            c = char(below(256));
        return out;
    }

    // A real-looking message: notification or answer of a known command with
    // a TLV payload, possibly multi-frame.
    QByteArray plausibleMessage()
    {
        static const quint16 cmds[] = {0x10, 0x11, 0x20, 0x21, 0x23, 0x25, 0x2F, 0x27, 0x07, 0x0B};
        QByteArray payload;
        const int items = below(6);
        for (int i = 0; i < items; ++i) {
            const quint8 type = quint8(below(4) == 0 ? below(256) : 1 + below(9));
            payload += char(type);
            const int len = below(12);
            payload += char(below(8) == 0 ? below(256) : len);
            payload += bytes(len);
        }
        return frameOf(cmds[below(10)], quint8(1 + below(3)), quint8(below(16)), payload, 1 + below(53));
    }

    QByteArray mutate(QByteArray data)
    {
        if (data.isEmpty())
            return data;
        switch (below(6)) {
        case 0: // bit flip, CRC left wrong
            data[below(int(data.size()))] ^= char(1 << below(8));
            break;
        case 1: // header field changed, CRC made right again
        {
            const int pos = 1 + below(8);
            if (pos < data.size())
                data[pos] = char(below(256));
            data = withValidCrc(data.left(qMin<qsizetype>(data.size(), 64)));
            break;
        }
        case 2: // truncated
            data.truncate(below(int(data.size())));
            break;
        case 3: // stray sync bytes
            data.insert(below(int(data.size())), QByteArray(1 + below(3), char(0xFE)));
            break;
        case 4: // many frames of ever new messages
            data = withValidCrc(QByteArray::fromHex("FE0011000300FF0100") + bytes(1) + QByteArray(2, 0));
            data[1] = char(below(16));
            data[2] = char(below(256));
            data = withValidCrc(data);
            break;
        default:
            break;
        }
        return data;
    }

private:
    std::mt19937 m_rng;
};

} // namespace

class TestProtocolRobustness : public QObject
{
    Q_OBJECT
private slots:
    void randomAndMutatedInput_data();
    void randomAndMutatedInput();
    void reassemblyTableIsBounded();
};

void TestProtocolRobustness::randomAndMutatedInput_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("strip");
    QTest::newRow("seed 1") << 1u << false;
    QTest::newRow("seed 2, report id stripped") << 2u << true;
    QTest::newRow("seed 3") << 3u << false;
}

void TestProtocolRobustness::randomAndMutatedInput()
{
    QFETCH(quint32, seed);
    QFETCH(bool, strip);
    Platform::ManualClock clock;
    ProtocolTimings timings;
    timings.frameDeferMs = 0;
    timings.cleanupIntervalMs = 3600 * 1000;
    ProtocolHandler handler(timings, clock);
    handler.setStripReportId(strip);
    // Keep some requests in flight so that answers can match.
    for (int i = 0; i < 5; ++i)
        handler.sendGetBasicInfo(quint8(1 + i));

    QSignalSpy parsed(&handler, &ProtocolHandler::frameReceived);
    QSignalSpy badCrc(&handler, &ProtocolHandler::crcError);
    Noise noise(seed);
    qsizetype maxBuffer = 0;
    int maxReassembly = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray chunk;
        switch (noise.below(4)) {
        case 0: chunk = noise.bytes(1 + noise.below(80)); break;
        case 1: chunk = noise.plausibleMessage(); break;
        default: chunk = noise.mutate(noise.plausibleMessage()); break;
        }
        // Delivered as the transport does: reports of at most 64 bytes.
        for (qsizetype off = 0; off < chunk.size(); off += 64)
            handler.onIncomingData(chunk.mid(off, 64));
        if (chunk.isEmpty())
            handler.onIncomingData(chunk);
        if (noise.below(4) == 0)
            QCoreApplication::processEvents();
        maxBuffer = qMax(maxBuffer, handler.receiveBufferSize());
        maxReassembly = qMax(maxReassembly, handler.reassemblyCount());
        if (round % 500 == 499) {
            clock.advanceMs(1100);
            handler.onCleanupTimeout();
        }
    }
    QCoreApplication::processEvents();
    QVERIFY2(maxBuffer <= ProtocolHandler::kMaxReceiveBufferSize + 64, qPrintable(QString::number(maxBuffer)));
    QVERIFY(maxReassembly <= ProtocolHandler::kMaxReassemblyBuffers);
    // The noise reached both the CRC check and the decoders behind it.
    QVERIFY2(parsed.size() > 500 && badCrc.size() > 100,
             qPrintable(QStringLiteral("%1 parsed, %2 bad CRC").arg(parsed.size()).arg(badCrc.size())));

    // Open messages the noise left behind expire; zeros complete any
    // half-read false frame and are then discarded; what follows decodes in full.
    clock.advanceMs(timings.reassemblyTimeoutMs + 1);
    handler.onCleanupTimeout();
    QCOMPARE(handler.reassemblyCount(), 0);
    QSignalSpy battery(&handler, &ProtocolHandler::notifyBatteryReceived);
    handler.onIncomingData(QByteArray(64, 0));
    for (int i = 0; i < 5; ++i)
        handler.onIncomingData(frameOf(0x11, 3, quint8(i), QByteArray::fromHex("010140")));
    // A multi-frame notification too.
    handler.onIncomingData(frameOf(0x11, 3, 9, QByteArray::fromHex("010141") + QByteArray::fromHex("02020000"), 2));
    QTRY_COMPARE(battery.size(), 6);
}

void TestProtocolRobustness::reassemblyTableIsBounded()
{
    Platform::ManualClock clock;
    ProtocolTimings timings;
    timings.frameDeferMs = 0;
    ProtocolHandler handler(timings, clock);
    QSignalSpy errors(&handler, &ProtocolHandler::errorOccurred);
    QSignalSpy notifies(&handler, &ProtocolHandler::notifyReceived);
    // 300 messages whose first of two frames arrives, each with a new key.
    for (int i = 0; i < 300; ++i) {
        const auto frames = splitIntoFrames(quint16(0x40 + i), 3, quint8(i & 0x0F), QByteArray(4, 'x'), false, {}, {}, 2);
        handler.onIncomingData(frames.first());
        QCoreApplication::processEvents();
        clock.advanceMs(1);
    }
    QCOMPARE(handler.reassemblyCount(), ProtocolHandler::kMaxReassemblyBuffers);
    QCOMPARE(errors.size(), 300 - ProtocolHandler::kMaxReassemblyBuffers);
    // The newest open message is still there and completes.
    const auto last = splitIntoFrames(quint16(0x40 + 299), 3, quint8(299 & 0x0F), QByteArray(4, 'x'), false, {}, {}, 2);
    handler.onIncomingData(last.last());
    QTRY_COMPARE(notifies.size(), 1);
}

QTEST_GUILESS_MAIN(TestProtocolRobustness)
#include "tst_ProtocolRobustness.moc"
