/*
 * Cuts a message into frames and turns received bytes back into checked frames. Sending goes
 * through splitIntoFrames, which scrambles each slice, puts a header before it and appends a CRC
 * over both. Receiving takes two steps: nextFrameInStream finds where a frame starts and how long
 * it is, then parseFrame checks the CRC before it reads a field. No state is kept between calls,
 * so the caller holds the stream buffer and joins the frames of a message.
 */
#include "protocol/Frame.h"

#include <QString>

#include <array>
#include <limits>

namespace HeadsetProtocol {

namespace {

// Entry i is the CRC register after byte i has been shifted through from the top, bit by bit, with
// polynomial 0x1021. Entry 1 starts as 0x0100, reaches the top bit after seven shifts and becomes
// 0x1021 on the eighth.
constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<quint16, 256> kCrcTable = makeCrcTable();

void emitLog(const LogFunction &log, const QString &text, int level)
{
    if (log)
        log(text, level);
}

} // namespace

quint16 crc16CcittFalse(const char *data, qsizetype size)
{
    quint16 crc = 0xFFFF;
    // The register's high byte XOR the data byte picks the table entry, which replaces eight
    // single-bit steps. Empty data returns the start value 0xFFFF.
    for (qsizetype i = 0; i < size; ++i)
        crc = quint16((crc << 8) ^ kCrcTable[((crc >> 8) ^ quint8(data[i])) & 0xFF]);
    return crc;
}

QByteArray scramblePayload(const QByteArray &data, bool enabled, const QByteArray &key)
{
    if (!enabled || key.isEmpty())
        return data;
    QByteArray out = data;
    // XOR with the repeating key is its own inverse, so the same call scrambles and descrambles.
    // The key starts over at index 0 on each call, which lets a frame be descrambled without its
    // neighbours.
    for (qsizetype j = 0; j < out.size(); ++j)
        out[j] = char(out[j] ^ key[j % key.size()]);
    return out;
}

QByteArray buildFrameHeader(quint16 cmd, quint8 type, quint8 seq, quint8 frameIndex, quint8 totalFrames,
                            quint16 payloadLength, bool scrambled)
{
    QByteArray header(kFrameHeaderSize, Qt::Uninitialized);
    header[0] = char(kSyncByte);
    // Only the low four bits of seq travel, so 0x12 arrives as 2; bit 7 marks a scrambled payload.
    // Sequence 3 scrambled gives 0x83.
    header[1] = char((seq & 0x0F) | (scrambled ? 0x80 : 0x00));
    header[2] = char(cmd & 0xFF);
    header[3] = char(cmd >> 8);
    header[4] = char(type);
    header[5] = char(frameIndex);
    header[6] = char(totalFrames);
    header[7] = char(payloadLength & 0xFF);
    header[8] = char(payloadLength >> 8);
    return header;
}

QList<QByteArray> splitIntoFrames(quint16 cmd, quint8 type, quint8 seq, const QByteArray &payload,
                                  bool scramble, const QByteArray &key, const LogFunction &log,
                                  int maxPayloadPerFrame)
{
    if (maxPayloadPerFrame < 1 || maxPayloadPerFrame > kMaxPayloadPerFrame) {
        emitLog(log, QStringLiteral("Invalid maximum payload per frame"), LogError);
        return {};
    }
    const qsizetype length = payload.size();
    // Keeps the rounding-up addition below from overflowing.
    if (length > std::numeric_limits<qsizetype>::max() - maxPayloadPerFrame) {
        emitLog(log, QStringLiteral("Payload size too large"), LogError);
        return {};
    }
    // An empty payload still needs one frame to carry its command. At 53 bytes per frame, 53 bytes
    // give 105 / 53 = 1 frame and 54 bytes give 106 / 53 = 2.
    const qsizetype count = length == 0 ? 1 : (length + maxPayloadPerFrame - 1) / maxPayloadPerFrame;
    // The header holds the index and the total in one byte each, so a larger count would be cut
    // off by the quint8 casts below.
    if (count > kMaxFramesPerMessage) {
        emitLog(log, QStringLiteral("Too many frames required: %1 (max: 255), payload size: %2 bytes")
                         .arg(count).arg(length), LogError);
        return {};
    }

    QList<QByteArray> frames;
    frames.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype offset = i * maxPayloadPerFrame;
        const qsizetype sliceLength = qMin<qsizetype>(maxPayloadPerFrame, length - offset);
        QByteArray slice = scramblePayload(payload.mid(offset, sliceLength), scramble, key);
        QByteArray frame;
        frame.reserve(kFrameOverhead + sliceLength);
        frame += buildFrameHeader(cmd, type, seq, quint8(i), quint8(count), quint16(sliceLength), scramble);
        frame += slice;
        // Taken after scrambling, so a receiver can check a frame without knowing the key.
        const quint16 crc = crc16CcittFalse(frame);
        frame += char(crc >> 8);
        frame += char(crc & 0xFF);
        if (log) {
            // One multi-argument pass: this line is built for every frame.
            log(QStringLiteral("Created frame %1/%2. Offset: %3, Size: %4 bytes, CRC: 0x%5")
                    .arg(QString::number(i + 1), QString::number(count), QString::number(offset),
                         QString::number(frame.size()), QString::number(crc, 16)),
                LogWarn);
        }
        frames.append(std::move(frame));
    }
    return frames;
}

bool verifyFrameCrc(const QByteArray &frame, const LogFunction &log)
{
    if (frame.size() < kFrameOverhead) {
        emitLog(log, QStringLiteral("Frame too small for CRC verification"), LogError);
        return false;
    }
    const quint16 computed = crc16CcittFalse(frame.constData(), frame.size() - 2);
    // The quint8 casts keep bytes from 0x80 up from being sign-extended into the combined value.
    const quint16 received = quint16((quint8(frame[frame.size() - 2]) << 8) | quint8(frame[frame.size() - 1]));
    if (computed != received) {
        emitLog(log, QStringLiteral("CRC mismatch. Received:0x%1 Calculated:0x%2")
                         .arg(received, 0, 16).arg(computed, 0, 16), LogError);
        return false;
    }
    return true;
}

qsizetype nextFrameInStream(QByteArray &stream, const std::function<void(int length)> &onFalseSync)
{
    while (stream.size() >= kFrameOverhead) {
        const qsizetype sync = stream.indexOf(char(kSyncByte));
        if (sync < 0) {
            stream.clear();
            return 0;
        }
        stream.remove(0, sync);
        if (stream.size() < kFrameOverhead)
            return 0;
        const int length = quint8(stream[7]) | (quint8(stream[8]) << 8);
        if (length > kMaxPayloadPerFrame) {
            // Only the sync byte goes, not the supposed header, because a real frame may begin
            // within those bytes.
            stream.remove(0, 1);
            if (onFalseSync)
                onFalseSync(length);
            continue;
        }
        // A whole frame is left in stream; the caller must remove it, or the next call finds the
        // same one again.
        return stream.size() < length + kFrameOverhead ? 0 : length + kFrameOverhead;
    }
    return 0;
}

ParsedFrame parseFrame(const QByteArray &frame, bool scrambleEnabled, const QByteArray &key,
                       const LogFunction &log)
{
    ParsedFrame result;
    if (frame.size() <= 10) {
        emitLog(log, QStringLiteral("Frame too small: %1 bytes").arg(frame.size()), LogError);
        return result;
    }
    // Up to here the result holds its defaults. Later failures return with the header fields
    // filled in, so callers must look at valid first.
    if (!verifyFrameCrc(frame, log))
        return result;

    const auto byte = [&frame](int i) { return quint8(frame[i]); };
    result.seq = byte(1) & 0x0F;
    result.scrambled = (byte(1) & 0x80) != 0;
    result.cmd = quint16(byte(2) | (byte(3) << 8));
    result.type = byte(4);
    result.frameIndex = byte(5);
    result.totalFrames = byte(6);
    result.payloadLength = quint16(byte(7) | (byte(8) << 8));

    const qsizetype available = frame.size() - kFrameOverhead;
    if (available < result.payloadLength) {
        emitLog(log, QStringLiteral("Frame length mismatch. Header:%1 Actual:%2")
                         .arg(result.payloadLength).arg(available), LogError);
        return result;
    }
    // Cuts by the header's length, so surplus bytes between payload and CRC are left out.
    result.payload = frame.mid(kFrameHeaderSize, result.payloadLength);
    if (result.scrambled) {
        if (!scrambleEnabled) {
            emitLog(log, QStringLiteral("Received encrypted frame but encryption is disabled"), LogError);
            return result;
        }
        result.payload = scramblePayload(result.payload, true, key);
    }
    result.valid = true;
    return result;
}

} // namespace HeadsetProtocol
