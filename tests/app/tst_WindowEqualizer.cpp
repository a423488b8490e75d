// The custom equalizer in the whole window over the simulated headset, driven
// by clicks on the window: what a question on a slot acts on when the
// headset's answer to a slot change never comes.
#include "GuiStallDetector.h"
#include "app/WindowTestSetUp.h"

#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/sidebar/AudioSettingsMenuItem.h"
#include "app/sidebar/EQSubMenuItem.h"
#include "app/sidebar/MoreSettingsMenuItem.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "eq/EQPresetDocument.h"
#include "eq/ui/ConfirmDialog.h"
#include "eq/ui/curve/EQCurveEditor.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "pages/more/MoreSettingsActionButton.h"
#include "pages/more/MoreSettingsContent.h"
#include "platform/MonotonicClock.h"
#include "protocol/HidProtocolService.h"
#include "protocol/ProtocolTypes.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "ui/widgets/CloudToast.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using Fault = SimHeadset::SimulatedHeadset::FaultKind;

class TestWindowEqualizer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aResetConfirmedAfterARefusedSendLeavesTheConfirmedSlot();
    void aSendAnsweredAfterAFactoryResetConfirmsNothing();
    void aLostOrLateAnswerShowsWhatTheHeadsetHolds_data();
    void aLostOrLateAnswerShowsWhatTheHeadsetHolds();
    void aLostReSendOfAnEditKeepsTheHeadsetsCurve();
    void aFactoryResetAnsweredLateShowsTheResetCurve();

private:
    QString slotFile(int slot) const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
               + QStringLiteral("/CustomEQ/slot%1.json").arg(slot);
    }
    double savedGain(int slot, int band) const
    {
        QFile f(slotFile(slot));
        if (!f.open(QIODevice::ReadOnly))
            return qQNaN();
        return QJsonDocument::fromJson(f.readAll()).object().value("sound").toArray().at(band).toString().toDouble();
    }
    // With a response time-out, answers later than it count as lost.
    EQCustomContent *openCustomEqualizer(int responseTimeoutMs = 0);
    bool restoreFactorySettings();

    QTemporaryDir m_home;
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
    Platform::ManualClock m_clock;
};

void TestWindowEqualizer::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
}

void TestWindowEqualizer::init()
{
    m_sim = WindowTestSetUp::freshSimulation();
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

void TestWindowEqualizer::cleanup()
{
    m_window.reset();
    m_sim.reset();
}

// The window with the device page open on the custom equalizer tab, reached
// by clicks on the sidebar and the tab.
EQCustomContent *TestWindowEqualizer::openCustomEqualizer(int responseTimeoutMs)
{
    HeadphonesDeviceSetup setup = m_sim->setup();
    setup.clock = &m_clock;
    if (responseTimeoutMs > 0) {
        setup.hid.protocol.responseTimeoutMs = responseTimeoutMs;
        setup.hid.protocol.cleanupIntervalMs = 50;
    }
    m_window = std::make_unique<HeadphonesDevice>(setup);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()) || !WindowTestSetUp::openDevicePage(*m_sim, *m_window))
        return nullptr;
    return WindowTestSetUp::openCustomEqualizerTab(*m_window);
}

// Slot 1 (+3.3 dB) is confirmed on the headset; slot 2 is clicked and the
// headset never answers. The reset question, asked for slot 2, is still
// open when the window puts slot 1 back: confirming it resets nothing.
void TestWindowEqualizer::aResetConfirmedAfterARefusedSendLeavesTheConfirmedSlot()
{
    QList<EQBandSlot> bands = EQPresetDocument::defaultBandSlots();
    bands[4].gainDb = 3.3;
    QVERIFY(QDir().mkpath(QFileInfo(slotFile(0)).path()));
    QFile file(slotFile(0));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(EQPresetDocument::buildPresetJson(bands, QString(), 0, true)).toJson());
    file.close();

    EQCustomContent *custom = openCustomEqualizer();
    QVERIFY(custom);
    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    QVERIFY(WindowInput::click(custom->slotButton(0)));
    QVERIFY(sent.wait(5000));
    QTRY_COMPARE(m_window->confirmedEqId(), QStringLiteral("0"));
    QCOMPARE(int(m_sim->headset().eq().gains[4]), 330);
    QTRY_COMPARE(custom->curveEditor()->pointFreqGain(4).y(), 3.3);

    GuiStallDetector detector;
    detector.start();
    m_sim->headset().addAnswerFault(Fault::Drop, 0x20);
    QVERIFY(WindowInput::click(custom->slotButton(1)));
    QCOMPARE(custom->currentSlot(), 1);
    QTest::qWait(60);

    // Answered once the selection is back on slot 1, or given up (declined)
    // so that a failing run never hangs. The checks poll: the question's
    // own loop runs beneath them.
    bool revertedWhileAsked = false;
    QTimer answer;
    QElapsedTimer since;
    since.start();
    connect(&answer, &QTimer::timeout, this, [&] {
        QDialog *dialog = currentConfirmDialog();
        if (!dialog || !dialog->isVisible())
            return;
        if (custom->currentSlot() == 0 && !revertedWhileAsked) {
            revertedWhileAsked = true;
            since.restart();
            return;
        }
        if (revertedWhileAsked && since.elapsed() > 100) {
            answer.stop();
            auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirmDialogConfirm"));
            if (!confirm || !WindowInput::click(confirm))
                dialog->reject();
        } else if (!revertedWhileAsked && since.elapsed() > 10000) {
            answer.stop();
            dialog->reject();
        }
    });
    answer.start(10);
    QWidget *reset = nullptr;
    for (CustomClickableLabel *label : custom->findChildren<CustomClickableLabel *>())
        if (label->text() == QStringLiteral("重置"))
            reset = label;
    QVERIFY(reset);
    QVERIFY(WindowInput::click(reset)); // returns once the question is answered
    QVERIFY(revertedWhileAsked);
    QVERIFY(!currentConfirmDialog());
    QTest::qWait(700); // past the 500 ms save

    QCOMPARE(m_window->contentsBar()->coordinator()->activeId(), QStringLiteral("0"));
    QCOMPARE(custom->currentSlot(), 0);
    QCOMPARE(custom->curveEditor()->pointFreqGain(4).y(), 3.3);
    QCOMPARE(savedGain(0, 4), 3.3);
    QCOMPARE(int(m_sim->headset().eq().gains[4]), 330);
    QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(), qPrintable(QString::number(detector.longestGapMs())));
}

// Slot 3 is on its way when the headset is reset to its factory state; its
// late answer belongs to a request the reset has made void. A refused send
// afterwards falls back to the reset's preset, not to slot 3.
void TestWindowEqualizer::aSendAnsweredAfterAFactoryResetConfirmsNothing()
{
    EQCustomContent *custom = openCustomEqualizer();
    QVERIFY(custom);
    EQActiveProfileCoordinator *coordinator = m_window->contentsBar()->coordinator();
    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    QSignalSpy reset(m_window->hidService(), &HidProtocolService::factoryResetSucceeded);
    m_sim->headset().addAnswerFault(Fault::Delay, 0x20, 1, 800);
    QVERIFY(WindowInput::click(custom->slotButton(2)));

    QWidget *moreItem = m_window->settingsBar()->moreSettingsItem();
    QVERIFY(WindowInput::click(moreItem, QPoint(moreItem->width() / 2, 20)));
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    QTRY_VERIFY(more->isVisible());
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        QDialog *dialog = more->factoryConfirmDialog();
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("确定") && WindowInput::click(b))
                return;
        dialog->reject();
    });
    answer.start(10);
    QVERIFY(WindowInput::click(more->restoreButton()));
    QVERIFY(reset.count() == 1 || reset.wait(5000));
    QCOMPARE(sent.count(), 0); // slot 3's answer is still to come
    QCOMPARE(coordinator->source(), EQActiveProfileCoordinator::OfficialBasic);
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 5000);
    QTest::qWait(50);
    QCOMPARE(m_window->confirmedEqSource(), EQActiveProfileCoordinator::OfficialBasic);
    QCOMPARE(coordinator->source(), EQActiveProfileCoordinator::OfficialBasic);

    // A refused send now.
    QSignalSpy failed(m_window->hidService(), &HidProtocolService::eqSendFailed);
    m_sim->headset().addAnswerFault(Fault::Drop, 0x20);
    coordinator->setActiveSelection(EQActiveProfileCoordinator::Custom, QStringLiteral("1"));
    QVERIFY(failed.wait(10000));
    QTRY_COMPARE(coordinator->source(), EQActiveProfileCoordinator::OfficialBasic);
    QCOMPARE(custom->currentSlot(), -1);
}

// Slot 1 is confirmed; slot 2 is clicked and its answer is late or lost.
// Once the send has failed, the page shows what the headset then holds.
void TestWindowEqualizer::aLostOrLateAnswerShowsWhatTheHeadsetHolds_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("heldSlot");
    QTest::newRow("taken, answered late") << int(Fault::Delay) << 1;
    QTest::newRow("taken, answer lost") << int(Fault::ApplyDrop) << 1;
    QTest::newRow("never reached the headset") << int(Fault::Drop) << 0;
}

void TestWindowEqualizer::aLostOrLateAnswerShowsWhatTheHeadsetHolds()
{
    QFETCH(int, fault);
    QFETCH(int, heldSlot);
    constexpr int kTimeoutMs = 300;
    EQCustomContent *custom = openCustomEqualizer(kTimeoutMs);
    QVERIFY(custom);
    EQActiveProfileCoordinator *coordinator = m_window->contentsBar()->coordinator();
    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    QSignalSpy failed(m_window->hidService(), &HidProtocolService::eqSendFailed);
    QVERIFY(WindowInput::click(custom->slotButton(0)));
    QVERIFY(sent.wait(5000));
    QTRY_COMPARE(m_window->confirmedEqId(), QStringLiteral("0"));

    GuiStallDetector detector;
    detector.start();
    m_sim->headset().addAnswerFault(Fault(fault), HeadsetProtocol::Command::SetEqData, 1, kTimeoutMs * 4);
    QVERIFY(WindowInput::click(custom->slotButton(1)));
    QVERIFY(failed.wait(kTimeoutMs * 10));
    QCOMPARE(int(m_sim->headset().eq().index), 100 + heldSlot);
    const QString held = QString::number(heldSlot);
    QTRY_COMPARE(coordinator->activeId(), held);
    QTRY_COMPARE(custom->currentSlot(), heldSlot);
    QCOMPARE(m_window->confirmedEqId(), held);
    QTest::qWait(kTimeoutMs * 4); // the late answer, if any, has come and gone
    QCOMPARE(coordinator->source(), EQActiveProfileCoordinator::Custom);
    QCOMPARE(coordinator->activeId(), held);
    QCOMPARE(int(m_sim->headset().eq().index), 100 + heldSlot);
    QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(), qPrintable(QString::number(detector.longestGapMs())));
}

// Slot 1 is active and confirmed; a point is dragged, and the re-send of
// the edited curve never reaches the headset. The toast says the last
// setting is back: the curve, and the slot kept, are the headset's.
void TestWindowEqualizer::aLostReSendOfAnEditKeepsTheHeadsetsCurve()
{
    constexpr int kTimeoutMs = 300;
    EQCustomContent *custom = openCustomEqualizer(kTimeoutMs);
    QVERIFY(custom);
    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    QSignalSpy failed(m_window->hidService(), &HidProtocolService::eqSendFailed);
    QVERIFY(WindowInput::click(custom->slotButton(0)));
    QVERIFY(sent.wait(5000));
    QTRY_COMPARE(m_window->confirmedEqId(), QStringLiteral("0"));
    EQCurveEditor *curve = custom->curveEditor();
    QTRY_COMPARE(curve->pointFreqGain(4).y(), 0.0);

    // The slot's own curve is loaded a moment after the click, and the
    // headset may confirm before that.
    QTRY_VERIFY(custom->currentSlot() == 0 && !custom->isSlotLoadPending());
    m_sim->headset().addAnswerFault(Fault::Drop, HeadsetProtocol::Command::SetEqData);
    const WindowInput::Target point = WindowInput::locate(curve->viewport(), curve->pointViewportPosition(4).toPoint());
    QVERIFY(WindowInput::drag(point, point.point + QPoint(0, -40), 8));
    QVERIFY(curve->pointFreqGain(4).y() > 1.0);
    QVERIFY(failed.wait(5000));
    QCOMPARE(m_window->contentsBar()->cloudPage()->toast()->lastText(), QStringLiteral("设备下发失败，已恢复上次配置"));
    const HeadsetProtocol::EQData held = m_sim->headset().eq();
    QCOMPARE(int(held.index), 100);
    QTRY_COMPARE(curve->pointFreqGain(4).y(), held.gains[4] / 100.0);
    QCOMPARE(curve->pointFreqGain(4).x(), double(held.frequencies[4]));
    QTest::qWait(700); // past the page's 500 ms save
    QCOMPARE(savedGain(0, 4), held.gains[4] / 100.0);
    QCOMPARE(curve->pointFreqGain(4).y(), held.gains[4] / 100.0);
    QCOMPARE(m_window->contentsBar()->coordinator()->activeId(), QStringLiteral("0"));
}

bool TestWindowEqualizer::restoreFactorySettings()
{
    QWidget *moreItem = m_window->settingsBar()->moreSettingsItem();
    if (!WindowInput::click(moreItem, QPoint(moreItem->width() / 2, 20)))
        return false;
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    if (!QTest::qWaitFor([more] { return more->isVisible(); }, 3000))
        return false;
    auto *answer = new QTimer(this);
    connect(answer, &QTimer::timeout, this, [answer, more] {
        QDialog *dialog = more->factoryConfirmDialog();
        if (!dialog || !dialog->isVisible())
            return;
        answer->deleteLater();
        answer->stop();
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("确定") && WindowInput::click(b))
                return;
        dialog->reject();
    });
    answer->start(10);
    return WindowInput::click(more->restoreButton());
}

// Slot 2 is active when a factory reset is asked for; the headset resets
// but answers after the time-out. The window shows the reset's preset.
void TestWindowEqualizer::aFactoryResetAnsweredLateShowsTheResetCurve()
{
    constexpr int kTimeoutMs = 300;
    EQCustomContent *custom = openCustomEqualizer(kTimeoutMs);
    QVERIFY(custom);
    EQActiveProfileCoordinator *coordinator = m_window->contentsBar()->coordinator();
    QSignalSpy sent(m_window->hidService(), &HidProtocolService::eqSendSucceeded);
    QSignalSpy failed(m_window->hidService(), &HidProtocolService::factoryResetFailed);
    QVERIFY(WindowInput::click(custom->slotButton(1)));
    QVERIFY(sent.wait(5000));
    QTRY_COMPARE(m_window->confirmedEqId(), QStringLiteral("1"));
    QCOMPARE(int(m_sim->headset().eq().index), 101);

    m_sim->headset().addAnswerFault(Fault::Delay, HeadsetProtocol::Command::FactoryReset, 1, kTimeoutMs * 4);
    QVERIFY(restoreFactorySettings());
    QVERIFY(failed.count() == 1 || failed.wait(kTimeoutMs * 10));
    QCOMPARE(int(m_sim->headset().eq().index), 1);
    QTRY_COMPARE(coordinator->source(), EQActiveProfileCoordinator::OfficialBasic);
    QCOMPARE(m_window->confirmedEqSource(), EQActiveProfileCoordinator::OfficialBasic);
    QCOMPARE(custom->currentSlot(), -1);
    QTest::qWait(kTimeoutMs * 4); // the late answer has come and gone
    QCOMPARE(coordinator->source(), EQActiveProfileCoordinator::OfficialBasic);
}

QTEST_MAIN(TestWindowEqualizer)
#include "tst_WindowEqualizer.moc"
