// Image transfer against the simulated receiver: the paced link (one report
// per millisecond each way) against the stop-and-wait limit, the host's own
// cost per block unpaced, and the CPU used while waiting for a headset.
#include "SimReceiver.h"

#include "libcorant/HidBackend.h"
#include "libcorant/Timings.h"
#include "libcorant/corant.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;
// Keys the target in the receiver's configuration and names the same target in ota_update_dongle,
// so both must use this value. The headset benchmark uses 1 in both places.
constexpr int kReceiver = 2;

// Collects what the callbacks report about one update; its address travels as the user pointer u.
// Use a fresh object per update, since first and the two flags are never cleared.
struct Run
{
    Clock::time_point first{}, last{};
    bool finished = false;
    bool failed = false;

    static void progress(void *u, int percent, int)
    {
        auto *r = static_cast<Run *>(u);
        // A default time point means "not set yet", so the first report of 4 percent is kept,
        // while 98 percent keeps the latest. The span between them leaves out the setup before and
        // the finish after.
        if (percent == 4 && r->first == Clock::time_point{})
            r->first = Clock::now();
        if (percent == 98)
            r->last = Clock::now();
    }
    static void finish(void *u) { static_cast<Run *>(u)->finished = true; }
    static void error(void *u, int, const char *) { static_cast<Run *>(u)->failed = true; }
};

// Fills an image with a repeatable pattern whose 256-byte stretches differ from their neighbours:
// 131 is odd, so a stretch holds each byte value once, and i >> 8 shifts the next one. Byte 0 is 0
// and byte 256 is 1.
std::vector<std::uint8_t> image(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
    return v;
}

// Offers a single block size, so the plan holds no other size than the one being measured. Pacing
// keeps its default unless the caller sets it.
SimReceiver::Config receiverWith(std::size_t imageSize, std::uint16_t block)
{
    SimReceiver::Config c;
    SimReceiver::UpdateTarget t;
    t.imageSize = static_cast<std::uint32_t>(imageSize);
    t.plan.blockSizes = {block};
    c.targets[kReceiver] = t;
    return c;
}

// Runs a one-stage receiver update; true when it finished.
bool updateReceiver(SimReceiver::SimReceiver &rx, const std::vector<std::uint8_t> &img, Run &run)
{
    ExecutorHandle h = CreateExecutorHandle(rx.devicePath().c_str());
    if (!h)
        return false;
    // The fields are filled by position. The struct and run are locals that must outlive
    // runAllTask, which is where the callbacks' results are awaited.
    OtaCallbacks cb{&run, nullptr, Run::finish, nullptr, Run::progress, nullptr, nullptr, Run::error};
    bool post = false;
    ota_update_dongle(h, kReceiver, img.data(), static_cast<int>(img.size()), false, false, &cb, &post);
    runAllTask(h);
    DestroyExecutorHandle(h);
    return run.finished && !run.failed;
}

// Stop-and-wait: every block costs its answer's reports plus the request's.
double idealSeconds(std::size_t size, std::size_t block)
{
    // A block of n bytes takes n + 18 bytes rounded up to 64-byte reports, plus one report for the
    // request, at 1 ms each. 4078 bytes make 64 + 1 = 65 ms. For 1 MiB that is 257 full blocks, a
    // last one of 530 bytes at 10 ms and the closing 2 ms: 16.717 s.
    double ms = 0;
    for (std::size_t at = 0; at < size; at += block) {
        const std::size_t n = std::min(block, size - at);
        ms += static_cast<double>((n + 18 + 63) / 64 + 1);
    }
    ms += 2; // the end request and its empty answer
    return ms / 1000.0;
}

void BM_PacedTransfer1MiB(benchmark::State &state)
{
    const auto block = static_cast<std::uint16_t>(state.range(0));
    const std::size_t size = 1 << 20;
    const auto img = image(size);
    auto backend = std::make_shared<Corant::SimHidBackend>();
    // The library and the simulated receiver must share this backend, so it is installed before
    // any executor handle is created, and removed again at the end so that the next benchmark
    // starts with its own.
    Corant::setHidBackend(backend);
    SimReceiver::Config c = receiverWith(size, block);
    c.pacing = std::chrono::microseconds(1000);
    SimReceiver::SimReceiver rx(backend, c);
    double seconds = 0;
    for (auto _ : state) {
        Run run;
        if (!updateReceiver(rx, img, run)) {
            state.SkipWithError("update failed");
            break;
        }
        seconds = std::chrono::duration<double>(run.last - run.first).count();
        // The reported time is the 4 to 98 percent span instead of the loop's own duration, which
        // is why the registration asks for manual time.
        state.SetIterationTime(seconds);
    }
    // The rate of full blocks alone: 4078 bytes per 65 ms is about 62,738 bytes per second, and 46
    // bytes per 2 ms is 23,000. The percentage below uses idealSeconds instead, which also counts
    // the shorter last block and the end exchange.
    const double limit = static_cast<double>(block) / ((static_cast<double>((block + 18 + 63) / 64) + 1) / 1000.0);
    state.counters["bytes_per_s"] = size / seconds;
    state.counters["limit_bytes_per_s"] = limit;
    state.counters["percent_of_limit"] = 100.0 * idealSeconds(size, block) / seconds;
    Corant::setHidBackend(nullptr);
}
// Each size plus 18 is a whole number of 64-byte reports (1, 8, 16 and 64), so full blocks waste
// no report space. One iteration is enough, as the smallest size alone needs over 45 seconds.
BENCHMARK(BM_PacedTransfer1MiB)->Arg(46)->Arg(494)->Arg(1006)->Arg(4078)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_HostCostPerBlock(benchmark::State &state)
{
    const auto block = static_cast<std::uint16_t>(state.range(0));
    const std::size_t size = 512 * 1024;
    const auto img = image(size);
    auto backend = std::make_shared<Corant::SimHidBackend>();
    Corant::setHidBackend(backend);
    SimReceiver::SimReceiver rx(backend, receiverWith(size, block));
    std::vector<double> costs;
    for (auto _ : state) {
        // Tracing is switched on before the update because the costs are computed from the
        // recorded reports afterwards. They pool over all iterations.
        rx.port()->setTrace(true);
        Run run;
        if (!updateReceiver(rx, img, run)) {
            state.SkipWithError("update failed");
            break;
        }
        // From each block request the device sent to the host's first report of its answer.
        const auto trace = rx.port()->takeTrace();
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const auto &e = trace[i];
            // Matches on bytes 1, 11 and 12 of reports sent by the device; other traffic is
            // skipped.
            const bool request = !e.fromHost && e.report[1] == 0x4A && e.report[1 + 7 + 3] == 0xC0
                && e.report[1 + 7 + 4] == 0xE5;
            if (!request)
                continue;
            // Only the first host report after the request counts, so an answer of many reports
            // adds one cost. A request with no later host report adds none.
            for (std::size_t j = i + 1; j < trace.size(); ++j)
                if (trace[j].fromHost) {
                    costs.push_back(std::chrono::duration<double, std::micro>(trace[j].at - e.at).count());
                    break;
                }
        }
    }
    std::sort(costs.begin(), costs.end());
    if (!costs.empty()) {
        state.counters["blocks"] = static_cast<double>(costs.size());
        // Multiplying before dividing keeps the integer index meaningful and below the size: 387
        // costs give index 193 here and 383 for p99.
        state.counters["p50_us"] = costs[costs.size() / 2];
        state.counters["p99_us"] = costs[costs.size() * 99 / 100];
    }
    Corant::setHidBackend(nullptr);
}
BENCHMARK(BM_HostCostPerBlock)->Arg(494)->Arg(4078)->Iterations(3)->Unit(benchmark::kMillisecond);

// Counts processor time of all threads in the process. Sleeping adds nothing, so its growth
// divided by wall time shows how busy the wait was.
double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A headset update whose headset takes six list polls (3 s at the real
// 500 ms interval) to come back after its loader pass.
void BM_WaitingForHeadsetCpu(benchmark::State &state)
{
    const auto img = image(64 * 1024);
    auto backend = std::make_shared<Corant::SimHidBackend>();
    Corant::setHidBackend(backend);
    SimReceiver::Config c;
    // The leading 1 goes with the key of the target below and the argument of ota_update_client.
    c.headsets.push_back({1, true, true, {1, 2, 3, 4, 5, 6}, "Headset"});
    SimReceiver::UpdateTarget t;
    t.imageSize = static_cast<std::uint32_t>(img.size());
    t.loaderFirst = true;
    t.plan.blockSizes = {4078};
    c.targets[1] = t;
    c.rejoinAfterPolls = 6;
    SimReceiver::SimReceiver rx(backend, c);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        Run run;
        ExecutorHandle h = CreateExecutorHandle(rx.devicePath().c_str());
        OtaCallbacks cb{&run, nullptr, Run::finish, nullptr, Run::progress, nullptr, nullptr, Run::error};
        ota_update_client(h, 1, img.data(), static_cast<int>(img.size()), false, false, &cb);
        // Both clocks start after the update is set up, so only runAllTask is measured. A cpu of
        // 0.03 s over a wall of 3 s would read as 1 percent of a core.
        const double c0 = cpuSeconds();
        const auto w0 = Clock::now();
        runAllTask(h);
        cpu = cpuSeconds() - c0;
        wall = std::chrono::duration<double>(Clock::now() - w0).count();
        DestroyExecutorHandle(h);
        if (!run.finished)
            state.SkipWithError("update failed");
    }
    state.counters["wall_s"] = wall;
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    Corant::setHidBackend(nullptr);
}
BENCHMARK(BM_WaitingForHeadsetCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
