// Round trip and queue drain of the HID read/write thread over the
// simulated bus with an echoing device.
#include "hid/HidCommunicateManager.h"

#include "simhid/SimHidBackend.h"
#include "simhid/SimHidPlatform.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

// Carries one sender and its echoes: a benchmark queues frames on io from its own thread, each
// echo comes back through dataReceived, and received counts them under mutex so that waitFor can
// block on the total. Every benchmark run builds its own link, so its count starts at zero.
struct EchoLink
{
    std::shared_ptr<SimHid::SimHidBackend> bus = std::make_shared<SimHid::SimHidBackend>();
    std::shared_ptr<SimHid::SimHidDevice> device;
    std::unique_ptr<HidCommunicateManager> io;
    std::mutex mutex;
    std::condition_variable cv;
    int received = 0;

    EchoLink()
    {
        bus->init();
        device = bus->plug(SimHid::directHeadsetSpec(), std::make_shared<SimHid::EchoBehaviour>());
        io = std::make_unique<HidCommunicateManager>(nullptr, HidConfig{}, SimHid::simHidPlatform(bus));
        // The direct connection runs the lambda in the emitting thread. A queued one would need an
        // event loop in the benchmark thread, which is blocked in waitFor and would never deliver
        // it.
        QObject::connect(
            io.get(), &HidCommunicateManager::dataReceived, io.get(),
            [this](const QString &, const QByteArray &) {
                std::lock_guard lock(mutex);
                ++received;
                cv.notify_all();
            },
            Qt::DirectConnection);
        const QString id = QString::fromStdString(device->path());
        HIDTypes::HidDeviceHandle handle(bus->openPath(device->path()));
        handle->setNonBlocking(true);
        io->setCurrentDevice(id);
        io->setDeviceHandle(id, handle);
    }
    // The count is a running total since construction, not a number of new echoes. Echoes that
    // arrive before the call are therefore not missed, but it returns only once that total is
    // reached.
    void waitFor(int count)
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return received >= count; });
    }
};

void BM_RoundTrip(benchmark::State &state)
{
    EchoLink link;
    const QByteArray frame(60, 'f');
    int expected = 0;
    for (auto _ : state) {
        link.io->sendData(QStringLiteral("rt"), frame);
        link.waitFor(++expected);
    }
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond);

void BM_DrainQueue(benchmark::State &state)
{
    EchoLink link;
    const QByteArray frame(60, 'f');
    const int batch = int(state.range(0));
    int expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            link.io->sendData(QStringLiteral("q"), frame);
        // With a batch of 100 the first pass waits for 100 echoes and the second for 200.
        expected += batch;
        link.waitFor(expected);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_DrainQueue)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
