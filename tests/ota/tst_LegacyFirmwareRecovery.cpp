// The legacy recovery: a receiver that fails the identity check is offered
// a one-tap update from the local firmware folder. End to end with the real
// HID protocol service on the simulated HID bus and the real libcorant with
// the simulated receiver beneath it.
#include "OtaRig.h"

#include "ServiceRig.h"

#include "ota/ui/LegacyFirmwareRecoveryCoordinator.h"
#include "ota/ui/LegacyRecoveryDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <deque>

using namespace OtaModule;
using namespace OtaTest;
using Legacy = LegacyFirmwareRecoveryCoordinator;

namespace {

// Runs steps against the recovery dialog while its exec blocks the test.
struct Poller
{
    struct Step
    {
        std::function<bool(LegacyRecoveryDialog &)> when;
        std::function<void(LegacyRecoveryDialog &)> act;
    };
    // The dialog's exec runs a nested event loop, and this 5 ms timer fires inside it, which lets
    // steps run while the test function is blocked. The connection needs no context object because
    // the timer is a member and ends with the Poller.
    explicit Poller(Legacy &legacy)
        : legacy(legacy)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start();
    }
    // Steps run first in, first out, at most one per tick; a later condition is not even tried
    // until the earlier steps have run.
    void then(std::function<bool(LegacyRecoveryDialog &)> when, std::function<void(LegacyRecoveryDialog &)> act)
    {
        steps.push_back({std::move(when), std::move(act)});
    }
    void tick()
    {
        LegacyRecoveryDialog *d = legacy.dialog();
        // Ticks before the prompt is shown or after it has closed do nothing, so a step whose
        // condition is plain true waits for a visible dialog.
        if (!d || !d->isVisible())
            return;
        // Sampled before the step runs, since the step may close the dialog. Equal values are
        // kept, one per tick.
        if (auto *bar = d->findChild<QProgressBar *>(); bar && bar->isVisible())
            bars.push_back(bar->value());
        if (!steps.empty() && steps.front().when(*d)) {
            // Taken off the queue before it acts: an act that clicks a button may run an event
            // loop of its own, and a tick in there must find the next step, not this one again.
            Step s = std::move(steps.front());
            steps.pop_front();
            s.act(*d);
        } else if (deadline.hasExpired() && !timedOut) {
            // Leaves the upgrading state first, because the dialog stays open against a close
            // while it is upgrading. The flag makes this happen once and lets the test tell a
            // stall from a normal end.
            timedOut = true;
            d->setUpgrading(false);
            d->reject();
        }
    }
    Legacy &legacy;
    QTimer timer;
    // Runs from construction, so time spent before the dialog appears counts too.
    QDeadlineTimer deadline{30000};
    std::deque<Step> steps;
    std::vector<int> bars;
    bool timedOut = false;
};

// Matches the whole text; null when no button carries it.
QPushButton *button(QDialog &d, const QString &text)
{
    for (QPushButton *b : d.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QLabel *label(QDialog &d, const QString &startsWith)
{
    for (QLabel *l : d.findChildren<QLabel *>())
        if (l->text().startsWith(startsWith))
            return l;
    return nullptr;
}

// Both parts are needed: the first prompt is not upgrading either and differs only by its title,
// while the upgrade itself is told apart by isUpgrading.
bool resultShown(LegacyRecoveryDialog &d)
{
    return !d.isUpgrading() && d.windowTitle() != QString("固件版本过低");
}

} // namespace

// Every test function and data row gets its own bus, receiver, service and folder from init. The
// coordinator is a local of each test, so it is gone before cleanup takes away the service it was
// given.
class TstLegacyFirmwareRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneTapUpdateFromTheFirmwareFolder();
    void noFirmwareInTheFolder();
    void laterAndIdleTimeoutCloseThePrompt_data();
    void laterAndIdleTimeoutCloseThePrompt();
    void triggersThatAreIgnored_data();
    void triggersThatAreIgnored();
    void progressLinesFillBothHalves();

private:
    void writePackage(const QString &name, const std::vector<std::uint8_t> &bytes);
    std::unique_ptr<Legacy> makeLegacy();

    std::unique_ptr<CorantTest::SimEnvironment> m_env;
    std::unique_ptr<SimReceiver::SimReceiver> m_rx;
    std::unique_ptr<ServiceRig> m_rig;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Different seeds give the two images different bytes, so a package sent to the wrong channel
    // shows up in the comparison.
    std::vector<std::uint8_t> m_headsetImage = makeImage(3000, 11);
    std::vector<std::uint8_t> m_dongleImage = makeImage(3000, 12);
};

void TstLegacyFirmwareRecovery::init()
{
    m_env = std::make_unique<CorantTest::SimEnvironment>();
    // Built on the environment's backend, so the environment comes first. The 3000 matches the
    // length of both images.
    m_rx = std::make_unique<SimReceiver::SimReceiver>(m_env->backend, receiverConfig(3000));
    m_rig = std::make_unique<ServiceRig>(Role::Receiver, fastServiceTimings(), fastProtocolTimings(), false);
    m_folder = std::make_unique<QTemporaryDir>();
}

// The receiver goes before the environment whose backend it was given, and the service goes before
// both.
void TstLegacyFirmwareRecovery::cleanup()
{
    m_rig.reset();
    m_rx.reset();
    m_env.reset();
    m_folder.reset();
}

// The file is flushed and closed when f leaves scope, so the package is complete on disk before
// the caller goes on.
void TstLegacyFirmwareRecovery::writePackage(const QString &name, const std::vector<std::uint8_t> &bytes)
{
    QFile f(m_folder->filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
}

std::unique_ptr<Legacy> TstLegacyFirmwareRecovery::makeLegacy()
{
    auto legacy = std::make_unique<Legacy>(m_rig->service.get());
    OtaUpgradeConfig c = engineConfig();
    // Replaces the folder name in engineConfig with this test's own, which is empty until
    // writePackage is called.
    c.firmwareDir = m_folder->path().toStdString();
    legacy->setConfig(c);
    legacy->setTimings(fastOtaTimings());
    return legacy;
}

void TstLegacyFirmwareRecovery::oneTapUpdateFromTheFirmwareFolder()
{
    writePackage("headset_v2.ufw", m_headsetImage);
    writePackage("Dongle_v2.UFW", m_dongleImage);
    auto legacy = makeLegacy();
    // Declared after the coordinator it refers to, so that it is destroyed first.
    Poller poller(*legacy);
    bool escapeIgnored = false, secondIgnored = false;
    QString devicesLine, title, result;
    poller.then([](LegacyRecoveryDialog &) { return true; }, [&](LegacyRecoveryDialog &d) {
        QCOMPARE(d.windowTitle(), QString("固件版本过低"));
        QCOMPARE(legacy->state(), Legacy::Showing);
        // A failure of another id while the prompt is up must leave the state at Showing.
        legacy->onProtocolValidationFailed(m_rig->service->currentDeviceId() + "x", HidProtocolService::IdentityRejected);
        secondIgnored = legacy->state() == Legacy::Showing;
        button(d, "一键升级")->click();
    });
    // Tries both ways of dismissing the dialog in mid-upgrade; it has to stay visible after the
    // two of them.
    poller.then([](LegacyRecoveryDialog &d) { return d.isUpgrading(); }, [&](LegacyRecoveryDialog &d) {
        QTest::keyClick(&d, Qt::Key_Escape);
        d.close();
        escapeIgnored = d.isVisible();
    });
    poller.then(&resultShown, [&](LegacyRecoveryDialog &d) {
        title = d.windowTitle();
        devicesLine = label(d, "Dongle：")->text();
        if (QLabel *l = label(d, "升级"))
            result = l->text();
        // Set before the dialog is closed, so that the reconnect awaited at the end of the test
        // meets an accepted identity.
        m_rig->headset->setIdentity(HeadsetProtocol::kCompanyIdentifier, 1, 0xEF01); // the new firmware passes
        button(d, "确定")->click();
    });

    // The receiver answers with an identity the protocol does not accept.
    m_rig->headset->setIdentity(0x1234, 1, 0xEF01);
    // Plugging in is the only trigger here: the service's own failed validation has to reach the
    // coordinator, where other tests call it by hand.
    m_rig->plug();
    // Idle alone would hold before the prompt has appeared, and an empty queue alone holds while
    // the last step is still acting.
    QTRY_VERIFY_WITH_TIMEOUT(legacy->state() == Legacy::Idle && poller.steps.empty(), 30000);
    QVERIFY(!poller.timedOut);
    QVERIFY(secondIgnored);
    QVERIFY(escapeIgnored);
    QCOMPARE(title, QString("升级完成"));
    QCOMPARE(devicesLine, QString("Dongle：USB Receiver\n远端：Alpha、Bravo"));
    QCOMPARE(result, QString("升级完成。\n\n若设备已更新，请等待几秒后自动重新连接。"));
    // Headsets 1 and 3 both take the headset package, and channel 2, the receiver itself, takes
    // the dongle one.
    QVERIFY(m_rx->received(1, 1) == m_headsetImage);
    QVERIFY(m_rx->received(3, 1) == m_headsetImage);
    QVERIFY(m_rx->received(kReceiverChannel, 1) == m_dongleImage);
    QVERIFY(std::is_sorted(poller.bars.begin(), poller.bars.end())); // never moves back
    // Some sample from 1 to 50 must exist, which shows that the headset half was drawn and the bar
    // did not jump from 0 into the dongle half.
    QVERIFY(std::find(poller.bars.begin(), poller.bars.end(), 50) != poller.bars.end()
            || std::any_of(poller.bars.begin(), poller.bars.end(), [](int v) { return v > 0 && v <= 50; }));
    QVERIFY(m_rig->waitLinkUp(8000)); // auto-reconnect resumed and the device came back
}

void TstLegacyFirmwareRecovery::noFirmwareInTheFolder()
{
    // The link comes up normally and the failure is reported by hand below; no package is written,
    // so the folder stays empty.
    m_rig->plug();
    QVERIFY(m_rig->waitLinkUp());
    auto legacy = makeLegacy();
    Poller poller(*legacy);
    QString result, confirm;
    poller.then([](LegacyRecoveryDialog &) { return true; },
                [&](LegacyRecoveryDialog &d) { button(d, "一键升级")->click(); });
    poller.then(&resultShown, [&](LegacyRecoveryDialog &d) {
        QCOMPARE(d.windowTitle(), QString("升级失败"));
        result = label(d, "升级未成功")->text();
        button(d, "关闭")->click();
    });
    legacy->onProtocolValidationFailed(m_rig->service->currentDeviceId(), HidProtocolService::ValidationTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(legacy->state() == Legacy::Idle && poller.steps.empty(), 30000);
    QCOMPARE(result, QString("升级未成功：\n\n未找到可用固件：请将耳机（remote）与 dongle 的 .ufw 放入应用程序目录下的 "
                             "firmware 文件夹。"));
    // Headset 1 has taken no complete image.
    QCOMPARE(m_rx->completedPasses(1, 1), 0);
}

void TstLegacyFirmwareRecovery::laterAndIdleTimeoutCloseThePrompt_data()
{
    QTest::addColumn<bool>("idle");
    QTest::newRow("later") << false;
    QTest::newRow("no input") << true;
}

void TstLegacyFirmwareRecovery::laterAndIdleTimeoutCloseThePrompt()
{
    QFETCH(bool, idle);
    m_rig->plug();
    QVERIFY(m_rig->waitLinkUp());
    auto legacy = makeLegacy();
    OtaTimings t = fastOtaTimings();
    // With 80 ms the prompt closes by itself; with ten minutes only the button can close it within
    // the test's wait.
    t.recoveryPromptIdleMs = idle ? 80 : 600000;
    legacy->setTimings(t);
    Poller poller(*legacy);
    bool shown = false;
    // In the idle row this step only notes that the dialog was seen and touches nothing, leaving
    // the time-out to end it.
    poller.then([](LegacyRecoveryDialog &) { return true; }, [&](LegacyRecoveryDialog &d) {
        shown = true;
        if (!idle)
            button(d, "稍后")->click();
    });
    const QString id = m_rig->service->currentDeviceId();
    legacy->onProtocolValidationFailed(id, HidProtocolService::IdentityRejected);
    // The call returns with the prompt still pending; the dialog appears once the wait below runs
    // the event loop.
    QCOMPARE(legacy->state(), Legacy::Prompted);
    QTRY_VERIFY(shown && legacy->state() == Legacy::Idle);
    QVERIFY(!legacy->dialog());
    // Once idle it answers the next failure again.
    legacy->onProtocolValidationFailed(id, HidProtocolService::IdentityRejected);
    QCOMPARE(legacy->state(), Legacy::Prompted);
}

void TstLegacyFirmwareRecovery::triggersThatAreIgnored_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("disabled") << "disabled";
    QTest::newRow("another device") << "other";
    QTest::newRow("transport lost") << "transport";
    QTest::newRow("exclusive session") << "exclusive";
    QTest::newRow("empty id") << "empty";
}

void TstLegacyFirmwareRecovery::triggersThatAreIgnored()
{
    QFETCH(QString, why);
    auto legacy = makeLegacy();
    // This id and reason are of the kind that is acted on; each row spoils one condition, so the
    // row's name tells which check kept the prompt away.
    QString id = "/dev/hidraw-sim0#vid_0124&pid_ef01&mi_03";
    auto reason = HidProtocolService::IdentityRejected;
    if (why == "disabled")
        legacy->setRecoveryEnabled(false);
    else if (why == "other")
        id = "/dev/hidraw-sim0#vid_3654&pid_4a55&mi_00";
    else if (why == "transport")
        reason = HidProtocolService::TransportLostDuringValidation;
    else if (why == "exclusive")
        m_rig->service->beginExclusiveOtaSession();
    else
        id.clear();
    legacy->onProtocolValidationFailed(id, reason);
    // Runs the event loop for a while, so that a prompt put off to a later turn would be noticed.
    QTest::qWait(30);
    QCOMPARE(legacy->state(), Legacy::Idle);
    QVERIFY(!legacy->dialog());
    // Called whichever row ran, including those that began no session.
    m_rig->service->endExclusiveOtaSession();
}

void TstLegacyFirmwareRecovery::progressLinesFillBothHalves()
{
    // Starts at a value no progress line gives, so the comparisons show that the parser wrote it.
    int p = -1;
    QVERIFY(Legacy::parseRecoveryProgressLine("Remote OTA progress (channel 1): 100/100", &p));
    // The headsets fill 0 to 50 and the dongle 50 to 100, so the same 100/100 reads as 50 on a
    // remote line and 100 on a dongle line.
    QCOMPARE(p, 50);
    QVERIFY(Legacy::parseRecoveryProgressLine("Dongle OTA progress: 100/100", &p));
    QCOMPARE(p, 100);
    // A line without a count is turned down by the return value.
    QVERIFY(!Legacy::parseRecoveryProgressLine("Dongle OTA finished", &p));
}

QTEST_MAIN(TstLegacyFirmwareRecovery)
#include "tst_LegacyFirmwareRecovery.moc"
