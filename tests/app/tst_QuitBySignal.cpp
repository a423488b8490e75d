// SIGTERM or SIGHUP during a manual firmware update, as a logout, a shutdown
// or a closing terminal sends it: the whole window over the simulated
// headset, the real libcorant with the simulated receiver, and a stand-in
// login manager on a private bus. Once the image is being written the
// process lives until the whole image is there, and quits then; before the
// first update frame it drops the update and quits at once. Quitting leaves
// the event loops refusing to run: one quitting row per process (ctest runs
// each row on its own).
// The simulated receiver comes before any Qt header (it has a member named emit).
#include "ota/OtaRig.h"

#include "GuiStallDetector.h"
#include "UpdateOfferAccepter.h"
#include "WindowTestSetUp.h"
#include "ota/DialogDriver.h"

#include "app/devicepage/EquipmentContentsBar.h"
#include "ui/updates/UpdateAvailableDialog.h"
#include "app/window/KavroProgram.h"
#include "ui/widgets/CloudToast.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "pages/more/MoreSettingsContent.h"
#include "platform/LogindShutdownInhibitor.h"
#include "platform/MonotonicClock.h"
#include "protocol/HidProtocolService.h"
#include "simlogin/PrivateBus.h"
#include "simlogin/StandinLoginManager.h"

#include <QApplication>
#include <QJsonObject>
#include <QtTest>

#include <csignal>
#include <unistd.h>

class TstQuitBySignal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hungLoginManagerNeverHoldsTheWindow();
    void terminationDuringTheUpdate_data();
    void terminationDuringTheUpdate();

private:
    // The window with a headset update on offer, the stand-in login manager
    // behind its shutdown lock and the simulated receiver beneath libcorant.
    struct Rig
    {
        SimLogin::PrivateBus bus;
        SimLogin::StandinLoginManager loginManager;
        std::unique_ptr<Platform::LogindShutdownInhibitor> inhibitor;
        CorantTest::SimEnvironment corant;
        std::vector<std::uint8_t> image = OtaTest::makeImage(4000, 7);
        std::unique_ptr<SimReceiver::SimReceiver> receiver;
        std::unique_ptr<SimulatedKavro> sim;
        std::unique_ptr<HeadphonesDevice> window;
        MoreSettingsContent *more = nullptr;

        ~Rig()
        {
            window.reset();
            inhibitor.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("kavro"));
        }
        bool noUpdateFrame() const
        {
            for (const auto &f : receiver->recorded())
                if (f.opcode == 0)
                    return false;
            return true;
        }
    };
    void setUp(Rig &rig, int firstPhaseDelayMs, int settleMs = -1);

    QTemporaryDir m_home;
    Platform::ManualClock m_clock;
    bool m_quitOnce = false;
};

void TstQuitBySignal::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
    if (!SimLogin::PrivateBus::installed())
        QSKIP("dbus-daemon is not installed");
}

void TstQuitBySignal::setUp(Rig &rig, int firstPhaseDelayMs, int settleMs)
{
    QVERIFY(rig.bus.start());
    QVERIFY(rig.loginManager.registerOn(rig.bus.address()));
    rig.inhibitor = std::make_unique<Platform::LogindShutdownInhibitor>(
        QDBusConnection::connectToBus(rig.bus.address(), QStringLiteral("kavro")));
    SimReceiver::Config config = OtaTest::receiverConfig(rig.image.size(), {OtaTest::headset(1, "Alpha")});
    config.pacing = std::chrono::microseconds(3000); // long enough to be signalled during it
    config.lateDelay = std::chrono::milliseconds(100); // within libcorant's wait for a reply
    rig.receiver = std::make_unique<SimReceiver::SimReceiver>(rig.corant.backend, config);

    rig.sim = WindowTestSetUp::freshSimulation();
    rig.sim->headset().setFirmware(QStringLiteral("1.0.0"), QStringLiteral("1.0.0"));
    HeadphonesDeviceSetup setup = rig.sim->setup();
    setup.clock = &m_clock;
    setup.shutdownInhibitor = rig.inhibitor.get();
    rig.window = std::make_unique<HeadphonesDevice>(setup);
    HeadphonesDevice *window = rig.window.get();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    KavroProgram::routeTerminationSignals(window);
    OtaModule::OtaTimings timings = OtaTest::fastOtaTimings();
    timings.firstPhaseDelayMs = firstPhaseDelayMs;
    if (settleMs >= 0)
        timings.settleBeforeUpgradeMs = settleMs;
    timings.nextPhaseDelayMs = 150;
    timings.headsetRestartWaitMs = 500;
    window->otaCoordinator()->setTimings(timings);

    rig.sim->plugReceiver();
    QTRY_COMPARE_WITH_TIMEOUT(window->pageStack()->currentIndex(), int(HeadphonesDevice::ConnectionPage), 10000);
    const QString pid = QString::number(window->hidService()->validatedProductId());
    const QUrl file = rig.sim->service().serveBytes(
        QStringLiteral("/files/fw.ufw"),
        QByteArray(reinterpret_cast<const char *>(rig.image.data()), int(rig.image.size())),
        "application/octet-stream");
    rig.sim->service().backend().setFirmwareInfo(
        pid, QJsonObject{{QStringLiteral("firmware1"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.2.0")},
                                                                   {QStringLiteral("url"), file.toString()}}}});
    emit window->connectionScreen()->backgroundClicked();
    QTRY_VERIFY_WITH_TIMEOUT(window->isHeadsetUpdateAvailable(), 5000);
    window->onMoreSettingsClicked();
    rig.more = window->contentsBar()->moreSettingsPage();
    QVERIFY(rig.more);
}

void TstQuitBySignal::hungLoginManagerNeverHoldsTheWindow()
{
    Rig rig;
    setUp(rig, 300);
    if (QTest::currentTestFailed())
        return;
    rig.loginManager.setAnswering(false);
    UpdateOfferAccepter offer;
    QSignalSpy finished(rig.window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished);
    GuiStallDetector detector;
    detector.start();
    bool dialogShown = false;
    qint64 gapToDialog = -1;
    DialogDriver driver(*rig.window->otaCoordinator());
    driver.then([](UpdateDownloadProgressDialog &d) { return d.isVisible(); },
                [&](UpdateDownloadProgressDialog &) {
                    dialogShown = true;
                    gapToDialog = detector.longestGapMs();
                });
    driver.then(&DialogDriver::succeeded, &DialogDriver::clickAction);
    emit rig.more->headphoneOtaUpgradeRequested();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QVERIFY(!driver.timedOut);
    QVERIFY(dialogShown);
    QVERIFY2(gapToDialog < GuiStallDetector::bound(), qPrintable(QString::number(gapToDialog)));
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
    QCOMPARE(finished.at(0).at(0).toBool(), true); // the update went on without the lock
    QCOMPARE(rig.loginManager.unansweredCount(), 1);
    QCOMPARE(rig.loginManager.heldCount(), 0);
}

void TstQuitBySignal::terminationDuringTheUpdate_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("phase"); // "writing": the first update frames are out
    QTest::newRow("SIGTERM while writing") << int(SIGTERM) << QStringLiteral("writing");
    QTest::newRow("SIGHUP while writing") << int(SIGHUP) << QStringLiteral("writing");
    QTest::newRow("SIGTERM during the download") << int(SIGTERM) << QStringLiteral("download");
    QTest::newRow("SIGTERM while preparing") << int(SIGTERM) << QStringLiteral("preparing");
    // The worker has begun and waits out its settle before the first frame.
    QTest::newRow("SIGTERM during the worker settle") << int(SIGTERM) << QStringLiteral("settle");
    // Past the settle, while the worker reads the lists before the first frame.
    QTest::newRow("SIGTERM during the worker prechecks") << int(SIGTERM) << QStringLiteral("precheck");
}

void TstQuitBySignal::terminationDuringTheUpdate()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, phase);
    if (m_quitOnce)
        QSKIP("one quit per process: ctest runs each row on its own");
    m_quitOnce = true;
    Rig rig;
    setUp(rig, phase == QLatin1String("preparing") ? 1500 : 300, phase == QLatin1String("settle") ? 2500 : -1);
    if (QTest::currentTestFailed())
        return;
    HeadphonesDevice *window = rig.window.get();
    if (phase == QLatin1String("download")) // a slow server: the image would come only after a while
        rig.sim->service().setFault(QStringLiteral("/files/fw.ufw"), Standin::Fault::delay(8000));
    // The worker reads the list once before its settle and twice in it;
    // every later answer comes late.
    constexpr int kListOpcode = 2, kSettleReads = 3;
    if (phase == QLatin1String("precheck"))
        rig.receiver->setLinkFault(kListOpcode, SimReceiver::Fault::Late, -1, kSettleReads);
    const auto listReads = [&rig] {
        const auto frames = rig.receiver->recorded();
        return std::count_if(frames.begin(), frames.end(), [](const auto &f) { return f.opcode == kListOpcode; });
    };

    UpdateOfferAccepter offer;
    QSignalSpy finished(window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished);
    bool wholeImageAtTheEnd = false;
    bool stillRunningAtTheEnd = false;
    connect(window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished, this, [&] {
        wholeImageAtTheEnd = rig.receiver->received(1, 1) == rig.image;
        stillRunningAtTheEnd = !window->isShuttingDown();
    });
    bool signalled = false;
    int locksWhileRunning = 0;
    bool shutDownBySignal = true;
    QString toast;
    QElapsedTimer sinceSignal;
    DialogDriver driver(*window->otaCoordinator());
    const auto when = [phase, &rig, listReads](UpdateDownloadProgressDialog &d) {
        if (!d.isVisible())
            return false;
        if (phase == QLatin1String("download"))
            return d.statusLabel()->text() == QStringLiteral("下载固件中...");
        if (phase == QLatin1String("preparing"))
            return d.statusLabel()->text() == QStringLiteral("准备升级...");
        if (phase == QLatin1String("settle")) // the worker has read the receiver's list
            return !rig.receiver->recorded().empty();
        if (phase == QLatin1String("precheck"))
            return listReads() > kSettleReads;
        return d.lastPercent() > 0;
    };
    driver.then(when, [&](UpdateDownloadProgressDialog &) {
        locksWhileRunning = rig.loginManager.heldCount();
        sinceSignal.start();
        signalled = ::kill(::getpid(), signalNumber) == 0;
    });
    if (phase == QLatin1String("writing"))
        driver.then([&](UpdateDownloadProgressDialog &) {
                        return !window->contentsBar()->cloudPage()->toast()->lastText().isEmpty();
                    },
                    [&](UpdateDownloadProgressDialog &) {
                        toast = window->contentsBar()->cloudPage()->toast()->lastText();
                        shutDownBySignal = window->isShuttingDown();
                    });
    // Nobody clicks the result: the dialog closes by itself.
    emit rig.more->headphoneOtaUpgradeRequested();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QVERIFY(!driver.timedOut);
    QVERIFY(signalled);
    if (phase != QLatin1String("writing")) {
        // Nothing was written: the update is dropped and the quit comes at
        // once, long before the image could have come.
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QTRY_VERIFY_WITH_TIMEOUT(window->isShuttingDown(), 3000);
        QVERIFY2(sinceSignal.elapsed() < 3000, qPrintable(QString::number(sinceSignal.elapsed())));
        QTest::qWait(300); // a worker that went on regardless would write now
        QVERIFY(rig.noUpdateFrame());
        QTRY_COMPARE(rig.loginManager.heldCount(), 0);
        return;
    }
    QCOMPARE(locksWhileRunning, 1);
    QCOMPARE(toast, QStringLiteral("固件升级进行中，请等待升级完成后再退出"));
    QVERIFY(!shutDownBySignal);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(wholeImageAtTheEnd);
    QVERIFY(stillRunningAtTheEnd);
    // Then the quit goes ahead, and the lock is given back.
    QTRY_VERIFY_WITH_TIMEOUT(window->isShuttingDown(), 5000);
    QTRY_COMPARE(rig.loginManager.heldCount(), 0);
    QCOMPARE(rig.loginManager.locks().size(), 1);
    QCOMPARE(rig.loginManager.locks().first().what, QStringLiteral("shutdown:sleep"));
    QCOMPARE(rig.loginManager.locks().first().mode, QStringLiteral("block"));
}

QTEST_MAIN(TstQuitBySignal)
#include "tst_QuitBySignal.moc"
