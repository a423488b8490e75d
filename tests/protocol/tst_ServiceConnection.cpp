// Arrival, validation outcomes, reconnection, the exclusive update session
// and teardown of the service, over the simulated HID bus.

#include "ServiceRig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

namespace Command = HeadsetProtocol::Command;
using Reason = HidProtocolService::ProtocolValidationFailureReason;

// Lets the test data table carry a function as a cell, since its values are stored by meta-type.
Q_DECLARE_METATYPE(std::function<void(ServiceRig &)>)

namespace {

// Linux lists one directory per live thread of the process here, so the number of entries is the
// number of threads.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Takes the reason from the second argument of each recorded protocolValidationFailed; the first
// is the device id.
QList<Reason> reasons(const QSignalSpy &spy)
{
    QList<Reason> out;
    for (const auto &args : spy)
        out << args.at(1).value<Reason>();
    return out;
}

// A parent that, like a widget, deletes its children while its connections
// are still in place, and counts every signal it hears by then.
class Window : public QObject
{
public:
    // The children are deleted here and not left to ~QObject, which would cut this object's
    // connections first and so hide any signal the service sends during its teardown. The flag is
    // set beforehand so that those signals are counted.
    ~Window() override
    {
        dying = true;
        qDeleteAll(children());
    }
    void listen(HidProtocolService *s)
    {
        const auto hear = [this] { heardWhileDying += dying ? 1 : 0; };
        connect(s, &HidProtocolService::protocolValidatedChanged, this, hear);
        connect(s, &HidProtocolService::headsetLinkChanged, this, hear);
        connect(s, &HidProtocolService::toneVolumeSetFailed, this, hear);
        connect(s, &HidProtocolService::protocolValidationFailed, this, hear);
        connect(s, &HidProtocolService::logMessage, this, hear);
    }
    // Static because it is read after the window has been deleted. A test has to reset it before
    // use.
    static inline int heardWhileDying = 0;
    bool dying = false;
};

} // namespace

// Most tests pass false as the last argument of ServiceRig, which leaves the device unplugged
// until plug() is called, so that faults and spies can be set up around the arrival. The others
// start with a device that is already being connected.
class TestServiceConnection : public QObject
{
    Q_OBJECT
private slots:
    void validationFailure_data();
    void validationFailure();
    void timeoutSnapshotKeepsTheLastThreeSamples();
    void staleValidationTimeoutCannotEndALaterAttempt();
    void reconnectOnTheSamePathIsPrimedAgain();
    void throttledAttemptIsRetriedAtTheEndOfTheWindow();
    void exclusiveSessionReleasesAndResumes();
    void exclusiveSessionEndsARunningValidation();
    void destructionSignalsNothingToAParentBeingDestroyed();
    void destructionStopsTheThreads();
};

// Wrong or zero ids must be rejected as soon as they are known, whereas a missing answer, whether
// all are missing or just one, has to end as a time-out. Losing the device is a third outcome with
// its own reason.
void TestServiceConnection::validationFailure_data()
{
    QTest::addColumn<std::function<void(ServiceRig &)>>("fault");
    QTest::addColumn<bool>("unplug");
    QTest::addColumn<Reason>("reason");
    using F = std::function<void(ServiceRig &)>;
    QTest::newRow("wrong company id") << F([](ServiceRig &r) { r.headset->setIdentity(0x1234, 1, 0xEF01); }) << false
                                      << HidProtocolService::IdentityRejected;
    QTest::newRow("brand id 0") << F([](ServiceRig &r) {
        r.headset->setIdentity(HeadsetProtocol::kCompanyIdentifier, 0, 0xEF01);
    }) << false << HidProtocolService::IdentityRejected;
    QTest::newRow("product id 0") << F([](ServiceRig &r) {
        r.headset->setIdentity(HeadsetProtocol::kCompanyIdentifier, 1, 0);
    }) << false << HidProtocolService::IdentityRejected;
    QTest::newRow("silent device") << F([](ServiceRig &r) { r.headset->setSilent(true); }) << false
                                   << HidProtocolService::ValidationTimeout;
    QTest::newRow("brand answer lost") << F([](ServiceRig &r) {
        r.headset->addAnswerFault(SimulatedHeadset::FaultKind::Drop, Command::GetBasicInfo, 1);
    }) << false << HidProtocolService::ValidationTimeout;
    QTest::newRow("unplugged while validating") << F([](ServiceRig &r) { r.headset->setSilent(true); }) << true
                                                << HidProtocolService::TransportLostDuringValidation;
}

// Whatever the fault, a failed validation is reported once, closes the transport and leaves the
// service refusing commands.
void TestServiceConnection::validationFailure()
{
    QFETCH(std::function<void(ServiceRig &)>, fault);
    QFETCH(bool, unplug);
    QFETCH(Reason, reason);
    auto timings = fastServiceTimings();
    timings.validationTimeoutMs = 400;
    ServiceRig rig(Role::Receiver, timings, fastProtocolTimings(), false);
    // Applied before the device is plugged in, so that the first exchange already meets the fault.
    fault(rig);
    rig.plug();
    HidProtocolService &s = *rig.service;
    QSignalSpy failed(&s, &HidProtocolService::protocolValidationFailed);
    QSignalSpy validated(&s, &HidProtocolService::protocolValidatedChanged);
    QTRY_VERIFY(!s.currentDeviceId().isEmpty());
    // Kept now because the service clears its current id when the attempt fails.
    const QString id = s.currentDeviceId();
    if (unplug) {
        // Two written reports show that validation is under way; an earlier unplug could be seen
        // as a device that never connected.
        QTRY_VERIFY(rig.device->writtenReports().size() >= 2);
        rig.unplug();
    }
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), id);
    QCOMPARE(reasons(failed), QList<Reason>{reason});
    QTRY_VERIFY(s.currentDeviceId().isEmpty()); // the transport is closed
    // Gives a second, unwanted failure signal time to appear, for example from a time-out still
    // running after the rejection.
    QTest::qWait(100);
    QCOMPARE(failed.size(), 1);
    // The signal itself may be emitted during a failure, but it must not announce a validated
    // device.
    for (const auto &args : validated)
        QVERIFY(!args.at(0).toBool());
    QCOMPARE(s.validatedProductId(), quint16(0));
    QVERIFY(!s.sendSetToneVolume(3));
}

// The diagnostic line counts all reports received during validation but quotes just the latest
// few. Five notifications give a count of 5 and three samples, which are joined by two separators.
void TestServiceConnection::timeoutSnapshotKeepsTheLastThreeSamples()
{
    auto timings = fastServiceTimings();
    timings.validationTimeoutMs = 400;
    ServiceRig rig(Role::DirectHeadset, timings, fastProtocolTimings(), false);
    rig.headset->setSilent(true); // answers nothing, but still notifies
    rig.plug();
    HidProtocolService &s = *rig.service;
    QSignalSpy lines(&s, &HidProtocolService::logMessage);
    QSignalSpy failed(&s, &HidProtocolService::protocolValidationFailed);
    // The notifications have to fall inside the validation period to be counted, so the test waits
    // until the service has begun to write.
    QTRY_VERIFY(rig.device->writtenReports().size() >= 2);
    for (int i = 0; i < 5; ++i)
        rig.headset->notifyBattery();
    QTRY_COMPARE(failed.size(), 1);
    QString snapshot;
    for (const auto &args : lines)
        if (args.at(0).toString().startsWith(QLatin1String("[HID][Diag] validation-timeout snapshot")))
            snapshot = args.at(0).toString();
    QVERIFY2(snapshot.contains(QLatin1String("hidRxDuringValidation=5")), qPrintable(snapshot));
    QCOMPARE(snapshot.count(QLatin1String(" ;; ")), 2);
}

// A time-out armed for one connection attempt must not end the next one.
void TestServiceConnection::staleValidationTimeoutCannotEndALaterAttempt()
{
    auto timings = fastServiceTimings();
    // Long enough to tell the two timers apart. The first attempt is dropped after about 400 ms,
    // so its timer would fire about 400 ms after the replug, while the second attempt's own timer
    // needs about 800 ms.
    timings.validationTimeoutMs = 800;
    ServiceRig rig(Role::Receiver, timings, fastProtocolTimings(), false);
    rig.headset->setSilent(true);
    rig.plug();
    HidProtocolService &s = *rig.service;
    QSignalSpy failed(&s, &HidProtocolService::protocolValidationFailed);
    QTRY_VERIFY(rig.device->writtenReports().size() >= 2); // first attempt primed
    QTest::qWait(400);
    rig.unplug();
    // The first failure comes from the unplugging and must be in before the replug, so that the
    // second one belongs to the new attempt.
    QTRY_COMPARE(failed.size(), 1); // transport lost
    QElapsedTimer sinceReplug;
    sinceReplug.start();
    rig.plug();
    QTRY_VERIFY(rig.device->writtenReports().size() >= 2); // second attempt primed
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() == 2, 3000);
    QCOMPARE(reasons(failed).last(), HidProtocolService::ValidationTimeout);
    // The bound lies well above the 400 ms of a stale timer and slightly below 800 ms to allow for
    // timer tolerance.
    QVERIFY2(sinceReplug.elapsed() >= 750, qPrintable(QString::number(sinceReplug.elapsed())));
}

// After a drop, the same path coming back within the duplicate-prime window
// is a new arrival and is validated.
void TestServiceConnection::reconnectOnTheSamePathIsPrimedAgain()
{
    auto timings = fastServiceTimings();
    // Far longer than the test runs, so the replug surely falls within the window and a path still
    // remembered as primed would be skipped.
    timings.duplicatePrimeWindowMs = 10000;
    ServiceRig rig(Role::DirectHeadset, timings);
    HidProtocolService &s = *rig.service;
    OutcomeLog log(s);
    QTRY_COMPARE(log.with("validated:1").size(), 1);
    const QString id = s.currentDeviceId();
    rig.unplug();
    QTRY_COMPARE(log.with("validated:0").size(), 1);
    rig.plug();
    QTRY_COMPARE(log.with("validated:1").size(), 2);
    QCOMPARE(s.currentDeviceId(), id);
}

// An attempt that comes too soon after a failed one must be postponed to the end of the throttle
// window. If it were merely dropped, the device would stay unconnected, since no further arrival
// follows to trigger another try.
void TestServiceConnection::throttledAttemptIsRetriedAtTheEndOfTheWindow()
{
    HidProtocolServiceTimings timings = fastServiceTimings();
    timings.connectThrottleMs = HidProtocolServiceTimings{}.connectThrottleMs; // the real 500 ms
    ServiceRig rig(Role::DirectHeadset, timings, fastProtocolTimings(), false);
    HidProtocolService &s = *rig.service;
    QSignalSpy lines(&s, &HidProtocolService::logMessage);
    OutcomeLog log(s);
    rig.plug();
    rig.device->failNextOpens(1);
    // The failed open is visible to the test through the log alone, so this looks for its line.
    const auto failedAttempt = [&lines] {
        for (const auto &args : lines)
            if (args.at(0).toString().contains(QLatin1String("connect failed")))
                return true;
        return false;
    };
    QTRY_VERIFY(failedAttempt());
    QElapsedTimer sinceFailure;
    sinceFailure.start();
    // The device shows up again at once: that list comes within the window.
    rig.unplug();
    rig.plug();
    QTRY_COMPARE_WITH_TIMEOUT(log.with("validated:1").size(), 1, 3000);
    // The stopwatch starts when the polling loop notices the failure, somewhat after the throttle
    // window began, so the bound is 350 ms and not the full 500. A retry that ignored the throttle
    // would finish earlier.
    QVERIFY2(sinceFailure.elapsed() >= 350, qPrintable(QString::number(sinceFailure.elapsed())));
}

// Follows a whole update session: a linked device with a request pending is given up, commands are
// refused, the HID library is released and taken back, and the device returns on explicit request.
void TestServiceConnection::exclusiveSessionReleasesAndResumes()
{
    ServiceRig rig(Role::Receiver);
    HidProtocolService &s = *rig.service;
    QVERIFY(rig.waitLinkUp());
    OutcomeLog log(s);
    // The answer is held back for 200 ms so that the request is still open when the session
    // begins.
    rig.headset->addAnswerFault(SimulatedHeadset::FaultKind::Delay, Command::SetMicDenoising, 1, 200);
    QVERIFY(s.sendMicDenoising(false));
    const int exitsBefore = rig.bus->exitCalls();

    s.setAutoReconnectSuspended(true);
    s.beginExclusiveOtaSession();
    QVERIFY(!rig.bus->isInitialized()); // the library is released for the updater
    QCOMPARE(rig.bus->exitCalls(), exitsBefore + 1);
    QVERIFY(s.currentDeviceId().isEmpty());
    // The order matters to listeners: the pending request is failed first, then validation is
    // withdrawn, then the link. The events are compared directly after the call, so they must have
    // been delivered before it returned.
    QCOMPARE(log.events, (QStringList{"mic-0:protocol validation lost", "validated:0", "link:0"}));
    QCOMPARE(s.validatedProductId(), quint16(0));
    QVERIFY(!s.sendEqSettings(tenBandEq()));
    QVERIFY(!s.sendSurroundSound(surround(true, 1)));
    QVERIFY(!s.sendSetToneVolume(2));
    QVERIFY(!s.sendDeviceName(QStringLiteral("x")));
    QVERIFY(!s.sendFactoryReset());
    QVERIFY(!s.sendMicDenoising(true));
    // Sessions do not nest. A repeated begin releases nothing again, and a single end is enough to
    // take the library back.
    s.beginExclusiveOtaSession(); // no-op
    QCOMPARE(rig.bus->exitCalls(), exitsBefore + 1);

    const int initsBefore = rig.bus->initCalls();
    s.endExclusiveOtaSession();
    s.endExclusiveOtaSession(); // no-op
    QVERIFY(rig.bus->isInitialized());
    QCOMPARE(rig.bus->initCalls(), initsBefore + 1);
    s.setAutoReconnectSuspended(false);
    // Time for an unwanted reconnection to show. Even with the suspension lifted, the service
    // waits for resumeAfterRecovery().
    QTest::qWait(100);
    QVERIFY(s.currentDeviceId().isEmpty()); // nothing reconnects by itself
    // The device is still known after the session although it is not connected.
    const auto devices = s.discoveredDevices();
    QCOMPARE(devices.size(), 1);
    s.resumeAfterRecovery();
    QTRY_COMPARE(log.with("validated:1").size(), 1);
    QTRY_VERIFY(rig.waitLinkUp());
    QVERIFY(s.sendSetToneVolume(2));
    QTRY_COMPARE(log.with("tone+2").size(), 1);
    QCOMPARE(log.with("mic").size(), 1); // the late answer of the old request is dropped
}

// Beginning a session while the identity is still being checked counts as a lost transport. The
// reason is compared without waiting, because the failure must have been signalled by the time
// beginExclusiveOtaSession() returns.
void TestServiceConnection::exclusiveSessionEndsARunningValidation()
{
    ServiceRig rig(Role::Receiver, fastServiceTimings(), fastProtocolTimings(), false);
    rig.headset->setSilent(true);
    rig.plug();
    HidProtocolService &s = *rig.service;
    QSignalSpy failed(&s, &HidProtocolService::protocolValidationFailed);
    QTRY_VERIFY(rig.device->writtenReports().size() >= 2);
    s.beginExclusiveOtaSession();
    QCOMPARE(reasons(failed), QList<Reason>{HidProtocolService::TransportLostDuringValidation});
    s.endExclusiveOtaSession();
}

// The service's teardown must not reach a parent window that is already
// half destroyed, although it drops a validated device with a request pending.
void TestServiceConnection::destructionSignalsNothingToAParentBeingDestroyed()
{
    // Built by hand and not with ServiceRig, because the service has to be a child of the window.
    // The headset, bus and device are held outside it, so the handles can be checked after the
    // deletion.
    SimulatedHeadset headset(Role::DirectHeadset);
    auto bus = std::make_shared<SimHid::SimHidBackend>();
    auto device = SimHid::SimHeadsetBehaviour::plug(*bus, headset);
    HidProtocolServiceSetup setup;
    setup.hid = SimHid::simHidPlatform(bus);
    setup.timings = fastServiceTimings();
    setup.protocol = fastProtocolTimings();
    auto *window = new Window;
    auto *service = new HidProtocolService(setup, window);
    QSignalSpy link(service, &HidProtocolService::headsetLinkChanged);
    QTRY_VERIFY(service->validatedProductId() != 0 && !link.isEmpty());
    // An unanswered tone request stays pending, which gives the teardown a failure that it could
    // wrongly report.
    headset.setSilent(true);
    QVERIFY(service->sendSetToneVolume(5));
    // Connected after validation and with the counter reset, so what is counted can come from the
    // deletion alone.
    window->listen(service);
    Window::heardWhileDying = 0;
    delete window;
    QCOMPARE(Window::heardWhileDying, 0);
    // Silence must not be bought by skipping the cleanup: the device still has to be closed.
    QCOMPARE(device->openHandles(), 0);
}

void TestServiceConnection::destructionStopsTheThreads()
{
    // Taken before the rig exists, as the baseline the process has to return to.
    const int before = threadCount();
    auto rig = std::make_unique<ServiceRig>(Role::Receiver);
    QVERIFY(rig->waitLinkUp());
    const int during = threadCount(); // with hot-plug, read/write and protocol threads
    QPointer<const QObject> handler(rig->service->protocolHandler());
    QVERIFY(handler);
    QElapsedTimer clock;
    clock.start();
    // Destroys the service alone. The rest of the rig stays, so the device can be asked for its
    // open handles.
    rig->service.reset();
    const qint64 took = clock.elapsed();
    // A teardown that waits on a blocked thread would exceed this generous limit.
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    QVERIFY(handler.isNull());
    QCOMPARE(rig->device->openHandles(), 0);
    // Polled, since a thread's entry can remain listed for a moment after the thread has been
    // joined.
    QTRY_VERIFY(threadCount() <= during - 3);
    QVERIFY(threadCount() <= before);
}

// Supplies an application object without a GUI; the QTRY macros and qWait need its event loop to
// deliver timers and signals queued from other threads.
QTEST_GUILESS_MAIN(TestServiceConnection)
#include "tst_ServiceConnection.moc"
