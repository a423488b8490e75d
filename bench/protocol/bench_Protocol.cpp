// Engine cost per frame and per request round trip. The device link carries
// one 64-byte report per millisecond; the engine should use a small part of it.

#include "protocol/ProtocolHandler.h"
#include "simheadset/SimulatedHeadset.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace HeadsetProtocol;
using SimHeadset::SimulatedHeadset;

namespace {

QByteArray payloadOf(int size)
{
    QByteArray p(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        p[i] = char(i * 13);
    return p;
}

// splitIntoFrames with the CRC, no log sink: the codec's own cost.
void BM_SplitAndCrc(benchmark::State &state)
{
    const QByteArray payload = payloadOf(int(state.range(0)));
    qint64 frames = 0;
    for (auto _ : state) {
        const auto out = splitIntoFrames(0x20, 1, 3, payload, false, {}, {});
        frames += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplitAndCrc)->Arg(53)->Arg(87)->Arg(13515);

// Frames out of a handler through its whole send path: registry, sequence
// number, in-flight table, frames and, with range(1) set, the log lines built
// for a listener as the protocol service is one. Every fifth request the
// tables are reset, which is timed too.
void BM_HandlerSend(benchmark::State &state)
{
    ProtocolHandler handler;
    qint64 frames = 0;
    QObject::connect(&handler, &ProtocolHandler::frameReady, [&frames] { ++frames; });
    if (state.range(1))
        QObject::connect(&handler, &ProtocolHandler::logMessage, [](const QString &, int) {});
    const QByteArray payload = payloadOf(int(state.range(0)));
    int inFlight = 0;
    for (auto _ : state) {
        handler.sendRequest(0x22, CommandType::Request, payload);
        if (++inFlight == ProtocolHandler::kMaxInFlight) {
            handler.resetTransportState();
            inFlight = 0;
        }
    }
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HandlerSend)->Args({20, 0})->Args({87, 0})->Args({20, 1})->Args({87, 1});

// What one posted event costs in Qt's event loop here: the floor under every
// frame, which the receive path handles as an event of its own.
void BM_QtPostedEvent(benchmark::State &state)
{
    QObject target;
    for (auto _ : state) {
        QMetaObject::invokeMethod(&target, [] {}, Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_QtPostedEvent);

// A call into another thread and a wake-up back: the floor under a round
// trip through the handler thread, which has the same two hand-overs.
void BM_QtThreadPingPong(benchmark::State &state)
{
    QThread thread;
    QObject target;
    target.moveToThread(&thread);
    thread.start();
    QSemaphore done;
    for (auto _ : state) {
        QMetaObject::invokeMethod(&target, [&done] { done.release(); }, Qt::QueuedConnection);
        done.acquire();
    }
    thread.quit();
    thread.wait();
}
BENCHMARK(BM_QtThreadPingPong)->UseRealTime();

// parseFrame alone, and the handler's receive path: buffer, extraction,
// deferred frame task, reassembly and dispatch of a multi-frame notification.
void BM_Parse(benchmark::State &state)
{
    const QByteArray frame = splitIntoFrames(0x11, 3, 1, payloadOf(53), false, {}, {}).first();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseFrame(frame, false, {}, {}));
    state.counters["per_frame"] = benchmark::Counter(double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Parse);

void BM_ReceiveAndReassemble(benchmark::State &state)
{
    ProtocolTimings timings;
    timings.frameDeferMs = 0;
    ProtocolHandler handler(timings);
    if (state.range(0))
        QObject::connect(&handler, &ProtocolHandler::logMessage, [](const QString &, int) {});
    // A notification of 13 frames as 64-byte reports.
    EQData eq;
    eq.index = 3;
    eq.bandCount = 10;
    eq.frequencies = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    eq.gains = QList<qint16>(10, -300);
    eq.qValues = QList<quint16>(10, 141);
    eq.filterTypes = QList<quint8>(10, 1);
    QByteArray notify;
    TlvMessage::appendItem(notify, 0x01, QByteArray::fromHex("50"));
    TlvMessage::appendItem(notify, 0x02, eq.toTlv());
    TlvMessage::appendItem(notify, 0x05, payloadOf(150));
    QList<QByteArray> reports;
    for (const QByteArray &f : splitIntoFrames(0x11, 3, 1, notify, false, {}, {}, 20))
        reports << f + QByteArray(64 - f.size(), '\0');
    qint64 messages = 0;
    QObject::connect(&handler, &ProtocolHandler::notifyReceived, [&messages] { ++messages; });
    qint64 frames = 0;
    for (auto _ : state) {
        for (const QByteArray &r : reports) {
            handler.onIncomingData(r);
            // One event per report: the deferred frame task.
            QCoreApplication::processEvents();
        }
        frames += reports.size();
    }
    if (messages != state.iterations())
        state.SkipWithError("messages lost");
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReceiveAndReassemble)->Arg(0)->Arg(1);

// One request from this thread to the handler thread, out to the in-process
// simulated headset and its answer back, with the frame deferral at its real
// 1 ms and at 0 (the engine's own cost).
void BM_RoundTrip(benchmark::State &state)
{
    ProtocolTimings timings;
    timings.frameDeferMs = int(state.range(0));
    SimulatedHeadset sim(SimulatedHeadset::Role::DirectHeadset);
    QThread thread;
    auto *handler = new ProtocolHandler(timings);
    handler->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, handler, &QObject::deleteLater);
    QSemaphore answered;
    QObject::connect(handler, &ProtocolHandler::frameReady, handler,
                     [&sim](const QByteArray &frame) { sim.writeReport(char(0x00) + frame); }, Qt::DirectConnection);
    QObject::connect(handler, &ProtocolHandler::responseReceived, handler, [&answered] { answered.release(); },
                     Qt::DirectConnection);
    sim.setReportSink([handler](const QByteArray &report) {
        QMetaObject::invokeMethod(handler, "onIncomingData", Qt::QueuedConnection, Q_ARG(QByteArray, report));
    });
    thread.start();
    for (auto _ : state) {
        QMetaObject::invokeMethod(handler, [handler] { handler->sendGetBasicInfo(0x06); }, Qt::QueuedConnection);
        answered.acquire();
    }
    thread.quit();
    thread.wait();
    state.counters["per_round_trip"] = benchmark::Counter(double(state.iterations()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoundTrip)->Arg(1)->Arg(0)->UseRealTime();

} // namespace
