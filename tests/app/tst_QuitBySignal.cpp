// SIGTERM during a manual firmware update, as a logout or a shutdown sends
// it: the whole window over the simulated headset, the real libcorant with
// the simulated receiver, and a stand-in login manager on a private bus.
// The process must live until the update has written the whole image, and
// quit then. Quitting leaves the event loops refusing to run: one case only.
// The simulated receiver comes before any Qt header (it has a member named emit).
#include "ota/OtaRig.h"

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
    void sigtermWaitsForTheFirmwareUpdate();

private:
    QTemporaryDir m_home;
    Platform::ManualClock m_clock;
};

void TstQuitBySignal::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
}

void TstQuitBySignal::sigtermWaitsForTheFirmwareUpdate()
{
    if (!SimLogin::PrivateBus::installed())
        QSKIP("dbus-daemon is not installed");
    SimLogin::PrivateBus bus;
    QVERIFY(bus.start());
    SimLogin::StandinLoginManager loginManager;
    QVERIFY(loginManager.registerOn(bus.address()));
    Platform::LogindShutdownInhibitor inhibitor(QDBusConnection::connectToBus(bus.address(), QStringLiteral("kavro")));

    CorantTest::SimEnvironment corant;
    const std::vector<std::uint8_t> image = OtaTest::makeImage(4000, 7);
    SimReceiver::Config config = OtaTest::receiverConfig(image.size(), {OtaTest::headset(1, "Alpha")});
    config.pacing = std::chrono::microseconds(3000); // long enough to be signalled during it
    SimReceiver::SimReceiver receiver(corant.backend, config);

    std::unique_ptr<SimulatedKavro> sim = WindowTestSetUp::freshSimulation();
    sim->headset().setFirmware(QStringLiteral("1.0.0"), QStringLiteral("1.0.0"));
    HeadphonesDeviceSetup setup = sim->setup();
    setup.clock = &m_clock;
    setup.shutdownInhibitor = &inhibitor;
    auto window = std::make_unique<HeadphonesDevice>(setup);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    KavroProgram::routeTerminationSignals(window.get());
    OtaModule::OtaTimings timings = OtaTest::fastOtaTimings();
    timings.firstPhaseDelayMs = 300;
    timings.nextPhaseDelayMs = 150;
    timings.headsetRestartWaitMs = 500;
    window->otaCoordinator()->setTimings(timings);

    sim->plugReceiver();
    QTRY_COMPARE_WITH_TIMEOUT(window->pageStack()->currentIndex(), int(HeadphonesDevice::ConnectionPage), 10000);
    const QString pid = QString::number(window->hidService()->validatedProductId());
    const QUrl file = sim->service().serveBytes(
        QStringLiteral("/files/fw.ufw"), QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())),
        "application/octet-stream");
    sim->service().backend().setFirmwareInfo(
        pid, QJsonObject{{QStringLiteral("firmware1"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.2.0")},
                                                                   {QStringLiteral("url"), file.toString()}}}});
    emit window->connectionScreen()->backgroundClicked();
    QTRY_VERIFY_WITH_TIMEOUT(window->isHeadsetUpdateAvailable(), 5000);
    window->onMoreSettingsClicked();
    MoreSettingsContent *more = window->contentsBar()->moreSettingsPage();
    QVERIFY(more);

    UpdateOfferAccepter offer;

    QSignalSpy finished(window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished);
    bool wholeImageAtTheEnd = false;
    bool stillRunningAtTheEnd = false;
    connect(window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished, this, [&] {
        wholeImageAtTheEnd = receiver.received(1, 1) == image;
        stillRunningAtTheEnd = !window->isShuttingDown();
    });
    bool signalled = false;
    int locksWhileRunning = 0;
    bool shutDownBySignal = true;
    QString toast;
    DialogDriver driver(*window->otaCoordinator());
    driver.then([](UpdateDownloadProgressDialog &d) { return d.isVisible() && d.lastPercent() > 0; },
                [&](UpdateDownloadProgressDialog &) {
                    locksWhileRunning = loginManager.heldCount();
                    signalled = ::kill(::getpid(), SIGTERM) == 0;
                });
    driver.then([&](UpdateDownloadProgressDialog &) {
                    return !window->contentsBar()->cloudPage()->toast()->lastText().isEmpty();
                },
                [&](UpdateDownloadProgressDialog &) {
                    toast = window->contentsBar()->cloudPage()->toast()->lastText();
                    shutDownBySignal = window->isShuttingDown();
                });
    // Nobody clicks the result: the dialog closes by itself.
    emit more->headphoneOtaUpgradeRequested();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QVERIFY(!driver.timedOut);
    QVERIFY(signalled);
    QCOMPARE(locksWhileRunning, 1);
    QCOMPARE(toast, QStringLiteral("固件升级进行中，请等待升级完成后再退出"));
    QVERIFY(!shutDownBySignal);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(wholeImageAtTheEnd);
    QVERIFY(stillRunningAtTheEnd);
    // Then the quit goes ahead, and the lock is given back.
    QTRY_VERIFY_WITH_TIMEOUT(window->isShuttingDown(), 5000);
    QTRY_COMPARE(loginManager.heldCount(), 0);
    QCOMPARE(loginManager.locks().size(), 1);
    QCOMPARE(loginManager.locks().first().what, QStringLiteral("shutdown:sleep"));
    QCOMPARE(loginManager.locks().first().mode, QStringLiteral("block"));
    window.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("kavro"));
}

QTEST_MAIN(TstQuitBySignal)
#include "tst_QuitBySignal.moc"
