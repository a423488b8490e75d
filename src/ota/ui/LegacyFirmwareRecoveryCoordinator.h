#pragma once

#include "ota/engine/OtaTimings.h"
#include "ota/engine/OtaUpgradeConfig.h"
#include "ota/ui/LegacyRecoveryDialog.h"
#include "protocol/HidProtocolService.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace OtaModule {

class ManualFirmwareOtaCoordinator;
class OtaUpgradeManager;

// Offers a one-tap update from the local firmware folder when the receiver
// fails the identity check (a firmware too old for the protocol). Dormant
// unless enabled; at most one prompt at a time.
class LegacyFirmwareRecoveryCoordinator : public QObject
{
    Q_OBJECT
public:
    enum RecoveryState { Idle = 0, Prompted = 1, Showing = 2, Upgrading = 3 };

    LegacyFirmwareRecoveryCoordinator(HidProtocolService *service, QObject *parent = nullptr);
    ~LegacyFirmwareRecoveryCoordinator() override;

    void setRecoveryEnabled(bool enabled) { m_enabled = enabled; }
    // A manual update in progress keeps the recovery away from the device.
    void setManualUpdateCoordinator(ManualFirmwareOtaCoordinator *manual);
    void setConfig(const OtaUpgradeConfig &config) { m_config = config; }
    void setTimings(const OtaTimings &timings) { m_timings = timings; }
    OtaUpgradeConfig config() const { return m_config; }
    RecoveryState state() const { return m_state; }
    LegacyRecoveryDialog *dialog() const { return m_dialog; }
    bool isBusy() const { return m_state != Idle || m_workerThread; }

    void onProtocolValidationFailed(const QString &deviceId,
                                    HidProtocolService::ProtocolValidationFailureReason reason);

    static bool parseRecoveryProgressLine(const std::string &line, int *percent);

private:
    struct Widgets
    {
        QLabel *explanation = nullptr;
        QPushButton *upgrade = nullptr;
        QPushButton *later = nullptr;
        QLabel *progress = nullptr;
        QLabel *devices = nullptr;
        QProgressBar *bar = nullptr;
        QLabel *result = nullptr;
        QPushButton *confirm = nullptr;
        QTimer *idle = nullptr;
    };

    void showRecoveryPrompt(const QString &deviceId);
    void buildDialog();
    void startRecoveryUpgrade(const QString &deviceId);
    void startWorker();
    void showDeviceNames(const QString &dongleName, const QString &headsetNames);
    void setProgressMonotonic(int percent);
    void showRecoveryResult(bool ok, const QString &message);
    void joinWorker();

    QPointer<HidProtocolService> m_service;
    QPointer<QObject> m_dialogParent;
    OtaUpgradeConfig m_config;
    bool m_enabled = true;
    RecoveryState m_state = Idle;
    QThread *m_workerThread = nullptr;
    QPointer<ManualFirmwareOtaCoordinator> m_manual;
    QPointer<LegacyRecoveryDialog> m_dialog;
    Widgets m_w;
    QString m_receiverName;
    OtaTimings m_timings;
};

// The receiver's name and the headsets' names, joined by "、", as the
// manager last read them.
std::pair<QString, QString> describeOnlineDevices(const OtaUpgradeManager &manager);

} // namespace OtaModule
