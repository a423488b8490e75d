// The run loop and the I/O thread, against a bare simulated port: the test
// plays the device by hand.
#include "CorantTestSupport.h"

#include "libcorant/Executor.h"
#include "libcorant/LinkFrame.h"

#include <QtTest>

#include <ctime>
#include <stdexcept>

using namespace Corant;
using namespace std::chrono_literals;

namespace {

// Tasks append to one Log by reference, so the order of events records how the executor
// interleaved them. It has to outlive any task that holds it.
struct Log
{
    std::vector<std::string> events;
    void add(std::string e) { events.push_back(std::move(e)); }
};

// With no co_await in it, the body runs from start to end in a single resume. Its one event also
// tells whether the task was started at all.
Task immediate(Log &log, bool result)
{
    log.add("immediate");
    co_return result;
}

Task parentOf(Executor &ex, Log &log, bool childResult, bool &seen)
{
    log.add("parent start");
    // The parent is suspended here until the child has ended, so the child's event falls between
    // the two parent events. What the child gave to co_return becomes the value of the co_await.
    seen = co_await ex.child(immediate(log, childResult));
    log.add("parent end");
    co_return true;
}

Task delayed(Log &log, int ms, std::string name)
{
    co_await DelayAwaiter{ms};
    log.add(name);
    co_return true;
}

// The lock is given back by hand, after the unlock event is logged. A waiter on the same key can
// therefore log its own "locked" only after that event.
Task lockHolder(Executor &ex, Log &log, int key, int holdMs, std::string name)
{
    co_await ChannelLockAwaiter{key};
    log.add(name + " locked");
    co_await DelayAwaiter{holdMs};
    log.add(name + " unlock");
    ex.releaseChannelLock(key);
    co_return true;
}

Task throwsHoldingLock(Log &log, int key)
{
    co_await ChannelLockAwaiter{key};
    log.add("thrower locked");
    // Nothing here calls releaseChannelLock, so the key is freed only if the executor does it when
    // the task dies.
    throw std::runtime_error("boom");
    co_return true;
}

// Logs the opcode of the frame that ended the wait, or a timeout when the awaiter yields null. A
// frame with opcode 9 for the name "early" gives "early:9".
Task waitReply(Executor &ex, Log &log, int channel, int timeoutMs, std::string name, ReplyKind kind = ReplyKind::Any)
{
    const PackagePtr p = co_await ReplyAwaiter{channel, timeoutMs, kind};
    log.add(name + (p ? ":" + std::to_string(p->opcode) : ":timeout"));
    (void)ex;
    co_return p != nullptr;
}

// The result goes out through a reference as well, because runAll hands back no task results. The
// caller's bool must stay alive until the task has ended.
Task sendFrame(Executor &ex, WriteRequestPtr request, int timeoutMs, bool &written)
{
    written = co_await ex.send(std::move(request), timeoutMs);
    co_return written;
}

// The payload is taken by value, so the coroutine frame owns its copy across suspensions. The
// reply is a reference into the caller and must outlive the run.
Task sendThenReply(Executor &ex, Bytes payload, PackagePtr &reply)
{
    const bool written = co_await ex.send(makeLinkFrame(3, LinkOpcode::Carry, payload));
    if (!written)
        co_return false;
    reply = co_await ReplyAwaiter{3, 1000};
    co_return reply != nullptr;
}

// Cuts a frame into pieces of up to 64 bytes, each placed from index 1 of its report, with index 0
// left at zero. A 130-byte frame goes out from offsets 0, 64 and 128, the last report holding 2
// bytes. A new zeroed report for each piece keeps bytes of the previous one out of the padding.
void deviceSend(SimHidPort &port, const Bytes &frame)
{
    for (std::size_t at = 0; at < frame.size(); at += 64) {
        Report r{};
        std::copy(frame.begin() + static_cast<long>(at),
                  frame.begin() + static_cast<long>(std::min(frame.size(), at + 64)), r.begin() + 1);
        port.deviceWrite(r);
    }
}

// The builder's result is dereferenced directly, so the channel must be 0 to 15 and the payload no
// longer than the builder accepts; otherwise it returns null.
Bytes linkBytes(int channel, int opcode, const Bytes &payload)
{
    return makeLinkFrame(channel, opcode, payload.data(), payload.size())->bytes;
}

// The process clock adds up the CPU time of all threads, so the I/O thread counts too, while time
// spent asleep does not.
double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

} // namespace

class TstCorantExecutor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void taskEndingAtOnceTakesOnePass();
    void childTaskResultReachesParent();
    void delaysEndInDeadlineOrder();
    void channelLockWaitsForRelease();
    void exceptionReleasesLocksAndEndsTask();
    void replyWaits();
    void replyKindsKeepLinkAndCarryApart();
    void frameSpanningReportsBothWays();
    void writeTimesOutOnStalledDevice();
    void destructionWithBlockedCallsIsBounded();
    void unrunTasksAreDestroyedSilently();
    void idleWaitDoesNotSpin();

private:
    // Members are destroyed in reverse order, so the executor goes before the port and the port
    // before the environment, the same order as in cleanup.
    std::unique_ptr<CorantTest::SimEnvironment> m_env;
    std::shared_ptr<SimHidPort> m_port;
    std::unique_ptr<Executor> m_ex;
};

// Runs before each test. The port must be attached before the device is opened, since the open
// looks it up by the path in its record.
void TstCorantExecutor::init()
{
    m_env = std::make_unique<CorantTest::SimEnvironment>();
    m_port = m_env->backend->attach({"HID\\VID_0001&PID_0002", "/dev/hidraw-t#vid_0001&pid_0002&mi_00", "test"});
    auto device = std::make_shared<UsbDevice>();
    QVERIFY(device->open(m_port->record().devicePath));
    m_ex = Executor::create(device, CorantTest::fastTimings());
    QVERIFY(m_ex);
}

void TstCorantExecutor::cleanup()
{
    // The executor goes first, so that it shuts down while the port and the simulated backend
    // still exist.
    m_ex.reset();
    m_port.reset();
    m_env.reset();
}

void TstCorantExecutor::taskEndingAtOnceTakesOnePass()
{
    Log log;
    m_ex->pushTask(immediate(log, true));
    m_ex->runAll();
    QCOMPARE(log.events, std::vector<std::string>{"immediate"});
    QCOMPARE(m_ex->taskCount(), std::size_t(0));
    m_ex->runAll(); // nothing queued: returns at once
}

void TstCorantExecutor::childTaskResultReachesParent()
{
    for (bool childResult : {true, false}) {
        Log log;
        // Starts as the opposite of the expected value, so the comparison passes only if the
        // parent really stored the child's result.
        bool seen = !childResult;
        m_ex->pushTask(parentOf(*m_ex, log, childResult, seen));
        m_ex->runAll();
        QCOMPARE(seen, childResult);
        QCOMPARE(log.events, (std::vector<std::string>{"parent start", "immediate", "parent end"}));
        QCOMPARE(m_ex->taskCount(), std::size_t(0));
    }
}

void TstCorantExecutor::delaysEndInDeadlineOrder()
{
    Log log;
    const auto start = std::chrono::steady_clock::now();
    // The longer delay is pushed first, so finishing in push order would give the wrong sequence.
    // Both delays run side by side.
    m_ex->pushTask(delayed(log, 60, "slow"));
    m_ex->pushTask(delayed(log, 20, "fast"));
    m_ex->runAll();
    QVERIFY(std::chrono::steady_clock::now() - start >= 60ms);
    QCOMPARE(log.events, (std::vector<std::string>{"fast", "slow"}));
}

void TstCorantExecutor::channelLockWaitsForRelease()
{
    Log log;
    // "a" takes key 0 and keeps it for 30 ms, so "b" has to wait. Key 7 is independent: its task
    // locks and unlocks within about 1 ms, while "a" still holds key 0.
    m_ex->pushTask(lockHolder(*m_ex, log, 0, 30, "a"));
    m_ex->pushTask(lockHolder(*m_ex, log, 0, 1, "b"));
    m_ex->pushTask(lockHolder(*m_ex, log, 7, 1, "other key"));
    m_ex->runAll();
    QCOMPARE(log.events, (std::vector<std::string>{"a locked", "other key locked", "other key unlock", "a unlock",
                                                   "b locked", "b unlock"}));
    QVERIFY(!m_ex->isChannelHeld(0));
}

void TstCorantExecutor::exceptionReleasesLocksAndEndsTask()
{
    Log log;
    bool seen = true;
    m_ex->pushTask(throwsHoldingLock(log, 0));
    // Wants the key that the throwing task held. It gets to log "next locked" only if the
    // exception freed that key.
    m_ex->pushTask(lockHolder(*m_ex, log, 0, 1, "next"));
    m_ex->runAll();
    QCOMPARE(log.events, (std::vector<std::string>{"thrower locked", "next locked", "next unlock"}));

    // A child that throws ends with false and its parent goes on.
    struct Local
    {
        static Task throwing()
        {
            throw std::runtime_error("child");
            // Never reached, but its presence makes this function a coroutine. Without it the
            // throw would leave the plain call to throwing() before ex.child had a task to run.
            co_return true;
        }
        static Task parent(Executor &ex, bool &seen)
        {
            seen = co_await ex.child(throwing());
            co_return true;
        }
    };
    // The flag is still true from its declaration, so reading false afterwards proves that the
    // parent resumed and stored the failed child's result.
    m_ex->pushTask(Local::parent(*m_ex, seen));
    m_ex->runAll();
    QCOMPARE(seen, false);
}

void TstCorantExecutor::replyWaits()
{
    // A frame that came before the wait began is handed to it.
    deviceSend(*m_port, linkBytes(4, 9, {}));
    // Gives the I/O thread time to read the report, so the frame is there before the wait is even
    // queued.
    QTest::qWait(30);
    Log log;
    m_ex->pushTask(waitReply(*m_ex, log, 4, 500, "early"));
    m_ex->runAll();
    QCOMPARE(log.events, std::vector<std::string>{"early:9"});

    // Two waits on one channel: the earlier task gets the first frame.
    log.events.clear();
    // Both tasks accept any kind of frame on channel 5, so only their order decides: opcode 1 goes
    // to the first and opcode 2 to the second.
    m_ex->pushTask(waitReply(*m_ex, log, 5, 500, "first"));
    m_ex->pushTask(waitReply(*m_ex, log, 5, 500, "second"));
    deviceSend(*m_port, linkBytes(5, 1, {}) );
    deviceSend(*m_port, linkBytes(5, 2, {}));
    m_ex->runAll();
    QCOMPARE(log.events, (std::vector<std::string>{"first:1", "second:2"}));

    // A reply after its wait timed out stays for the next wait on its channel.
    log.events.clear();
    m_ex->pushTask(waitReply(*m_ex, log, 6, 30, "timed out"));
    m_ex->runAll();
    deviceSend(*m_port, linkBytes(6, 3, {}));
    QTest::qWait(30);
    m_ex->runAll(); // no task: the frame stays unclaimed
    m_ex->pushTask(waitReply(*m_ex, log, 6, 500, "later"));
    m_ex->runAll();
    QCOMPARE(log.events, (std::vector<std::string>{"timed out:timeout", "later:3"}));

    // dropPackages removes what a channel left behind.
    deviceSend(*m_port, linkBytes(7, 3, {}));
    QTest::qWait(30);
    // Nothing is sent on channel 8, so this wait times out after 1 ms without claiming anything.
    // The frame for channel 7 then stays as the single unclaimed one.
    m_ex->pushTask(waitReply(*m_ex, log, 8, 1, "drain")); // lets the loop take the frame in
    m_ex->runAll();
    QCOMPARE(m_ex->unclaimedPackageCount(), std::size_t(1));
    m_ex->dropPackages(7);
    QCOMPARE(m_ex->unclaimedPackageCount(), std::size_t(0));
}

void TstCorantExecutor::replyKindsKeepLinkAndCarryApart()
{
    // Channel 1 carries the receiver's link replies and headset 1's frames.
    Log log;
    // The task wanting a carry frame is queued first, yet the opcode 2 frame arrives first. If
    // kinds were ignored, "update" would take that frame; instead it is passed over and waits for
    // opcode 0.
    m_ex->pushTask(waitReply(*m_ex, log, 1, 500, "update", ReplyKind::Carry));
    m_ex->pushTask(waitReply(*m_ex, log, 1, 500, "link", ReplyKind::Link));
    deviceSend(*m_port, linkBytes(1, 2, {0x00}));
    deviceSend(*m_port, linkBytes(1, 0, {0xAA}));
    m_ex->runAll();
    QCOMPARE(log.events, (std::vector<std::string>{"link:2", "update:0"}));
}

void TstCorantExecutor::frameSpanningReportsBothWays()
{
    Bytes payload(122); // a 130-byte frame: three reports of 64, 64 and 2 bytes
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i * 7);
    // The filler is uniform, but the first and last bytes differ from it, so a byte lost or
    // shifted at either end shows up. With 8 bytes of framing this answer spans four reports.
    Bytes answer(200, 0x5A);
    answer.front() = 0x01;
    answer.back() = 0x02;
    // The device side needs its own thread because runAll blocks this one until the reply has
    // come. It uses locals by reference, so it is joined before they go away.
    std::thread device([&] {
        std::vector<Report> reports;
        Report r;
        while (reports.size() < 3 && m_port->deviceRead(r, 1000ms))
            reports.push_back(r);
        QCOMPARE(reports.size(), std::size_t(3));
        const Bytes expected = linkBytes(3, 0, payload);
        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(reports[i][0], std::uint8_t(0));
            // For the third report this is min(64, 130 - 128) = 2, so two bytes are compared with
            // the frame and all the rest must be zero padding.
            const std::size_t n = std::min<std::size_t>(64, expected.size() - i * 64);
            QVERIFY(std::equal(expected.begin() + static_cast<long>(i * 64),
                               expected.begin() + static_cast<long>(i * 64 + n), reports[i].begin() + 1));
            QVERIFY(std::all_of(reports[i].begin() + 1 + static_cast<long>(n), reports[i].end(),
                                [](std::uint8_t b) { return b == 0; }));
        }
        deviceSend(*m_port, linkBytes(3, 0, answer));
    });
    PackagePtr reply;
    m_ex->pushTask(sendThenReply(*m_ex, payload, reply));
    m_ex->runAll();
    device.join();
    QVERIFY(reply);
    QVERIFY(reply->data == answer);
}

void TstCorantExecutor::writeTimesOutOnStalledDevice()
{
    m_port->setWriteStalled(true);
    bool written = true;
    const auto start = std::chrono::steady_clock::now();
    // The 100 ms limit applies to the awaiting task. The 1000 ms bound below is loose, so a slow
    // machine does not fail the test.
    m_ex->pushTask(sendFrame(*m_ex, makeLinkFrame(0, LinkOpcode::ListClients, {}), 100, written));
    m_ex->runAll();
    QVERIFY(!written);
    QVERIFY(std::chrono::steady_clock::now() - start < 1000ms);

    // The I/O thread gives up on the report too, so the next write is not stuck behind it.
    m_port->setWriteStalled(false);
    // The stall is already lifted, but the I/O thread may still be busy with the old report. This
    // pause lets it finish before the next write is queued.
    QTest::qWait(200);
    m_ex->pushTask(sendFrame(*m_ex, makeLinkFrame(0, LinkOpcode::ListClients, {}), 300, written));
    m_ex->runAll();
    QVERIFY(written);

    // A refused frame fails at once.
    m_ex->pushTask(sendFrame(*m_ex, nullptr, 300, written));
    m_ex->runAll();
    QVERIFY(!written);
}

void TstCorantExecutor::destructionWithBlockedCallsIsBounded()
{
    // A read blocked in the HID layer and a write stalled on the device.
    Timings slow = CorantTest::fastTimings();
    // With both waits at a minute, a teardown under 500 ms is possible only if destroying the
    // executor interrupts the blocked calls.
    slow.ioIdleWaitMs = 60000;
    slow.reportWriteTimeoutMs = 60000;
    auto device = std::make_shared<UsbDevice>();
    QVERIFY(device->open(m_port->record().devicePath));
    auto ex = Executor::create(device, slow);
    QTest::qWait(20);
    m_port->setWriteStalled(true);
    bool written = false;
    // The task gives up after 30 ms, but the I/O thread's own limit is 60 seconds, so its write is
    // still pending when the executor is destroyed.
    ex->pushTask(sendFrame(*ex, makeLinkFrame(0, LinkOpcode::ListClients, {}), 30, written));
    ex->runAll();
    QVERIFY(!written);
    const auto start = std::chrono::steady_clock::now();
    ex.reset();
    QVERIFY(std::chrono::steady_clock::now() - start < 500ms);
}

void TstCorantExecutor::unrunTasksAreDestroyedSilently()
{
    Log log;
    m_ex->pushTask(immediate(log, true));
    m_ex->pushTask(waitReply(*m_ex, log, 9, 1000, "never"));
    // The log is still alive here, so an event written during teardown would be caught. Pushing
    // alone runs no part of a task body either.
    m_ex.reset();
    QVERIFY(log.events.empty());
}

void TstCorantExecutor::idleWaitDoesNotSpin()
{
    Log log;
    const double before = cpuSeconds();
    // The delay ends inside this wait, so the loop has to sleep towards two different deadlines,
    // 250 and 300 ms, with no frame coming in.
    m_ex->pushTask(waitReply(*m_ex, log, 9, 300, "idle"));
    m_ex->pushTask(delayed(log, 250, "delay"));
    m_ex->runAll();
    const double used = cpuSeconds() - before;
    QCOMPARE(log.events, (std::vector<std::string>{"delay", "idle:timeout"}));
    // Two polling threads would burn about 0.6 s of CPU in these 0.3 s.
    QVERIFY2(used < 0.1, qPrintable(QString::number(used)));
}

// Supplies main with a core application and no GUI. The moc file is included below because the
// test class is declared in this source file.
QTEST_GUILESS_MAIN(TstCorantExecutor)
#include "tst_CorantExecutor.moc"
