#pragma once

#include <QObject>
#include <QTimer>

namespace HeadsetProtocol {

// Idle timer behind the Heartbeat command: due when nothing else has been
// sent for intervalMs, and silent while the receiver reports its headset
// unlinked.
class HeartbeatController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultIntervalMs = 1500;
    static constexpr int kMinIntervalMs = 200;
    static constexpr int kMaxIntervalMs = 600000;

    // Link transitions returned by setLinkState.
    enum Transition : quint8 { Ignored = 0, Unchanged = 1, BecameUp = 2, BecameDown = 3 };

    explicit HeartbeatController(QObject *parent = nullptr);

    void setEnabled(bool enabled);
    void setIntervalMs(int ms);
    quint8 setLinkState(quint8 status);
    void restartOnActivity(quint16 cmd);

    bool isEnabled() const { return m_enabled; }
    int intervalMs() const { return m_intervalMs; }
    bool linkKnown() const { return m_linkKnown; }
    bool linkUp() const { return m_linkUp; }
    bool gateOpen() const { return m_enabled && (!m_linkKnown || m_linkUp); }
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void heartbeatDue();

public slots:
    void onTimeout();

private:
    void applyGate();

    QTimer m_timer;
    bool m_enabled = false;
    int m_intervalMs = kDefaultIntervalMs;
    bool m_linkKnown = false;
    bool m_linkUp = true;
};

} // namespace HeadsetProtocol
