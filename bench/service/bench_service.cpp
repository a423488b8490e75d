// Round trip of one typed request, from the service's call to its success
// signal, through the GUI, protocol and HID read/write threads, against the
// simulated headset answering at once.
#include "protocol/HidProtocolService.h"
#include "simheadset/SimulatedHeadset.h"
#include "simhid/SimHeadsetBehaviour.h"
#include "simhid/SimHidBackend.h"
#include "simhid/SimHidPlatform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

struct Link
{
    SimHeadset::SimulatedHeadset headset{SimHeadset::SimulatedHeadset::Role::DirectHeadset};
    std::shared_ptr<SimHid::SimHidBackend> bus = std::make_shared<SimHid::SimHidBackend>();
    std::shared_ptr<SimHid::SimHidDevice> device;
    std::unique_ptr<HidProtocolService> service;
    bool linkUp = false;

    Link(int frameDeferMs, int readTimeoutMs)
    {
        device = SimHid::SimHeadsetBehaviour::plug(*bus, headset);
        HidProtocolServiceSetup setup;
        setup.hid = SimHid::simHidPlatform(bus);
        setup.timings.autoProbeDelayMs = 0;
        setup.timings.linkAutoReportWaitMs = 0;
        setup.protocol.frameDeferMs = frameDeferMs;
        setup.hidConfig.readTimeoutMs = readTimeoutMs;
        service = std::make_unique<HidProtocolService>(setup);
        QObject::connect(service.get(), &HidProtocolService::headsetLinkChanged, service.get(),
                         [this](bool up) { linkUp = up; });
        const QDeadlineTimer deadline(10000);
        while (!(linkUp && service->validatedProductId() != 0) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Let the link-up queries settle before timing.
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
    }
    ~Link()
    {
        service.reset();
        device.reset();
    }
};

void roundTrip(benchmark::State &state, int frameDeferMs, int readTimeoutMs)
{
    Link link(frameDeferMs, readTimeoutMs);
    if (!link.linkUp) {
        state.SkipWithError("headset link did not come up");
        return;
    }
    HidProtocolService &s = *link.service;
    QEventLoop loop;
    QObject::connect(&s, &HidProtocolService::toneVolumeSetSucceeded, &loop, &QEventLoop::quit);
    QObject::connect(&s, &HidProtocolService::toneVolumeSetFailed, &loop, [&loop, &state] {
        state.SkipWithError("request failed");
        loop.quit();
    });
    int level = 1;
    for (auto _ : state) {
        level = level % 7 + 1;
        if (!s.sendSetToneVolume(level)) {
            state.SkipWithError("request refused");
            break;
        }
        loop.exec();
    }
}

// As configured: the HID loop reads in 10 ms slices and a write waits for
// the slice under way, which dominates the figure.
void BM_ToneVolumeRoundTrip(benchmark::State &state) { roundTrip(state, 1, 10); }
// 1 ms read slices and no per-frame deferral in the handler: what the
// service, the engine and the thread hops cost beyond the HID loop's pacing.
void BM_ToneVolumeRoundTripShortSlices(benchmark::State &state) { roundTrip(state, 0, 1); }

} // namespace

BENCHMARK(BM_ToneVolumeRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ToneVolumeRoundTripShortSlices)->Unit(benchmark::kMicrosecond)->UseRealTime();
