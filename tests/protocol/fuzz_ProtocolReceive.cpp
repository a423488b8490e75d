// libFuzzer target of the receive path (see README: configure with clang++
// and -DKAVRO_FUZZ=ON). Input layout:
//   byte 0: bit 0 strips report ids, bit 1 wraps the rest into well-formed
//           frames (so the decoders behind the CRC are reached), bit 2 runs
//           a time-out pass at the end
//   then chunks: one length byte, then that many bytes, fed as one report.

#include "protocol/ProtocolHandler.h"

#include <QCoreApplication>

#include <cstdint>

using namespace HeadsetProtocol;

namespace {

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_protocol_receive";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void drain()
{
    // Deferred frame tasks are zero timers; each turn works one off.
    for (int i = 0; i < 600; ++i)
        QCoreApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    if (size < 1)
        return 0;
    static Platform::ManualClock clock;
    ProtocolTimings timings;
    timings.frameDeferMs = 0;
    ProtocolHandler handler(timings, clock);
    const uint8_t flags = data[0];
    handler.setStripReportId(flags & 0x01);
    for (quint8 type : {0x01, 0x03, 0x08, 0xFF})
        handler.sendGetBasicInfo(type);
    handler.sendSetToneVolume(3);

    size_t pos = 1;
    while (pos < size) {
        const size_t length = data[pos++];
        const QByteArray chunk(reinterpret_cast<const char *>(data + pos), qsizetype(std::min(length, size - pos)));
        pos += size_t(chunk.size());
        if (flags & 0x02) {
            // cmd, type, seq, per-frame size, payload
            if (chunk.size() < 4)
                continue;
            const auto frames = splitIntoFrames(quint8(chunk[0]), quint8(chunk[1]) % 4, quint8(chunk[2]), chunk.mid(4),
                                                false, {}, {}, 1 + quint8(chunk[3]) % 53);
            for (const QByteArray &f : frames)
                handler.onIncomingData(f);
        } else {
            handler.onIncomingData(chunk);
        }
    }
    drain();
    if (flags & 0x04) {
        clock.advanceMs(timings.reassemblyTimeoutMs + 1);
        handler.onCleanupTimeout();
        drain();
    }
    return 0;
}
