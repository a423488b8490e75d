/*
 * Runs the hidapi backend, the device manager and the hot-plug sources on the host itself, and
 * checks that each starts, reports nothing unexpected and shuts down. Where arrivals and removals
 * are needed, files in a temporary directory play the device nodes. The system source is tested
 * first as a whole, then its udev monitor, its switch to polling and the poller are tested apart.
 * The last test only parses the udev rules file as text. The slots share no state, so each can run
 * alone.
 */
#include "hid/HidDeviceScanner.h"
#include "hid/HidManager.h"
#include "hid/WinHidHotplugNotifier.h"

#include "platform/HidapiBackend.h"
#include "platform/ManualHidHotplugSource.h"
#include "platform/PollingHidHotplugSource.h"
#include "platform/SystemHidHotplugSource.h"
#include "platform/UdevHidHotplugSource.h"
#include "simhid/SimHidPlatform.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

QList<HIDTypes::TargetDeviceFilter> targetFilters()
{
    return {SimHid::headsetFilter(), SimHid::receiverFilter()};
}

} // namespace

// No HID device is attached on build machines: these check that the real
// backend and the real hot-plug watch come up, find nothing and go down.
class TestHidRealBackend : public QObject
{
    Q_OBJECT
private slots:
    void hidapiInitAndFilteredEnumeration();
    void managerOnTheRealSystem();
    void systemHotplugSourceStartsAndStops();
    void udevSourceStartsOrFailsCleanly();
    void fallbackServesWhenNoMonitorCanBeMade();
    void pollingSourceSeesNodesComeAndGo();
    void udevRuleNamesBothDevices();
};

void TestHidRealBackend::hidapiInitAndFilteredEnumeration()
{
    Platform::HidapiBackend backend;
    QCOMPARE(backend.init(), 0);
    QVERIFY(HidDeviceScanner::scan(backend, targetFilters()).isEmpty());
    // The node does not exist, so the open has to give an empty result.
    QVERIFY(!backend.openPath("/dev/hidraw-kavro-missing#vid_3654&pid_4a55&mi_03"));
    QCOMPARE(backend.exit(), 0);
}

void TestHidRealBackend::managerOnTheRealSystem()
{
    HidConfig config;
    config.initRetryIntervalMs = 1;
    HidManager manager(nullptr, config);
    for (const auto &f : targetFilters())
        manager.addTargetDevice(f);
    QVERIFY(manager.enumerateDevices().isEmpty());
    QVERIFY(manager.currentDeviceId().isEmpty());
    // Nothing is connected here, so the pair has to work on an idle manager and leave it able to
    // enumerate again.
    manager.suspendForExclusiveAccess();
    manager.resumeAfterExclusiveAccess();
    QVERIFY(manager.enumerateDevices().isEmpty());
}

void TestHidRealBackend::systemHotplugSourceStartsAndStops()
{
    Platform::SystemHidHotplugSource source(nullptr, 50);
    // The kind stays "none" until start() has picked a source. Which one it picks depends on the
    // host, so both names are accepted after the start.
    QCOMPARE(source.kind(), QStringLiteral("none"));
    QVERIFY(source.start());
    QVERIFY(source.isActive());
    QVERIFY2(source.kind() == "udev" || source.kind() == "polling", qPrintable(source.kind()));
    QVERIFY(source.start()); // already running
    source.stop();
    QVERIFY(!source.isActive());

    // The same through the notifier the device manager uses.
    auto *notifier = new WinHidHotplugNotifier(new Platform::SystemHidHotplugSource(nullptr, 50), 20, 20);
    notifier->tryRegister();
    QVERIFY(notifier->isRegistered());
    // Deleted while still registered, so that teardown without an explicit unregister is covered
    // too.
    delete notifier;
}

void TestHidRealBackend::udevSourceStartsOrFailsCleanly()
{
    Platform::UdevHidHotplugSource source;
    // Either outcome is accepted; the rule checked is that isActive() agrees with what start()
    // returned.
    const bool started = source.start();
    QCOMPARE(source.isActive(), started);
    source.stop();
    QVERIFY(!source.isActive());
    source.stop();
    // The skip comes last, so the checks above still count on a host where the monitor could not
    // start.
    if (!started)
        QSKIP("no udev monitor here; the system source falls back to polling");
}

void TestHidRealBackend::fallbackServesWhenNoMonitorCanBeMade()
{
    auto *monitor = new Platform::ManualHidHotplugSource;
    // The one start the system source tries on its monitor fails, which forces it over to the
    // polling source.
    monitor->failStarts(1);
    QTemporaryDir dir;
    auto *polling = new Platform::PollingHidHotplugSource(nullptr, 10, dir.path());
    Platform::SystemHidHotplugSource source(monitor, polling);
    // The spy watches the outer source, not the poller, so the test passes only if the poller's
    // signal is passed on.
    QSignalSpy changed(&source, &Platform::HidHotplugSource::devicesChanged);
    QVERIFY(source.start());
    QCOMPARE(source.kind(), QStringLiteral("polling"));
    QFile node(dir.filePath("hidraw0"));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QVERIFY(changed.wait(1000));
    source.stop();
    QVERIFY(!source.isActive());
    QCOMPARE(source.kind(), QStringLiteral("none"));
}

void TestHidRealBackend::pollingSourceSeesNodesComeAndGo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Platform::PollingHidHotplugSource source(nullptr, 10, dir.path());
    QSignalSpy changed(&source, &Platform::HidHotplugSource::devicesChanged);
    QVERIFY(source.start());
    QFile other(dir.filePath("ttyUSB0"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    // Runs the event loop for a while, so that a wrong signal for the non-hidraw name would have
    // the chance to arrive.
    QTest::qWait(40);
    QCOMPARE(changed.count(), 0);

    QFile node(dir.filePath("hidraw7"));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QVERIFY(changed.wait(1000));
    // Removed only after the arrival was signalled. Otherwise both changes could fall between two
    // polls and cancel out.
    QVERIFY(node.remove());
    QVERIFY(changed.wait(1000));
    // One signal for the arrival and one for the removal; polls that find no change add none.
    QCOMPARE(changed.count(), 2);
    source.stop();
    QVERIFY(!source.isActive());
}

void TestHidRealBackend::udevRuleNamesBothDevices()
{
    // The macro must expand to a string literal holding the path, as QStringLiteral takes nothing
    // else.
    QFile rules(QStringLiteral(KAVRO_UDEV_RULES));
    QVERIFY(rules.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList ids;
    // Anchored at both ends, so extra text in a rule makes it fail. The product part is optional:
    // a rule with only vendor 3654 leaves the second capture empty and is listed as "3654:*".
    const QRegularExpression rule(
        QStringLiteral(R"re(^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})"(?:, ATTRS\{idProduct\}=="([0-9a-f]{4})")?, TAG\+="uaccess"$)re"));
    while (!rules.atEnd()) {
        const QString line = QString::fromUtf8(rules.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const auto m = rule.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        ids << m.captured(1) + ":" + (m.captured(2).isEmpty() ? QStringLiteral("*") : m.captured(2));
    }
    // The receiver in firmware-update mode keeps the vendor id only.
    QCOMPARE(ids, (QStringList{"3654:4a55", "0124:ef01", "3654:*"}));
}

QTEST_GUILESS_MAIN(TestHidRealBackend)
#include "tst_HidRealBackend.moc"
