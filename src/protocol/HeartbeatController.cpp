/*
 * Emits heartbeatDue from a repeating timer that runs only while the gate is open, that is when
 * enabled and the link is up or not yet reported. Enabling and link reports re-apply the gate,
 * which also starts the wait afresh.
 */
#include "protocol/HeartbeatController.h"

#include "protocol/ProtocolTypes.h"

namespace HeadsetProtocol {

HeartbeatController::HeartbeatController(QObject *parent)
    : QObject(parent)
    , m_timer(this)
{
    m_timer.setSingleShot(false);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &HeartbeatController::onTimeout);
}

void HeartbeatController::onTimeout()
{
    if (gateOpen())
        emit heartbeatDue();
}

void HeartbeatController::applyGate()
{
    if (gateOpen())
        m_timer.start(m_intervalMs);
    else
        m_timer.stop();
}

void HeartbeatController::setEnabled(bool enabled)
{
    m_enabled = enabled;
    applyGate();
}

void HeartbeatController::setIntervalMs(int ms)
{
    m_intervalMs = qBound(kMinIntervalMs, ms, kMaxIntervalMs);
    if (m_timer.isActive())
        m_timer.start(m_intervalMs);
}

quint8 HeartbeatController::setLinkState(quint8 status)
{
    if (status > 0x01)
        return Ignored;
    const bool up = status == 0x00;
    const bool wasKnown = m_linkKnown;
    const bool wasUp = m_linkUp;
    m_linkKnown = true;
    m_linkUp = up;
    applyGate();
    // The first report counts as a transition even if it matches the initial m_linkUp, so a first
    // 0x00 returns BecameUp.
    if (wasKnown && wasUp == up)
        return Unchanged;
    return up ? BecameUp : BecameDown;
}

void HeartbeatController::restartOnActivity(quint16 cmd)
{
    // Heartbeats are left out because the repeating timer already paces them.
    if (cmd != Command::Heartbeat && gateOpen())
        m_timer.start(m_intervalMs);
}

} // namespace HeadsetProtocol
