/*
 * Checks the device manager against a simulated HID bus, with no hardware needed. Each test builds
 * a manager over the bus made in init(), plugs simulated devices, adds target filters and then
 * compares lists, states, messages and signals exactly. Device lists arrive in two ways:
 * enumerateDevices() returns one directly, while adding a filter or changing the bus leads to a
 * scan whose result comes later through the event loop as deviceListUpdated. Some tests call
 * onWorkerScanCompleted() themselves to play a scan result with a chosen filter revision. Spies
 * therefore have to exist before the action whose signals they count.
 */
#include "hid/HidDeviceManager.h"
#include "hid/WinHidHotplugNotifier.h"

#include "platform/ManualHidHotplugSource.h"
#include "simhid/SimHidBackend.h"
#include "simhid/SimHidPlatform.h"

#include <QSignalSpy>
#include <QTest>

using namespace SimHid;

namespace {

// The path carries ids and interface besides the node: node /dev/hidraw-b with interface 3 gives
// /dev/hidraw-b#vid_3654&pid_4a55&mi_03. The manager uses the same string as device id, so tests
// pass this and not the bare node name.
QString pathOf(const std::shared_ptr<SimHidDevice> &d)
{
    return QString::fromStdString(d->path());
}

} // namespace

// Qt Test runs the private slots in order of declaration, with init() and cleanup() around each
// test function and each data row. A slot ending in _data only supplies rows.
class TestHidDeviceManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void filtersFindExactlyTheTargets();
    void choiceOrderIsIdsThenNode();
    void firstEmptyScanEmitsNothing();
    void hotplugBurstGivesOneScan();
    void unplugOfConnectedDeviceGivesNullHandleBeforeList();
    void connectStates();
    void openFailuresLeaveEntryRetryable_data();
    void openFailuresLeaveEntryRetryable();
    void entryRemovedDuringOpen();
    void staleRevisionScanIsDropped();
    void enumerateWithoutFilterIsEmpty();
    void initFailureRefusesWork();
    void watchRetriesUntilItStarts();

private:
    // New for each test, so its call counters and injected failures never leak into the next one.
    // Managers are locals of the tests and are gone before cleanup() drops this reference.
    std::shared_ptr<SimHidBackend> m_bus;
};

void TestHidDeviceManager::init()
{
    m_bus = std::make_shared<SimHidBackend>();
}

void TestHidDeviceManager::cleanup()
{
    m_bus.reset();
}

// Four devices are plugged and two may be found. The other two share vendor and product ids with a
// target, so a filter that looked at ids alone would return four.
void TestHidDeviceManager::filtersFindExactlyTheTargets()
{
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    m_bus->plug({"/dev/hidraw-a", 0x3654, 0x4A55, 0, 0x000C, L"Headset", L"X"}); // audio control, not ours
    auto headset = m_bus->plug(directHeadsetSpec("/dev/hidraw-b", 3));
    auto receiver = m_bus->plug(receiverSpec("/dev/hidraw-c", 2));
    // Same ids as the receiver, but usage page 0x0001 instead of 0xFF00, so it must be left out.
    m_bus->plug({"/dev/hidraw-d", 0x0124, 0xEF01, 1, 0x0001, L"Receiver", L"Y"});

    QSignalSpy lists(&manager, &HidDeviceManager::deviceListUpdated);
    manager.addTargetDevice(headsetFilter());
    manager.addTargetDevice(receiverFilter());
    QVERIFY(lists.wait(2000));
    QCOMPARE(lists.count(), 1); // the first filter's scan is stale once the second arrives

    const auto devices = lists.takeFirst().at(0).value<QList<HIDTypes::HidDeviceInfo>>();
    QCOMPARE(devices.size(), 2);
    // Choice order: the receiver's ids sort first, whatever the nodes.
    QCOMPARE(devices[0].path, pathOf(receiver));
    QCOMPARE(devices[0].usagePage, quint16(0xFF00));
    const HIDTypes::HidDeviceInfo &h = devices[1];
    QCOMPARE(h.path, QStringLiteral("/dev/hidraw-b#vid_3654&pid_4a55&mi_03"));
    QCOMPARE(h.vendorId, quint16(0x3654));
    QCOMPARE(h.productId, quint16(0x4A55));
    QCOMPARE(h.productName, QStringLiteral("KAVRO Headset"));
    QCOMPARE(h.serialNumber, QStringLiteral("HS0001"));
    QCOMPARE(h.interfaceNumber, 3);
    QCOMPARE(h.usagePage, quint16(0xFF02));
    QCOMPARE(h.state, HIDTypes::Disconnected);
    QVERIFY(!h.connectedAt.isValid());

    // Compares order as well as content: both ways of getting a list must agree.
    QCOMPARE(manager.enumerateDevices(), devices);
    QCOMPARE(lists.count(), 0); // synchronous enumeration never emits the list
    Q_UNUSED(headset);
}

// Devices are plugged and filters added with the headset first, so the expected order can come
// from neither. It has to come from sorting.
void TestHidDeviceManager::choiceOrderIsIdsThenNode()
{
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    m_bus->plug(directHeadsetSpec("/dev/hidraw10", 3));
    m_bus->plug(receiverSpec("/dev/hidraw11", 3));
    m_bus->plug(directHeadsetSpec("/dev/hidraw2", 3));
    m_bus->plug(receiverSpec("/dev/hidraw3", 2));
    manager.addTargetDevice(headsetFilter());
    manager.addTargetDevice(receiverFilter());
    QStringList paths;
    for (const auto &d : manager.enumerateDevices())
        paths << d.path;
    // Vendor 0x0124 sorts before 0x3654. Within the same ids the node number counts as a number:
    // hidraw2 comes before hidraw10, which a plain text comparison would turn round.
    QCOMPARE(paths, (QStringList{"/dev/hidraw3#vid_0124&pid_ef01&mi_02", "/dev/hidraw11#vid_0124&pid_ef01&mi_03",
                                 "/dev/hidraw2#vid_3654&pid_4a55&mi_03", "/dev/hidraw10#vid_3654&pid_4a55&mi_03"}));
}

// The cache starts empty, so a scan that finds nothing changes nothing and must stay silent. Both
// the filter's scan and the one asked for by onHotplugDetected() are covered.
void TestHidDeviceManager::firstEmptyScanEmitsNothing()
{
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    QSignalSpy lists(&manager, &HidDeviceManager::deviceListUpdated);
    manager.addTargetDevice(headsetFilter());
    manager.onHotplugDetected();
    // There is no signal to wait for when the expected result is silence, hence a fixed wait that
    // runs the event loop.
    QTest::qWait(100);
    QCOMPARE(lists.count(), 0);
}

void TestHidDeviceManager::hotplugBurstGivesOneScan()
{
    // The real 200 ms debounce, so that a loaded machine cannot stretch the
    // gaps of the burst beyond it.
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus, nullptr, HidTimings{}));
    QSignalSpy lists(&manager, &HidDeviceManager::deviceListUpdated);
    manager.addTargetDevice(headsetFilter());
    QVERIFY(manager.hotplugNotifier()->isRegistered()); // the first attempt is made at construction
    // Lets the filter's own scan finish on the empty bus, so that after the clear below only scans
    // caused by the burst are counted.
    QTest::qWait(50);
    m_bus->clearEnumerateCalls();

    QSignalSpy events(manager.hotplugNotifier(), &WinHidHotplugNotifier::hotplugEvent);
    // Five changes 5 ms apart, well inside the debounce.
    for (int i = 0; i < 5; ++i) {
        m_bus->plug(directHeadsetSpec("/dev/hidraw-burst" + std::to_string(i)));
        QTest::qWait(5);
    }
    QVERIFY(lists.wait(2000));
    // Longer than the 200 ms debounce, so a second event from a late change would show up in the
    // counts below.
    QTest::qWait(250);
    // Five plugs within the debounce collapse into one event, one scan and one list, and that list
    // already holds all five devices.
    QCOMPARE(events.count(), 1);
    QCOMPARE(m_bus->enumerateCalls().size(), size_t(1));
    QCOMPARE(lists.count(), 1);
    QCOMPARE(lists.at(0).at(0).value<QList<HIDTypes::HidDeviceInfo>>().size(), 5);
}

// Listeners must learn that their handle is gone before the list without the device reaches them.
// Both signals append to one string list, because two separate spies could not show their relative
// order.
void TestHidDeviceManager::unplugOfConnectedDeviceGivesNullHandleBeforeList()
{
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    auto headset = m_bus->plug(directHeadsetSpec());
    manager.addTargetDevice(headsetFilter());
    // Fills the cache at once; connectDevice() refuses a path that is not in it.
    QCOMPARE(manager.enumerateDevices().size(), 1);
    QTRY_VERIFY(manager.hotplugNotifier()->isRegistered());

    QStringList order;
    HIDTypes::HidDeviceHandle held;
    connect(&manager, &HidDeviceManager::deviceHandleChanged, this,
            [&](const QString &id, HIDTypes::HidDeviceHandle h) {
                order << (h ? "handle " : "null ") + id;
                // The null handle sent on unplug replaces the open one here, so the test itself
                // keeps no handle when openHandles() is checked.
                held = h;
            });
    connect(&manager, &HidDeviceManager::deviceListUpdated, this,
            [&](const QList<HIDTypes::HidDeviceInfo> &l) { order << QStringLiteral("list %1").arg(l.size()); });
    QVERIFY(manager.connectDevice(pathOf(headset)).success);
    QVERIFY(held);
    // The handle is reported before connectDevice() returns, the list only once the event loop
    // runs, so the order up to here is fixed. Unplugging earlier could lose the "list 1" entry.
    QTRY_COMPARE(order.size(), 2); // the filter's own scan lists the device once

    m_bus->unplug(headset);
    QTRY_COMPARE(order.size(), 4);
    QCOMPARE(order, (QStringList{"handle " + pathOf(headset), "list 1", "null " + pathOf(headset), "list 0"}));
    QVERIFY(!held);
    QCOMPARE(headset->openHandles(), 0);
}

// Follows one entry through an unknown path, a connect, a refused second connect, a disconnect and
// disconnectAll(), counting handle signals on the way.
void TestHidDeviceManager::connectStates()
{
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    auto headset = m_bus->plug(directHeadsetSpec());
    manager.addTargetDevice(headsetFilter());
    QCOMPARE(manager.connectDevice(QStringLiteral("/dev/nothing")).message,
             QStringLiteral("设备不存在：/dev/nothing"));
    const QString id = pathOf(headset);
    QCOMPARE(manager.enumerateDevices().value(0).path, id);

    const QDateTime before = QDateTime::currentDateTime();
    QSignalSpy handles(&manager, &HidDeviceManager::deviceHandleChanged);
    const auto r = manager.connectDevice(id);
    QVERIFY(r.success);
    QVERIFY(r.message.isEmpty());
    QCOMPARE(handles.count(), 1);
    const auto entry = manager.enumerateDevices().value(0);
    QCOMPARE(entry.state, HIDTypes::Connected);
    // The stamp may lie up to one second before the time taken above and still pass.
    QVERIFY(entry.connectedAt >= before.addSecs(-1));

    const auto again = manager.connectDevice(id);
    QVERIFY(!again.success);
    QCOMPARE(again.message, QStringLiteral("设备已处于连接中或已连接状态"));

    manager.disconnectDevice(id);
    QCOMPARE(handles.count(), 2);
    QVERIFY(!handles.at(1).at(1).value<HIDTypes::HidDeviceHandle>());
    QCOMPARE(manager.enumerateDevices().value(0).state, HIDTypes::Disconnected);
    manager.disconnectDevice(id); // no longer connected: nothing
    QCOMPARE(handles.count(), 2);

    // disconnectAll gives one null handle per connected device.
    QVERIFY(manager.connectDevice(id).success);
    // Handle signals so far: connect 1, disconnect 2, reconnect 3. The first call adds the fourth,
    // a null handle; the second finds nothing connected and adds none.
    manager.disconnectAll();
    manager.disconnectAll();
    QCOMPARE(handles.count(), 4);
}

// The two rows fail at different steps: the open itself, or the switch to non-blocking mode after
// the open has succeeded.
void TestHidDeviceManager::openFailuresLeaveEntryRetryable_data()
{
    QTest::addColumn<bool>("nonBlockingFails");
    QTest::addColumn<QString>("message");
    QTest::newRow("open") << false << QStringLiteral("Permission denied");
    QTest::newRow("non-blocking") << true << QStringLiteral("设置非阻塞模式失败");
}

// Either failure must leave the same picture: no handle signal, state OpenFailed, nothing left
// open, and a later connect that works.
void TestHidDeviceManager::openFailuresLeaveEntryRetryable()
{
    QFETCH(bool, nonBlockingFails);
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    auto headset = m_bus->plug(directHeadsetSpec());
    manager.addTargetDevice(headsetFilter());
    manager.enumerateDevices();
    if (nonBlockingFails) {
        // Stays on until it is switched off further down, whereas failNextOpens(1) is used up by a
        // single attempt.
        headset->failNonBlocking(true);
    } else {
        headset->failNextOpens(1);
        // A scan on another thread has replaced hidapi's global reason by now;
        // the open's own reason is kept, and no udev rule gets its own text.
        m_bus->overrideLastError(L"Success");
        // Also an assertion: Qt Test fails the test if an announced message never arrives. The
        // permission hint belongs to the log text only; the returned message stays "Permission
        // denied".
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[HidDeviceManager] 设备%1连接失败：Permission denied（没有读写该 "
                                                       "hidraw 节点的权限：未安装 udev 规则 70-kavro-headset.rules，"
                                                       "见 README）")
                                            .arg(pathOf(headset))));
    }

    QSignalSpy handles(&manager, &HidDeviceManager::deviceHandleChanged);
    const auto r = manager.connectDevice(pathOf(headset));
    QVERIFY(!r.success);
    QTEST(r.message, "message");
    QCOMPARE(handles.count(), 0);
    QCOMPARE(manager.enumerateDevices().value(0).state, HIDTypes::OpenFailed);
    // Matters most in the non-blocking row, where the device was already open when the failure
    // came and has to be closed again.
    QCOMPARE(headset->openHandles(), 0);
    // disconnect of an entry that failed to open changes nothing.
    manager.disconnectDevice(pathOf(headset));
    QCOMPARE(manager.enumerateDevices().value(0).state, HIDTypes::OpenFailed);

    headset->failNonBlocking(false);
    m_bus->overrideLastError({});
    QVERIFY(manager.connectDevice(pathOf(headset)).success);
    QCOMPARE(handles.count(), 1);
}

namespace {

// Runs a hook when the device is opened, inside the open call.
class OpenHook final : public DeviceBehaviour
{
public:
    // The hook may call back into the manager, since it runs while connectDevice() is still on its
    // way.
    explicit OpenHook(std::function<void()> hook) : m_hook(std::move(hook)) {}
    void onHostWrite(SimHidDevice &, const QByteArray &) override {}
    void onOpened(SimHidDevice &) override
    {
        // The exchange empties m_hook before the call, so the hook runs once even if the device is
        // opened again, also from within the hook.
        if (m_hook)
            std::exchange(m_hook, nullptr)();
    }

private:
    // Empty after the first open, or from the start if no hook was given.
    std::function<void()> m_hook;
};

} // namespace

void TestHidDeviceManager::entryRemovedDuringOpen()
{
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    // A scan without the device lands while its open is under way.
    auto headset = m_bus->plug(directHeadsetSpec(), std::make_shared<OpenHook>([&] {
        // The entry is still cached and marked as connecting at this point. If the check fails, it
        // returns from the lambda only, and the open goes on.
        QCOMPARE(manager.enumerateDevices().value(0).state, HIDTypes::Connecting);
        // An empty result with revision 1 matches the single filter added below, so it is accepted
        // and removes the entry. With an older revision it would be dropped and the test would
        // prove nothing.
        manager.onWorkerScanCompleted({}, 1);
    }));
    manager.addTargetDevice(headsetFilter());
    manager.enumerateDevices();
    QSignalSpy handles(&manager, &HidDeviceManager::deviceHandleChanged);
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("[HidDeviceManager] 连接失败：枚举期间设备 " + pathOf(headset) + " 已从缓存移除"));
    // The open itself succeeds. Only afterwards is the entry found missing, so the new handle is
    // closed and never announced.
    const auto r = manager.connectDevice(pathOf(headset));
    QVERIFY(!r.success);
    QCOMPARE(r.message, QStringLiteral("设备已从列表移除，请重新枚举后再连接"));
    QCOMPARE(handles.count(), 0);
    QCOMPARE(headset->openHandles(), 0); // closed again
}

// Each added filter raises the revision by one, and a result is only taken if it carries the
// current one. Otherwise a scan made with fewer filters could overwrite a newer list.
void TestHidDeviceManager::staleRevisionScanIsDropped()
{
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    auto headset = m_bus->plug(directHeadsetSpec());
    QSignalSpy lists(&manager, &HidDeviceManager::deviceListUpdated);
    manager.addTargetDevice(headsetFilter()); // revision 1
    manager.addTargetDevice(receiverFilter()); // revision 2
    // Never plugged, so it can only reach a list through the result injected below.
    HIDTypes::HidDeviceInfo ghost;
    ghost.path = QStringLiteral("/dev/ghost#vid_0124&pid_ef01&mi_00");
    // Carries revision 1 while the manager is at 2, so no list may be emitted.
    manager.onWorkerScanCompleted({ghost}, 1);
    QCOMPARE(lists.count(), 0);
    QVERIFY(lists.wait(2000));
    const auto devices = lists.at(0).at(0).value<QList<HIDTypes::HidDeviceInfo>>();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices[0].path, pathOf(headset));
}

void TestHidDeviceManager::enumerateWithoutFilterIsEmpty()
{
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    auto headset = m_bus->plug(directHeadsetSpec());
    HIDTypes::HidDeviceInfo cached;
    cached.path = pathOf(headset);
    // Revision 0 is current as long as no filter was added, so this result is accepted and the
    // cache is filled without touching the bus.
    manager.onWorkerScanCompleted({cached}, 0); // fills the cache
    QVERIFY(manager.enumerateDevices().isEmpty());
    QVERIFY(m_bus->enumerateCalls().empty());
    QVERIFY(manager.connectDevice(cached.path).success); // the cache was left as it was
}

void TestHidDeviceManager::initFailureRefusesWork()
{
    // Has to come before the manager is built, because the constructor makes all three attempts
    // itself.
    m_bus->failNextInits(3);
    auto headset = m_bus->plug(directHeadsetSpec());
    // Each call accounts for one occurrence, so three equal lines stand for three failed attempts.
    QTest::ignoreMessage(QtWarningMsg, "[HidDeviceManager] HID系统初始化失败");
    QTest::ignoreMessage(QtWarningMsg, "[HidDeviceManager] HID系统初始化失败");
    QTest::ignoreMessage(QtWarningMsg, "[HidDeviceManager] HID系统初始化失败");
    QTest::ignoreMessage(QtCriticalMsg, "[HidDeviceManager] HID系统初始化失败（重试3次）");
    HidDeviceManager manager(nullptr, fastHidConfig(), simHidPlatform(m_bus));
    QCOMPARE(m_bus->initCalls(), 3);
    QVERIFY(!manager.isInitialized());
    QVERIFY(!manager.hotplugNotifier());
    QVERIFY(!manager.isHotplugThreadRunning());
    manager.addTargetDevice(headsetFilter());
    QTest::ignoreMessage(QtWarningMsg, "[HidDeviceManager] HID未初始化，无法枚举设备");
    QVERIFY(manager.enumerateDevices().isEmpty());
    QTest::ignoreMessage(QtWarningMsg, "[HidDeviceManager] 连接失败：HID未初始化，无法连接设备");
    // The cache is empty too, yet the message names the missing library and not an unknown device:
    // that check comes first.
    QCOMPARE(manager.connectDevice(pathOf(headset)).message, QStringLiteral("HID未初始化，无法连接设备"));
}

void TestHidDeviceManager::watchRetriesUntilItStarts()
{
    Platform::ManualHidHotplugSource *source = nullptr;
    HidPlatform platform = simHidPlatform(m_bus);
    // Replaces the platform's factory to keep a pointer to the source and make its first starts
    // fail. The manager calls it during construction, so source is set right afterwards.
    platform.hotplugSource = [&](QObject *parent) {
        source = new Platform::ManualHidHotplugSource(parent);
        source->failStarts(3);
        m_bus->attachHotplugSource(source);
        return source;
    };
    HidDeviceManager manager(nullptr, fastHidConfig(), platform);
    QVERIFY(source);
    QVERIFY(!manager.hotplugNotifier()->isRegistered());
    QTRY_VERIFY(manager.hotplugNotifier()->isRegistered());
    // One failed start at construction, two failed retries, then the one that works.
    QCOMPARE(source->startCalls(), 4);
    QTest::qWait(60);
    QCOMPARE(source->startCalls(), 4); // the retry timer stopped
}

// Runs under a QCoreApplication, so no display is needed, but there is an event loop for timers
// and queued results.
QTEST_GUILESS_MAIN(TestHidDeviceManager)
#include "tst_HidDeviceManager.moc"
