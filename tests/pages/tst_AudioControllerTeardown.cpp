/*
 * Deletes controllers at awkward moments: while another thread fires notifications, while calls to
 * them are still queued, and while they hold the last reference to the sound system. Volume
 * changes reach a controller's listeners through the event loop, so each test runs processEvents()
 * after its deletes to let leftover calls show themselves.
 */
#include "pages/WindowsAudioController.h"
#include "platform/InMemoryAudioSystem.h"

#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTest>

#include <thread>

using Platform::AudioEndpointInfo;
using Platform::AudioFlow;
using Platform::AudioRole;
using Platform::InMemoryAudioSystem;

namespace {

std::shared_ptr<InMemoryAudioSystem> machine()
{
    auto system = std::make_shared<InMemoryAudioSystem>();
    AudioEndpointInfo out;
    out.id = "hs-out";
    out.flow = AudioFlow::Render;
    AudioEndpointInfo mic;
    mic.id = "hs-mic";
    mic.flow = AudioFlow::Capture;
    system->addEndpoint(out);
    system->addEndpoint(mic);
    system->setDefault(AudioFlow::Render, AudioRole::Console, "hs-out", false);
    system->setDefault(AudioFlow::Capture, AudioRole::Console, "hs-mic", false);
    return system;
}

} // namespace

// Controllers destroyed while a foreign thread keeps firing notifications:
// run under the address sanitizer, any post to a dead controller shows.
class TestAudioControllerTeardown : public QObject
{
    Q_OBJECT
private slots:
    void destroyWhileNotificationsFire();
    void destroyWithNotificationsStillQueued();
    void lastOwnerStopsTheNotifierThread();
};

void TestAudioControllerTeardown::destroyWhileNotificationsFire()
{
    auto system = machine();
    system->startNotifierThread("hs-out", "hs-mic");
    QTRY_VERIFY(system->notificationsFired() > 0);
    int delivered = 0;
    for (int round = 0; round < 300; ++round) {
        auto *c = new WindowsAudioController(nullptr, system);
        connect(c, &WindowsAudioController::systemVolumeChanged, this, [&] { ++delivered; });
        // Some notifications reach this controller before it goes, however
        // busy the machine is.
        const quint64 before = system->notificationsFired();
        QDeadlineTimer deadline(5000);
        while (system->notificationsFired() < before + 3 && !deadline.hasExpired())
            std::this_thread::yield();
        // Rounds 0, 3, 6 and so on, 100 of the 300, deliver before the delete; the others delete
        // with whatever is queued still waiting.
        if (round % 3 == 0)
            QCoreApplication::processEvents();
        delete c;
    }
    QCoreApplication::processEvents();
    system->stopNotifierThread();
    QVERIFY(delivered > 0);
    // The notifier is stopped first; zero then means that the destructors took back their volume
    // callbacks and clients.
    QCOMPARE(system->registeredCallbackCount(), 0);
    QCOMPARE(system->registeredClientCount(), 0);
}

void TestAudioControllerTeardown::destroyWithNotificationsStillQueued()
{
    auto system = machine();
    auto *c = new WindowsAudioController(nullptr, system);
    QSignalSpy spy(c, &WindowsAudioController::systemVolumeChanged);
    for (int i = 0; i < 50; ++i)
        system->changeVolumeExternally(AudioFlow::Render, "hs-out", 0.5f, false);
    system->setDefault(AudioFlow::Capture, AudioRole::Console, "hs-mic");
    delete c; // with its refresh and 50 volume calls still queued
    QCoreApplication::processEvents();
    // The event loop did not run before the delete, so a count above zero would mean a change
    // signalled directly or after the controller had gone.
    QCOMPARE(spy.count(), 0);
}

void TestAudioControllerTeardown::lastOwnerStopsTheNotifierThread()
{
    for (int round = 0; round < 20; ++round) {
        auto system = machine();
        system->startNotifierThread("hs-out", "hs-mic");
        auto *c = new WindowsAudioController(nullptr, system);
        system.reset(); // the controller holds the last reference
        QTest::qWait(1);
        // Destroys the sound system too, with its thread running. The system's own teardown has to
        // end that thread, as nothing here calls stopNotifierThread().
        delete c;
        QCoreApplication::processEvents();
    }
}

QTEST_GUILESS_MAIN(TestAudioControllerTeardown)
#include "tst_AudioControllerTeardown.moc"
