// The program asked to quit, or the dialog's parent destroyed, while a
// manual update runs: a polite quit is refused by the running dialog, a hard
// exit ends the nested loops early; either way the worker is joined (the
// update runs to its end) and no queued call reaches freed memory. Run
// under the sanitizers. Quitting leaves the thread's event loops refusing
// to run, so the quit case is the last one of this program.
#include "OtaRig.h"

#include "ApiTestSupport.h"
#include "DialogDriver.h"
#include "ServiceRig.h"
#include "sharednode/SharedReceiverNode.h"

#include "api/FirmwareApi.h"

#include <QtTest>

using namespace OtaModule;
using namespace OtaTest;
using Manual = ManualFirmwareOtaCoordinator;

class TstOtaQuit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void parentDestroyedDuringUpdate();
    void quitDuringUpdate(); // last: see above

private:
    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_standin;
    std::unique_ptr<CorantTest::SimEnvironment> m_env;
    std::unique_ptr<SimReceiver::SimReceiver> m_rx;
    std::unique_ptr<ServiceRig> m_rig;
    std::unique_ptr<SharedNode::SharedReceiverNode> m_node;
    std::unique_ptr<EarphoneApi::FirmwareApi> m_api;
    std::vector<std::uint8_t> m_image = makeImage(6000, 3);
    QUrl m_url;
};

void TstOtaQuit::init()
{
    QVERIFY(m_standin.isListening() || m_standin.start());
    m_env = std::make_unique<CorantTest::SimEnvironment>();
    SimReceiver::Config c = receiverConfig(m_image.size(), {headset(1, "Alpha")});
    c.targets[1].plan.blockSizes = {494};
    c.pacing = std::chrono::microseconds(3000); // the transfer lasts long enough to be interrupted
    m_rx = std::make_unique<SimReceiver::SimReceiver>(m_env->backend, c);
    // The headset link's receiver sits on the node of the firmware receiver.
    m_rig = std::make_unique<ServiceRig>(Role::Receiver, fastServiceTimings(), fastProtocolTimings(), false);
    m_node = std::make_unique<SharedNode::SharedReceiverNode>(*m_rig->bus, *m_rig->headset, m_env->backend);
    m_rig->device = m_node->device();
    QVERIFY(m_rig->waitLinkUp());
    m_api = std::make_unique<EarphoneApi::FirmwareApi>();
    ApiTest::pointAt(m_api.get(), m_standin);
    const QByteArray image(reinterpret_cast<const char *>(m_image.data()), int(m_image.size()));
    m_url = m_standin.serveBytes("/files/fw.ufw", image, "application/octet-stream");
}

void TstOtaQuit::cleanup()
{
    // The update session is exclusive: the headset link kept off the node.
    QVERIFY2(m_node->touchesDuringUpdate() == 0, m_node->firstTouch().c_str());
    m_api.reset();
    m_node.reset();
    m_rig.reset();
    m_rx.reset();
    m_env.reset();
}

static bool transferring(UpdateDownloadProgressDialog &d)
{
    return d.lastPercent() > 0 && d.lastPercent() < 100 && d.state() == UpdateDownloadProgressDialog::State::Running;
}

void TstOtaQuit::parentDestroyedDuringUpdate()
{
    auto *window = new QWidget;
    auto manual = std::make_unique<Manual>(m_rig->service.get(), m_api.get(), window);
    manual->setTimings(fastOtaTimings());
    QSignalSpy finished(manual.get(), &Manual::upgradeFinished);
    DialogDriver driver(*manual);
    driver.then(&transferring, [&](UpdateDownloadProgressDialog &) { delete window; });
    manual->startUpgrade(Manual::Headset, m_url.toString(), "1.2.0", "1.1.0", "4a55");
    QVERIFY(driver.steps.empty());
    QVERIFY(!manual->isBusy());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true); // the worker's own result
    QVERIFY(m_rx->received(1, 1) == m_image);
    QVERIFY(!m_rig->service->isExclusiveOtaSessionActive());
    QTest::qWait(100); // late queued calls of the finished attempt find nothing to touch
    manual.reset();
}

void TstOtaQuit::quitDuringUpdate()
{
    auto manual = std::make_unique<Manual>(m_rig->service.get(), m_api.get(), nullptr);
    manual->setTimings(fastOtaTimings());
    QSignalSpy finished(manual.get(), &Manual::upgradeFinished);
    DialogDriver driver(*manual);
    bool busyWhenQuit = false;
    bool dialogStayed = false;
    driver.then(&transferring, [&](UpdateDownloadProgressDialog &) {
        busyWhenQuit = manual->isBusy();
        QCoreApplication::quit(); // asks the windows to close: the running dialog refuses
    });
    driver.then(&transferring, [&](UpdateDownloadProgressDialog &d) {
        dialogStayed = d.isVisible();
        QCoreApplication::exit(0); // unconditional: every loop of the thread ends now
    });
    QTimer::singleShot(0, manual.get(), [&] {
        manual->startUpgrade(Manual::Headset, m_url.toString(), "1.2.0", "1.1.0", "4a55");
    });
    QCoreApplication::exec(); // the program's own loop, which quit ends
    QVERIFY(busyWhenQuit);
    QVERIFY(dialogStayed);
    QVERIFY(driver.steps.empty());
    QVERIFY(!manual->isBusy());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(m_rx->received(1, 1) == m_image);
    QVERIFY(!m_rig->service->isExclusiveOtaSessionActive());
    manual.reset();
}

QTEST_MAIN(TstOtaQuit)
#include "tst_OtaQuit.moc"
