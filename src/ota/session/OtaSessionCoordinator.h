#pragma once

#include "ota/engine/OtaTimings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class HidProtocolService;

namespace OtaModule {

// Takes the headset link away from the HID layer for a firmware update and
// gives it back. Work runs in delayed phases; a phase overtaken by a newer
// begin, a cancel or the end of the session never runs. GUI thread only.
class OtaSessionCoordinator : public QObject
{
    Q_OBJECT
public:
    explicit OtaSessionCoordinator(HidProtocolService *service, QObject *parent = nullptr);

    void beginOtaPhase(const std::function<void()> &phase);
    void cancelPendingPhase();
    void endOtaSession();
    void suspendAutoReconnect();
    void setDisplayName(const QString &name);
    QString displayName() const { return m_displayName; }
    void setTimings(const OtaTimings &timings) { m_timings = timings; }

    bool isPhaseArmed() const { return static_cast<bool>(m_pendingPhase); }
    int phaseCount() const { return m_phaseCount; }

private:
    void runPendingPhase();
    void dropPending();

    QPointer<HidProtocolService> m_service;
    QString m_displayName = QStringLiteral("OTA");
    QTimer m_phaseTimer;
    quint64 m_generation = 0;
    std::function<void()> m_pendingPhase;
    int m_phaseCount = 0;
    OtaTimings m_timings;
};

} // namespace OtaModule
