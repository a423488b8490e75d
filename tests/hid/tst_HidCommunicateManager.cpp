/*
 * Runs the HID communication manager against a simulated bus, with its real I/O thread. A Link
 * plugs a simulated device and opens it; attach() makes it current and hands over the handle,
 * after which the manager's thread reads from it and sends queued writes. Results come back as
 * queued signals, which a Recorder turns into lists the tests can poll. What reached the device is
 * read from the simulated device itself. The cases cover report layout, queue limits, error
 * counting up to a fatal disconnect, and stopping and resuming the thread.
 */
#include "hid/HidCommunicateManager.h"

#include "simhid/SimHidBackend.h"
#include "simhid/SimHidPlatform.h"

#include <QElapsedTimer>
#include <QTest>

using namespace SimHid;

namespace {

// Collects the manager's signals on the test thread (they come queued from
// the I/O thread).
class Recorder : public QObject
{
public:
    // Passing this as context makes the lambdas run on the recorder's own thread, so the lists
    // need no lock. They fill only while that thread's event loop runs, which is why the tests
    // wait with QTRY or qWait. Create the recorder before attaching, or the connect message is
    // missed.
    explicit Recorder(HidCommunicateManager *m)
    {
        connect(m, &HidCommunicateManager::dataReceived, this,
                [this](const QString &id, const QByteArray &d) { received << qMakePair(id, d); });
        connect(m, &HidCommunicateManager::dataSent, this, [this](const QString &id, bool ok, int n) {
            // One text per answer, such as "w1 ok 65": write id, result, bytes sent.
            sent << QStringLiteral("%1 %2 %3").arg(id).arg(ok ? "ok" : "fail").arg(n);
        });
        connect(m, &HidCommunicateManager::commError, this, [this](const QString &, const QString &e, bool fatal) {
            // Fatal errors get a prefix, so one list shows both the order and the severity of the
            // messages.
            errors << (fatal ? "FATAL " : "") + e;
        });
        connect(m, &HidCommunicateManager::deviceDisconnected, this,
                [this](const QString &id) { disconnected << id; });
    }
    QList<QPair<QString, QByteArray>> received;
    QStringList sent;
    QStringList errors;
    QStringList disconnected;
};

// One simulated device on its own bus, opened but not yet given to a manager. The test keeps its
// shared handle, so it can hand it over again after a fault or a stop.
struct Link
{
    std::shared_ptr<SimHidBackend> bus = std::make_shared<SimHidBackend>();
    std::shared_ptr<SimHidDevice> device;
    QString id;
    HIDTypes::HidDeviceHandle handle;

    explicit Link(const SimDeviceSpec &spec, std::shared_ptr<DeviceBehaviour> behaviour = {})
    {
        // The order matters: the device must be plugged in before it has a path, and the path
        // serves both to open it and as its id.
        bus->init();
        device = bus->plug(spec, std::move(behaviour));
        id = QString::fromStdString(device->path());
        handle = HIDTypes::HidDeviceHandle(bus->openPath(device->path()));
        handle->setNonBlocking(true);
    }
    void attach(HidCommunicateManager &m)
    {
        // The device has to become current first, because a handle for a device that is not
        // current is ignored.
        m.setCurrentDevice(id);
        m.setDeviceHandle(id, handle);
    }
};

} // namespace

class TestHidCommunicateManager : public QObject
{
    Q_OBJECT
private slots:
    void reportIdAndEcho_data();
    void reportIdAndEcho();
    void oversizeDataIsRefused();
    void fullQueueRefusesOnlyTheWrite();
    void dropOldestPolicy();
    void readErrorsEndTheLink_data();
    void readErrorsEndTheLink();
    void goodReadBetweenFailuresRestartsCount();
    void writeErrorsEndTheLink();
    void zeroWritesNeverDisconnect();
    void missingDeviceInfoCancelsWrite();
    void handleForAnotherDeviceChangesNothing();
    void longReadEndsSoonOnStop();
    void stuckReadIsWaitedForInBoundedRounds();
    void resumeRestartsTheLoop();
};

void TestHidCommunicateManager::reportIdAndEcho_data()
{
    QTest::addColumn<bool>("receiver");
    QTest::addColumn<int>("configuredId");
    QTest::addColumn<bool>("prepend");
    QTest::addColumn<int>("readTimeout");
    QTest::addColumn<int>("outputReportLength");
    QTest::addColumn<QByteArray>("expected"); // the start of the report
    QTest::addColumn<int>("length");          // what reaches the device, zero-filled
    const QByteArray payload = QByteArray::fromHex("aa550102");
    QTest::newRow("headset") << false << 0 << true << 10 << 0 << QByteArray::fromHex("00aa550102") << 65;
    QTest::newRow("receiver gets 2") << true << 0 << true << 10 << 0 << QByteArray::fromHex("02aa550102") << 65;
    // A receiver gets report id 2 even when 7 is configured; the headset row below shows the
    // configured id being used.
    QTest::newRow("receiver gets 2 over any id") << true << 7 << true << 10 << 0 << QByteArray::fromHex("02aa550102")
                                                 << 65;
    QTest::newRow("headset with configured id") << false << 7 << true << 10 << 0
                                                << QByteArray::fromHex("07aa550102") << 65;
    // Without the id byte the payload starts at the first byte, but the report is still filled up
    // to 65.
    QTest::newRow("no id byte") << false << 0 << false << 10 << 0 << payload << 65;
    QTest::newRow("non-blocking reads") << true << 0 << true << 0 << 0 << QByteArray::fromHex("02aa550102") << 65;
    // A configured report length replaces the usual 65: the 5 bytes of id and payload are filled
    // up with 28 zeros.
    QTest::newRow("output report length set") << false << 0 << true << 10 << 33 << QByteArray::fromHex("00aa550102")
                                              << 33;
}

void TestHidCommunicateManager::reportIdAndEcho()
{
    QFETCH(bool, receiver);
    QFETCH(int, configuredId);
    QFETCH(bool, prepend);
    QFETCH(int, readTimeout);
    QFETCH(int, outputReportLength);
    QFETCH(QByteArray, expected);
    QFETCH(int, length);
    Link link(receiver ? receiverSpec() : directHeadsetSpec(), std::make_shared<EchoBehaviour>());
    HidConfig c = fastHidConfig();
    c.reportId = quint8(configuredId);
    c.prependReportId = prepend;
    c.readTimeoutMs = readTimeout;
    c.outputReportLength = outputReportLength;
    HidCommunicateManager m(nullptr, c, simHidPlatform(link.bus));
    Recorder r(&m);
    link.attach(m);
    m.sendData(QStringLiteral("w1"), QByteArray::fromHex("aa550102"));
    QTRY_COMPARE(r.sent, QStringList{QStringLiteral("w1 ok %1").arg(length)});
    // Full output reports, as the device gets them from the other system's stack.
    const QByteArray report = expected + QByteArray(length - expected.size(), '\0');
    QCOMPARE(link.device->writtenReports(), QList<QByteArray>{report});
    QTRY_COMPARE(r.received.size(), 1);
    QCOMPARE(r.received[0].first, link.id);
    // The echo returns the whole report, and the manager passes it on with the id byte and the
    // filling still in place.
    QCOMPARE(r.received[0].second, report);
    // A successful connect is announced through the error signal as well, as a message that is not
    // fatal. Tests that look at later errors have to skip this first entry.
    QCOMPARE(r.errors, QStringList{QStringLiteral("设备已连接，通讯恢复")});
}

// The limit of 64 counts the payload without the id byte: 64 bytes are sent as a 65-byte report,
// while 65 bytes are refused as a whole. The refusal neither blocks the next write nor ends the
// link.
void TestHidCommunicateManager::oversizeDataIsRefused()
{
    Link link(directHeadsetSpec());
    HidCommunicateManager m(nullptr, fastHidConfig(), simHidPlatform(link.bus));
    Recorder r(&m);
    link.attach(m);
    // Must stand before the call that logs. The test also fails if the expected message never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, "[HidCommunicateManager] 数据长度超过最大包长（65/64 字节），未发送（ID：big）");
    m.sendData(QStringLiteral("big"), QByteArray(65, 'x'));
    m.sendData(QStringLiteral("fits"), QByteArray(64, 'y'));
    QTRY_COMPARE(r.sent.size(), 2);
    QCOMPARE(r.sent, (QStringList{"big fail 0", "fits ok 65"}));
    QCOMPARE(r.errors.last(), QStringLiteral("数据长度超过最大包长（65/64 字节），未发送"));
    const auto written = link.device->writtenReports();
    QCOMPARE(written.size(), 1); // nothing cut and sent
    QCOMPARE(written[0], QByteArray(1, '\0') + QByteArray(64, 'y'));
    QVERIFY(r.disconnected.isEmpty());
}

void TestHidCommunicateManager::fullQueueRefusesOnlyTheWrite()
{
    Link link(directHeadsetSpec());
    HidCommunicateManager m(nullptr, fastHidConfig(), simHidPlatform(link.bus));
    Recorder r(&m);
    // No device is attached, so nothing drains the queue and q0 to q99 fill it exactly.
    for (int i = 0; i < 100; ++i)
        m.sendData(QStringLiteral("q%1").arg(i), "a");
    QTest::ignoreMessage(QtWarningMsg, "[HidCommunicateManager] 发送队列已满（100/100）（ID：q100）");
    m.sendData(QStringLiteral("q100"), "a");
    QTRY_COMPARE(r.sent, QStringList{"q100 fail 0"});
    QCOMPARE(r.errors, QStringList{QStringLiteral("发送队列已满（100/100）")}); // not fatal
    QCOMPARE(m.queuedCount(), 100);

    // A device becoming current discards the waiting writes without answers,
    // and the link carries data afterwards.
    link.attach(m);
    QCOMPARE(m.queuedCount(), 0);
    m.sendData(QStringLiteral("after"), "b");
    QTRY_COMPARE(r.sent.size(), 2);
    QCOMPARE(r.sent.last(), QStringLiteral("after ok 65"));
    QVERIFY(r.disconnected.isEmpty());
}

// With room for two, the third write pushes out "a", which is answered as failed; "b" and "c" stay
// in order.
void TestHidCommunicateManager::dropOldestPolicy()
{
    Link link(directHeadsetSpec());
    HidConfig c = fastHidConfig();
    c.sendQueueCapacity = 2;
    c.sendQueueOverflowPolicy = HidConfig::DropOldest;
    HidCommunicateManager m(nullptr, c, simHidPlatform(link.bus));
    Recorder r(&m);
    // The device is made current before queueing, since a change of device empties the queue.
    // Handing over a handle for the same device later keeps the waiting writes, so "b" and "c"
    // still go out.
    m.setCurrentDevice(link.id);
    m.sendData("a", "1");
    m.sendData("b", "2");
    m.sendData("c", "3");
    QTRY_COMPARE(r.sent, QStringList{"a fail 0"});
    m.setDeviceHandle(link.id, link.handle);
    QTRY_COMPARE(r.sent.size(), 3);
    QCOMPARE(r.sent, (QStringList{"a fail 0", "b ok 65", "c ok 65"}));
}

// The third failure in a row is fatal and is always reported. The second is reported only if more
// than a second has passed since the first: with no time between reads it is left out, with 1100
// ms it appears.
void TestHidCommunicateManager::readErrorsEndTheLink_data()
{
    QTest::addColumn<int>("advanceMsPerRead");
    QTest::addColumn<QStringList>("expected");
    const QString e = QStringLiteral("读取失败：boom（错误码：-1，连续 %1 次）");
    QTest::newRow("within a second") << 0 << QStringList{e.arg(1), "FATAL " + e.arg(3)};
    QTest::newRow("more than a second apart") << 1100 << QStringList{e.arg(1), e.arg(2), "FATAL " + e.arg(3)};
}

void TestHidCommunicateManager::readErrorsEndTheLink()
{
    QFETCH(int, advanceMsPerRead);
    QFETCH(QStringList, expected);
    // Declared before the manager, which is given its address, so that it outlives the I/O thread
    // using it.
    Platform::ManualClock clock;
    Link link(directHeadsetSpec());
    HidCommunicateManager m(nullptr, fastHidConfig(), simHidPlatform(link.bus, &clock));
    Recorder r(&m);
    link.attach(m);
    // Waits until the loop is reading, so the failures armed below meet a running link.
    QTRY_VERIFY(link.device->readCalls() > 0);
    // Moves the manual clock on each read, so the gaps of more than a second need no real waiting.
    link.device->setReadHook([&] { clock.advanceMs(advanceMsPerRead); });
    link.device->failNextReads(3, L"boom");
    QTRY_COMPARE(r.disconnected, QStringList{link.id});
    // Skips the connect message.
    QCOMPARE(r.errors.mid(1), expected);
    // Faulted: no more reads until the device changes or a handle comes.
    const int reads = link.device->readCalls();
    QTest::qWait(50);
    QCOMPARE(link.device->readCalls(), reads);
    // The same handle is enough to clear the fault; no new device or newly opened handle is
    // needed.
    m.setDeviceHandle(link.id, link.handle);
    QTRY_VERIFY(link.device->readCalls() > reads);
}

// Six failures come in all, but never three in a row: a read that merely times out counts as good
// and sets the count back to zero.
void TestHidCommunicateManager::goodReadBetweenFailuresRestartsCount()
{
    Link link(directHeadsetSpec());
    HidCommunicateManager m(nullptr, fastHidConfig(), simHidPlatform(link.bus));
    Recorder r(&m);
    link.attach(m);
    for (int round = 0; round < 3; ++round) {
        link.device->failNextReads(2, L"flaky");
        // Taken after arming the failures, so any that were already used up only make the wait
        // below longer, never too short.
        const int reads = link.device->readCalls();
        // Two failures, then a timed-out read that has ended once a fourth began.
        QTRY_VERIFY(link.device->readCalls() >= reads + 4);
    }
    QTest::qWait(30);
    QVERIFY(r.disconnected.isEmpty());
    for (const QString &e : r.errors)
        QVERIFY2(!e.startsWith("FATAL"), qPrintable(e));
}

// Three failed writes in a row end the link just as failed reads do. The fourth write is not
// tried, so it gets no answer at this point and stays in the queue.
void TestHidCommunicateManager::writeErrorsEndTheLink()
{
    Link link(directHeadsetSpec());
    HidCommunicateManager m(nullptr, fastHidConfig(), simHidPlatform(link.bus));
    Recorder r(&m);
    link.attach(m);
    link.device->failNextWrites(3, L"pipe");
    for (int i = 0; i < 4; ++i)
        m.sendData(QStringLiteral("w%1").arg(i), "x");
    QTRY_COMPARE(r.disconnected, QStringList{link.id});
    QTRY_COMPARE(r.sent.size(), 3);
    QCOMPARE(r.sent, (QStringList{"w0 fail 0", "w1 fail 0", "w2 fail 0"}));
    QCOMPARE(r.errors.last(), QStringLiteral("FATAL 发送失败：pipe（错误码：-1，连续 3 次）"));
    QCOMPARE(m.queuedCount(), 1); // faulted: w3 waits for the next handle
    // An empty handle counts as the loss of the device and empties the queue, unlike the usable
    // handle in dropOldestPolicy.
    m.setDeviceHandle(link.id, HIDTypes::HidDeviceHandle());
    QCOMPARE(m.queuedCount(), 0);
}

// A write that returns 0 bytes is answered as failed but does not count towards a disconnect, even
// ten times in a row.
void TestHidCommunicateManager::zeroWritesNeverDisconnect()
{
    // This clock is never advanced, so all ten writes fall in the same moment and the notice about
    // 0 bytes must appear just once.
    Platform::ManualClock clock;
    Link link(directHeadsetSpec());
    HidCommunicateManager m(nullptr, fastHidConfig(), simHidPlatform(link.bus, &clock));
    Recorder r(&m);
    link.attach(m);
    link.device->setShortWrites(0);
    for (int i = 0; i < 10; ++i)
        m.sendData(QStringLiteral("z%1").arg(i), "x");
    QTRY_COMPARE(r.sent.size(), 10);
    QTest::qWait(30);
    QVERIFY(r.disconnected.isEmpty());
    QCOMPARE(r.errors.count(QStringLiteral("发送返回 0 字节（可能为暂时性缓冲/背压）")), 1);
    for (const QString &s : r.sent)
        QVERIFY(s.endsWith("fail 0"));
}

// The device information is needed before a write. If it cannot be had, the write is answered as
// failed and no bytes reach the device.
void TestHidCommunicateManager::missingDeviceInfoCancelsWrite()
{
    Link link(directHeadsetSpec());
    link.device->hideDeviceInfo(true);
    HidCommunicateManager m(nullptr, fastHidConfig(), simHidPlatform(link.bus));
    Recorder r(&m);
    link.attach(m);
    m.sendData("i", "x");
    QTRY_COMPARE(r.sent, QStringList{"i fail 0"});
    QTRY_COMPARE(r.errors.last(), QStringLiteral("获取设备信息失败，取消发送"));
    QVERIFY(link.device->writtenReports().isEmpty());
}

void TestHidCommunicateManager::handleForAnotherDeviceChangesNothing()
{
    Link link(directHeadsetSpec());
    HidCommunicateManager m(nullptr, fastHidConfig(), simHidPlatform(link.bus));
    Recorder r(&m);
    m.setCurrentDevice(link.id);
    m.setDeviceHandle(QStringLiteral("/dev/other"), link.handle);
    m.sendData("s", "x");
    // Nothing is expected to happen, so there is nothing to poll for: a fixed wait gives a wrong
    // reaction time to show.
    QTest::qWait(50);
    QVERIFY(r.errors.isEmpty());
    QVERIFY(r.sent.isEmpty()); // waits: no usable handle
    QCOMPARE(link.device->readCalls(), 0);
}

// Stopping must break into a read that could block for 5 seconds; the limit of 500 ms proves that
// the timeout is not sat out.
void TestHidCommunicateManager::longReadEndsSoonOnStop()
{
    Link link(directHeadsetSpec());
    HidConfig c = fastHidConfig();
    c.readTimeoutMs = 5000;
    // Held by pointer so that the destruction itself can be timed.
    auto m = std::make_unique<HidCommunicateManager>(nullptr, c, simHidPlatform(link.bus));
    link.attach(*m);
    QTRY_VERIFY(link.device->readCalls() > 0);
    m->sendData("queued", "x"); // waits behind the blocked read
    QElapsedTimer t;
    t.start();
    m.reset();
    QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
    // Waiting writes are not flushed on the way out.
    QVERIFY(link.device->writtenReports().isEmpty());
    // Only the link's own reference is left, so the device can be closed once the link goes.
    QCOMPARE(link.handle.use_count(), 1); // the manager let go of its handle
}

void TestHidCommunicateManager::stuckReadIsWaitedForInBoundedRounds()
{
    Link link(directHeadsetSpec());
    HidConfig c = fastHidConfig();
    // Two rounds of 100 ms give the lower bound of 200 ms checked below. The read stalls for 600
    // ms, longer than both rounds, so the final blocking wait is reached too.
    c.ioStopTimeoutMs = 100;
    c.stopWaitRounds = 2;
    HidCommunicateManager m(nullptr, c, simHidPlatform(link.bus));
    link.attach(m);
    QTRY_VERIFY(link.device->readCalls() > 0);
    link.device->setReadStall(600);
    // Counted after the stall is set, so a higher count means a read that began with the stall in
    // force.
    const int reads = link.device->readCalls();
    QTRY_VERIFY(link.device->readCalls() > reads); // a stalled read is under way

    QTest::ignoreMessage(QtWarningMsg, "[HidCommunicateManager] 通讯线程第 1 次等待超时，继续等待…");
    // The first round ends with a warning and the second with this critical message; both have to
    // be announced before the stop.
    QTest::ignoreMessage(QtCriticalMsg,
                         "[HidCommunicateManager] 通讯线程在 2 轮等待后仍未退出（未使用 terminate）。"
                         "将执行一次额外阻塞等待，避免析构时线程仍在运行。");
    QElapsedTimer t;
    t.start();
    m.stopCommunication();
    QVERIFY(!m.isThreadRunning());
    QVERIFY(t.elapsed() >= 200);
    // The upper bound leaves time for the rest of the stall and a slow machine, but would catch a
    // stop that hangs on.
    QVERIFY(t.elapsed() < 200 + 1000);
}

void TestHidCommunicateManager::resumeRestartsTheLoop()
{
    Link link(directHeadsetSpec(), std::make_shared<EchoBehaviour>());
    HidCommunicateManager m(nullptr, fastHidConfig(), simHidPlatform(link.bus));
    Recorder r(&m);
    link.attach(m);
    m.stopCommunication();
    QVERIFY(!m.isThreadRunning());
    // A stopped manager still accepts writes. This one must neither reach the device now nor be
    // lost when the thread is resumed.
    m.sendData("late", "x");
    QTest::qWait(30);
    QVERIFY(link.device->writtenReports().isEmpty());
    m.resumeCommunication();
    QVERIFY(m.isThreadRunning());
    // The thread's end cleared `connected`: a handle is needed again.
    m.setDeviceHandle(link.id, link.handle);
    // The write queued during the stop goes out once the handle is back, with no need to send it
    // again.
    QTRY_COMPARE(r.sent, QStringList{"late ok 65"});
}

// No GUI is needed, but the macro still creates a QCoreApplication, whose event loop delivers the
// signals queued from the I/O thread.
QTEST_GUILESS_MAIN(TestHidCommunicateManager)
#include "tst_HidCommunicateManager.moc"
