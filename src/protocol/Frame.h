#pragma once

#include "protocol/ProtocolTypes.h"

#include <QByteArray>
#include <QList>

// Stateless frame codec of the headset link: a 9-byte header, a payload slice
// and a CRC-16/CCITT-FALSE trailer (big-endian; header fields little-endian).
namespace HeadsetProtocol {

struct ParsedFrame
{
    bool valid = false;
    quint8 seq = 0;
    quint16 cmd = 0;
    quint8 type = 1;
    quint8 frameIndex = 0;
    quint8 totalFrames = 0;
    quint16 payloadLength = 0;
    QByteArray payload; // descrambled
    bool scrambled = false;
};

quint16 crc16CcittFalse(const char *data, qsizetype size);
inline quint16 crc16CcittFalse(const QByteArray &data) { return crc16CcittFalse(data.constData(), data.size()); }

QByteArray scramblePayload(const QByteArray &data, bool enabled, const QByteArray &key);

QByteArray buildFrameHeader(quint16 cmd, quint8 type, quint8 seq, quint8 frameIndex, quint8 totalFrames,
                            quint16 payloadLength, bool scrambled);

// Every frame of one message in sending order; empty on failure (reported
// through log).
QList<QByteArray> splitIntoFrames(quint16 cmd, quint8 type, quint8 seq, const QByteArray &payload,
                                  bool scramble, const QByteArray &key, const LogFunction &log,
                                  int maxPayloadPerFrame = kMaxPayloadPerFrame);

bool verifyFrameCrc(const QByteArray &frame, const LogFunction &log);

// Resynchronises a received byte stream on its next frame: drops the bytes
// before the first sync byte and every false sync (a length field above 53,
// reported through onFalseSync with that length). Returns the size of the
// whole frame now at the start of stream, or 0 while more bytes are needed;
// 11 or more bytes without a sync byte are dropped.
qsizetype nextFrameInStream(QByteArray &stream, const std::function<void(int length)> &onFalseSync = {});

ParsedFrame parseFrame(const QByteArray &frame, bool scrambleEnabled, const QByteArray &key,
                       const LogFunction &log);

} // namespace HeadsetProtocol
