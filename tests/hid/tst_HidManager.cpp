/*
 * Exercises the complete HID layer the way its user sees it: calls go in through the transport and
 * discovery adapters, pass the manager to the device and I/O parts below, and end at a simulated
 * bus. Results come back as return values and as signals, and the tests check both, including
 * their order. A test either plugs its device before Stack::start() and enumerates directly, or
 * plugs it afterwards and waits for the list signal; in both cases the device must be listed
 * before it is connected. Beyond normal traffic the tests cover lost links, giving the library up
 * for exclusive access and taking it back, and destruction while a read is blocked.
 */
#include "hid/HidCommunicateManager.h"
#include "hid/HidDeviceManager.h"
#include "hid/HidManager.h"
#include "hid/HidManagerImpl.h"
#include "hid/QtDeviceDiscoveryAdapter.h"
#include "hid/QtHidTransportAdapter.h"

#include "simhid/SimHidBackend.h"
#include "simhid/SimHidPlatform.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace SimHid;

namespace {

// The HID layer over the simulated bus, set up as the protocol service
// uses it: manager, both adapters, the two target filters.
struct Stack
{
    // Declared before the manager and therefore destroyed after it, so the manager can still close
    // devices on the bus while it goes down.
    std::shared_ptr<SimHidBackend> bus = std::make_shared<SimHidBackend>();
    std::unique_ptr<HidManager> manager;
    // Created with the manager as parent and deleted along with it, so it must not be deleted
    // here. Null until start() has run, as is discovery.
    HeadsetProtocol::QtHidTransportAdapter *transport = nullptr;
    HeadsetProtocol::QtDeviceDiscoveryAdapter *discovery = nullptr;

    // Devices plugged before start() are there for the first scans: a scan
    // that began before a later plug may land after a synchronous
    // enumeration and take the device out of the list again for a moment.
    Stack() = default;
    explicit Stack(HidConfig config) { start(config); }
    // The order matters: the adapters need the manager, and the filters go in through the
    // discovery adapter. Adding the filters sets off scans whose results arrive only when the
    // event loop runs, so a test can still attach its spies after this returns.
    void start(HidConfig config = fastHidConfig())
    {
        manager = std::make_unique<HidManager>(nullptr, config, simHidPlatform(bus));
        transport = new HeadsetProtocol::QtHidTransportAdapter(manager.get(), manager.get());
        discovery = new HeadsetProtocol::QtDeviceDiscoveryAdapter(manager.get(), manager.get());
        discovery->addTargetDevice(headsetFilter());
        discovery->addTargetDevice(receiverFilter());
    }
    // Reaches behind the public interface to see thread and library state. The cast is unchecked
    // and relies on the manager's implementation being a HidManagerImpl; call it only after
    // start().
    HidDeviceManager *devices() const
    {
        return static_cast<HidManagerImpl *>(manager->implementation())->deviceManager();
    }
    HidCommunicateManager *io() const
    {
        return static_cast<HidManagerImpl *>(manager->implementation())->communicateManager();
    }
};

QString pathOf(const std::shared_ptr<SimHidDevice> &d)
{
    return QString::fromStdString(d->path());
}

} // namespace

// There is no init() or cleanup(): each test builds its own Stack or adapters, so no state passes
// from one to the next.
class TestHidManager : public QObject
{
    Q_OBJECT
private slots:
    void openGivesSignalsInOrder();
    void writesAndAnswersThroughTransport_data();
    void writesAndAnswersThroughTransport();
    void threeReadErrorsEndTheLink();
    void deviceVanishingMidTransferEndsTheLink();
    void unplugGivesNullHandleThenList();
    void statusListenerMayCallBack();
    void suspendAndResume();
    void failedRestoreIsRetriedOnConnect();
    void failedRestoreIsRetriedOnEnumerate();
    void writesDuringSuspensionWaitForTheSameDevice();
    void discoveryListIsConverted();
    void adaptersWithoutManager();
    void destructionWithBlockedReadAndQueuedWriteIsBounded();
};

// Both signals and the returned result go into one list, which shows that the signals are sent
// from within connectDevice() and before it returns.
void TestHidManager::openGivesSignalsInOrder()
{
    Stack s;
    auto headset = s.bus->plug(directHeadsetSpec());
    s.start();
    QCOMPARE(s.discovery->enumerateDevices().size(), 1);
    QStringList order;
    // commError also carries good news: a connect is reported through it with the fatal flag at 0,
    // so a listener must look at the flag before treating it as a failure.
    connect(s.transport, &HeadsetProtocol::IHidTransport::commError, this,
            [&](const QString &id, const QString &e, bool fatal) { order << QStringLiteral("commError %1 %2 %3").arg(id, e).arg(fatal); });
    connect(s.transport, &HeadsetProtocol::IHidTransport::deviceConnectionChanged, this,
            [&](const QString &id, bool up) { order << QStringLiteral("connection %1 %2").arg(id).arg(up); });
    const auto r = s.transport->connectDevice(pathOf(headset));
    order << QStringLiteral("result %1 '%2'").arg(r.success).arg(r.message);
    const QString id = pathOf(headset);
    QCOMPARE(order, (QStringList{"commError " + id + " 设备已连接，通讯恢复 0", "connection " + id + " 1", "result 1 ''"}));
    QCOMPARE(s.transport->currentDeviceId(), id);
}

// The report id is the first byte on the wire and depends on the device: 0 for the direct headset,
// 2 for the receiver.
void TestHidManager::writesAndAnswersThroughTransport_data()
{
    QTest::addColumn<bool>("receiver");
    QTest::addColumn<char>("reportId");
    QTest::newRow("direct headset") << false << char(0);
    QTest::newRow("receiver") << true << char(2);
}

void TestHidManager::writesAndAnswersThroughTransport()
{
    QFETCH(bool, receiver);
    QFETCH(char, reportId);
    Stack s;
    // The echo behaviour hands each written report back as input, so one send tests both
    // directions.
    auto device = s.bus->plug(receiver ? receiverSpec() : directHeadsetSpec(), std::make_shared<EchoBehaviour>());
    s.start();
    s.discovery->enumerateDevices();
    QVERIFY(s.transport->connectDevice(pathOf(device)).success);

    QThread *gui = QThread::currentThread();
    QList<QByteArray> answers;
    bool onGuiThread = true;
    connect(s.transport, &HeadsetProtocol::IHidTransport::dataReceived, this,
            [&](const QString &id, const QByteArray &data) {
                // Once false the flag stays false, so a single callback on another thread or for
                // another device is enough to fail the check.
                onGuiThread = onGuiThread && QThread::currentThread() == gui && id == pathOf(device);
                answers << data;
            });
    QSignalSpy sent(s.transport, &HeadsetProtocol::IHidTransport::dataSent);
    const QByteArray frame = QByteArray::fromHex("5a0a0001ff");
    s.transport->sendData(QStringLiteral("frame-1"), frame);
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY(onGuiThread);
    // One id byte and the 5 frame bytes make 6, filled up with zeros to 65. The answer has the
    // same form: id and padding are not stripped on the way up.
    const QByteArray report = (reportId + frame).leftJustified(65, '\0');
    QCOMPARE(device->writtenReports(), QList<QByteArray>{report});
    QCOMPARE(answers[0], report);
    // Waited for separately, since the answer having arrived says nothing about whether the sent
    // report has.
    QTRY_COMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("frame-1"));
    QCOMPARE(sent.at(0).at(1).toBool(), true);
    // Counts the whole report with id and padding, not the 5 bytes handed to sendData().
    QCOMPARE(sent.at(0).at(2).toInt(), 65);
}

void TestHidManager::threeReadErrorsEndTheLink()
{
    Stack s;
    auto headset = s.bus->plug(directHeadsetSpec());
    s.start();
    s.discovery->enumerateDevices();
    QVERIFY(s.transport->connectDevice(pathOf(headset)).success);
    // Attached after the connect, so the signals of the connect itself are not counted.
    QSignalSpy errors(s.transport, &HeadsetProtocol::IHidTransport::commError);
    QSignalSpy connection(s.transport, &HeadsetProtocol::IHidTransport::deviceConnectionChanged);
    // Exactly as many failures as it takes to end the link: the third in a row is the fatal one,
    // as the expected text shows.
    headset->failNextReads(3, L"Input/output error");
    QTRY_COMPARE(connection.count(), 1);
    QCOMPARE(connection.at(0).at(1).toBool(), false);
    QVERIFY(s.transport->currentDeviceId().isEmpty());
    bool sawFatal = false;
    // Earlier failures may be reported as well, but without the flag, so only fatal entries are
    // compared.
    for (const auto &e : errors)
        if (e.at(2).toBool()) {
            sawFatal = true;
            QCOMPARE(e.at(1).toString(), QStringLiteral("读取失败：Input/output error（错误码：-1，连续 3 次）"));
        }
    QVERIFY(sawFatal);
    // The link is reported down before the handle is necessarily closed, so this has to wait.
    QTRY_COMPARE(headset->openHandles(), 0);
    QCOMPARE(s.discovery->enumerateDevices().value(0).state, quint8(HIDTypes::Disconnected));
}

// The device disappears during a write. The sender must get a failed dataSent, the link must go
// down, and the device must leave the list.
void TestHidManager::deviceVanishingMidTransferEndsTheLink()
{
    Stack s;
    s.start();
    QSignalSpy lists(s.discovery, &HeadsetProtocol::IDeviceDiscovery::deviceListUpdated);
    auto headset = s.bus->plug(directHeadsetSpec());
    QTRY_COMPARE(lists.count(), 1); // listed before it goes
    QVERIFY(s.transport->connectDevice(pathOf(headset)).success);
    QSignalSpy connection(s.transport, &HeadsetProtocol::IHidTransport::deviceConnectionChanged);
    QSignalSpy sent(s.transport, &HeadsetProtocol::IHidTransport::dataSent);
    // Only arms the simulated device; it goes when the write below reaches it.
    headset->vanishOnNextWrite();
    s.transport->sendData(QStringLiteral("lost"), "x");
    QTRY_COMPARE(connection.count(), 1);
    QCOMPARE(connection.at(0).at(1).toBool(), false);
    // The first list was the plug, the second is the empty one after the device has gone.
    QTRY_COMPARE(lists.count(), 2);
    QVERIFY(lists.last().at(0).value<QList<HeadsetProtocol::DiscoveryDeviceInfo>>().isEmpty());
    QCOMPARE(sent.at(0).at(1).toBool(), false);
    QVERIFY(s.transport->currentDeviceId().isEmpty());
    QTRY_COMPARE(headset->openHandles(), 0);
}

void TestHidManager::unplugGivesNullHandleThenList()
{
    Stack s;
    s.start();
    QSignalSpy lists(s.manager.get(), &HidManager::deviceListUpdated);
    auto headset = s.bus->plug(directHeadsetSpec());
    QTRY_COMPARE(lists.count(), 1);
    QVERIFY(s.transport->connectDevice(pathOf(headset)).success);

    // Recorded from here on only, so the list of the plug and the signal of the connect stay out
    // of the order.
    QStringList order;
    connect(s.manager.get(), &HidManager::deviceConnectionChanged, this,
            [&](const QString &, bool up) { order << QStringLiteral("connection %1").arg(up); });
    connect(s.manager.get(), &HidManager::deviceListUpdated, this,
            [&](const QList<HIDTypes::HidDeviceInfo> &l) { order << QStringLiteral("list %1").arg(l.size()); });
    s.bus->unplug(headset);
    QTRY_COMPARE(order.size(), 2);
    // The link is reported down first, so a listener of the list never sees its connected device
    // missing without having been told.
    QCOMPARE(order, (QStringList{"connection 0", "list 0"}));
    QVERIFY(s.manager->currentDeviceId().isEmpty());
}

void TestHidManager::statusListenerMayCallBack()
{
    Stack s;
    auto headset = s.bus->plug(directHeadsetSpec());
    s.start();
    s.discovery->enumerateDevices();
    QStringList seen;
    // A listener that asks the manager back from within the status report.
    connect(s.transport, &HeadsetProtocol::IHidTransport::commError, this,
            [&](const QString &, const QString &e, bool) { seen << e + " current=" + s.transport->currentDeviceId(); });
    QVERIFY(s.transport->connectDevice(pathOf(headset)).success);
    s.transport->disconnectDevice(pathOf(headset));
    // The current device is already set when the connect is reported and already cleared when the
    // disconnect is, so a listener may rely on what it reads back.
    QCOMPARE(seen, (QStringList{"设备已连接，通讯恢复 current=" + pathOf(headset), "设备已断开连接 current="}));
}

// Suspending gives up device, threads and library so that another program can open the node;
// resuming brings back library and threads but leaves connecting to the caller.
void TestHidManager::suspendAndResume()
{
    Stack s;
    s.start();
    auto headset = s.bus->plug(directHeadsetSpec());
    QSignalSpy lists(s.manager.get(), &HidManager::deviceListUpdated);
    QTRY_COMPARE(lists.count(), 1);
    QVERIFY(s.transport->connectDevice(pathOf(headset)).success);
    QCOMPARE(s.bus->initCalls(), 1);

    QSignalSpy connection(s.manager.get(), &HidManager::deviceConnectionChanged);
    // Works synchronously: everything below is checked without waiting, because the caller may
    // hand the device over as soon as this returns.
    s.manager->suspendForExclusiveAccess();
    QCOMPARE(connection.count(), 1);
    QCOMPARE(connection.at(0).at(1).toBool(), false);
    QCOMPARE(s.bus->exitCalls(), 1);
    QVERIFY(!s.bus->isInitialized());
    QVERIFY(!s.io()->isThreadRunning());
    QVERIFY(!s.devices()->isHotplugThreadRunning());
    QCOMPARE(headset->openHandles(), 0); // another program may open it now

    // Refused without touching the released library, which callsWhileReleased() confirms a few
    // lines down.
    const auto r = s.transport->connectDevice(pathOf(headset));
    QVERIFY(!r.success);
    QCOMPARE(r.message, QStringLiteral("HID 子系统未初始化"));
    s.manager->suspendForExclusiveAccess(); // a second suspend releases nothing more
    QCOMPARE(s.bus->exitCalls(), 1);
    QCOMPARE(s.bus->callsWhileReleased(), 0);

    s.manager->resumeAfterExclusiveAccess();
    s.manager->resumeAfterExclusiveAccess(); // while active: nothing again
    // One init from start() and one from the first resume. The second resume adds none, and exits
    // stay at 1, so the calls remain paired.
    QCOMPARE(s.bus->initCalls(), 2);
    QCOMPARE(s.bus->exitCalls(), 1);
    QVERIFY(s.io()->isThreadRunning());
    QVERIFY(s.devices()->isHotplugThreadRunning());
    QCOMPARE(headset->openHandles(), 0); // nothing reopened by itself

    // A device change after resume leads to a scan again.
    s.bus->clearEnumerateCalls();
    auto receiver = s.bus->plug(receiverSpec());
    QTRY_COMPARE(lists.count(), 2);
    QVERIFY(!s.bus->enumerateCalls().empty());
    // Headset and receiver: the headset stayed plugged during the suspension and is listed beside
    // the new device.
    QCOMPARE(lists.last().at(0).value<QList<HIDTypes::HidDeviceInfo>>().size(), 2);
    QVERIFY(s.transport->connectDevice(pathOf(receiver)).success);
    QCOMPARE(s.bus->callsWhileReleased(), 0);
}

void TestHidManager::failedRestoreIsRetriedOnConnect()
{
    Stack s;
    auto headset = s.bus->plug(directHeadsetSpec());
    s.start();
    s.discovery->enumerateDevices();
    s.manager->suspendForExclusiveAccess();
    // One failure is enough, since a resume makes a single attempt, unlike the three made at
    // construction.
    s.bus->failNextInits(1);
    QTest::ignoreMessage(QtWarningMsg, "[HidDeviceManager] hidapi restore failed after exclusive OTA");
    s.manager->resumeAfterExclusiveAccess();
    QVERIFY(!s.devices()->isInitialized());
    QVERIFY(!s.devices()->isHotplugThreadRunning());

    // The next connect tries the library again instead of staying dead.
    const auto r = s.transport->connectDevice(pathOf(headset));
    // No enumeration is made after the suspension: the connect alone must bring the library and
    // the hotplug thread back and still find the device.
    QVERIFY2(r.success, qPrintable(r.message));
    // Start 1, failed resume 2, connect 3.
    QCOMPARE(s.bus->initCalls(), 3);
    QVERIFY(s.devices()->isHotplugThreadRunning());
}

void TestHidManager::failedRestoreIsRetriedOnEnumerate()
{
    Stack s;
    s.bus->plug(directHeadsetSpec());
    s.start();
    s.manager->suspendForExclusiveAccess();
    // The first failure is used up by the resume, the second by the first enumeration.
    s.bus->failNextInits(2);
    QTest::ignoreMessage(QtWarningMsg, "[HidDeviceManager] hidapi restore failed after exclusive OTA");
    s.manager->resumeAfterExclusiveAccess();
    QTest::ignoreMessage(QtWarningMsg, "[HidDeviceManager] hidapi restore failed after exclusive OTA");
    QTest::ignoreMessage(QtWarningMsg, "[HidDeviceManager] HID未初始化，无法枚举设备");
    QVERIFY(s.discovery->enumerateDevices().isEmpty()); // still failing: tried, and said so
    QCOMPARE(s.discovery->enumerateDevices().size(), 1); // the library is back
    // Start 1, failed resume 2, failed enumeration 3, successful enumeration 4.
    QCOMPARE(s.bus->initCalls(), 4);
}

// A write handed in while suspended is kept, not dropped, and goes out once the same device is
// connected again.
void TestHidManager::writesDuringSuspensionWaitForTheSameDevice()
{
    Stack s;
    auto headset = s.bus->plug(directHeadsetSpec());
    s.start();
    s.discovery->enumerateDevices();
    QVERIFY(s.transport->connectDevice(pathOf(headset)).success);
    s.manager->suspendForExclusiveAccess();
    s.transport->sendData("during", "x");
    s.manager->resumeAfterExclusiveAccess();
    QVERIFY(s.transport->connectDevice(pathOf(headset)).success);
    QVERIFY(headset->waitForWrites(1, 2000));
    // The explicit length 2 keeps the leading zero byte, which is the report id; without it the
    // literal would end there. Exactly one report is expected, so the kept write is not sent
    // twice.
    QCOMPARE(headset->writtenReports(), QList<QByteArray>{QByteArray("\0x", 2).leftJustified(65, '\0')});
}

void TestHidManager::discoveryListIsConverted()
{
    Stack s;
    s.start();
    QSignalSpy hidLists(s.manager.get(), &HidManager::deviceListUpdated);
    QSignalSpy lists(s.discovery, &HeadsetProtocol::IDeviceDiscovery::deviceListUpdated);
    s.bus->plug(receiverSpec("/dev/hidraw-z"));
    s.bus->plug(directHeadsetSpec("/dev/hidraw-a"));
    // The filters' own scan may catch the first device alone.
    QTRY_COMPARE(hidLists.isEmpty() ? 0 : hidLists.last().at(0).value<QList<HIDTypes::HidDeviceInfo>>().size(), 2);
    // Each list from the manager gives exactly one converted list, however many scans it took to
    // see both devices.
    QCOMPARE(lists.count(), hidLists.count());
    const auto hid = hidLists.last().at(0).value<QList<HIDTypes::HidDeviceInfo>>();
    const auto got = lists.last().at(0).value<QList<HeadsetProtocol::DiscoveryDeviceInfo>>();
    QCOMPARE(got, HeadsetProtocol::DiscoveryDeviceInfo::fromHid(hid));
    QCOMPARE(got.size(), 2);
    // Choice order: the receiver's ids first, though its node sorts last.
    QCOMPARE(got[0].productName, QStringLiteral("KAVRO Receiver"));
    QVERIFY(got[1].path.startsWith("/dev/hidraw-a#vid_3654&pid_4a55"));
}

// Adapters built on a null manager must stay usable: calls with a result return a failure or
// something empty, and the others need only return.
void TestHidManager::adaptersWithoutManager()
{
    HeadsetProtocol::QtHidTransportAdapter transport(nullptr);
    HeadsetProtocol::QtDeviceDiscoveryAdapter discovery(nullptr);
    const auto r = transport.connectDevice("x");
    QVERIFY(!r.success);
    QCOMPARE(r.message, QStringLiteral("HidManager is null"));
    QVERIFY(transport.currentDeviceId().isEmpty());
    transport.sendData("a", "b");
    transport.disconnectAll();
    discovery.addTargetDevice({});
    QVERIFY(discovery.enumerateDevices().isEmpty());
}

// Destroying the stack must not wait for a read that could last 10 s, and must not send the write
// still waiting behind it.
void TestHidManager::destructionWithBlockedReadAndQueuedWriteIsBounded()
{
    HidConfig c = fastHidConfig();
    // Far beyond the limit checked below, so a destructor that waited for the read to time out
    // would be noticed.
    c.readTimeoutMs = 10000;
    c.ioStopTimeoutMs = 300;
    c.hotplugStopTimeoutMs = 300;
    c.stopWaitRounds = 1;
    auto s = std::make_unique<Stack>();
    auto headset = s->bus->plug(directHeadsetSpec());
    s->start(c);
    s->discovery->enumerateDevices();
    QVERIFY(s->transport->connectDevice(pathOf(headset)).success);
    // Sending before the I/O thread is inside the read could let the write go out first, and the
    // last check would fail.
    QTRY_VERIFY(headset->readCalls() > 0); // blocked in a 10 s read
    s->transport->sendData("queued", "x");

    // The read ends at the stop cap (50 ms), so each thread stops within its
    // first 300 ms wait: no extra wait, nothing near the 10 s read.
    static QStringList criticals;
    criticals.clear();
    // Qt takes a plain function pointer here, so the lambda cannot capture anything and the list
    // it fills has to be static. Messages below critical are swallowed while it is installed.
    const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
        if (type == QtCriticalMsg)
            criticals << m;
    });
    QElapsedTimer t;
    t.start();
    // Destroys the manager and then the Stack's reference to the bus. The local headset pointer
    // keeps the device alive for the checks that follow.
    s.reset();
    const qint64 elapsed = t.elapsed();
    // Put back before the checks, so their own output takes the normal way again.
    qInstallMessageHandler(previous);
    // Two threads with up to 300 ms each make 600 ms at most, which leaves room for a slow
    // machine.
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QVERIFY2(criticals.isEmpty(), qPrintable(criticals.join('\n')));
    QCOMPARE(headset->openHandles(), 0);
    QVERIFY(headset->writtenReports().isEmpty());
}

// Defines main(), so this has to be built as a program separate from the device manager tests,
// which define their own.
QTEST_GUILESS_MAIN(TestHidManager)
#include "tst_HidManager.moc"
