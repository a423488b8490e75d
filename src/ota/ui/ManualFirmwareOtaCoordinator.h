#pragma once

#include "ota/engine/OtaTimings.h"
#include "ota/engine/OtaUpgradeConfig.h"
#include "ota/ui/PendingReceiverUpdate.h"
#include "ui/updates/UpdateDownloadProgressDialog.h"
#include "ota/session/OtaSessionCoordinator.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class HidProtocolService;
class QThread;

namespace EarphoneApi {
class FirmwareApi;
}

namespace OtaModule {

class OtaStartGate;

// A firmware update the user asked for: download, a modal progress dialog
// with retry, the exclusive session with the headset link and the run on a
// worker thread. startUpgrade returns when the dialog has closed; the worker
// is always joined before the coordinator lets go of it.
class ManualFirmwareOtaCoordinator : public QObject
{
    Q_OBJECT
public:
    enum Target { Headset = 0, Receiver = 1 };
    Q_ENUM(Target)

    ManualFirmwareOtaCoordinator(HidProtocolService *service, EarphoneApi::FirmwareApi *firmwareApi,
                                 QWidget *dialogParent, QObject *parent = nullptr);
    ~ManualFirmwareOtaCoordinator() override;

    void startUpgrade(Target target, const QString &downloadUrl, const QString &targetVersion,
                      const QString &currentVersion, const QString &productId);

    // True from startUpgrade until its end and while a worker exists: the
    // owner must not quit or destroy the coordinator then.
    bool isBusy() const;
    // The dialog closes by itself once the running attempt has a result
    // (the program is to quit then); until the next startUpgrade.
    void closeWhenDone();
    // Drops the update while no update frame has gone out (download,
    // preparation, the worker's first reads): the dialog closes and
    // startUpgrade returns soon. False once the frames have begun: the image
    // then runs to its end.
    bool cancelBeforeFirstFrame();

    // The next receiver update is the one of a record: its receiver waits at
    // place, the recorded one or the port it was found at in its post mode.
    // The record moves there before the first frame.
    void takeRecordedReceiver(const PendingReceiverUpdate &record, const QString &place);
    // An engine refusal as the failure detail shows it; other texts as they are.
    static QString failureDetail(const QString &engineText);

    void setTimings(const OtaTimings &timings);
    UpdateDownloadProgressDialog *progressDialog() const { return m_dialog; }
    OtaSessionCoordinator &sessionCoordinator() { return m_sessionCoordinator; }

signals:
    void upgradeFinished(bool success, QString detail, OtaModule::ManualFirmwareOtaCoordinator::Target target);

private:
    // One attempt: queued calls carry its id and are dropped once it is over.
    struct Attempt
    {
        quint64 id = 0;
        bool started = false;
        bool succeeded = false;
        QString detail;
    };
    struct WorkerOutcome
    {
        bool ok = false;
        QString text;
        bool applied = false;
        bool leftInPostMode = false; // a receiver that still waits for its post stage
        QString receiverPlace;       // the place the run was bound to
        QString recordedAt;          // where the run wrote the record
    };

    void downloadAndPrepare();
    bool downloadFirmware(UpdateDownloadProgressDialog *dialog, QString *error);
    void runOtaWorker(quint64 attemptId);
    void onWorkerProgress(quint64 attemptId, int percent);
    void finishOnGuiThread(quint64 attemptId);
    void showSuccessLater(quint64 attemptId);
    void onRetryRequested();
    void onFailureCancelled();
    void stopWorkerThread();
    void finishUpgrade(bool success, const QString &detail, Target target);
    void applyOutcome();
    void closeIfDone();

    QPointer<HidProtocolService> m_service;
    QPointer<EarphoneApi::FirmwareApi> m_firmwareApi;
    QPointer<QWidget> m_dialogParent;
    OtaSessionCoordinator m_sessionCoordinator;
    bool m_running = false;
    QThread *m_workerThread = nullptr;
    std::shared_ptr<WorkerOutcome> m_outcome;
    Target m_target = Headset;
    QString m_downloadUrl;
    QString m_targetVersion;
    QString m_currentVersion;
    QString m_productId;
    QString m_deviceId;
    QString m_receiverPlace; // the receiver this update is bound to, once known
    QString m_recordedPlace; // where this update's record stands, once written
    QString m_nextRecordPlace;    // where the next update's receiver waits
    QString m_nextRecordReplaces; // where its record stands
    QString m_nextRecordDeviceId;
    bool m_nextIsRecorded = false;
    std::shared_ptr<OtaStartGate> m_gate; // of the current attempt
    QByteArray m_firmware;
    QString m_targetHint;
    QPointer<UpdateDownloadProgressDialog> m_dialog;
    Attempt m_attempt;
    quint64 m_nextAttemptId = 0;
    OtaTimings m_timings;
    bool m_closeWhenDone = false;
};

// The engine configuration of a manual run; an empty hint keeps the
// headset's ids.
OtaUpgradeConfig buildManualRunnerConfig(const QString &targetHint);

} // namespace OtaModule
