// The engine end to end: the real libcorant, its I/O thread and the
// simulated receiver with its headsets beneath the HID layer.
#include "OtaRig.h"

#include "ota/engine/OtaUpgradeManager.h"

#include <QtTest>

#include <thread>

using namespace OtaModule;
using namespace OtaTest;

// Runs the upgrade engine against simulated receivers that are plugged into an in-memory HID
// backend. Each test adds its receivers, then drives either OtaUpgradeManager step by step or a
// whole runOtaSession, and checks three things against each other: the returned result, the order
// of the log lines, and what the simulated devices recorded. Many tests also add a second device
// that would accept an image, to prove that no update frame reaches it. The environment and the
// receivers live for one test run only, while the image is shared by all of them.
class TstOtaEngineEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function and around each data row, so no row
    // sees the receivers or modes that an earlier one left behind.
    void init() { m_env = std::make_unique<CorantTest::SimEnvironment>(); }
    // The receivers were built on the backend inside m_env, so they are destroyed while it still
    // exists.
    void cleanup()
    {
        m_receivers.clear();
        m_env.reset();
    }

    void autoOpenTriesEveryMatchingInterface();
    void readReusesOrSwitchesThePath();
    void probeOpensAPathOutsideTheSnapshot();
    void postModeReopen();
    // Qt Test pairs a data slot with its test by the _data suffix, so the two names have to change
    // together.
    void postModeReopenTakesOnlyTheReceiver_data();
    void postModeReopenTakesOnlyTheReceiver();
    void receiverLeftInPostModeIsFinished_data();
    void receiverLeftInPostModeIsFinished();
    void waitingReceiverElsewhereIsTakenOnlyWhenAlone_data();
    void waitingReceiverElsewhereIsTakenOnlyWhenAlone();
    void namedReceiverAbsentUpdatesNoOther_data();
    void namedReceiverAbsentUpdatesNoOther();
    void anotherProductSwappedInAtEachUnplugPoint_data();
    void anotherProductSwappedInAtEachUnplugPoint();
    void headsetRun();
    void headsetRunAuthFailure();
    void receiverOneStage();
    void receiverTwoStages();
    void allModeTwoHeadsetsThenReceiver();
    void headsetErrorStopsBeforeReceiver();
    void unplugMidTransferThenSecondRunCompletes();
    void sessionWithoutAnyReceiver();

private:
    // Plugs a receiver into the backend, which exists only between init and cleanup. The vector
    // holds pointers, so a returned reference stays valid when later calls make the vector grow.
    // There is no lock: a test that calls this from a second thread must join that thread before
    // it touches m_receivers or adds another receiver itself.
    SimReceiver::SimReceiver &addReceiver(SimReceiver::Config c)
    {
        m_receivers.push_back(std::make_unique<SimReceiver::SimReceiver>(m_env->backend, std::move(c)));
        return *m_receivers.back();
    }
    // Builds a session for target 0 (headsets), 1 (receiver) or 2 (headsets, then receiver).
    // Target 1 gets only the dongle image, target 0 only the remote image, and target 2 gets the
    // same image in both places.
    OtaSessionRunnerConfig runnerConfig(int target, const std::vector<std::uint8_t> &image)
    {
        OtaSessionRunnerConfig c;
        // Assigns only the base part from the shared engine settings; the members that the runner
        // adds keep their defaults until a test sets them.
        static_cast<OtaUpgradeConfig &>(c) = engineConfig();
        c.target = target;
        if (target == 1)
            c.preparedDongleImage = image;
        else
            c.preparedRemoteImage = image;
        if (target == 2)
            c.preparedDongleImage = image;
        return c;
    }

    std::unique_ptr<CorantTest::SimEnvironment> m_env;
    std::vector<std::unique_ptr<SimReceiver::SimReceiver>> m_receivers;
    std::vector<std::uint8_t> m_image = makeImage(3000);
};

// Two matching receivers answer with an empty list and one device has a foreign vendor id, so
// autoOpen has to go on past interfaces that open but show no clients until it reaches the last
// match.
void TstOtaEngineEndToEnd::autoOpenTriesEveryMatchingInterface()
{
    for (int i = 0; i < 2; ++i) {
        SimReceiver::Config silent = receiverConfig(m_image.size());
        silent.node = "/dev/hidraw-q" + std::to_string(i);
        silent.headsets.clear();
        silent.listReceiver = false; // answers with an empty list
        addReceiver(silent);
    }
    SimReceiver::Config other = receiverConfig(m_image.size());
    other.node = "/dev/hidraw-other";
    other.vendorId = 0x1111;
    addReceiver(other);
    SimReceiver::Config live = receiverConfig(m_image.size());
    live.node = "/dev/hidraw-q2";
    SimReceiver::SimReceiver &third = addReceiver(live);

    OtaUpgradeManager m(engineConfig());
    const auto counts = m.enumerateMatchedHidDevices();
    // Four interfaces are listed and three of them match the hint; the one with vendor 0x1111 is
    // counted in the first number only.
    QCOMPARE(counts, (std::pair<int, int>{4, 3}));
    LogLines log;
    QVERIFY(m.autoOpen(log.sink()));
    // The index counts the matching interfaces alone: the live receiver is index 2, the third of
    // three, though four devices are plugged in.
    QVERIFY(log.inOrder({"Trying HID path 1 / 3 ...", "Device opened (index 0)", "Trying HID path 2 / 3 ...",
                         "Switched active HID path to index 1", "Trying HID path 3 / 3 ...", "Device opened (index 2)"}));
    QCOMPARE(m.activePath(), third.devicePath());
    QCOMPARE(m.lastOnlinePath(), third.devicePath());
    // The list starts with the receiver itself, followed by its two headsets. Later tests rely on
    // this order when they take entry 1 as the headset Alpha.
    QCOMPARE(m.onlineClientsSnapshot().size(), std::size_t(3));
    QCOMPARE(int(m.onlineClientsSnapshot()[0].channel), kReceiverChannel);
    QCOMPARE(m.onlineClientsSnapshot()[1].name, std::string("Alpha"));

    OtaUpgradeConfig none = engineConfig();
    // With a hint that matches nothing, autoOpen has no path to try, so it returns false without
    // writing a line.
    none.targetHint = "vid_ffff";
    OtaUpgradeManager nothing(none);
    QCOMPARE(nothing.enumerateMatchedHidDevices().second, 0);
    LogLines quiet;
    QVERIFY(!nothing.autoOpen(quiet.sink()));
    QVERIFY(quiet.all().empty());
}

// Follows the active path through a read of the interface already open, a switch to another index,
// an index outside the list, and finally a read with nothing open. Each step depends on the state
// that the one before it left.
void TstOtaEngineEndToEnd::readReusesOrSwitchesThePath()
{
    SimReceiver::Config a = receiverConfig(m_image.size());
    a.node = "/dev/hidraw-a";
    addReceiver(a);
    SimReceiver::Config b = receiverConfig(m_image.size(), {headset(4, "Delta")});
    b.node = "/dev/hidraw-b";
    addReceiver(b);
    OtaUpgradeManager m(engineConfig());
    m.enumerateMatchedHidDevices();
    LogLines log;
    QVERIFY(m.openDeviceAtIndex(0, log.sink()));
    QVERIFY(m.readOnlineDevices(0, log.sink()));
    QCOMPARE(log.count("Device opened"), 1); // reused
    QVERIFY(m.readOnlineDevices(1, log.sink()));
    QVERIFY(log.has("Switched active HID path to index 1"));
    // Delta is the only headset of the second receiver, so its name proves that the list came from
    // there and is not left over from the first read.
    QCOMPARE(m.onlineClientsSnapshot().back().name, std::string("Delta"));
    // An index outside the list reads the interface that is open now.
    const std::string open = m.activePath();
    QVERIFY(m.readOnlineDevices(5, log.sink()));
    QCOMPARE(m.activePath(), open);
    QCOMPARE(m.lastOnlinePath(), open);
    // Once the executor is closed there is no open interface to fall back on, so an index outside
    // the list, which worked a moment ago, now has to fail.
    m.executor().close();
    QVERIFY(!m.readOnlineDevices(-1, log.sink()));
    QCOMPARE(log.all().back(), std::string("Open failed: no device selected"));
}

void TstOtaEngineEndToEnd::probeOpensAPathOutsideTheSnapshot()
{
    SimReceiver::Config c = receiverConfig(m_image.size());
    c.vendorId = 0x3654;
    c.productId = 0x0201;
    SimReceiver::SimReceiver &rx = addReceiver(c);
    OtaUpgradeManager m(engineConfig()); // its hint does not match this receiver
    m.enumerateMatchedHidDevices();
    QVERIFY(m.hidDevicesSnapshot().empty());
    LogLines log;
    // The first candidate does not exist and the second does, so the expected result 1 is the
    // position in this list, not an index in the manager's snapshot, which is empty here.
    const std::vector<UsbDeviceInfo> candidates{{"", "/dev/none#vid_0000&pid_0000&mi_00", ""},
                                                {"", rx.devicePath(), ""}};
    QCOMPARE(m.probeWorkingPath(candidates, log.sink()), 1);
    QVERIFY(log.has("Opened probe path directly (not in latest manager snapshot)"));
    QCOMPARE(m.lastOnlinePath(), rx.devicePath());
    // One extra character at the end makes it another path: a candidate that is only a prefix of
    // the wanted path must not count as found.
    QCOMPARE(OtaUpgradeManager::findIndexByPath(candidates, asciiLower(rx.devicePath()) + "X"), -1);
}

// Covers both ends of the reopen loop: first nothing ever appears and the attempts run out, then a
// receiver turns up while the loop is already running.
void TstOtaEngineEndToEnd::postModeReopen()
{
    OtaUpgradeConfig c = engineConfig();
    c.postModeReopenAttempts = 5;
    c.postModeReopenIntervalMs = 20;
    {
        OtaUpgradeManager m(c);
        LogLines log;
        QElapsedTimer t;
        t.start();
        QVERIFY(!m.reopenPostModeDevice(log.sink()));
        // Five attempts with an interval of 20 ms must take at least 100 ms; returning sooner
        // would mean that the loop gave up before its time was used.
        QVERIFY(t.elapsed() >= 5 * 20);
        QVERIFY(log.all().empty());
    }
    // 200 attempts at 20 ms allow about four seconds, ample for a receiver that arrives after 60
    // ms even on a slow machine.
    c.postModeReopenAttempts = 200;
    // This is the place of the default simulated node, the one the thread below plugs in, so the
    // reopen is bound to the port where the receiver will appear.
    c.receiverPlace = "/devices/sim/usb1/hidraw-sim0";
    OtaUpgradeManager m(c);
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        SimReceiver::Config post = receiverConfig(m_image.size());
        post.mode = 1; // listed under its post-mode ids
        addReceiver(post);
    });
    LogLines log;
    // The result is kept and checked only after the join. QVERIFY returns from the function on
    // failure, and destroying a std::thread that is still joinable ends the whole process.
    const bool reopened = m.reopenPostModeDevice(log.sink());
    // The thread appends to m_receivers, so the join must also come before the back() calls below.
    late.join();
    QVERIFY(reopened);
    QCOMPARE(log.all(), std::vector<std::string>{"Reopened post mode device"});
    QCOMPARE(m.activePath(), m_receivers.back()->devicePath());
    QCOMPARE(m.lastOnlinePath(), m.activePath());
}

void TstOtaEngineEndToEnd::postModeReopenTakesOnlyTheReceiver_data()
{
    QTest::addColumn<bool>("defaultIds");
    QTest::addColumn<bool>("otherFirst");
    QTest::addColumn<bool>("otherIsReceiver");
    // The usual ids with a vendor-only post-mode hint: the old node matches
    // it while it lingers, silent, before the receiver comes back.
    QTest::newRow("default ids, old node lingers") << true << false << false;
    QTest::newRow("another device of the vendor listed first") << false << true << false;
    // Here the other device has the same vendor and product id and lists a receiver channel as
    // well, so the ids cannot tell the two apart; the path hint names the right one.
    QTest::newRow("default ids, a second receiver listed first") << true << true << true;
}

// Runs a two-stage receiver update while something else could be mistaken for the receiver during
// its restart, then runs a second update to show that the receiver is usable afterwards.
void TstOtaEngineEndToEnd::postModeReopenTakesOnlyTheReceiver()
{
    QFETCH(bool, defaultIds);
    QFETCH(bool, otherFirst);
    QFETCH(bool, otherIsReceiver);
    SimReceiver::SimReceiver *other = nullptr;
    if (otherFirst) {
        // Answers a list; it would take any image.
        SimReceiver::Config o = receiverConfig(m_image.size(), {headset(7, "Stranger")});
        o.node = "/dev/hidraw-a0";
        o.vendorId = 0x3654;
        o.productId = otherIsReceiver ? 0x4a55 : 0x1234;
        o.listReceiver = otherIsReceiver;
        o.targets[kReceiverChannel].loaderFirst = true;
        other = &addReceiver(o);
    }
    SimReceiver::Config c = receiverConfig(m_image.size());
    c.targets[kReceiverChannel].loaderFirst = true;
    // The receiver stays away for 100 ms when it restarts, so the reopen loop really meets the
    // lingering node or the other device before the right one is back.
    c.restartDelay = std::chrono::milliseconds(100);
    OtaSessionRunnerConfig run = runnerConfig(1, m_image);
    if (defaultIds) {
        c.vendorId = 0x3654;
        c.productId = 0x4a55;
        run.targetHint = "vid_3654&pid_4a55";
        run.postModeHint = "vid_3654";
    }
    SimReceiver::SimReceiver &rx = addReceiver(c);
    run.donglePathHint = rx.devicePath(); // the one the headset link has open
    LogLines log;
    const OtaSessionRunnerResult first = runOtaSession(run, log.sink(), {}, fastOtaTimings());
    QVERIFY2(first.ok, first.message.c_str());
    QVERIFY(rx.received(kReceiverChannel, 0) == m_image);
    QVERIFY(rx.received(kReceiverChannel, 1) == m_image);
    QCOMPARE(rx.mode(), std::uint8_t(0));
    if (other) {
        // Only opcode 0 counts as an update frame. Other frames, such as those of a list read, may
        // reach the device without failing the test.
        for (const auto &f : other->recorded())
            QVERIFY2(f.opcode != 0, "an update frame reached the other device");
    }
    // Once more on the updated receiver: a plain main pass.
    const OtaSessionRunnerResult again = runOtaSession(run, log.sink(), {}, fastOtaTimings());
    QVERIFY2(again.ok, again.message.c_str());
    // One main pass from the first run and one from this run make two.
    QCOMPARE(rx.completedPasses(kReceiverChannel, 1), 2);
}

void TstOtaEngineEndToEnd::receiverLeftInPostModeIsFinished_data()
{
    QTest::addColumn<int>("where"); // 0: as the post stage begins, 1: during its transfer, 2: at the finishing command
    QTest::addColumn<bool>("moved"); // plugged back into another port
    QTest::newRow("post stage begins") << 0 << false;
    QTest::newRow("post transfer") << 1 << false;
    QTest::newRow("finishing command") << 2 << false;
    QTest::newRow("post stage begins, back at another port") << 0 << true;
    QTest::newRow("finishing command, back at another port") << 2 << true;
}

// Breaks the first run at a chosen point of the post stage, so that the receiver is stranded in
// post mode, then checks three things in turn: that the first run reports the pending step and the
// place, that the waiting receiver can be found again, and that a retry bound to that place
// finishes it.
void TstOtaEngineEndToEnd::receiverLeftInPostModeIsFinished()
{
    QFETCH(int, where);
    QFETCH(bool, moved);
    // A second receiver of the same model, listed first, would take any image.
    SimReceiver::Config o = receiverConfig(m_image.size());
    o.node = "/dev/hidraw-a0";
    o.targets[kReceiverChannel].loaderFirst = true;
    SimReceiver::SimReceiver &other = addReceiver(o);
    SimReceiver::Config c = receiverConfig(m_image.size());
    c.targets[kReceiverChannel].loaderFirst = true;
    SimReceiver::SimReceiver &rx = addReceiver(c);
    // Stage 1 asks for the target information once, the post stage once more.
    if (where == 0)
        rx.unplugAfter(0x03, 1);
    else if (where == 1)
        rx.mutateTarget(kReceiverChannel, [](SimReceiver::UpdateTarget &t) {
            // Pass 0 transfers the loader and pass 1 the main image, so this cuts the transfer of
            // the post stage after its second block.
            t.plan.unplugAfterBlocks = 2;
            t.plan.unplugInPass = 1;
        });
    else
        rx.unplugAfter(0xE7);
    OtaSessionRunnerConfig run = runnerConfig(1, m_image);
    // The receiver stays unplugged until the first run has returned, so this number bounds how
    // long that run can spend looking for it.
    run.postModeReopenAttempts = 10;
    run.donglePathHint = rx.devicePath();
    LogLines log;
    const OtaSessionRunnerResult first = runOtaSession(run, log.sink(), {}, fastOtaTimings());
    QVERIFY(!first.ok); // the receiver is not updated yet: never a success
    QVERIFY(first.receiverPostStepPending);
    QCOMPARE(rx.mode(), std::uint8_t(1));
    // The place is reported even though the run failed, because the retry needs it to find the
    // same receiver again.
    QCOMPARE(first.receiverPlace, std::string("/devices/sim/usb1/hidraw-sim0"));

    // Back under its post-mode ids only, at its port or at another one.
    if (moved)
        rx.replugAt("/dev/hidraw-c0", "/devices/sim/usb3/hidraw-c0");
    else
        rx.replug();
    // Read again after the replug: the path may have changed, and in the moved rows the place
    // differs from the one the first run reported.
    const std::string place = OtaUpgradeManager::placeOf(rx.devicePath());
    // A retry in the same dialog, then a next start from the record: both
    // bound to the recorded place, both find only this receiver.
    run.receiverPlace = first.receiverPlace;
    std::vector<std::string> recorded;
    // Collects each call instead of keeping the last one, so the comparison further down also
    // catches a place that is recorded twice or a wrong one that is corrected later.
    run.recordReceiverPlace = [&recorded](const std::string &p) {
        recorded.push_back(p);
        return true;
    };
    // postModeReceiverListed looks at the recorded place alone and so misses a receiver that
    // moved. findWaitingReceiver also looks elsewhere, and tells the two cases apart as AtPlace
    // and Moved.
    QCOMPARE(OtaUpgradeManager::postModeReceiverListed(run), !moved);
    std::string found;
    QCOMPARE(OtaUpgradeManager::findWaitingReceiver(run, &found),
             moved ? OtaUpgradeManager::WaitingReceiver::Moved : OtaUpgradeManager::WaitingReceiver::AtPlace);
    QCOMPARE(found, place);
    // The other receiver sits at this place in its normal mode. A config bound to it must not
    // report the receiver that waits in post mode at a different place.
    OtaSessionRunnerConfig elsewhere = run;
    elsewhere.receiverPlace = OtaUpgradeManager::placeOf(other.devicePath());
    QVERIFY(!OtaUpgradeManager::postModeReceiverListed(elsewhere));
    const OtaSessionRunnerResult retry = runOtaSession(run, log.sink(), {}, fastOtaTimings());
    QVERIFY2(retry.ok, retry.message.c_str());
    QVERIFY(!retry.receiverPostStepPending);
    QVERIFY(retry.receiverModeRead);
    QCOMPARE(retry.receiverPlace, place);
    // The record follows the receiver before its first frame.
    QCOMPARE(recorded, std::vector<std::string>{place});
    QCOMPARE(rx.mode(), std::uint8_t(0));
    QVERIFY(rx.received(kReceiverChannel, 1) == m_image);
    QVERIFY(log.has("Dongle restarted out of post mode"));
    // The receiver is back in normal mode, so neither lookup may still report it as waiting;
    // otherwise a finished update would be offered again.
    QVERIFY(!OtaUpgradeManager::postModeReceiverListed(run));
    QCOMPARE(OtaUpgradeManager::findWaitingReceiver(run, &found), OtaUpgradeManager::WaitingReceiver::None);
    for (const auto &f : other.recorded())
        QVERIFY2(f.opcode != 0, "an update frame reached the other receiver");
    QCOMPARE(other.mode(), std::uint8_t(0));
}

void TstOtaEngineEndToEnd::waitingReceiverElsewhereIsTakenOnlyWhenAlone_data()
{
    QTest::addColumn<int>("elsewhere");        // receivers in post mode away from the recorded place
    QTest::addColumn<bool>("ownRecordThere"); // the first of them waits at a place with a record of its own
    QTest::addColumn<int>("expected");         // WaitingReceiver
    // Receivers whose place has its own record are left out, and the rest decides the answer: 2 -
    // 0 = 2 gives Several, 1 - 1 = 0 gives None, and 2 - 1 = 1 gives Moved.
    QTest::newRow("two in post mode elsewhere") << 2 << false << int(OtaUpgradeManager::WaitingReceiver::Several);
    QTest::newRow("the one elsewhere has its own record")
        << 1 << true << int(OtaUpgradeManager::WaitingReceiver::None);
    QTest::newRow("one of two has its own record") << 2 << true << int(OtaUpgradeManager::WaitingReceiver::Moved);
}

// The recorded place is empty in all rows, so the session may only take a receiver waiting
// elsewhere when exactly one candidate remains. In the other rows it must stop before the first
// update frame.
void TstOtaEngineEndToEnd::waitingReceiverElsewhereIsTakenOnlyWhenAlone()
{
    QFETCH(int, elsewhere);
    QFETCH(bool, ownRecordThere);
    QFETCH(int, expected);
    std::vector<SimReceiver::SimReceiver *> waiting;
    for (int i = 0; i < elsewhere; ++i) {
        SimReceiver::Config c = receiverConfig(m_image.size());
        c.node = "/dev/hidraw-w" + std::to_string(i);
        c.mode = 1;
        waiting.push_back(&addReceiver(c));
    }
    OtaSessionRunnerConfig run = runnerConfig(1, m_image);
    // Neither this place nor the path below belongs to a plugged device, so AtPlace is impossible
    // and the choice rests on the receivers found elsewhere.
    run.receiverPlace = "/devices/sim/usb9/gone";
    run.donglePathHint = "/dev/hidraw-gone#vid_0124&pid_ef01&mi_03";
    if (ownRecordThere)
        run.otherRecordedPlaces = {OtaUpgradeManager::placeOf(waiting.front()->devicePath())};
    std::string found;
    QCOMPARE(int(OtaUpgradeManager::findWaitingReceiver(run, &found)), expected);
    LogLines log;
    const OtaSessionRunnerResult r = runOtaSession(run, log.sink(), {}, fastOtaTimings());
    int updated = 0;
    for (SimReceiver::SimReceiver *w : waiting)
        for (const auto &f : w->recorded())
            if (f.opcode == 0) {
                // Counts receivers, not frames: the loop leaves a receiver at its first update
                // frame, so 1 means that exactly one device was updated, however many frames it
                // took.
                ++updated;
                break;
            }
    if (expected == int(OtaUpgradeManager::WaitingReceiver::Moved)) {
        // The one without a record of its own is the receiver of this run.
        QCOMPARE(found, OtaUpgradeManager::placeOf(waiting.back()->devicePath()));
        QVERIFY2(r.ok, r.message.c_str());
        QCOMPARE(r.receiverPlace, found);
        QCOMPARE(waiting.back()->mode(), std::uint8_t(0));
        QCOMPARE(updated, 1);
        return;
    }
    QVERIFY(!r.ok);
    // Both failures leave the devices alone but have different messages: several candidates are an
    // ambiguity the user can resolve, while none means there is nothing to update.
    QCOMPARE(r.message, std::string(expected == int(OtaUpgradeManager::WaitingReceiver::Several)
                                        ? kSeveralReceiversWaiting
                                        : kReceiverNotFound));
    QCOMPARE(updated, 0); // none is touched
    QVERIFY(!r.receiverModeRead);
}

void TstOtaEngineEndToEnd::namedReceiverAbsentUpdatesNoOther_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("the named receiver waits in post mode") << true;
    QTest::newRow("no receiver named: the first of the model") << false;
}

// One receiver waits in post mode and a second of the same model is in normal mode. If the run
// names the first, it must fail rather than fall over to the second; if it names none, the second
// is a valid choice.
void TstOtaEngineEndToEnd::namedReceiverAbsentUpdatesNoOther()
{
    QFETCH(bool, named);
    // The named receiver is in post mode: its normal node is gone.
    SimReceiver::Config a = receiverConfig(m_image.size());
    a.mode = 1;
    SimReceiver::SimReceiver &waiting = addReceiver(a);
    SimReceiver::Config b = receiverConfig(m_image.size());
    b.node = "/dev/hidraw-b0";
    SimReceiver::SimReceiver &other = addReceiver(b);
    OtaSessionRunnerConfig run = runnerConfig(1, m_image);
    // The hint carries the node and ids of the normal mode, but the receiver is listed under its
    // post-mode ids now, so nothing matches it.
    if (named)
        run.donglePathHint = "/dev/hidraw-sim0#vid_0124&pid_ef01&mi_03";
    LogLines log;
    const OtaSessionRunnerResult r = runOtaSession(run, log.sink(), {}, fastOtaTimings());
    int frames = 0;
    for (const auto &f : other.recorded())
        frames += f.opcode == 0 ? 1 : 0;
    // Checked for both rows, before they part: no recorded place is set in this run, so the
    // waiting receiver is not touched even when the update of the other one succeeds.
    for (const auto &f : waiting.recorded())
        QVERIFY2(f.opcode != 0, "an update frame reached the receiver in post mode");
    if (!named) {
        QVERIFY2(r.ok, r.message.c_str());
        QVERIFY(other.received(kReceiverChannel, 1) == m_image);
        return;
    }
    QVERIFY(!r.ok);
    QCOMPARE(r.message, std::string(kReceiverNotFound));
    QCOMPARE(frames, 0);
    QVERIFY(!r.receiverModeRead);
}

// The rows follow the order of the two-stage update, so a break is tried at each command and in
// both transfers. The last column turns true once the mode switch has taken effect.
void TstOtaEngineEndToEnd::anotherProductSwappedInAtEachUnplugPoint_data()
{
    QTest::addColumn<int>("opcode"); // unplugged once this update command arrived; -1: inside a transfer
    QTest::addColumn<int>("skip");   // of that command, or the pass of the transfer
    QTest::addColumn<bool>("leftInPostMode");
    QTest::newRow("target information") << 0x03 << 0 << false;
    QTest::newRow("file information") << 0xE1 << 0 << false;
    QTest::newRow("permission check") << 0xE2 << 0 << false;
    QTest::newRow("loader transfer") << -1 << 0 << false;
    QTest::newRow("loader result") << 0xE6 << 0 << false;
    // The unplug comes as the command arrives, before the receiver has changed over, so it returns
    // in normal mode and no post step is pending.
    QTest::newRow("mode switch") << 0x0B << 0 << false;
    // The same opcode as in the first row, with one occurrence skipped: the first request belongs
    // to stage 1, the second to the post stage. The two rows for 0xE6 differ in the same way.
    QTest::newRow("post target information") << 0x03 << 1 << true;
    QTest::newRow("enter update") << 0xE3 << 0 << true;
    QTest::newRow("main transfer") << -1 << 1 << true;
    QTest::newRow("main result") << 0xE6 << 1 << true;
    QTest::newRow("finishing command") << 0xE7 << 0 << true;
}

// Swaps devices while a session is running: a helper thread waits for the unplug, inserts another
// product, and later brings the receiver back. The first run must fail without touching the
// stranger, and a retry bound to the recorded place must complete.
void TstOtaEngineEndToEnd::anotherProductSwappedInAtEachUnplugPoint()
{
    QFETCH(int, opcode);
    QFETCH(int, skip);
    QFETCH(bool, leftInPostMode);
    SimReceiver::Config c = receiverConfig(m_image.size());
    c.targets[kReceiverChannel].loaderFirst = true;
    SimReceiver::SimReceiver &rx = addReceiver(c);
    if (opcode < 0)
        rx.mutateTarget(kReceiverChannel, [skip](SimReceiver::UpdateTarget &t) {
            t.plan.unplugAfterBlocks = 1;
            t.plan.unplugInPass = skip;
        });
    else
        rx.unplugAfter(std::uint8_t(opcode), skip);
    // At the unplug another product of the vendor goes in, one that lists a
    // receiver channel and would take any image; then the receiver comes back.
    SimReceiver::Config o = receiverConfig(m_image.size(), {headset(7, "Stranger")});
    o.node = "/dev/hidraw-a0";
    o.vendorId = 0x3654;
    o.productId = 0x1234;
    o.targets[kReceiverChannel].loaderFirst = true;
    // Written by the helper thread and read here only after the join, which is why a plain pointer
    // is enough.
    SimReceiver::SimReceiver *other = nullptr;
    // Lets the helper thread end if the planned unplug never happens; without it the join below
    // would wait forever. In that case other stays null and the check after the join fails the
    // row.
    std::atomic<bool> stop{false};
    std::thread swap([&] {
        while (!stop && !rx.isUnplugged())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop)
            return;
        other = &addReceiver(o);
        // A person's replug: longer than the engine's wait for an answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        rx.replug();
    });
    OtaSessionRunnerConfig run = runnerConfig(1, m_image);
    run.postModeReopenAttempts = 20;
    run.donglePathHint = rx.devicePath();
    LogLines log;
    const OtaSessionRunnerResult first = runOtaSession(run, log.sink(), {}, fastOtaTimings());
    stop = true;
    // Joining also waits until the replug is done, so the receiver is back before the retry
    // starts, and no check can return while the thread is still joinable.
    swap.join();
    QVERIFY(other);
    QVERIFY(!first.ok);
    QCOMPARE(first.receiverPostStepPending, leftInPostMode);
    QCOMPARE(first.receiverPlace, std::string("/devices/sim/usb1/hidraw-sim0"));
    if (opcode == 0x0B) // back in its normal mode at once, unchanged
        QCOMPARE(first.message, std::string("receiver did not switch into its update mode"));

    run.receiverPlace = first.receiverPlace;
    OtaSessionRunnerResult retry;
    // Allows two runs at most and stops at the first success. The loop relies on a fresh result
    // starting with ok false; the checks below judge the last run made.
    for (int i = 0; i < 2 && !retry.ok; ++i)
        retry = runOtaSession(run, log.sink(), {}, fastOtaTimings());
    QVERIFY2(retry.ok, retry.message.c_str());
    QCOMPARE(rx.mode(), std::uint8_t(0));
    QVERIFY(rx.received(kReceiverChannel, 1) == m_image);
    for (const auto &f : other->recorded())
        QVERIFY2(f.opcode != 0, "an update frame reached the other product");
}

// Updates one headset through the manager itself, without the session runner. The order matters:
// the image is loaded, the interfaces are enumerated, and the clients are read before one of them
// can be passed to the run.
void TstOtaEngineEndToEnd::headsetRun()
{
    SimReceiver::SimReceiver &rx = addReceiver(receiverConfig(m_image.size()));
    OtaUpgradeManager m(engineConfig());
    m.setPreparedRemoteFirmware(m_image);
    LogLines log;
    QVERIFY(m.loadRemoteFirmware(log.sink()));
    m.enumerateMatchedHidDevices();
    QVERIFY(m.readOnlineDevices(0, log.sink()));
    // Drops the lines from loading and reading, so that the first and second line checked below
    // belong to the run itself.
    log.lines.clear();
    // Both outputs start with values that a success must not leave in place, which proves that the
    // run writes them on success too and not only on errors.
    int code = 99;
    std::string text = "x";
    QVERIFY(m.runRemoteOtaForClient(m.onlineClientsSnapshot()[1], true, true, &code, &text, log.sink()));
    QCOMPARE(code, 0);
    QCOMPARE(text, std::string());
    const auto lines = log.all();
    QCOMPARE(lines.front(), std::string("Remote OTA submit (channel 1, firmware_size=3000, auth1=true, auth2=true)"));
    QCOMPARE(lines[1], std::string("Remote OTA post-read task submitted"));
    QVERIFY(log.inOrder({"Remote OTA started (channel 1)", "Remote OTA progress (channel 1): 100/100",
                         "Remote OTA finished (channel 1)"}));
    QVERIFY(log.inOrder({"Remote OTA post-read clients count=3", "Remote OTA post-read client channel=2 supportOta=0 name=USB Receiver",
                         "Remote OTA post-read client channel=1 supportOta=0 name=Alpha",
                         "Remote OTA post-read client channel=3 supportOta=0 name=Bravo"}));
    // The summary ties the run together: one client refresh after the update and no dongle
    // information, since only the list was read again.
    QCOMPARE(lines.back(),
             std::string("Remote OTA runAllTasks returned (channel 1, ok=true, callbackFailed=false, errorCode=0, "
                         "needReconnectCount=0, stopCount=0, cancelCount=0, postReadSubmitted=true, "
                         "postReadDongleInfoCount=0, postReadClientRefreshCount=1, postReadErrorCount=0, errorMsg=-)"));
    QVERIFY(rx.received(1, 1) == m_image);

    // With the executor closed the task itself cannot run, so the code is -1 with a general text.
    // An error that the device reports during the run has its own code instead, as in the next
    // test.
    m.executor().close();
    QVERIFY(!m.runRemoteOtaForClient(m.onlineClientsSnapshot()[1], true, true, &code, &text, log.sink()));
    QCOMPARE(code, -1);
    QCOMPARE(text, std::string("remote ota task failed"));
    QCOMPARE(log.all().back(), std::string("Auto upgrade stopped: remote OTA task failed"));
}

void TstOtaEngineEndToEnd::headsetRunAuthFailure()
{
    SimReceiver::SimReceiver &rx = addReceiver(receiverConfig(m_image.size()));
    // The receiver now checks against a key other than the engine's, so the run starts normally
    // and fails in the authentication.
    rx.setAuthKey(Corant::Block16{{1, 2, 3}});
    OtaUpgradeManager m(engineConfig());
    m.setPreparedRemoteFirmware(m_image);
    LogLines log;
    QVERIFY(m.loadRemoteFirmware(log.sink()));
    m.enumerateMatchedHidDevices();
    QVERIFY(m.readOnlineDevices(0, log.sink()));
    int code = 0;
    std::string text;
    QVERIFY(!m.runRemoteOtaForClient(m.onlineClientsSnapshot()[1], true, true, &code, &text, log.sink()));
    QCOMPARE(code, 2);
    QCOMPARE(text, std::string("auth failed"));
    QVERIFY(log.has("Remote OTA failed (channel 1, error 2): auth failed"));
    // The wording separates an error that came through the callback from a task that could not run
    // at all, which ends with a different line in the test above.
    QCOMPARE(log.all().back(), std::string("Auto upgrade stopped: remote OTA callback error: auth failed"));
}

void TstOtaEngineEndToEnd::receiverOneStage()
{
    SimReceiver::SimReceiver &rx = addReceiver(receiverConfig(m_image.size()));
    LogLines log;
    std::vector<int> percents;
    const OtaSessionRunnerResult r = runOtaSession(runnerConfig(1, m_image), log.sink(),
                                                   [&](int p) { percents.push_back(p); }, fastOtaTimings());
    QVERIFY2(r.ok, r.message.c_str());
    QCOMPARE(r.message, std::string());
    QVERIFY(log.has("Dongle OTA finished (no post step)"));
    QVERIFY(!log.has("Dongle OTA requires post step"));
    QCOMPARE(log.count("Dongle OTA progress: 100/100"), 1); // repeats are not written
    QVERIFY(rx.received(kReceiverChannel, 1) == m_image);
    QCOMPARE(percents.back(), 100);
    // Equal neighbours pass this check; what it rules out is a bar that moves backwards.
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QVERIFY(log.has("BLE settle before upgrade ms=10"));
}

void TstOtaEngineEndToEnd::receiverTwoStages()
{
    SimReceiver::Config c = receiverConfig(m_image.size());
    c.targets[kReceiverChannel].loaderFirst = true;
    SimReceiver::SimReceiver &rx = addReceiver(c);
    LogLines log;
    const OtaSessionRunnerResult r = runOtaSession(runnerConfig(1, m_image), log.sink(), {}, fastOtaTimings());
    QVERIFY2(r.ok, r.message.c_str());
    // The loader stage reports up to 40, and the first value after the reopen is 39, so the logged
    // progress can step back at the change of stages. The order check therefore names both values.
    QVERIFY(log.inOrder({"Dongle OTA started", "Dongle OTA progress: 40/100", "Dongle OTA requires post step",
                         "Reopened post mode device", "Dongle OTA progress: 39/100", "Dongle OTA progress: 100/100",
                         "Dongle OTA finished"}));
    QVERIFY(!log.has("Dongle OTA finished (no post step)"));
    QCOMPARE(log.count("Dongle OTA started"), 1); // the post stage does not start again
    QVERIFY(rx.received(kReceiverChannel, 0) == m_image);
    QVERIFY(rx.received(kReceiverChannel, 1) == m_image);
    QVERIFY(rx.reenumerations() >= 1); // into the post mode, then into the new firmware
}

void TstOtaEngineEndToEnd::allModeTwoHeadsetsThenReceiver()
{
    SimReceiver::SimReceiver &rx = addReceiver(receiverConfig(m_image.size()));
    LogLines log;
    std::vector<int> percents;
    const OtaSessionRunnerResult r = runOtaSession(runnerConfig(2, m_image), log.sink(),
                                                   [&](int p) { percents.push_back(p); }, fastOtaTimings());
    QVERIFY2(r.ok, r.message.c_str());
    QCOMPARE(r.message, std::string());
    const int first = log.indexOf("Remote OTA finished (channel 1)");
    const int second = log.indexOf("Remote OTA finished (channel 3)");
    const int dongle = log.indexOf("Dongle OTA finished");
    // The checks for zero or more come first because a missing line would give a negative index,
    // which could otherwise pass as being early.
    QVERIFY(first >= 0 && first < second && second < dongle);
    QVERIFY(log.has("Remote auto-upgrade finished, total remote devices: 2"));
    QVERIFY(rx.received(1, 1) == m_image);
    QVERIFY(rx.received(3, 1) == m_image);
    QVERIFY(rx.received(kReceiverChannel, 1) == m_image);
    // Headsets fill the first half of the bar, the receiver the second.
    QVERIFY(std::find(percents.begin(), percents.end(), 50) != percents.end());
    QCOMPARE(percents.back(), 100);
    // Only the first third of the reports is tested, for example the first 10 of 30. It must lie
    // in the headsets' half, whatever the exact number of reports.
    QVERIFY(*std::max_element(percents.begin(), percents.begin() + (percents.size() / 3)) <= 50);
}

// Channel 1 is updated first and refuses the image. The session must then stop as a whole: channel
// 3 is not submitted and the receiver's own update does not start, though the session was set up
// for all of them.
void TstOtaEngineEndToEnd::headsetErrorStopsBeforeReceiver()
{
    SimReceiver::Config c = receiverConfig(m_image.size());
    c.targets[1].verdict = 1; // the device refuses the image
    SimReceiver::SimReceiver &rx = addReceiver(c);
    LogLines log;
    const OtaSessionRunnerResult r = runOtaSession(runnerConfig(2, m_image), log.sink(), {}, fastOtaTimings());
    QVERIFY(!r.ok);
    QVERIFY(!r.message.empty());
    QVERIFY(log.has("Remote failure reason: " + r.message));
    // The text stops before the error number, so the test fixes the channel and the wording but
    // not the code.
    QCOMPARE(log.count("Auto upgrade stopped: remote OTA failed, Dongle OTA will not start (channel 1, error "), 1);
    QVERIFY(log.inOrder({"Remote recovery: closing current session and rebuilding executor...", "Remote recovery completed"}));
    QCOMPARE(log.count("Remote OTA submit (channel 3"), 0);
    // The count looks at how a line begins: the stop message above also contains this text further
    // in, and zero is still expected.
    QCOMPARE(log.count("Dongle OTA"), 0);
    QCOMPARE(rx.completedPasses(kReceiverChannel, 1), 0);
}

void TstOtaEngineEndToEnd::unplugMidTransferThenSecondRunCompletes()
{
    SimReceiver::Config c = receiverConfig(m_image.size(), {headset(1, "Alpha")});
    c.targets[1].plan.blockSizes = {494};
    // Two blocks of 494 bytes are 988 of the 3000, so the headset update is cut well inside its
    // transfer.
    c.targets[1].plan.unplugAfterBlocks = 2;
    SimReceiver::SimReceiver &rx = addReceiver(c);
    LogLines log;
    const OtaSessionRunnerResult first = runOtaSession(runnerConfig(0, m_image), log.sink(), {}, fastOtaTimings());
    QVERIFY(!first.ok);
    QVERIFY(!first.message.empty());
    rx.replug();
    // Switches the planned unplug off; otherwise the second run would be cut at the same block
    // again.
    rx.mutateTarget(1, [](SimReceiver::UpdateTarget &t) { t.plan.unplugAfterBlocks = -1; });
    const OtaSessionRunnerResult second = runOtaSession(runnerConfig(0, m_image), log.sink(), {}, fastOtaTimings());
    QVERIFY2(second.ok, second.message.c_str());
    QVERIFY(rx.received(1, 1) == m_image);
}

// Covers two failures before any transfer: no receiver to open, and then a receiver present but no
// image to send.
void TstOtaEngineEndToEnd::sessionWithoutAnyReceiver()
{
    LogLines log;
    OtaSessionRunnerConfig c = runnerConfig(0, m_image);
    // For a headset run a hint without a match is not final: the session logs it and tries
    // auto-open, which fails here because nothing is plugged in.
    c.donglePathHint = "/dev/hidraw9#vid_0124&pid_ef01&mi_03";
    const OtaSessionRunnerResult r = runOtaSession(c, log.sink(), {}, fastOtaTimings());
    QVERIFY(!r.ok);
    QCOMPARE(r.message, std::string("failed to open/read online devices"));
    QVERIFY(log.has("No dongle path match for hint=/dev/hidraw9#vid_0124&pid_ef01&mi_03, fallback auto-open"));

    // With a receiver plugged in, the opening can no longer be the cause, so the second failure
    // must come from the empty image.
    addReceiver(receiverConfig(m_image.size()));
    OtaSessionRunnerConfig empty = runnerConfig(0, {});
    const OtaSessionRunnerResult noImage = runOtaSession(empty, log.sink(), {}, fastOtaTimings());
    QCOMPARE(noImage.message, std::string("firmware package invalid or not found"));
}

// Supplies a main function that needs no display. The class is declared in this source file, so
// the moc output has to be included after it.
QTEST_GUILESS_MAIN(TstOtaEngineEndToEnd)
#include "tst_OtaEngineEndToEnd.moc"
