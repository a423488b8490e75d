// The manual firmware update end to end: the download from the stand-in
// service, the dialog, the exclusive session with the real HID protocol
// service on the simulated HID bus, and the real libcorant with the
// simulated receiver and its headsets beneath it.
// The simulated receiver first: it has a member named like Qt's emit keyword.
#include "OtaRig.h"

#include "ApiTestSupport.h"
#include "DialogDriver.h"
#include "PixelCheck.h"
#include "ServiceRig.h"
#include "sharednode/SharedReceiverNode.h"

#include "api/FirmwareApi.h"
#include "ota/engine/OtaUpgradeManager.h"
#include "ota/ui/LegacyFirmwareRecoveryCoordinator.h"
#include "ota/ui/PendingReceiverProbe.h"
#include "ota/ui/PendingReceiverUpdate.h"
#include "platform/SettingsStore.h"
#include "ui/updates/UpdateDownloadGradientBar.h"
#include "protocol/VidPidKey.h"
#include "resources/KavroI18n.h"

#include <QTranslator>

#include <QtTest>

using namespace OtaModule;
using namespace OtaTest;
using Manual = ManualFirmwareOtaCoordinator;

namespace {

// mkpath() also succeeds when the directory is already there, so every caller can use this without
// setup. Its result is not looked at: a directory that cannot be made shows up when the caller
// verifies that its picture was saved.
QString galleryFile(const QString &name)
{
    QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR));
    return QDir(QStringLiteral(KAVRO_GALLERY_DIR)).filePath(name);
}

// True as soon as one pixel of the area lies within the tolerance, so a thin stroke of text is
// enough. An empty area gives false, because neither loop runs.
bool anyPixelNear(const QImage &image, const QRect &area, QColor colour, int tolerance)
{
    // bottom() and right() of a QRect are the last row and column inside it, hence <=. The
    // contains() test lets the area reach past the picture: such positions are skipped instead of
    // read.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && near(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

} // namespace

class TstManualFirmwareOta : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headsetUpdate();
    void receiverTwoStagesWithGrabs();
    void headsetErrorThenRetrySucceeds();
    void headsetLostAfterItsModeSwitchAsksToRestartIt();
    void receiverLeftInPostModeFinishedByRetry_data();
    void receiverLeftInPostModeFinishedByRetry();
    void recordOfAnotherPortNeverBindsTheHeldReceiver_data();
    void recordOfAnotherPortNeverBindsTheHeldReceiver();
    void runThatNeverReadTheModeKeepsTheRecord_data();
    void runThatNeverReadTheModeKeepsTheRecord();
    void singleRecordOfAnEarlierVersionIsKept();
    void downloadFailures_data();
    void downloadFailures();
    void unplugMidTransferThenSecondRun();
    void secondStartWhileRunningIsIgnored();
    void englishCatalogue();
    void defaultHintWithoutAConnectedDevice();

private:
    // Also called by tests to swap the receiver that init() made for one with another
    // configuration. The new one is built on the backend before the assignment destroys the old
    // one, so pointers and references into the old receiver are dead after this call.
    void startReceiver(SimReceiver::Config c) { m_rx = std::make_unique<SimReceiver::SimReceiver>(m_env->backend, std::move(c)); }
    // Gives an empty QUrl when the service's answer does not come in time, so the caller has to
    // check isValid().
    QUrl offerUrl(const QByteArray &image);
    // A failed QVERIFY in here marks the test as failed but returns only from this helper; the
    // calling step goes on.
    void grab(UpdateDownloadProgressDialog &d, const QString &name);

    // Records of unfinished receiver updates stay in the store between tests, since init() does
    // not remove them. A test that depends on them calls PendingReceiverUpdate::clear() first.
    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_standin;
    std::unique_ptr<CorantTest::SimEnvironment> m_env;
    std::unique_ptr<SimReceiver::SimReceiver> m_rx;
    std::unique_ptr<ServiceRig> m_rig;
    std::unique_ptr<SharedNode::SharedReceiverNode> m_node;
    std::unique_ptr<EarphoneApi::FirmwareApi> m_api;
    std::unique_ptr<Manual> m_manual;
    std::unique_ptr<QSignalSpy> m_finished;
    // Made once and never changed. The receiver's configuration takes its size and the transfer
    // checks compare against its bytes, so served file, configuration and expectation cannot drift
    // apart.
    std::vector<std::uint8_t> m_image = makeImage(4000, 7);
};

void TstManualFirmwareOta::init()
{
    QVERIFY(m_standin.isListening() || m_standin.start());
    m_standin.clearFaults();
    m_standin.clearRequests();
    m_env = std::make_unique<CorantTest::SimEnvironment>();
    startReceiver(receiverConfig(m_image.size(), {headset(1, "Alpha")}));
    // The headset link's receiver sits on the node of the firmware receiver.
    m_rig = std::make_unique<ServiceRig>(Role::Receiver, fastServiceTimings(), fastProtocolTimings(), false);
    // The node keeps the rig's bus and headset and the environment's simulated backend in use, so
    // all three must exist before it and outlive it. Its device is handed to the rig before the
    // wait for the link, as the link is to come up through this node.
    m_node = std::make_unique<SharedNode::SharedReceiverNode>(*m_rig->bus, *m_rig->headset, m_env->backend);
    m_rig->device = m_node->device();
    QVERIFY(m_rig->waitLinkUp());
    m_api = std::make_unique<EarphoneApi::FirmwareApi>();
    ApiTest::pointAt(m_api.get(), m_standin);
    // The coordinator works on the service and the API client through plain pointers and owns
    // neither; cleanup() has to destroy it before both.
    m_manual = std::make_unique<Manual>(m_rig->service.get(), m_api.get(), nullptr);
    // Long enough for the driver to see the short-lived states under load.
    OtaTimings t = fastOtaTimings();
    t.firstPhaseDelayMs = 300;
    t.nextPhaseDelayMs = 150;
    t.headsetRestartWaitMs = 500;
    m_manual->setTimings(t);
    // A new spy for each row, so the index 0 and the sizes that the tests check count only the
    // signals of that row.
    m_finished = std::make_unique<QSignalSpy>(m_manual.get(), &Manual::upgradeFinished);
}

void TstManualFirmwareOta::cleanup()
{
    // The update session is exclusive: the headset link kept off the node.
    QVERIFY2(m_node->touchesDuringUpdate() == 0, m_node->firstTouch().c_str());
    // Users go before what they use: the spy before the coordinator, the node before the rig and
    // the environment, the coordinator before client and service, and the receiver before the
    // backend it is plugged into.
    m_finished.reset();
    m_node.reset();
    m_manual.reset();
    m_api.reset();
    m_rig.reset();
    m_rx.reset();
    m_env.reset();
}

// Takes the way of a real offer: the file is served, its address is put into the product's
// firmware information under "firmware2", and the API client fetches that information and yields
// the address. Most tests skip this and use the served address directly.
QUrl TstManualFirmwareOta::offerUrl(const QByteArray &image)
{
    // The offer the service makes for the product points at the stand-in's file.
    const QUrl file = m_standin.serveBytes("/files/fw.ufw", image, "application/octet-stream");
    m_standin.backend().setFirmwareInfo(
        "4a55", QJsonObject{{"firmware2", QJsonObject{{"version", "1.2.0"}, {"url", file.toString()}}}});
    // The spy must exist before the request goes out, or an early answer would be missed and the
    // wait would run its full five seconds.
    QSignalSpy got(m_api.get(), &EarphoneApi::FirmwareApi::pcFirmwareInfoReceived);
    m_api->requestPcFirmwareInfo("4a55");
    if (!got.wait(5000))
        return {};
    return QUrl(got.at(0).at(0).value<EarphoneApi::PcFirmwareInfoResult>().firmware2Url);
}

void TstManualFirmwareOta::grab(UpdateDownloadProgressDialog &d, const QString &name)
{
    const QImage image = d.grab().toImage();
    QVERIFY(image.save(galleryFile(name)));
}

// The plain successful run, checked from all sides: the bytes the headset got, the session's begin
// and end, the percent values, the order of the status lines and the return of the link.
void TstManualFirmwareOta::headsetUpdate()
{
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = offerUrl(image);
    QVERIFY(url.isValid());
    QCOMPARE(normalizeVidPidKey(m_rig->service->currentDeviceId()), QString("vid_0124&pid_ef01"));

    DialogDriver driver(*m_manual);
    bool exclusiveWhileRunning = false;
    // Called on the driver's looks at the dialog, beside the steps. The flag is only ever raised,
    // so one look during the session is enough and looks before its begin do no harm.
    driver.also([&](UpdateDownloadProgressDialog &) {
        exclusiveWhileRunning = exclusiveWhileRunning || m_rig->service->isExclusiveOtaSessionActive();
    });
    QImage success;
    // The session is looked at before the click, because the click closes the dialog and so ends
    // the run.
    driver.then(&DialogDriver::succeeded, [&](UpdateDownloadProgressDialog &d) {
        success = d.grab().toImage();
        QVERIFY(success.save(galleryFile("ota_headset_succeeded.png")));
        QVERIFY(m_rig->service->isExclusiveOtaSessionActive()); // handed back only when the dialog closes
        DialogDriver::clickAction(d);
    });
    m_manual->startUpgrade(Manual::Headset, url.toString(), " 1.2.0 ", "1.1.0", "4a55");

    QVERIFY(!driver.timedOut);
    // One signal for the whole run, carrying success, an empty message and the target it was
    // started with.
    QCOMPARE(m_finished->size(), 1);
    QCOMPARE(m_finished->at(0).at(0).toBool(), true);
    QCOMPARE(m_finished->at(0).at(1).toString(), QString());
    QCOMPARE(m_finished->at(0).at(2).value<Manual::Target>(), Manual::Headset);
    QVERIFY(m_rx->received(1, 1) == m_image);
    QVERIFY(exclusiveWhileRunning);
    QVERIFY(!m_manual->isBusy());
    // The opening 0, the download's indeterminate state, then only upwards to 100.
    QCOMPARE(driver.percents.front(), 0);
    // -1 stands for the indeterminate state and would break the order check, so it is required
    // here and then left out. A run of 0, -1, 0, 40, 100 becomes 0, 0, 40, 100, which passes
    // because is_sorted accepts equal neighbours; 0, 40, 0 would fail.
    QVERIFY(std::find(driver.percents.begin(), driver.percents.end(), -1) != driver.percents.end());
    std::vector<int> known;
    for (int p : driver.percents)
        if (p >= 0)
            known.push_back(p);
    QVERIFY(std::is_sorted(known.begin(), known.end()));
    QCOMPARE(known.back(), 100);
    // Every line in its order, the short-lived ones too.
    const QStringList wanted{"更新中 0%", "下载固件中...", "准备升级...", "等待耳机重启...", "更新成功"};
    // Searches for the lines as a subsequence: each search begins behind the last hit, so other
    // lines such as further percent values may stand between them. With at = -1 the first search
    // begins at index 0. A missing line gives next = -1, which is never greater than at, so
    // missing and misplaced lines fail in the same check.
    qsizetype at = -1;
    for (const QString &s : wanted) {
        const qsizetype next = driver.statuses.indexOf(s, at + 1);
        QVERIFY2(next > at, qPrintable(s + " missing or out of order: " + driver.statuses.join(" | ")));
        at = next;
    }
    QCOMPARE(driver.statuses.last(), QString("更新成功"));
    // Only the lower half of the picture is searched, and one nearly white pixel there is enough.
    QVERIFY(anyPixelNear(success, QRect(0, success.height() / 2, success.width(), success.height() / 2),
                         QColor("#FFFFFF"), 40));
    // The link comes back and validates again.
    QVERIFY(!m_rig->service->isExclusiveOtaSessionActive());
    QVERIFY(m_rig->waitLinkUp(8000));
}

// A receiver that needs a restart in the middle of its update. The dialog is caught at three
// points, and the image has to arrive whole in both stages.
void TstManualFirmwareOta::receiverTwoStagesWithGrabs()
{
    SimReceiver::Config c = receiverConfig(m_image.size(), {headset(1, "Alpha")});
    // This splits the receiver's update in two: the first stage, a restart into the post mode,
    // then the second stage.
    c.targets[kReceiverChannel].loaderFirst = true;
    // It comes back under its post-mode ids only after the engine's first
    // look, so the engine waits one reopen interval at 40 %.
    c.restartDelay = std::chrono::milliseconds(300);
    startReceiver(c);
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = m_standin.serveBytes("/files/dongle.ufw", image, "application/octet-stream");

    DialogDriver driver(*m_manual);
    // Preparing: the phase is armed; 40 %: stage 1 ends there while the
    // receiver restarts into its post mode.
    driver.then([](UpdateDownloadProgressDialog &d) { return d.statusLabel()->text() == "准备升级..."; },
                [&](UpdateDownloadProgressDialog &d) { grab(d, "ota_receiver_preparing.png"); });
    // The steps run in the order in which they were added, so this one is looked for only after
    // the preparing picture was taken.
    driver.then([](UpdateDownloadProgressDialog &d) { return d.lastPercent() == 40; },
                [&](UpdateDownloadProgressDialog &d) {
                    QCOMPARE(d.statusLabel()->text(), QString("更新中 40%"));
                    grab(d, "ota_receiver_40.png");
                    // The bar is filled to a bit past a third, empty beyond.
                    const QImage shot = d.grab().toImage();
                    const QRect bar = d.progressBar()->geometry();
                    // The samples at 30 % and 70 % of the width lie on either side of the 40 %
                    // mark, so they must differ. In a bar 200 pixels wide they are 60 and 140
                    // pixels from its left edge. The sample at 90 % must match the one at 70 %,
                    // which shows that the fill really ended before both.
                    const QColor filled = shot.pixelColor(bar.left() + bar.width() * 30 / 100, bar.center().y());
                    const QColor empty = shot.pixelColor(bar.left() + bar.width() * 70 / 100, bar.center().y());
                    QVERIFY(!near(filled, empty, 40));
                    QVERIFY(near(empty, shot.pixelColor(bar.left() + bar.width() * 90 / 100, bar.center().y()), 10));
                });
    driver.then(&DialogDriver::succeeded, [&](UpdateDownloadProgressDialog &d) {
        QVERIFY(!d.statusLabel()->text().contains("等待")); // a receiver shows success at once
        grab(d, "ota_receiver_succeeded.png");
        DialogDriver::clickAction(d);
    });
    m_manual->startUpgrade(Manual::Receiver, url.toString(), "2.0.0", "1.0.0", "ef01");
    QVERIFY(!driver.timedOut);
    // Without this, a picture step whose state never appeared could go unnoticed while the update
    // itself succeeded.
    QVERIFY(driver.steps.empty());
    QCOMPARE(m_finished->at(0).at(0).toBool(), true);
    // The first stage and the second each carry the full image; the second does not continue where
    // the first stopped.
    QVERIFY(m_rx->received(kReceiverChannel, 0) == m_image);
    QVERIFY(m_rx->received(kReceiverChannel, 1) == m_image);
}

void TstManualFirmwareOta::headsetLostAfterItsModeSwitchAsksToRestartIt()
{
    // Restarted into its loader, the headset never links again by itself:
    // no retry can reach it, so the text says what the user can do.
    SimReceiver::Config c = receiverConfig(m_image.size(), {headset(1, "Alpha")});
    c.targets[1].loaderFirst = true;
    // Together with loaderFirst this makes the loss permanent: the headset restarts in the middle
    // of the update and stays away, for the first try and for the retry.
    c.neverRejoin = true;
    startReceiver(c);
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = m_standin.serveBytes("/files/fw.ufw", image, "application/octet-stream");
    DialogDriver driver(*m_manual);
    QStringList tooltips;
    driver.then(&DialogDriver::failed, [&](UpdateDownloadProgressDialog &d) {
        tooltips << d.statusLabel()->toolTip();
        DialogDriver::clickAction(d);
    });
    // The second failure needs a step of its own, as each step is used once. The first click
    // starts the retry, and closing here ends the run; both tries must give the same advice.
    driver.then(&DialogDriver::failed, [&](UpdateDownloadProgressDialog &d) {
        tooltips << d.statusLabel()->toolTip();
        DialogDriver::close(d);
    });
    m_manual->startUpgrade(Manual::Headset, url.toString(), "1.2.0", "1.1.0", "4a55");
    QVERIFY(!driver.timedOut);
    QCOMPARE(tooltips.size(), 2);
    QCOMPARE(tooltips.at(0), QString("未找到耳机。请将耳机关机后重新开机，连接后再重试。"));
    QCOMPARE(tooltips.at(1), tooltips.at(0));
    QCOMPARE(m_finished->at(0).at(0).toBool(), false);
}

// A refusal by the headset, then a retry from the same dialog. Both tries belong to one run: two
// downloads and two phases, but a single upgradeFinished, which reports the outcome of the last
// try.
void TstManualFirmwareOta::headsetErrorThenRetrySucceeds()
{
    SimReceiver::Config c = receiverConfig(m_image.size(), {headset(1, "Alpha")});
    c.targets[1].verdict = 1; // the headset refuses the update
    startReceiver(c);
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = m_standin.serveBytes("/files/fw.ufw", image, "application/octet-stream");

    DialogDriver driver(*m_manual);
    QString tooltip;
    driver.then(&DialogDriver::failed, [&](UpdateDownloadProgressDialog &d) {
        tooltip = d.statusLabel()->toolTip();
        const QImage shot = d.grab().toImage();
        QVERIFY(shot.save(galleryFile("ota_headset_failed_retry.png")));
        QCOMPARE(d.actionButton()->text(), QString("重试"));
        QCOMPARE(d.statusLabel()->text(), QString("更新失败"));
        QVERIFY(anyPixelNear(shot, d.statusLabel()->geometry(), QColor("#FF0000"), 60));
        // Has to happen before the click: the retry begins with it and must meet a headset that
        // accepts.
        m_rx->mutateTarget(1, [](SimReceiver::UpdateTarget &t) { t.verdict = 0; });
        DialogDriver::clickAction(d); // retry: a fresh download and a fresh engine
    });
    int phases = 0;
    driver.then(&DialogDriver::succeeded, [&](UpdateDownloadProgressDialog &d) {
        phases = m_manual->sessionCoordinator().phaseCount(); // the retry was the session's second phase
        DialogDriver::clickAction(d);
    });
    m_manual->startUpgrade(Manual::Headset, url.toString(), "1.2.0", "1.1.0", "4a55");
    QVERIFY(!driver.timedOut);
    QCOMPARE(phases, 2);
    QVERIFY(!tooltip.isEmpty());
    // That text only says that the update was not completed. The tip must name something more
    // exact.
    QVERIFY(tooltip != "耳机固件升级未完成。");
    // The retry fetches the file again and does not reuse the bytes of the first try.
    QCOMPARE(m_standin.requestCount("/files/fw.ufw"), 2);
    QCOMPARE(m_finished->size(), 1);
    QCOMPARE(m_finished->at(0).at(0).toBool(), true);
    QVERIFY(m_rx->received(1, 1) == m_image);
    QVERIFY(m_rig->waitLinkUp(8000));
}

void TstManualFirmwareOta::receiverLeftInPostModeFinishedByRetry_data()
{
    QTest::addColumn<int>("opcode");
    // How many frames with the opcode pass before the unplugging. With 0x03 and 1 the first
    // request goes through and the second one triggers it, which is the one of the post stage;
    // with 0xE7 and 0 the first such frame does.
    QTest::addColumn<int>("skip");
    QTest::addColumn<bool>("moved"); // plugged back into another port
    // Stage 1 asks for the target information once; the post stage asks again.
    QTest::newRow("unplugged as the post stage begins") << 0x03 << 1 << false;
    QTest::newRow("unplugged at the finishing command") << 0xE7 << 0 << false;
    QTest::newRow("unplugged as the post stage begins, back at another port") << 0x03 << 1 << true;
}

// The receiver vanishes after its mode switch, and the retry has to find it in post mode and
// finish the job. The record of the pending update is followed throughout: kept at the failure,
// moved along if the port changed, and gone after success.
void TstManualFirmwareOta::receiverLeftInPostModeFinishedByRetry()
{
    QFETCH(int, opcode);
    QFETCH(int, skip);
    QFETCH(bool, moved);
    SimReceiver::Config c = receiverConfig(m_image.size(), {headset(1, "Alpha")});
    c.targets[kReceiverChannel].loaderFirst = true;
    startReceiver(c);
    // Armed before the start, so that the frames are counted from the first one of the run.
    m_rx->unplugAfter(std::uint8_t(opcode), skip);
    const QString newPlace = "/devices/sim/usb3/hidraw-c0";
    // The retry's record, once written before its first frame.
    bool sawNewPlace = false;
    qsizetype mostEntries = 0;
    QTimer watch;
    // The record at the new place exists only between the start of the retry and its success, when
    // it is removed, so a look after the run would find nothing. The timer reads the store during
    // the run instead. It keeps the largest number of entries seen: 2 would mean that old and new
    // record stood side by side.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QList<PendingReceiverUpdate> all = PendingReceiverUpdate::loadAll();
        mostEntries = std::max(mostEntries, all.size());
        sawNewPlace = sawNewPlace || (all.size() == 1 && all.first().place == newPlace);
    });
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = m_standin.serveBytes("/files/dongle.ufw", image, "application/octet-stream");

    PendingReceiverUpdate::clear();
    // Read while the link is still up, since the service reports no device once it is gone.
    const QString deviceId = m_rig->service->currentDeviceId();
    DialogDriver driver(*m_manual);
    // Neither 0 nor 1, the two modes compared here, so the check below also fails if the failure
    // step never ran.
    std::uint8_t modeAtFailure = 0xFF;
    PendingReceiverUpdate pending;
    driver.then(&DialogDriver::failed, [&](UpdateDownloadProgressDialog &d) {
        modeAtFailure = m_rx->mode();
        pending = PendingReceiverUpdate::load(); // kept for the next start
        // It comes back under its post-mode ids, which the HID layer does not know.
        if (moved)
            m_rx->replugAt("/dev/hidraw-c0", newPlace.toStdString());
        else
            m_rx->replug();
        // Started after the replugging and before the retry, so the first looks may still find the
        // record at its old place. That is harmless: it counts as one entry and does not raise
        // sawNewPlace.
        watch.start(2);
        DialogDriver::clickAction(d);
    });
    driver.then(&DialogDriver::succeeded, &DialogDriver::clickAction);
    m_manual->startUpgrade(Manual::Receiver, url.toString(), "2.0.0", "1.0.0", "ef01");
    QVERIFY(!driver.timedOut);
    QVERIFY(driver.steps.empty());
    QCOMPARE(int(modeAtFailure), 1);
    QCOMPARE(pending.downloadUrl, url.toString());
    QCOMPARE(pending.targetVersion, QString("2.0.0"));
    QCOMPARE(pending.productId, QString("ef01"));
    QCOMPARE(pending.deviceId, deviceId);
    if (moved) { // the record followed the receiver, in place of the old one
        QVERIFY(sawNewPlace);
        QCOMPARE(mostEntries, qsizetype(1));
    }
    QVERIFY(!PendingReceiverUpdate::load().isValid()); // done once the receiver is updated
    QCOMPARE(m_finished->size(), 1);
    QCOMPARE(m_finished->at(0).at(0).toBool(), true);
    // The receiver has left the post mode, so it is not merely loaded but back in normal work.
    QCOMPARE(int(m_rx->mode()), 0);
    QVERIFY(m_rx->received(kReceiverChannel, 1) == m_image);
    // At least one, because a receiver pulled at the finishing command may have taken the image
    // before the retry sends it again.
    QVERIFY(m_rx->completedPasses(kReceiverChannel, 1) >= 1);
}

void TstManualFirmwareOta::recordOfAnotherPortNeverBindsTheHeldReceiver_data()
{
    QTest::addColumn<bool>("aWaits");    // receiver A waits in its post mode, with its record
    QTest::addColumn<bool>("sameImage"); // the record names the image of this update
    QTest::newRow("B with another image while A waits") << true << false;
    QTest::newRow("B with the image of A's record") << true << true;
    // Pulled at its mode switch, B came back in its normal mode at another
    // port: its record still names the old one.
    QTest::newRow("B's own record names its old port") << false << true;
}

// The headset link holds receiver B while the store has a record for some other port. The update
// must go to B in each row, and a record of A must survive it untouched.
void TstManualFirmwareOta::recordOfAnotherPortNeverBindsTheHeldReceiver()
{
    QFETCH(bool, aWaits);
    QFETCH(bool, sameImage);
    // B is the receiver the headset link holds.
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = m_standin.serveBytes("/files/dongle.ufw", image, "application/octet-stream");
    // Both addresses deliver the same bytes. What makes the record name another image is the
    // address alone, so the received data says nothing about which record was used.
    const QUrl otherUrl = m_standin.serveBytes("/files/other.ufw", image, "application/octet-stream");
    std::unique_ptr<SimReceiver::SimReceiver> a;
    // A port with no simulated receiver on it. It stays in use for the row without A, where the
    // record points to a place that is now empty.
    QString recordedPlace = "/devices/sim/usb2/hidraw-old";
    if (aWaits) {
        // A has no headsets, a node of its own and mode 1, so it sits on the same backend as B,
        // already in post mode, when the update starts.
        SimReceiver::Config c = receiverConfig(m_image.size());
        c.node = "/dev/hidraw-a0";
        c.mode = 1;
        a = std::make_unique<SimReceiver::SimReceiver>(m_env->backend, c);
        recordedPlace = QString::fromStdString(OtaUpgradeManager::placeOf(a->devicePath()));
    }
    PendingReceiverUpdate::clear();
    // The fields in order are address, version, product id, device id and place. Product and
    // version match the coming update in all rows; only address and place vary.
    const PendingReceiverUpdate record{sameImage ? url.toString() : otherUrl.toString(), "2.0.0", "ef01",
                                       "/dev/hidraw-a0#vid_0124&pid_ef01&mi_03", recordedPlace};
    QVERIFY(record.save());

    DialogDriver driver(*m_manual);
    driver.then(&DialogDriver::succeeded, &DialogDriver::clickAction);
    driver.then(&DialogDriver::failed, &DialogDriver::close);
    m_manual->startUpgrade(Manual::Receiver, url.toString(), "2.0.0", "1.0.0", "ef01");
    QVERIFY(!driver.timedOut);
    QCOMPARE(m_finished->size(), 1);
    QCOMPARE(m_finished->at(0).at(0).toBool(), true);
    QVERIFY(m_rx->received(kReceiverChannel, 1) == m_image);
    // The finished update must leave no record at B's own port, whatever the record of the other
    // port looked like.
    const QString bPlace = QString::fromStdString(OtaUpgradeManager::placeOf(m_rx->devicePath()));
    QVERIFY(!PendingReceiverUpdate::loadAt(bPlace).isValid());
    // The row without A ends here: there is no second receiver to examine or to offer.
    if (!a)
        return;
    for (const auto &f : a->recorded())
        QVERIFY2(f.opcode != 0, "an update frame reached the receiver in post mode");
    QCOMPARE(int(a->mode()), 1);
    // A's entry stays, and A is offered at the next start (whose probe
    // comes before the headset link opens anything).
    QVERIFY(PendingReceiverUpdate::loadAt(recordedPlace).isValid());
    m_rig->unplug();
    // The service notices the unplugging only through the event loop, so the probe has to wait
    // until it reports no device.
    QTRY_VERIFY(m_rig->service->currentDeviceId().isEmpty());
    // The probe must give both the place where a receiver waits and the record that belongs to it,
    // and here the two have to agree.
    const PendingReceiverProbe::Found found = PendingReceiverProbe::find();
    QCOMPARE(int(found.kind), int(PendingReceiverProbe::Found::Waiting));
    QCOMPARE(found.place, recordedPlace);
    QCOMPARE(found.record.place, recordedPlace);
    PendingReceiverUpdate::clear();
}

void TstManualFirmwareOta::runThatNeverReadTheModeKeepsTheRecord_data()
{
    QTest::addColumn<int>("fault"); // 0 one mode answer lost, 1 pulled in the settle, 2 another product at the place
    QTest::newRow("one lost mode answer") << 0;
    QTest::newRow("pulled before the mode query") << 1;
    QTest::newRow("another product of the vendor at the recorded place") << 2;
}

// A run on a recorded receiver that ends before the mode is known, in three ways. Each row expects
// a failed run and the record still stored under its place.
void TstManualFirmwareOta::runThatNeverReadTheModeKeepsTheRecord()
{
    QFETCH(int, fault);
    const bool pulledInTheSettle = fault == 1;
    // Left in its post mode by an earlier run, with its record; the offer
    // of the next start is accepted.
    SimReceiver::Config c = receiverConfig(m_image.size(), {headset(1, "Alpha")});
    c.mode = 1;
    if (fault == 2) {
        // The receiver went elsewhere; this one answers mode 0 under ids of its own.
        c.mode = 0;
        // Other ids on the same port: the place alone matches the record, and that must not be
        // enough to update this device.
        c.vendorId = 0x3654;
        c.productId = 0x1234;
    }
    startReceiver(c);
    const QString place = QString::fromStdString(OtaUpgradeManager::placeOf(m_rx->devicePath()));
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = m_standin.serveBytes("/files/dongle.ufw", image, "application/octet-stream");
    PendingReceiverUpdate::clear();
    const PendingReceiverUpdate record{url.toString(), "2.0.0", "ef01", m_rig->service->currentDeviceId(), place};
    QVERIFY(record.save());
    // Starts again from the fast timings, so the longer delays from init() do not apply here. The
    // settle of 600 ms is the window in which the timer below, which looks every 2 ms, has to pull
    // the receiver.
    OtaTimings t = fastOtaTimings();
    t.settleBeforeUpgradeMs = 600;
    m_manual->setTimings(t);
    QTimer pull;
    if (pulledInTheSettle) {
        // Once the run has read the receiver's list, before the settle ends.
        QObject::connect(&pull, &QTimer::timeout, [&] {
            // The first recorded frame shows that the run has reached the receiver. The timer
            // stops itself, so the receiver is pulled once.
            if (!m_rx->recorded().empty()) {
                pull.stop();
                m_rx->unplug();
            }
        });
        pull.start(2);
    } else if (fault == 0) {
        m_rx->setLinkFault(1, SimReceiver::Fault::Drop); // the mode query
    }
    QString tip;
    DialogDriver driver(*m_manual);
    driver.then(&DialogDriver::failed, [&](UpdateDownloadProgressDialog &d) {
        tip = d.statusLabel()->toolTip();
        DialogDriver::close(d);
    });
    // Has to precede startUpgrade(): it binds the run to the receiver at the recorded place, as
    // accepting the offer does.
    m_manual->takeRecordedReceiver(record, place);
    m_manual->startUpgrade(Manual::Receiver, url.toString(), "2.0.0", "-", "ef01");
    QVERIFY(!driver.timedOut);
    QCOMPARE(m_finished->at(0).at(0).toBool(), false);
    if (fault == 0)
        QCOMPARE(tip, QString("接收器未应答模式查询。"));
    for (const auto &f : m_rx->recorded())
        QVERIFY2(f.opcode != 0, "an update frame went out");
    // This device is in mode 0 and is not the one waiting, so the probe part below does not apply.
    // The record is checked and removed here instead.
    if (fault == 2) { // its answer is not the receiver's
        QCOMPARE(tip, QString("not the receiver of this update"));
        QCOMPARE(PendingReceiverUpdate::loadAt(place).downloadUrl, url.toString());
        PendingReceiverUpdate::clear();
        return;
    }
    QCOMPARE(int(m_rx->mode()), 1);
    // Nothing proved the receiver back in its normal mode: the record stays
    // and the next start offers it.
    QCOMPARE(PendingReceiverUpdate::loadAt(place).downloadUrl, url.toString());
    // The headset link is taken away first, as at a start where nothing is open yet. After that
    // the receiver is plugged in again, which the row that pulled it needs before the probe can
    // find it.
    m_rig->unplug();
    QTRY_VERIFY(m_rig->service->currentDeviceId().isEmpty());
    m_rx->replug();
    const PendingReceiverProbe::Found found = PendingReceiverProbe::find();
    QCOMPARE(int(found.kind), int(PendingReceiverProbe::Found::Waiting));
    QCOMPARE(found.place, place);
    PendingReceiverUpdate::clear();
}

void TstManualFirmwareOta::singleRecordOfAnEarlierVersionIsKept()
{
    // An earlier version kept one record in a group of its own.
    PendingReceiverUpdate::clear();
    Platform::SettingsStore &s = Platform::SettingsStore::global();
    // With the list removed, the five single keys are the only source, so the record read next can
    // come from nowhere else.
    s.remove("Firmware/PendingReceiverUpdates");
    s.setValue("Firmware/PendingReceiverUpdate/url", "http://host/a.ufw");
    s.setValue("Firmware/PendingReceiverUpdate/version", "2.0.0");
    s.setValue("Firmware/PendingReceiverUpdate/productId", "ef01");
    s.setValue("Firmware/PendingReceiverUpdate/deviceId", "/dev/hidraw3#vid_0124&pid_ef01&mi_03");
    s.setValue("Firmware/PendingReceiverUpdate/place", "/devices/usb1/1-2");
    const PendingReceiverUpdate a = PendingReceiverUpdate::loadAt("/devices/usb1/1-2");
    QCOMPARE(a.downloadUrl, QString("http://host/a.ufw"));
    QCOMPARE(a.deviceId, QString("/dev/hidraw3#vid_0124&pid_ef01&mi_03"));
    // Another receiver's record joins it; clearing that one leaves it.
    QVERIFY((PendingReceiverUpdate{"http://host/b.ufw", "3.0.0", "ef01", "", "/devices/usb1/1-4"}.save()));
    QCOMPARE(PendingReceiverUpdate::loadAll().size(), 2);
    QVERIFY(!s.contains("Firmware/PendingReceiverUpdate/url"));
    QVERIFY(PendingReceiverUpdate::clearAt("/devices/usb1/1-4"));
    QCOMPARE(PendingReceiverUpdate::loadAll().size(), 1);
    QCOMPARE(PendingReceiverUpdate::load().place, QString("/devices/usb1/1-2"));
    // Found at another port: the record moves in one write.
    QVERIFY((PendingReceiverUpdate{"http://host/a.ufw", "2.0.0", "ef01", "", "/devices/usb1/1-3"}.save("/devices/usb1/1-2")));
    QCOMPARE(PendingReceiverUpdate::loadAll().size(), 1);
    QCOMPARE(PendingReceiverUpdate::load().place, QString("/devices/usb1/1-3"));
    // An unreadable list is ignored with a warning, never taken for a record.
    s.setValue("Firmware/PendingReceiverUpdates", "[{\"url\": ");
    QTest::ignoreMessage(QtWarningMsg, "[ManualOTA] pending receiver updates: stored list unreadable, ignored");
    QVERIFY(PendingReceiverUpdate::loadAll().isEmpty());
    PendingReceiverUpdate::clear();
}

void TstManualFirmwareOta::downloadFailures_data()
{
    QTest::addColumn<int>("fault"); // 0: HTTP 404, 1: empty body
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("404") << 0 << "HTTP 404";
    QTest::newRow("empty body") << 1 << "Empty firmware file";
}

// The file is served normally and the fault laid over it. The first failure is answered with a
// retry and the second by closing, so the same tip must appear twice and two requests must be
// counted.
void TstManualFirmwareOta::downloadFailures()
{
    QFETCH(int, fault);
    QFETCH(QString, tooltip);
    const QUrl url = m_standin.serveBytes("/files/gone.ufw", "x", "application/octet-stream");
    m_standin.setFault("/files/gone.ufw", fault == 0 ? Standin::Fault::httpStatus(404) : Standin::Fault::emptyBody());
    DialogDriver driver(*m_manual);
    QStringList tips;
    driver.then(&DialogDriver::failed, [&](UpdateDownloadProgressDialog &d) {
        tips << d.statusLabel()->toolTip();
        DialogDriver::clickAction(d);
    });
    driver.then(&DialogDriver::failed, [&](UpdateDownloadProgressDialog &d) {
        tips << d.statusLabel()->toolTip();
        DialogDriver::close(d);
    });
    m_manual->startUpgrade(Manual::Headset, url.toString(), "1.2.0", "1.1.0", "4a55");
    QVERIFY(!driver.timedOut);
    // The parentheses keep the comma inside the braces from being taken as one between macro
    // arguments.
    QCOMPARE(tips, (QStringList{tooltip, tooltip}));
    QCOMPARE(m_standin.requestCount("/files/gone.ufw"), 2);
    QCOMPARE(m_finished->size(), 1);
    QCOMPARE(m_finished->at(0).at(0).toBool(), false);
    // Closing the dialog after a failure is reported as a cancel by the user; the reason of the
    // failure is shown only in the tip.
    QCOMPARE(m_finished->at(0).at(1).toString(), QString("用户取消"));
    // The session never began; the link was only kept from reconnecting.
    QCOMPARE(m_manual->sessionCoordinator().phaseCount(), 0);
    QVERIFY(m_rig->waitLinkUp(8000));
}

void TstManualFirmwareOta::unplugMidTransferThenSecondRun()
{
    SimReceiver::Config c = receiverConfig(m_image.size(), {headset(1, "Alpha")});
    c.targets[1].plan.blockSizes = {494};
    // Three blocks of 494 bytes are 1482 of the 4000 bytes, so the headset is cut off well inside
    // the image and not at either end.
    c.targets[1].plan.unplugAfterBlocks = 3;
    startReceiver(c);
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = m_standin.serveBytes("/files/fw.ufw", image, "application/octet-stream");
    {
        // In a block of its own, so this driver is gone before the second run gets a new one and
        // its leftover steps cannot act on the new dialog.
        DialogDriver driver(*m_manual);
        driver.then(&DialogDriver::failed, &DialogDriver::close);
        m_manual->startUpgrade(Manual::Headset, url.toString(), "1.2.0", "1.1.0", "4a55");
        QVERIFY(!driver.timedOut);
    }
    QCOMPARE(m_finished->at(0).at(0).toBool(), false);
    QVERIFY(!m_rig->service->isExclusiveOtaSessionActive());
    QVERIFY(m_rig->waitLinkUp(8000)); // the device was handed back

    m_rx->replug();
    // A negative count switches the unplugging off. Without it the second run would break at the
    // same block.
    m_rx->mutateTarget(1, [](SimReceiver::UpdateTarget &t) { t.plan.unplugAfterBlocks = -1; });
    DialogDriver driver(*m_manual);
    driver.then(&DialogDriver::succeeded, &DialogDriver::clickAction);
    m_manual->startUpgrade(Manual::Headset, url.toString(), "1.2.0", "1.1.0", "4a55");
    QVERIFY(!driver.timedOut);
    // The spy has seen both runs, so the second result is at index 1. The same coordinator served
    // both, which shows that a failed run leaves it usable.
    QCOMPARE(m_finished->size(), 2);
    QCOMPARE(m_finished->at(1).at(0).toBool(), true);
    QVERIFY(m_rx->received(1, 1) == m_image);
}

void TstManualFirmwareOta::secondStartWhileRunningIsIgnored()
{
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = m_standin.serveBytes("/files/fw.ufw", image, "application/octet-stream");
    DialogDriver driver(*m_manual);
    UpdateDownloadProgressDialog *first = nullptr;
    LegacyFirmwareRecoveryCoordinator legacy(m_rig->service.get());
    legacy.setManualUpdateCoordinator(m_manual.get());
    bool legacyStayedIdle = false;
    // The condition is always true, so the step runs at the first look at the dialog, while the
    // update is in progress.
    driver.then([](UpdateDownloadProgressDialog &) { return true; }, [&](UpdateDownloadProgressDialog &d) {
        first = &d;
        QVERIFY(m_manual->isBusy());
        // A call from within the running update, with another target. The final signal naming
        // Headset shows that it did not replace the first request.
        m_manual->startUpgrade(Manual::Receiver, url.toString(), "9", "8", "x"); // returns at once
        QCOMPARE(m_manual->progressDialog(), &d);
        // The recovery keeps away from a device that a manual update holds.
        legacy.onProtocolValidationFailed("/dev/hidraw-sim0#vid_0124&pid_ef01&mi_03",
                                          HidProtocolService::IdentityRejected);
        legacyStayedIdle = legacy.state() == LegacyFirmwareRecoveryCoordinator::Idle;
    });
    driver.then(&DialogDriver::succeeded, &DialogDriver::clickAction);
    m_manual->startUpgrade(Manual::Headset, url.toString(), "1.2.0", "1.1.0", "4a55");
    // The pointer is only tested for null, as proof that the step ran; the dialog it named has
    // closed by now.
    QVERIFY(first);
    QVERIFY(legacyStayedIdle);
    QCOMPARE(m_finished->size(), 1);
    QCOMPARE(m_finished->at(0).at(2).value<Manual::Target>(), Manual::Headset);

    // Without a service or a client nothing is shown.
    Manual orphan(nullptr, m_api.get(), nullptr);
    QSignalSpy none(&orphan, &Manual::upgradeFinished);
    orphan.startUpgrade(Manual::Headset, url.toString(), "1", "0", "x");
    QVERIFY(!orphan.progressDialog());
    QCOMPARE(none.size(), 0);
}

void TstManualFirmwareOta::englishCatalogue()
{
    QTranslator english;
    QVERIFY(KavroI18n::loadCatalogue(english, "en_US"));
    // Has to be in place before the dialog is made, as the texts are translated when they are set.
    QCoreApplication::installTranslator(&english);
    const QUrl url = m_standin.serveBytes("/files/gone.ufw", "x", "application/octet-stream");
    m_standin.setFault("/files/gone.ufw", Standin::Fault::httpStatus(500));
    DialogDriver driver(*m_manual);
    QString title;
    driver.then(&DialogDriver::failed, [&](UpdateDownloadProgressDialog &d) {
        title = d.titleLabel()->text();
        grab(d, "ota_receiver_failed_en.png");
        DialogDriver::close(d);
    });
    m_manual->startUpgrade(Manual::Receiver, url.toString(), "2.0.0", "1.0.0", "ef01");
    // The engine's refusals, as the failure tip shows them.
    const std::pair<const char *, const char *> refusals[] = {
        {"cannot save the update record", "Cannot save the update record."},
        {"receiver does not answer the mode query", "The receiver does not answer the mode query."},
        {"receiver place on the bus unknown", "The receiver's place on the USB bus is unknown."},
        {kReceiverNotFound, "Receiver not found."},
        {kSeveralReceiversWaiting, "Several receivers are waiting for their update. Leave one plugged in and try again."}};
    for (const auto &[engine, shown] : refusals)
        QCOMPARE(Manual::failureDetail(engine), QString(shown));
    QCoreApplication::removeTranslator(&english);
    // Title and final message were stored as finished strings while the catalogue was active, so
    // removing the translator does not change them.
    QCOMPARE(title, QString("Receiver Firmware Update"));
    QCOMPARE(m_finished->at(0).at(1).toString(), QString("Canceled by user"));
}

void TstManualFirmwareOta::defaultHintWithoutAConnectedDevice()
{
    // Nothing on the headset link: the engine looks for the default ids and
    // prefers no path.
    m_rig->unplug();
    // Waits until the service has dropped the device id; before that, the run could still take its
    // ids from the device that was connected.
    QTRY_VERIFY(m_rig->service->currentDeviceId().isEmpty());
    SimReceiver::Config c = receiverConfig(m_image.size(), {headset(1, "Alpha")});
    // A receiver under the default ids. No device is connected to give a hint, so the run can only
    // succeed by searching for these.
    c.vendorId = 0x3654;
    c.productId = 0x4a55;
    startReceiver(c);
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    const QUrl url = m_standin.serveBytes("/files/fw.ufw", image, "application/octet-stream");
    DialogDriver driver(*m_manual);
    driver.then(&DialogDriver::succeeded, &DialogDriver::clickAction);
    m_manual->startUpgrade(Manual::Headset, url.toString(), "1.2.0", "1.1.0", "4a55");
    QVERIFY(!driver.timedOut);
    QCOMPARE(m_finished->at(0).at(0).toBool(), true);
    QVERIFY(m_rx->received(1, 1) == m_image);
}

// The class is declared in this source file, so the generated meta-object code has to be included
// here, after the declaration, for the program to link.
QTEST_MAIN(TstManualFirmwareOta)
#include "tst_ManualFirmwareOta.moc"
