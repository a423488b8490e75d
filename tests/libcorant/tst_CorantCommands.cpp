// The single update commands against the simulated receiver, through the
// real I/O thread.
#include "CorantTestSupport.h"

#include "libcorant/Executor.h"
#include "libcorant/UpdateCommands.h"

#include <QtTest>

using namespace Corant;
using SimReceiver::Fault;

Q_DECLARE_METATYPE(SimReceiver::Fault)

namespace {

// The channel shared by the simulated headset, the commands sent and the frames recorded.
constexpr int kHeadset = 3;

// What a command reads back. The 0xFF defaults differ from the receiver's configured verdict 0 and
// status 0x1F, so a value still at 0xFF shows that nothing was stored.
struct Outputs
{
    TargetInfo info;
    std::uint32_t offset = 0;
    std::uint16_t length = 0;
    std::uint8_t verdict = 0xFF;
    std::uint8_t status = 0xFF;
};

// Runs one command as a child task and hands its outcome to the caller. The arguments are
// references used across suspensions, so they must outlive the task; run() ensures this by staying
// in runAll() meanwhile. An opcode without a case counts as failed.
Task runCommand(Executor &ex, std::uint8_t opcode, std::uint8_t &counter, Outputs &out, bool &result)
{
    // Kept in the coroutine's frame, so the pointer passed on stays valid while the child task is
    // suspended.
    const std::uint8_t check[2] = {0xAB, 0xCD};
    bool ok = false;
    switch (opcode) {
    case OpTargetInfo:
        ok = co_await ex.child(queryTargetInfo(ex, kHeadset, counter, out.info));
        break;
    case OpFileInfo:
        ok = co_await ex.child(queryUpdateFileInfo(ex, kHeadset, counter, out.offset, out.length));
        break;
    case OpCheckAllowed:
        ok = co_await ex.child(checkUpdateAllowed(ex, kHeadset, counter, out.verdict, check, 2));
        break;
    case OpEnterUpdate:
        ok = co_await ex.child(enterUpdateMode(ex, kHeadset, counter));
        break;
    case OpReadResult:
        ok = co_await ex.child(readUpdateResult(ex, kHeadset, counter, out.status));
        break;
    case OpSwitchMode:
        ok = co_await ex.child(switchMode(ex, kHeadset, counter));
        break;
    case OpFinish:
        ok = co_await ex.child(finishUpdate(ex, kHeadset, counter));
        break;
    }
    result = ok;
    co_return ok;
}

// Sends nothing. Its short delay keeps the executor running long enough to take in answers that
// have already arrived.
Task idlePass()
{
    co_await DelayAwaiter{5};
    co_return true;
}

SimReceiver::Config receiverConfig()
{
    // The answers set here come back as the expected values in commandAnswers(), so the two must
    // be changed together.
    SimReceiver::Config c;
    c.headsets.push_back({kHeadset, true, false, {1, 2, 3, 4, 5, 6}, "Headset"});
    SimReceiver::UpdateTarget t;
    t.loaderFirst = true;
    t.fileInfoOffset = 0x10;
    t.fileInfoLength = 4;
    t.verdict = 0;
    t.mainStatus = 0x1F;
    t.imageSize = 0; // no transfer follows in these tests
    c.targets[kHeadset] = t;
    // Longer than the 300 ms reply time-out of the fast timings, so a late answer comes after its
    // command has given up.
    c.lateDelay = std::chrono::milliseconds(450);
    return c;
}

} // namespace

class TstCorantCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commandAnswers_data();
    void commandAnswers();
    void lateAnswerFailsTheNextCommand();
    void stalledWriteFailsTheCommand();
    void unplugInTheMiddle();

private:
    bool run(std::uint8_t opcode, Outputs &out);

    // The members are declared in the order they depend on each other, so default destruction also
    // takes the executor down first.
    std::unique_ptr<CorantTest::SimEnvironment> m_env;
    std::unique_ptr<SimReceiver::SimReceiver> m_rx;
    std::unique_ptr<Executor> m_ex;
    // Passed by reference to the commands. Each sending takes the current value as its sequence
    // number and advances it, so the first frame carries 0 and leaves 1 here.
    std::uint8_t m_counter = 0;
};

// The environment comes first because it installs the backend that the receiver is built on and
// the device is opened through. The executor needs the opened device, so it comes last.
void TstCorantCommands::init()
{
    m_env = std::make_unique<CorantTest::SimEnvironment>();
    m_rx = std::make_unique<SimReceiver::SimReceiver>(m_env->backend, receiverConfig());
    auto device = std::make_shared<UsbDevice>();
    QVERIFY(device->open(m_rx->devicePath()));
    m_ex = Executor::create(device, CorantTest::fastTimings());
    m_counter = 0;
}

void TstCorantCommands::cleanup()
{
    // Taken down in reverse, so the executor stops while the simulated receiver and backend still
    // exist.
    m_ex.reset();
    m_rx.reset();
    m_env.reset();
}

// Pushes one command and blocks until the executor has run it. The result stays false if the task
// never reaches its end.
bool TstCorantCommands::run(std::uint8_t opcode, Outputs &out)
{
    bool result = false;
    m_ex->pushTask(runCommand(*m_ex, opcode, m_counter, out, result));
    m_ex->runAll();
    return result;
}

void TstCorantCommands::commandAnswers_data()
{
    QTest::addColumn<int>("opcode");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("ok");

    const struct
    {
        const char *name;
        std::uint8_t op;
    } commands[] = {{"target info", OpTargetInfo}, {"file info", OpFileInfo},     {"check allowed", OpCheckAllowed},
                    {"enter update", OpEnterUpdate}, {"read result", OpReadResult}, {"switch mode", OpSwitchMode}};
    for (const auto &c : commands) {
        // Silence counts as success for the mode switch, but a wrong answer still fails it.
        const bool switching = c.op == OpSwitchMode;
        const bool emptyOk = c.op == OpTargetInfo; // an empty target information payload is accepted
        const auto row = [&](const char *fault) -> QTestData & { return QTest::addRow("%s, %s", c.name, fault); };
        row("answered") << int(c.op) << Fault::None << true;
        row("no answer") << int(c.op) << Fault::Drop << switching; // only the switch may stay silent
        row("malformed") << int(c.op) << Fault::Malformed << false;
        row("wrong opcode") << int(c.op) << Fault::WrongOpcode << false;
        row("wrong sequence number") << int(c.op) << Fault::WrongSn << false;
        row("sent as a command") << int(c.op) << Fault::AsCommand << false;
        row("empty payload") << int(c.op) << Fault::ShortPayload << emptyOk;
    }
    // The finishing command succeeds with or without an answer.
    QTest::newRow("finish, answered") << int(OpFinish) << Fault::None << true;
    QTest::newRow("finish, no answer") << int(OpFinish) << Fault::Drop << true;
}

void TstCorantCommands::commandAnswers()
{
    QFETCH(int, opcode);
    QFETCH(Fault, fault);
    QFETCH(bool, ok);
    // Set before the run, for this opcode only.
    m_rx->setUpdateFault(static_cast<std::uint8_t>(opcode), fault);
    Outputs out;
    QCOMPARE(run(static_cast<std::uint8_t>(opcode), out), ok);

    // What went out: one command frame with the next sequence number.
    QTRY_COMPARE(m_rx->recordedOn(kHeadset).size(), std::size_t(1));
    const auto frames = m_rx->recordedOn(kHeadset);
    QVERIFY(frames[0].update && frames[0].update->command);
    QCOMPARE(int(frames[0].update->opcode), opcode);
    QCOMPARE(frames[0].update->sn, std::uint8_t(0));
    QCOMPARE(m_counter, std::uint8_t(1));

    // The frame sent is the same whatever the fault, but the outputs are only checked after a
    // proper answer.
    if (fault != Fault::None)
        return;
    switch (opcode) {
    case OpTargetInfo:
        QCOMPARE(frames[0].update->payload, (SimReceiver::Bytes{0x00, 0x00, 0x03, 0x00, 0x00}));
        QVERIFY(!out.info.tlv8FirstIsOne && out.info.tlv8SecondIsOne && !out.info.tlv9FirstIsZero);
        break;
    case OpFileInfo:
        QCOMPARE(out.offset, std::uint32_t(0x10));
        QCOMPARE(out.length, std::uint16_t(4));
        break;
    case OpCheckAllowed:
        QCOMPARE(frames[0].update->payload, (SimReceiver::Bytes{0xAB, 0xCD}));
        QCOMPARE(out.verdict, std::uint8_t(0));
        break;
    case OpReadResult:
        QCOMPARE(out.status, std::uint8_t(0x1F));
        break;
    case OpSwitchMode:
        QCOMPARE(frames[0].update->payload, (SimReceiver::Bytes{0x00, 0x00}));
        break;
    case OpFinish:
        QCOMPARE(frames[0].update->payload, (SimReceiver::Bytes{0x00}));
        break;
    }
}

// Shows how one late answer shifts all that follow. The file information answer is taken by the
// next command, whose own answer is then left over for the one after it.
void TstCorantCommands::lateAnswerFailsTheNextCommand()
{
    Outputs out;
    m_rx->setUpdateFault(OpFileInfo, Fault::Late);
    QVERIFY(!run(OpFileInfo, out));  // times out at 300 ms
    QTest::qWait(250);               // the answer comes at 450 ms and stays on the channel
    QVERIFY(!run(OpReadResult, out)); // takes the stale answer: wrong opcode and number
    QCOMPARE(out.status, std::uint8_t(0xFF));
    // Each answer now answers the command before: only dropping the channel
    // (as every procedure does when it starts) brings the two back in step.
    QTest::qWait(50);
    // The pass has to come before the drop: an answer still waiting at the I/O thread would
    // otherwise reach the channel afterwards and spoil the next command.
    m_ex->pushTask(idlePass());
    m_ex->runAll(); // takes the answer in from the I/O thread
    m_ex->dropPackages(kHeadset);
    QVERIFY(run(OpReadResult, out));
    QCOMPARE(out.status, std::uint8_t(0x1F));
}

void TstCorantCommands::stalledWriteFailsTheCommand()
{
    m_rx->setWriteStalled(true);
    Outputs out;
    // The write time-out is 200 ms in the fast timings, so a command that ends by it stays well
    // below the limit of one second.
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(!run(OpEnterUpdate, out));
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000));
    // The finishing command reports success whatever happened to its write.
    QVERIFY(run(OpFinish, out));
    m_rx->setWriteStalled(false);
    QTest::qWait(200);
    // A stall must not be lasting: once writes flow again, the same executor and device serve the
    // next command.
    QVERIFY(run(OpEnterUpdate, out));
}

void TstCorantCommands::unplugInTheMiddle()
{
    Outputs out;
    QVERIFY(run(OpTargetInfo, out));
    // The first command has to succeed beforehand, so the failure that follows comes from the
    // unplugging and not from the setup.
    m_rx->unplugAfter(OpFileInfo);
    QVERIFY(!run(OpFileInfo, out));
    QVERIFY(!run(OpReadResult, out)); // gone: writes fail at once
    // Destroying the executor with its device gone must be quick: the limit is half of the 1000 ms
    // idle wait set in the fast timings.
    const auto start = std::chrono::steady_clock::now();
    m_ex.reset();
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500));
}

QTEST_GUILESS_MAIN(TstCorantCommands)
#include "tst_CorantCommands.moc"
