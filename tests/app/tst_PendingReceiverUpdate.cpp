// A receiver that an earlier run left in its post mode: the headset link
// does not see it, yet a fresh start of the window offers its update again,
// marks the more-settings entry, and the update finishes it through the real
// libcorant and the simulated receiver.
// The simulated receiver comes before any Qt header (it has a member named emit).
#include "ota/OtaRig.h"

#include "UpdateOfferAccepter.h"
#include "WindowTestSetUp.h"
#include "ota/DialogDriver.h"

#include "app/devicepage/EquipmentSettingsBar.h"
#include "ui/updates/UpdateAvailableDialog.h"
#include "ota/ui/PendingReceiverUpdate.h"
#include "platform/MonotonicClock.h"

#include <QApplication>
#include <QtTest>

class TstPendingReceiverUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshStartFinishesAReceiverInPostMode_data();
    void freshStartFinishesAReceiverInPostMode();

private:
    QTemporaryDir m_home;
    Platform::ManualClock m_clock;
};

void TstPendingReceiverUpdate::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
}

void TstPendingReceiverUpdate::freshStartFinishesAReceiverInPostMode_data()
{
    QTest::addColumn<bool>("inPostMode");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<int>("other"); // 0 none, 1 a second receiver of the model, 2 another product of the vendor
    QTest::newRow("left in post mode") << true << true << 0;
    QTest::newRow("left in post mode, a second receiver listed first") << true << true << 1;
    QTest::newRow("nothing pending") << true << false << 0;
    QTest::newRow("pending, receiver back to normal") << false << true << 0;
    QTest::newRow("pending, another product of the vendor plugged") << false << true << 2;
}

void TstPendingReceiverUpdate::freshStartFinishesAReceiverInPostMode()
{
    QFETCH(bool, inPostMode);
    QFETCH(bool, pending);
    QFETCH(int, other);
    CorantTest::SimEnvironment corant;
    const std::vector<std::uint8_t> image = OtaTest::makeImage(4000, 7);
    std::unique_ptr<SimReceiver::SimReceiver> second;
    if (other) {
        // Listed first; it would take any image.
        SimReceiver::Config o = OtaTest::receiverConfig(image.size(), {OtaTest::headset(2, "Stranger")});
        o.node = "/dev/hidraw-a0";
        if (other == 2) {
            o.vendorId = 0x3654;
            o.productId = 0x1234;
            o.mode = 1; // whatever it answers, it is not at the recorded place
        }
        second = std::make_unique<SimReceiver::SimReceiver>(corant.backend, o);
    }
    SimReceiver::Config config = OtaTest::receiverConfig(image.size(), {OtaTest::headset(1, "Alpha")});
    config.mode = inPostMode ? 1 : 0; // listed under its post-mode ids, which the headset link does not know
    SimReceiver::SimReceiver receiver(corant.backend, config);

    std::unique_ptr<SimulatedKavro> sim = WindowTestSetUp::freshSimulation();
    const QUrl url = sim->service().serveBytes(
        QStringLiteral("/files/dongle.ufw"),
        QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())), "application/octet-stream");
    if (pending)
        OtaModule::PendingReceiverUpdate{url.toString(), QStringLiteral("2.0.0"), QStringLiteral("ef01"),
                                         QStringLiteral("/dev/hidraw-sim0#vid_0124&pid_ef01&mi_03"),
                                         QStringLiteral("/devices/sim/usb1/hidraw-sim0")}
            .save();

    HeadphonesDeviceSetup setup = sim->setup();
    setup.clock = &m_clock;
    auto window = std::make_unique<HeadphonesDevice>(setup);
    OtaModule::OtaTimings timings = OtaTest::fastOtaTimings();
    timings.firstPhaseDelayMs = 300;
    window->otaCoordinator()->setTimings(timings);
    QSignalSpy finished(window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished);

    QString offerText;
    bool markedWhenOffered = false;
    UpdateOfferAccepter accepter([&](UpdateAvailableDialog *offer) {
        markedWhenOffered = window->isReceiverUpdatePending() && window->settingsBar()
                            && window->settingsBar()->isMoreSettingsBadgeVisible();
        for (QLabel *label : offer->findChildren<QLabel *>())
            offerText += label->text() + QLatin1Char('|');
    });
    DialogDriver driver(*window->otaCoordinator(), 60000);
    driver.then(&DialogDriver::succeeded, &DialogDriver::clickAction);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    if (!(inPostMode && pending)) {
        QTest::qWait(HeadphonesDevice::kPendingReceiverOfferDelayMs + 500);
        QVERIFY(offerText.isEmpty()); // nothing to finish: no offer
        QVERIFY(!window->isReceiverUpdatePending());
        QCOMPARE(finished.size(), 0);
        // A record no device answers stays for its receiver.
        QCOMPARE(OtaModule::PendingReceiverUpdate::load().isValid(), pending);
        if (pending)
            OtaModule::PendingReceiverUpdate::clear();
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QVERIFY(!driver.timedOut);
    QVERIFY(markedWhenOffered);
    QVERIFY2(offerText.contains(QStringLiteral("接收器固件更新")), qPrintable(offerText));
    QVERIFY2(offerText.contains(QStringLiteral("2.0.0")), qPrintable(offerText));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(int(receiver.mode()), 0);
    QVERIFY(receiver.received(OtaTest::kReceiverChannel, 1) == image);
    QVERIFY(!window->isReceiverUpdatePending());
    QVERIFY(!window->settingsBar()->isMoreSettingsBadgeVisible());
    QVERIFY(!OtaModule::PendingReceiverUpdate::load().isValid());
    if (second)
        for (const auto &f : second->recorded())
            QVERIFY2(f.opcode != 0, "an update frame reached the other receiver");
}

QTEST_MAIN(TstPendingReceiverUpdate)
#include "tst_PendingReceiverUpdate.moc"
