// A receiver that an earlier run left in its post mode: the headset link
// does not see it, yet a fresh start of the window offers its update again,
// marks the more-settings entry, and the update finishes it through the real
// libcorant and the simulated receiver. One case kills a first program in
// the post stage and starts a second one on the same settings.
// The simulated receiver comes before any Qt header (it has a member named emit).
#include "ota/OtaRig.h"
#include "platform/SettingsStore.h"

#include "GuiStallDetector.h"
#include "UpdateOfferAccepter.h"
#include "WindowTestSetUp.h"
#include "ota/DialogDriver.h"

#include "app/devicepage/EquipmentSettingsBar.h"
#include "ui/updates/UpdateAvailableDialog.h"
#include "ota/ui/PendingReceiverUpdate.h"
#include "platform/MonotonicClock.h"

#include "app/window/HeadphonesDevice.h"
#include "pages/more/MoreSettingsContent.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "ui/widgets/CloudToast.h"
#include "protocol/HidProtocolService.h"

#include <QApplication>
#include <QJsonObject>
#include <QProcess>
#include <QThreadPool>
#include <QtTest>

#include <csignal>

// All cases share one settings store, so a record left over by one would turn up when the next
// window starts. The paths on which the update does not finish therefore clear it themselves;
// where it does finish, it has to be gone already, and that is checked.
class TstPendingReceiverUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshStartFinishesAReceiverInPostMode_data();
    void freshStartFinishesAReceiverInPostMode();
    void killedInThePostStageThenTheNextStartFinishes();
    void quitDuringTheStartUpProbeNeverWaits();

private:
    // The child programs do not set these folders themselves. They inherit them through the
    // environment, which is how separate processes come to read the same settings.
    QTemporaryDir m_home;
    Platform::ManualClock m_clock;
};

void TstPendingReceiverUpdate::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
}

// Rows with inPostMode and pending both true, and other not 3, reach a finished update: the first,
// second and sixth. The remaining four must stay without an offer, the last one because two
// candidates leave no single receiver to pick.
void TstPendingReceiverUpdate::freshStartFinishesAReceiverInPostMode_data()
{
    QTest::addColumn<bool>("inPostMode");
    QTest::addColumn<bool>("pending");
    // 0 none, 1 a second receiver of the model, 2 another product of the vendor, 3 a second receiver in post mode
    QTest::addColumn<int>("other");
    QTest::addColumn<bool>("moved"); // plugged into another port than the recorded one
    QTest::newRow("left in post mode") << true << true << 0 << false;
    QTest::newRow("left in post mode, a second receiver listed first") << true << true << 1 << false;
    QTest::newRow("nothing pending") << true << false << 0 << false;
    QTest::newRow("pending, receiver back to normal") << false << true << 0 << false;
    QTest::newRow("pending, another product of the vendor plugged") << false << true << 2 << false;
    QTest::newRow("left in post mode, at another port") << true << true << 1 << true;
    QTest::newRow("two in post mode at other ports") << true << true << 3 << true;
}

// The devices and the record are set up first, then the window starts on them, and the row decides
// which of two endings is checked. The order of the locals matters: they are destroyed in reverse,
// so the driver and the accepter go before the window they refer to, and the window before the
// service and the receivers.
void TstPendingReceiverUpdate::freshStartFinishesAReceiverInPostMode()
{
    QFETCH(bool, inPostMode);
    QFETCH(bool, pending);
    QFETCH(int, other);
    QFETCH(bool, moved);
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
        if (other == 3)
            o.mode = 1;
        second = std::make_unique<SimReceiver::SimReceiver>(corant.backend, o);
    }
    SimReceiver::Config config = OtaTest::receiverConfig(image.size(), {OtaTest::headset(1, "Alpha")});
    config.mode = inPostMode ? 1 : 0; // listed under its post-mode ids, which the headset link does not know
    // Node and place both differ from those in the record below, so a lookup by the recorded
    // values finds nothing and the receiver has to be found elsewhere by its post mode.
    if (moved) {
        config.node = "/dev/hidraw-c0";
        config.place = "/devices/sim/usb3/hidraw-c0";
    }
    SimReceiver::SimReceiver receiver(corant.backend, config);

    std::unique_ptr<SimulatedKavro> sim = WindowTestSetUp::freshSimulation();
    const QUrl url = sim->service().serveBytes(
        QStringLiteral("/files/dongle.ufw"),
        QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())), "application/octet-stream");
    // Plays the part of the earlier run. The record has to be saved before the window starts,
    // because that start is what picks it up. It names the port of the unmoved receiver, in the
    // moved rows too.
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
    // The marker has to be sampled at the moment of the offer: after a finished update it is gone
    // again, and the checks at the end demand just that. The label texts are joined into one
    // string, which stays empty when no offer came, and the other ending relies on that.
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

    if (!(inPostMode && pending) || other == 3) {
        // That something does not happen can only be seen by waiting past its time: the window's
        // own delay before an offer, plus half a second.
        QTest::qWait(HeadphonesDevice::kPendingReceiverOfferDelayMs + 500);
        QVERIFY(offerText.isEmpty()); // nothing to finish: no offer
        if (other == 3) {
            // Neither is touched; the user is asked to leave one plugged in.
            QTRY_COMPARE(window->contentsBar()->cloudPage()->toast()->lastText(),
                         QStringLiteral("有多个接收器在等待升级。请只保留其中一个插着，然后重试。"));
            // Frames with opcode 0 are tolerated, while a frame with another opcode counts as part
            // of an update. Both receivers are checked, since writing to either would be a guess.
            for (const SimReceiver::SimReceiver *rx : {&receiver, second.get()})
                for (const auto &f : rx->recorded())
                    QVERIFY2(f.opcode != 0, "an update frame went out");
            QVERIFY(!window->isReceiverUpdatePending());
        }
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
    // There is no second receiver in the first row. In the other rows that get here it was listed
    // first and must still have seen no update frame, so being first in the list is not enough to
    // be chosen.
    if (second)
        for (const auto &f : second->recorded())
            QVERIFY2(f.opcode != 0, "an update frame reached the other receiver");
}

namespace {

const char *const kChildRole = "KAVRO_PENDING_CHILD";
const char *const kChildUrl = "KAVRO_PENDING_URL";
// Parent and children each build the image from this size and the same second argument, so the
// bytes can be compared without being passed between processes.
constexpr std::size_t kChildImageSize = 4000;

// The first program: a two-stage receiver update, accepted as a person
// would; it says so once the post stage is writing, and waits to be killed.
int firstProgram(const QUrl &url)
{
    CorantTest::SimEnvironment corant;
    const std::vector<std::uint8_t> image = OtaTest::makeImage(kChildImageSize, 7);
    SimReceiver::Config config = OtaTest::receiverConfig(image.size(), {OtaTest::headset(1, "Alpha")});
    config.targets[OtaTest::kReceiverChannel].loaderFirst = true;
    // The pacing is 4 ms. The kill has to land while the post stage is still writing, and the
    // parent needs time to read the marker line and act on it; an update that finished first would
    // leave no record for the next start.
    config.pacing = std::chrono::microseconds(4000);
    SimReceiver::SimReceiver receiver(corant.backend, config);
    std::unique_ptr<SimulatedKavro> sim = WindowTestSetUp::freshSimulation();
    sim->headset().setFirmware(QStringLiteral("1.0.0"), QStringLiteral("1.0.0"));
    Platform::ManualClock clock;
    HeadphonesDeviceSetup setup = sim->setup();
    setup.clock = &clock;
    HeadphonesDevice window(setup);
    OtaModule::OtaTimings timings = OtaTest::fastOtaTimings();
    window.otaCoordinator()->setTimings(timings);
    window.show();
    sim->plugReceiver();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        static bool asked = false;
        // Both conditions are needed: the firmware entry is filed under the validated product id,
        // which is 0 until then, and the click belongs to the connection page. The entry is set
        // before the click, so that a lookup made after leaving that page can find it.
        if (!asked && window.hidService()->validatedProductId() != 0
            && window.pageStack()->currentIndex() == int(HeadphonesDevice::ConnectionPage)) {
            asked = true;
            const QString pid = QString::number(window.hidService()->validatedProductId());
            sim->service().backend().setFirmwareInfo(
                pid, QJsonObject{{QStringLiteral("firmware2"),
                                  QJsonObject{{QStringLiteral("version"), QStringLiteral("2.0.0")},
                                              {QStringLiteral("url"), url.toString()}}}});
            emit window.connectionScreen()->backgroundClicked();
            QTimer::singleShot(1500, &window, [&window] {
                window.onMoreSettingsClicked();
                emit window.contentsBar()->moreSettingsPage()->receiverOtaUpgradeRequested();
            });
        }
        // Post mode alone is too early a sign. Some data must have arrived as well, so that the
        // kill lands after the writing has begun.
        if (receiver.mode() == 1 && !receiver.received(OtaTest::kReceiverChannel, 1).empty()) {
            poll.stop();
            std::fputs("POST-STAGE\n", stdout);
            // Standard output is a pipe here and so is buffered; without the flush the line would
            // stay in the process and be lost with the SIGKILL.
            std::fflush(stdout);
        }
    });
    poll.start(5);
    UpdateOfferAccepter offer;
    return QApplication::exec();
}

// The next program on the same settings, with the receiver still in its
// post mode: it reports the offer's outcome.
int nextProgram()
{
    CorantTest::SimEnvironment corant;
    const std::vector<std::uint8_t> image = OtaTest::makeImage(kChildImageSize, 7);
    SimReceiver::Config config = OtaTest::receiverConfig(image.size(), {OtaTest::headset(1, "Alpha")});
    // A simulated receiver does not outlive its process, so the state that the kill left behind is
    // set by hand. What is really carried over is the record in the settings.
    config.mode = 1;
    SimReceiver::SimReceiver receiver(corant.backend, config);
    AppLanguageManager::apply(QStringLiteral("zh_CN"));
    SimulatedKavro sim; // the settings stay as the first program left them
    sim.useFastTimings();
    Platform::ManualClock clock;
    HeadphonesDeviceSetup setup = sim.setup();
    setup.clock = &clock;
    HeadphonesDevice window(setup);
    window.otaCoordinator()->setTimings(OtaTest::fastOtaTimings());
    bool offered = false;
    UpdateOfferAccepter offer([&](UpdateAvailableDialog *) { offered = true; });
    DialogDriver driver(*window.otaCoordinator(), 60000);
    driver.then(&DialogDriver::succeeded, &DialogDriver::clickAction);
    // The values are taken while the signal is being handled, so record=0 means that the record
    // was cleared by then. The parent matches this text literally, so names, order and spacing
    // have to stay in step with its check.
    QObject::connect(window.otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished,
                     [&](bool ok) {
                         std::printf("FINISHED offered=%d ok=%d mode=%d whole=%d record=%d\n", int(offered), int(ok),
                                     int(receiver.mode()),
                                     int(receiver.received(OtaTest::kReceiverChannel, 1) == image),
                                     int(OtaModule::PendingReceiverUpdate::load().isValid()));
                         std::fflush(stdout);
                         QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                     });
    window.show();
    // Ends the program when no result comes; the parent then never sees FINISHED and its case
    // fails.
    QTimer::singleShot(30000, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}

} // namespace

void TstPendingReceiverUpdate::killedInThePostStageThenTheNextStartFinishes()
{
    // The image is served from here: both programs come and go.
    Standin::StandinService files;
    QVERIFY(files.start());
    const std::vector<std::uint8_t> image = OtaTest::makeImage(kChildImageSize, 7);
    const QUrl url = files.serveBytes(QStringLiteral("/files/dongle.ufw"),
                                      QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())));
    // Starts this same executable with a role and the image address in its environment. Error
    // output is passed straight on, which leaves the child's standard output to the marker lines
    // that the case looks for.
    const auto run = [&](const char *role) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRole), QString::fromLatin1(role));
        env.insert(QString::fromLatin1(kChildUrl), url.toString());
        p->setProcessEnvironment(env);
        p->setProgram(QCoreApplication::applicationFilePath());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start();
        return p;
    };
    Platform::SettingsStore::global().clear();
    // The children are separate processes and read the settings from disk, so the clearing has to
    // be written out before the first one starts.
    QVERIFY(Platform::SettingsStore::global().flush());
    std::unique_ptr<QProcess> first = run("first");
    QVERIFY(first->waitForStarted());
    QByteArray out;
    // A read returns what has arrived so far and takes it from the process, so the pieces are
    // gathered: "POST-" in one round and "STAGE" in the next still match.
    QTRY_VERIFY_WITH_TIMEOUT((out += first->readAllStandardOutput()).contains("POST-STAGE"), 60000);
    ::kill(pid_t(first->processId()), SIGKILL); // a crash, a power cut, a kill after a logout time-out
    QVERIFY(first->waitForFinished(5000));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);

    Platform::SettingsStore::reopenGlobal(); // what the first program left on disk
    const OtaModule::PendingReceiverUpdate record = OtaModule::PendingReceiverUpdate::load();
    QVERIFY(record.isValid());
    QCOMPARE(record.place, QStringLiteral("/devices/sim/usb1/hidraw-sim0"));

    std::unique_ptr<QProcess> next = run("next");
    QVERIFY(next->waitForStarted());
    QByteArray result;
    QTRY_VERIFY_WITH_TIMEOUT((result += next->readAllStandardOutput()).contains("FINISHED"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(next->state(), QProcess::NotRunning, 30000);
    QVERIFY2(result.contains("FINISHED offered=1 ok=1 mode=0 whole=1 record=0"), result.constData());
}

void TstPendingReceiverUpdate::quitDuringTheStartUpProbeNeverWaits()
{
    // Nothing at the recorded place, and four nodes elsewhere that take the
    // mode query and never answer it: the probe waits out each one.
    CorantTest::SimEnvironment corant;
    std::vector<std::unique_ptr<SimReceiver::SimReceiver>> silent;
    for (int i = 0; i < 4; ++i) {
        SimReceiver::Config c = OtaTest::receiverConfig(4000);
        c.node = "/dev/hidraw-s" + std::to_string(i);
        c.mode = 1;
        silent.push_back(std::make_unique<SimReceiver::SimReceiver>(corant.backend, c));
        silent.back()->setLinkFault(1, SimReceiver::Fault::Drop, -1);
    }
    std::unique_ptr<SimulatedKavro> sim = WindowTestSetUp::freshSimulation();
    const OtaModule::PendingReceiverUpdate record{QStringLiteral("http://127.0.0.1:9/dongle.ufw"),
                                                  QStringLiteral("2.0.0"), QStringLiteral("ef01"),
                                                  QStringLiteral("/dev/hidraw-sim0#vid_0124&pid_ef01&mi_03"),
                                                  QStringLiteral("/devices/sim/usb1/hidraw-sim0")};
    QVERIFY(record.save());
    HeadphonesDeviceSetup setup = sim->setup();
    setup.clock = &m_clock;
    auto window = std::make_unique<HeadphonesDevice>(setup);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // A recorded frame means that a node has been asked, so the probe is under way. Without this
    // wait the window could go before the probe began, and the case would pass without testing
    // anything.
    const auto asked = [&] {
        return std::any_of(silent.begin(), silent.end(), [](const auto &rx) { return !rx->recorded().empty(); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(), HeadphonesDevice::kPendingReceiverOfferDelayMs + 5000);

    // Started before the window goes, so that a blocking destructor shows up as a gap in the event
    // loop. The 50 ms wait afterwards lets the loop turn again, so that the gap can be measured.
    GuiStallDetector detector;
    detector.start();
    window.reset(); // the quit, while the probe waits for an answer
    QTest::qWait(50);
    QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(), qPrintable(QString::number(detector.longestGapMs())));
    // The probe ends on its own, before its devices go.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    OtaModule::PendingReceiverUpdate::clear();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray role = qgetenv(kChildRole);
    if (!role.isEmpty()) {
        // initTestCase does not run in a child, so the identity is set here; it has to be the
        // parent's for both to open the same settings.
        WindowTestSetUp::useTestIdentity();
        return role == "first" ? firstProgram(QUrl(QString::fromUtf8(qgetenv(kChildUrl)))) : nextProgram();
    }
    TstPendingReceiverUpdate test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PendingReceiverUpdate.moc"
