/*
 * Keeps at most one piece of work waiting while the HID service is held exclusively. beginOtaPhase
 * claims the service at once and arms the timer, which later runs the work; begin, cancel and end
 * all void what is waiting through dropPending.
 */
#include "ota/session/OtaSessionCoordinator.h"

#include "protocol/HidProtocolService.h"

namespace OtaModule {

OtaSessionCoordinator::OtaSessionCoordinator(HidProtocolService *service, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_phaseTimer(this)
{
    m_phaseTimer.setSingleShot(true);
    // The headset needs the whole pause; a coarse timer may end it 5% early.
    m_phaseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_phaseTimer, &QTimer::timeout, this, &OtaSessionCoordinator::runPendingPhase);
}

void OtaSessionCoordinator::dropPending()
{
    ++m_generation;
    m_pendingPhase = nullptr;
    m_phaseTimer.stop();
}

void OtaSessionCoordinator::beginOtaPhase(const std::function<void()> &phase)
{
    if (!m_service || !phase)
        return;
    dropPending();
    m_service->beginExclusiveOtaSession();
    // The count goes back to zero only in endOtaSession, so a cancelled phase still makes the next
    // one use the shorter or longer follow-up delay.
    const int delay = m_phaseCount == 0 ? m_timings.firstPhaseDelayMs : m_timings.nextPhaseDelayMs;
    ++m_phaseCount;
    const quint64 generation = m_generation;
    m_pendingPhase = [this, phase, generation] {
        if (m_generation == generation)
            phase();
    };
    m_phaseTimer.start(delay);
}

void OtaSessionCoordinator::runPendingPhase()
{
    if (!m_pendingPhase)
        return;
    // Moved out before the call, so the phase may itself call beginOtaPhase without destroying the
    // function being run.
    const std::function<void()> phase = std::move(m_pendingPhase);
    m_pendingPhase = nullptr;
    phase();
}

void OtaSessionCoordinator::cancelPendingPhase()
{
    dropPending();
}

void OtaSessionCoordinator::endOtaSession()
{
    dropPending();
    if (!m_service)
        return;
    // Exclusive use ends before reconnecting is allowed again, and resuming comes last, only if
    // devices are known.
    m_service->endExclusiveOtaSession();
    m_service->setAutoReconnectSuspended(false);
    if (!m_service->discoveredDevices().isEmpty())
        m_service->resumeAfterRecovery();
    m_phaseCount = 0;
}

void OtaSessionCoordinator::suspendAutoReconnect()
{
    if (m_service)
        m_service->setAutoReconnectSuspended(true);
}

void OtaSessionCoordinator::setDisplayName(const QString &name)
{
    const QString trimmed = name.trimmed();
    m_displayName = trimmed.isEmpty() ? QStringLiteral("OTA") : trimmed;
}

} // namespace OtaModule
