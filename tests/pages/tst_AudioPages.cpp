/*
 * Drives the headphone and microphone pages with clicks and outside changes, then compares what
 * they show with what an in-memory sound system holds and with the number of writes that reached
 * it. Before each test init() builds that system, wraps it in the write counter and installs the
 * wrapper as the one the factory returns. A page has no controller until it is shown, so a test
 * can prepare the system after constructing a page or before. Tests change m_machine directly to
 * play other programs, which leaves the counters alone; what the pages write goes through
 * m_system.
 */
#include "pages/WindowsAudioController.h"
#include "pages/audio/AudioConfigurationContent.h"
#include "pages/controls/CustomSlider.h"
#include "pages/controls/WindowSlidingControl.h"
#include "pages/controls/WindowSwitchButton.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "platform/InMemoryAudioSystem.h"

#include "ui/widgets/ModeToggleButton.h"

#include "ui/PixelCheck.h"
#include "pages/PageGallery.h"
#include "pages/RecordingAudioSystem.h"
#include "pages/VolumePage.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using Platform::AudioEndpointInfo;
using Platform::AudioFlow;
using Platform::AudioRole;
using Platform::InMemoryAudioSystem;

namespace {

const QString kOut = QStringLiteral("hs-out");
const QString kMic = QStringLiteral("hs-mic");

AudioEndpointInfo endpoint(AudioFlow flow, const QString &id)
{
    AudioEndpointInfo e;
    e.id = id;
    e.description = id;
    e.flow = flow;
    return e;
}

} // namespace

class TestAudioPages : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each test and each data row, so volumes, failures
    // and counters do not carry over from one row to the next.
    void init();
    void cleanup();

    void audioConstructionState();
    void audioShowReadsTheSystem();
    void audioFollowsOutsideChanges();
    void audioSwitchOffDisablesSliderFirst();
    void audioSwitchOnRereadsAndWritesBackOnce();
    void audioFailedMuteShowsTheSystem();
    void audioNonFiniteVolumeNeverReachesSlider();
    void unavailableControllerDisablesControls();
    void pageFollowsItsOwnEndpoint_data();
    void pageFollowsItsOwnEndpoint();
    void clickWhileServerAwayStays_data();
    void clickWhileServerAwayStays();
    void unansweredMuteEndsConfirmed_data();
    void unansweredMuteEndsConfirmed();
    void aNoticeOlderThanThePressDoesNotShow_data();
    void aNoticeOlderThanThePressDoesNotShow();
    void audioGrab();

    void micConstructionState();
    void micShowReadsVolumeAndMonitoring();
    void micSwitchOffDisablesSliderFirst();
    void micFailedWritesShowTheSystem_data();
    void micFailedWritesShowTheSystem();
    void micNoiseReductionFollowsMainWindow();
    void micDeviceImage_data();
    void micDeviceImage();
    void micEqualizerPageAndSubPage();
    void micGrab();

private:
    // The state behind the recorder. Changes made here stand for the outside world and are not
    // counted as writes.
    std::shared_ptr<InMemoryAudioSystem> m_machine;
    std::shared_ptr<RecordingAudioSystem> m_system;
};

void TestAudioPages::init()
{
    m_machine = std::make_shared<InMemoryAudioSystem>();
    // These start values are what the tests expect on a shown page: 0.42 is 42 on the headphone
    // slider, and neither endpoint is muted.
    m_machine->addEndpoint(endpoint(AudioFlow::Render, kOut), 0.42f, false);
    m_machine->setDefault(AudioFlow::Render, AudioRole::Console, kOut, false);
    m_machine->addEndpoint(endpoint(AudioFlow::Capture, kMic), 0.66f, false);
    m_machine->setDefault(AudioFlow::Capture, AudioRole::Console, kMic, false);
    m_system = std::make_shared<RecordingAudioSystem>(m_machine);
    // A local copy lets the lambda own the recorder instead of capturing this. Pages created in
    // one test share this recorder, so their writes add up.
    auto system = m_system;
    Platform::setAudioSystemFactory([system] { return system; });
}

void TestAudioPages::cleanup()
{
    // The factory's lambda holds the recorder, and through it the machine; without this line both
    // would live on after the resets below.
    Platform::setAudioSystemFactory({});
    m_system.reset();
    m_machine.reset();
}

void TestAudioPages::audioConstructionState()
{
    // Set apart from the page's built-in state, so that a read during construction would show: the
    // system says 10 and muted, the page must still say 85 and on.
    m_machine->changeVolumeExternally(AudioFlow::Render, kOut, 0.1f, true);
    AudioConfigurationContent page;
    QVERIFY(!page.audioController());
    QVERIFY(page.volumeSwitch()->isChecked());
    QCOMPARE(page.volumeSlider()->value(), 85);
    QVERIFY(page.volumeSlider()->isEnabled());
    QCOMPARE(page.minimumSizeHint(), QSize(0, 452));
    QVERIFY(!page.enhancementPane()->isVisibleTo(&page));
    QCOMPARE(m_system->writes(), 0);
}

void TestAudioPages::audioShowReadsTheSystem()
{
    AudioConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.audioController());
    QCOMPARE(page.volumeSlider()->value(), 42);
    QVERIFY(page.volumeSwitch()->isChecked());
    QVERIFY(page.volumeSlider()->isEnabled());
    // The controller's first values come a turn later and change nothing.
    QTest::qWait(50);
    QCOMPARE(page.volumeSlider()->value(), 42);
    QCOMPARE(m_system->writes(), 0);
}

// Outside changes arrive through the event loop, hence the retrying checks. The closing count of
// zero shows that a value taken over from the system is not written back to it.
void TestAudioPages::audioFollowsOutsideChanges()
{
    AudioConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    m_machine->changeVolumeExternally(AudioFlow::Render, kOut, 0.27f, false);
    QTRY_COMPARE(page.volumeSlider()->value(), 27);
    QCOMPARE(page.volumeSlider()->valueLabel()->text(), QStringLiteral("27"));
    // The volume stays at 0.27, so the mute alone has to turn the switch off and disable the
    // slider.
    m_machine->changeVolumeExternally(AudioFlow::Render, kOut, 0.27f, true);
    QTRY_VERIFY(!page.volumeSwitch()->isChecked());
    QVERIFY(!page.volumeSlider()->isEnabled());
    m_machine->changeVolumeExternally(AudioFlow::Render, kOut, 0.5f, false);
    QTRY_VERIFY(page.volumeSwitch()->isChecked());
    QVERIFY(page.volumeSlider()->isEnabled());
    // One change carried both the unmute and the new volume, so once the switch is on the slider
    // must already stand at 50, without another wait.
    QCOMPARE(page.volumeSlider()->value(), 50);
    QCOMPARE(m_system->writes(), 0);
}

void TestAudioPages::audioSwitchOffDisablesSliderFirst()
{
    AudioConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    int probes = 0;
    // Starts as true so that a probe that never ran would fail the check below instead of passing
    // it.
    bool sliderEnabledAtMute = true;
    // Runs inside the click, between the page's own handling and the mute reaching the machine.
    // This is the one moment at which the order can be seen; afterwards the slider is disabled
    // either way.
    m_system->counters().beforeMute = [&](AudioFlow flow, bool muted) {
        QCOMPARE(flow, AudioFlow::Render);
        QVERIFY(muted);
        ++probes;
        sliderEnabledAtMute = page.volumeSlider()->isEnabled();
    };
    QTest::mouseClick(page.volumeSwitch(), Qt::LeftButton);
    QCOMPARE(probes, 1);
    QVERIFY(!sliderEnabledAtMute);
    QVERIFY(m_machine->muted(AudioFlow::Render, kOut));
    QCOMPARE(m_system->counters().volumeWrites.load(), 0);
}

// Turning the switch on reads the volume again and moves the slider to it. A slider that moves
// leads to one volume write of the same value; one that already agrees leads to none.
void TestAudioPages::audioSwitchOnRereadsAndWritesBackOnce()
{
    AudioConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::mouseClick(page.volumeSwitch(), Qt::LeftButton);
    QTRY_VERIFY(!page.volumeSwitch()->isChecked());
    QTest::qWait(20);
    {
        // The slider shows something else than the system.
        const QSignalBlocker block(page.volumeSlider());
        // With its signals blocked the slider takes the 10 without passing it on, so the page says
        // 10 while the system still holds 0.42.
        page.volumeSlider()->setValue(10);
    }
    // Counting starts here, so that the single write expected below belongs to the switch going
    // on: the slider moves from 10 back to 42 and 0.42 is written.
    m_system->counters().volumeWrites = 0;
    QTest::mouseClick(page.volumeSwitch(), Qt::LeftButton);
    QVERIFY(!m_machine->muted(AudioFlow::Render, kOut));
    QCOMPARE(page.volumeSlider()->value(), 42);
    QVERIFY(page.volumeSlider()->isEnabled());
    QCOMPARE(m_system->counters().volumeWrites.load(), 1);
    QCOMPARE(m_machine->volume(AudioFlow::Render, kOut), 0.42f);

    // When the slider already agrees, nothing is written back.
    QTest::mouseClick(page.volumeSwitch(), Qt::LeftButton);
    QTest::mouseClick(page.volumeSwitch(), Qt::LeftButton);
    // Off and on again with the slider at 42 on both sides: the count is still the 1 from before.
    QCOMPARE(m_system->counters().volumeWrites.load(), 1);
}

void TestAudioPages::audioFailedMuteShowsTheSystem()
{
    AudioConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    m_machine->setFailing(InMemoryAudioSystem::Call::SetMute, true);
    QSignalSpy toggled(page.volumeSwitch(), &WindowSwitchButton::toggled);
    QTest::mouseClick(page.volumeSwitch(), Qt::LeftButton);
    QCOMPARE(toggled.count(), 1); // the user's flip only
    // The recorder counts before it forwards, so the refused mute is included. It also proves that
    // the page did try, and that putting the switch back caused no second write.
    QCOMPARE(m_system->counters().muteWrites.load(), 1);
    QVERIFY(page.volumeSwitch()->isChecked());
    QVERIFY(page.volumeSlider()->isEnabled());
    QVERIFY(!m_machine->muted(AudioFlow::Render, kOut));
}

void TestAudioPages::audioNonFiniteVolumeNeverReachesSlider()
{
    m_machine->changeVolumeExternally(AudioFlow::Render, kOut, std::numeric_limits<float>::quiet_NaN(), false);
    AudioConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // NaN has no percentage, so the controller gives -1, and the page then keeps its built-in 85
    // instead of moving the slider.
    QCOMPARE(page.audioController()->systemVolume(), -1);
    QTest::qWait(50);
    QCOMPARE(page.volumeSlider()->value(), 85);
    QVERIFY(page.volumeSwitch()->isChecked());
    QCOMPARE(m_system->writes(), 0);
}

// A page whose system is unavailable still gets a controller, but its controls are disabled and
// keep their built-in positions.
void TestAudioPages::unavailableControllerDisablesControls()
{
    m_machine->setAvailable(false);
    AudioConfigurationContent audio;
    MicrophoneConfigurationContent mic;
    audio.show();
    mic.show();
    QVERIFY(QTest::qWaitForWindowExposed(&audio));
    QVERIFY(QTest::qWaitForWindowExposed(&mic));
    QVERIFY(!audio.audioController()->isAvailable());
    QVERIFY(!audio.volumeSwitch()->isEnabled());
    QVERIFY(!audio.volumeSlider()->isEnabled());
    QVERIFY(!mic.volumeSwitch()->isEnabled());
    QVERIFY(!mic.volumeSlider()->isEnabled());
    QVERIFY(!mic.monitoringSwitch()->isEnabled());
    // The built-in values stay; nothing is asked of the system.
    QCOMPARE(audio.volumeSlider()->value(), 85);
    // On is the built-in position. The machine has no loopback, so a page that had read the system
    // would show off.
    QVERIFY(mic.monitoringSwitch()->isChecked());
    // The slots are called directly because a disabled switch passes on no click. They have to
    // hold back the write themselves.
    audio.on_headphoneSwitchToggled(false);
    mic.on_listenSwitchToggled(false);
    QCOMPARE(m_system->writes(), 0);
}

void TestAudioPages::pageFollowsItsOwnEndpoint_data()
{
    QTest::addColumn<bool>("microphone"); // which page; the other side alone exists
    QTest::newRow("microphone page, playback only") << true;
    QTest::newRow("audio page, recording only") << false;
}

// The controller counts as available while either side exists, so a page cannot rely on
// isAvailable() alone: its controls depend on the endpoint of its own flow.
void TestAudioPages::pageFollowsItsOwnEndpoint()
{
    QFETCH(bool, microphone);
    m_machine->removeEndpoint(microphone ? AudioFlow::Capture : AudioFlow::Render, microphone ? kMic : kOut);
    // Clears the default as well as the endpoint, so that no default is left naming an endpoint
    // that has been removed.
    m_machine->setDefault(microphone ? AudioFlow::Capture : AudioFlow::Render, AudioRole::Console, QString(), false);
    AudioConfigurationContent audio;
    MicrophoneConfigurationContent mic;
    QWidget *page = microphone ? static_cast<QWidget *>(&mic) : &audio;
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    WindowsAudioController *controller = microphone ? mic.audioController() : audio.audioController();
    QVERIFY(controller->isAvailable()); // the other side is there
    WindowSwitchButton *sw = microphone ? mic.volumeSwitch() : audio.volumeSwitch();
    WindowSlidingControl *slider = microphone ? mic.volumeSlider() : audio.volumeSlider();
    QVERIFY(!sw->isEnabled());
    QVERIFY(!slider->isEnabled());
    if (microphone) {
        QVERIFY(!mic.volumeSwitch()->isChecked());
        QVERIFY(!mic.monitoringSwitch()->isEnabled());
    }
    // A press reaches no disabled control: nothing moves, nothing is written.
    QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, sw->mapTo(page, QPoint(20, 10)));
    // Each switch keeps its built-in position: off on the microphone page, on on the headphone
    // page.
    QCOMPARE(sw->isChecked(), !microphone);
    QCOMPARE(m_system->writes(), 0);
}

void TestAudioPages::clickWhileServerAwayStays_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("headphone volume") << 0;
    QTest::newRow("microphone volume") << 1;
    QTest::newRow("microphone monitoring") << 2;
}

// The controls are still enabled from the last good read when the server goes. The press has to
// find that out, put the switch back and disable it without a write.
void TestAudioPages::clickWhileServerAwayStays()
{
    QFETCH(int, which);
    AudioConfigurationContent audio;
    MicrophoneConfigurationContent mic;
    QWidget *page = which == 0 ? static_cast<QWidget *>(&audio) : &mic;
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    WindowSwitchButton *sw =
        which == 0 ? audio.volumeSwitch() : (which == 1 ? mic.volumeSwitch() : mic.monitoringSwitch());
    QVERIFY(sw->isEnabled());
    // Read from the page because the rows start differently: the volume switches are on,
    // monitoring is off as the machine has no loopback.
    const bool before = sw->isChecked();
    WindowsAudioController *controller = which == 0 ? audio.audioController() : mic.audioController();

    // The server goes: its endpoints go with it, and the page is not told.
    m_machine->setDefault(AudioFlow::Render, AudioRole::Console, QString());
    m_machine->setDefault(AudioFlow::Capture, AudioRole::Console, QString());
    // Waits for the controller to notice the loss; a press before that could still be taken as a
    // normal write.
    QTRY_VERIFY(!controller->isAvailable());
    QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, sw->mapTo(page, QPoint(20, 10)));
    QCOMPARE(sw->isChecked(), before);
    QVERIFY(!sw->isEnabled());
    QCOMPARE(m_system->writes(), 0);
}

void TestAudioPages::unansweredMuteEndsConfirmed_data()
{
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<bool>("serverGoes"); // else the server refuses
    QTest::newRow("headphone, refused") << false << false;
    QTest::newRow("headphone, server gone") << false << true;
    QTest::newRow("microphone, refused") << true << false;
    QTest::newRow("microphone, server gone") << true << true;
}

// A mute that is still unanswered is shown at once and taken back if it fails. Both ways to fail
// end with the switch on; they differ in whether the controls can be used afterwards.
void TestAudioPages::unansweredMuteEndsConfirmed()
{
    QFETCH(bool, microphone);
    QFETCH(bool, serverGoes);
    VolumePage shown(microphone);
    QVERIFY(shown.showExposed());
    QWidget *page = shown.page;
    WindowSwitchButton *sw = shown.muteSwitch;
    WindowSlidingControl *slider = shown.slider;
    QVERIFY(sw->isChecked());

    // The server takes the mute and does not answer yet: the page shows
    // what was asked for.
    m_machine->setAnswering(false);
    QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, sw->mapTo(page, QPoint(20, 10)));
    // Checked without a retry: the page must not wait for the server before it shows the press.
    QVERIFY(!sw->isChecked());
    QVERIFY(!slider->isEnabled());
    if (serverGoes) {
        m_machine->setAvailable(false);
    } else {
        // The refusal is set up before answers resume. In the other order the waiting mute could
        // be carried out first, and there would be nothing to take back.
        m_machine->setFailing(InMemoryAudioSystem::Call::SetMute, true);
        m_machine->setAnswering(true);
    }
    // Back to what the server last confirmed: on.
    QTRY_VERIFY(sw->isChecked());
    // After a refusal the server is still there, so the controls work again. With the server gone
    // the switch shows on but stays disabled.
    QCOMPARE(sw->isEnabled(), !serverGoes);
    QCOMPARE(slider->isEnabled(), !serverGoes);
    QVERIFY(!m_machine->muted(microphone ? AudioFlow::Capture : AudioFlow::Render, microphone ? kMic : kOut));
}

void TestAudioPages::aNoticeOlderThanThePressDoesNotShow_data()
{
    QTest::addColumn<bool>("microphone");
    QTest::newRow("headphone") << false;
    QTest::newRow("microphone") << true;
}

// A notice the sound thread sent before a press reaches the page after the
// press: the page shows the value pressed until the server answers it.
void TestAudioPages::aNoticeOlderThanThePressDoesNotShow()
{
    QFETCH(bool, microphone);
    const AudioFlow flow = microphone ? AudioFlow::Capture : AudioFlow::Render;
    const QString id = microphone ? kMic : kOut;
    VolumePage shown(microphone);
    QVERIFY(shown.showExposed());
    QWidget *page = shown.page;
    WindowSlidingControl *slider = shown.slider;
    QTRY_VERIFY(slider->isEnabled());
    // Lets the notices from showing the page arrive first, so that the one sent below is the only
    // one on its way.
    QTest::qWait(50);

    // Without answers the press stays pending, which is the time in which the older notice of 30
    // could overwrite it.
    m_machine->setAnswering(false);
    m_machine->changeVolumeExternally(flow, id, 0.3f, false); // on its way when the press comes
    CustomSlider *s = slider->slider();
    // Presses the track at three quarters of its width, which asks for about 75. The check below
    // allows 1 either way for rounding, and later checks use the value actually reached.
    QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {},
                      s->mapTo(page, QPoint(s->width() * 3 / 4, s->height() / 2)));
    const int asked = slider->value();
    QVERIFY(qAbs(asked - 75) <= 1);
    // Runs the event loop long enough for the older notice to be delivered; the slider must not
    // fall to 30.
    QTest::qWait(100);
    QCOMPARE(slider->value(), asked);
    m_machine->setAnswering(true);
    // The machine holds a scalar and the slider a percentage, so the value is converted before
    // comparing, 0.75 to 75 for example. Once they match, the write has been carried out.
    QTRY_COMPARE(WindowsAudioController::percentFromScalar(m_machine->volume(flow, id)), asked);
    QTest::qWait(50);
    QCOMPARE(slider->value(), asked);
    // Another program's change after the answer shows.
    m_machine->changeVolumeExternally(flow, id, 0.2f, false);
    // The pressed value is held only until its answer. If the page went on ignoring notices, this
    // 20 would never appear.
    QTRY_COMPARE(slider->value(), 20);
}

void TestAudioPages::audioGrab()
{
    AudioConfigurationContent page;
    page.resize(1080, 452);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The handle rests at 22 when the switch is on. A grab taken earlier could catch it on its way
    // and spoil the colour samples.
    QTRY_COMPARE(page.volumeSwitch()->handlePosition(), 22);
    const QImage img = grabToGallery(&page, QStringLiteral("audio_page.png"));
    // Near the left edge, clear of the handle at 22, so the sample shows the switch's background
    // and not its handle.
    const QPoint sw = page.volumeSwitch()->mapTo(&page, QPoint(4, 10));
    QVERIFY2(near(img.pixelColor(sw), QColor(0xEA, 0x19, 0x39), 8), qPrintable(img.pixelColor(sw).name()));
    const QPoint track = page.volumeSlider()->slider()->mapTo(&page, QPoint(2, 10));
    QVERIFY(img.pixelColor(track).blue() > 200);
    // At 42 percent this point lies beyond the filled part of the track, while x = 2 above lies
    // within it.
    const QPoint empty = page.volumeSlider()->slider()->mapTo(&page, QPoint(390, 10));
    QVERIFY(near(img.pixelColor(empty), QColor(0x33, 0x34, 0x48), 6));
    const QPoint card = page.volumeSwitch()->mapTo(&page, QPoint(20, 60));
    QVERIFY2(near(img.pixelColor(card), QColor(0x25, 0x26, 0x38), 3), qPrintable(img.pixelColor(card).name()));
}

void TestAudioPages::micConstructionState()
{
    m_machine->setLoopback(kMic, true);
    MicrophoneConfigurationContent page;
    QVERIFY(!page.audioController());
    // Unlike the headphone page, this one is built with the volume switch off and the slider
    // disabled, and both change only when the page is shown.
    QVERIFY(!page.volumeSwitch()->isChecked());
    QCOMPARE(page.volumeSlider()->value(), 85);
    QVERIFY(!page.volumeSlider()->isEnabled());
    QVERIFY(page.monitoringSwitch()->isChecked());
    QVERIFY(page.noiseReductionSwitch()->isChecked());
    QCOMPARE(page.deviceNameLabel()->text(), QStringLiteral("TESSAL PRO -1"));
    QVERIFY(page.deviceImageLabel()->pixmap().width() > 0);
    QCOMPARE(page.voiceEffectButtons().size(), 6);
    QVERIFY(page.voiceEffectButtons().at(0)->isChecked());
    page.setNoiseReductionVisible(true);
    // A widget counts as visible only when its parents are shown too, so the page must be on
    // screen for the next checks to mean anything. The noise reduction row stays hidden although
    // it was just asked to be visible.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.noiseReductionRow()->isVisible());
    QVERIFY(!page.voiceEffectButtons().at(0)->isVisible());
}

void TestAudioPages::micShowReadsVolumeAndMonitoring()
{
    m_machine->changeVolumeExternally(AudioFlow::Capture, kMic, 0.3f, false);
    MicrophoneConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.volumeSlider()->value(), 30);
    QVERIFY(page.volumeSwitch()->isChecked());
    QVERIFY(page.volumeSlider()->isEnabled());
    // Monitoring off in the system turns the switch off without a write.
    QVERIFY(!page.monitoringSwitch()->isChecked());
    QCOMPARE(m_system->writes(), 0);

    m_machine->changeVolumeExternally(AudioFlow::Capture, kMic, 0.3f, true);
    QTRY_VERIFY(!page.volumeSwitch()->isChecked());
    QVERIFY(!page.volumeSlider()->isEnabled());
    // Clicked while the microphone is muted: monitoring does not depend on the mute and still adds
    // the loopback for this microphone.
    QTest::mouseClick(page.monitoringSwitch(), Qt::LeftButton);
    QCOMPARE(m_machine->loopbacks(), QStringList{kMic});
    QVERIFY(page.monitoringSwitch()->isChecked());
}

void TestAudioPages::micSwitchOffDisablesSliderFirst()
{
    MicrophoneConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.volumeSwitch()->isChecked());
    bool sliderEnabledAtMute = true;
    m_system->counters().beforeMute = [&](AudioFlow flow, bool) {
        QCOMPARE(flow, AudioFlow::Capture);
        sliderEnabledAtMute = page.volumeSlider()->isEnabled();
    };
    QTest::mouseClick(page.volumeSwitch(), Qt::LeftButton);
    // Exactly one mute write also proves that the probe ran, so the flag below holds a real
    // reading.
    QCOMPARE(m_system->counters().muteWrites.load(), 1);
    QVERIFY(!sliderEnabledAtMute);
    QVERIFY(m_machine->muted(AudioFlow::Capture, kMic));
}

void TestAudioPages::micFailedWritesShowTheSystem_data()
{
    QTest::addColumn<bool>("monitoring");
    QTest::newRow("mute") << false;
    QTest::newRow("monitoring") << true;
}

// A refused write puts the switch back where it was. Its toggled signal is seen once, for the
// click, so the way back is silent and cannot start another write.
void TestAudioPages::micFailedWritesShowTheSystem()
{
    QFETCH(bool, monitoring);
    MicrophoneConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    m_machine->setFailing(monitoring ? InMemoryAudioSystem::Call::ListenWrite : InMemoryAudioSystem::Call::SetMute,
                          true);
    WindowSwitchButton *sw = monitoring ? page.monitoringSwitch() : page.volumeSwitch();
    const bool before = sw->isChecked();
    QSignalSpy toggled(sw, &WindowSwitchButton::toggled);
    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(sw->isChecked(), before);
    // Holds in both rows, since the slider follows the volume switch and not the monitoring
    // switch.
    QCOMPARE(page.volumeSlider()->isEnabled(), page.volumeSwitch()->isChecked());
    QVERIFY(m_machine->loopbacks().isEmpty());
    QVERIFY(!m_machine->muted(AudioFlow::Capture, kMic));
}

// A value set from outside must not come back as a request, or the page and its owner would answer
// each other. A change of the switch itself must ask, once.
void TestAudioPages::micNoiseReductionFollowsMainWindow()
{
    MicrophoneConfigurationContent page;
    QSignalSpy requested(&page, &MicrophoneConfigurationContent::noiseReductionChangeRequested);
    page.setNoiseReductionChecked(false);
    QCOMPARE(requested.count(), 0);
    QVERIFY(!page.noiseReductionSwitch()->isChecked());
    // Signals left blocked would swallow the next change made by the user, so the silent update
    // has to lift the block again.
    QVERIFY(!page.noiseReductionSwitch()->signalsBlocked());
    page.setNoiseReductionBusy(true);
    QVERIFY(!page.noiseReductionSwitch()->isEnabled());
    page.setNoiseReductionBusy(false);
    QVERIFY(page.noiseReductionSwitch()->isEnabled());
    // Stands for the user's change: it goes through the switch's own signal, unlike
    // setNoiseReductionChecked() above, and so sends one request carrying true.
    page.noiseReductionSwitch()->setChecked(true);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toBool(), true);
    QCOMPARE(m_system->writes(), 0);
}

// Large pictures shrink to fit 280 by 280 with their proportions kept: 560 by 280 is halved to 280
// by 140, and 300 by 600 becomes 140 by 280. The 100 by 100 picture is not enlarged.
void TestAudioPages::micDeviceImage_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("wide") << QSize(560, 280) << QSize(280, 140);
    QTest::newRow("tall") << QSize(300, 600) << QSize(140, 280);
    QTest::newRow("small") << QSize(100, 100) << QSize(100, 100);
    QTest::newRow("empty path") << QSize() << QSize();
    QTest::newRow("not a picture") << QSize(-1, -1) << QSize();
}

void TestAudioPages::micDeviceImage()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);
    QTemporaryDir dir;
    QString path;
    if (picture.isValid()) {
        path = dir.filePath("p.png");
        QImage img(picture, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(path));
    } else if (picture == QSize(-1, -1)) {
        // The file exists and opens, but its content is no image, so loading fails and the label
        // must end up without a picture.
        path = dir.filePath("broken.png");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    MicrophoneConfigurationContent page;
    page.setDeviceImage(path);
    QCOMPARE(page.deviceImageLabel()->size(), QSize(280, 280));
    // An empty pixmap has size 0 by 0, while a default QSize in the table is -1 by -1, so the
    // expected size is translated before comparing.
    QCOMPARE(page.deviceImageLabel()->pixmap().size(), shown.isValid() ? shown : QSize(0, 0));
}

void TestAudioPages::micEqualizerPageAndSubPage()
{
    MicrophoneConfigurationContent page;
    auto *first = new QWidget;
    first->setFixedWidth(1032);
    auto *second = new QWidget;
    page.setEqualizerPage(first);
    QCOMPARE(page.pageStack()->count(), 2);
    page.setEqualizerPage(second);
    // Still two: a new equalizer page takes the place of the old one instead of being added behind
    // it.
    QCOMPARE(page.pageStack()->count(), 2);
    QCOMPARE(page.equalizerPage(), second);
    // The page can be deleted from outside. Asking for a sub page afterwards must not touch the
    // dead widget and has to end on index 0, even after index 1 was requested.
    delete second;
    page.pageStack()->setCurrentIndex(1);
    page.showSubPage(true);
    QCOMPARE(page.pageStack()->currentIndex(), 0);
}

void TestAudioPages::micGrab()
{
    // Keeps monitoring on once the page has read the system, so that its handle comes to rest at
    // 22 and the sample below finds the on colour.
    m_machine->setLoopback(kMic, true);
    MicrophoneConfigurationContent page;
    page.setDeviceName(QStringLiteral("TESSAL PRO -2"));
    page.resize(1080, 504);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_COMPARE(page.volumeSwitch()->handlePosition(), 22);
    QTRY_COMPARE(page.monitoringSwitch()->handlePosition(), 22);
    const QImage img = grabToGallery(&page, QStringLiteral("microphone_page.png"));
    const QPoint monitor = page.monitoringSwitch()->mapTo(&page, QPoint(4, 10));
    QVERIFY(near(img.pixelColor(monitor), QColor(0xEA, 0x19, 0x39), 8));
    QCOMPARE(page.deviceNameLabel()->text(), QStringLiteral("TESSAL PRO -2"));
    // The headset picture is drawn inside the left card.
    const QRect picture(page.deviceImageLabel()->mapTo(&page, QPoint(0, 0)), QSize(280, 280));
    int coloured = 0;
    for (int y = picture.top(); y < picture.bottom(); y += 10)
        for (int x = picture.left(); x < picture.right(); x += 10)
            if (!near(img.pixelColor(x, y), QColor(0x25, 0x26, 0x38), 12))
                ++coloured;
    // More than 20 points must differ from the card's colour. This shows that something is drawn
    // there without tying the test to one picture.
    QVERIFY(coloured > 20);
}

// The pages are widgets, so this needs the main function that creates a full QApplication.
QTEST_MAIN(TestAudioPages)
#include "tst_AudioPages.moc"
