/*
 * Runs one firmware update from download to result while the caller waits inside startUpgrade. The
 * image goes into m_firmware, then into the config of a worker thread; the result comes back in
 * m_outcome, which applyOutcome moves into m_attempt for the dialog and the final signal. The
 * worker reports through calls on the GUI thread that carry an attempt id, so those of an attempt
 * that is over are ignored. A worker is released only in stopWorkerThread, which joins first and
 * reads the outcome second. A retry repeats download and run inside the same dialog.
 */
#include "ota/ui/ManualFirmwareOtaCoordinator.h"

#include "api/FirmwareApi.h"
#include "ui/scaling/UiScale.h"
#include "ui/updates/UpdateDownloadProgressDialog.h"
#include "ota/engine/OtaSessionRunner.h"
#include "ota/engine/OtaStartGate.h"
#include "ota/ui/PendingReceiverUpdate.h"
#include "protocol/HidProtocolService.h"
#include "protocol/VidPidKey.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <exception>

namespace OtaModule {

namespace {

const char *const kDefaultTargetHint = "vid_3654&pid_4a55";
constexpr int kDownloadTimeoutMs = 120000;
// applyOutcome compares these two with the whole trimmed text of a run; a text that differs by one
// character is shown to the user as it came.
const char *const kNoHeadsetOnline = "precheck failed: no remote headset online";
const char *const kHeadsetNotBack = "failed to reconnect client";

} // namespace

OtaUpgradeConfig buildManualRunnerConfig(const QString &targetHint)
{
    OtaUpgradeConfig c;
    // No hint: the engine's own, the headset's ids.
    if (!targetHint.isEmpty())
        c.targetHint = targetHint.toStdString();
    // Names no folder: only the downloaded image is used, never a package on disk.
    c.firmwareDir = "__kavro_manual_ota_no_disk_scan__";
    return c;
}

ManualFirmwareOtaCoordinator::ManualFirmwareOtaCoordinator(HidProtocolService *service,
                                                           EarphoneApi::FirmwareApi *firmwareApi,
                                                           QWidget *dialogParent, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_firmwareApi(firmwareApi)
    , m_dialogParent(dialogParent)
    , m_sessionCoordinator(service, this)
{
    m_sessionCoordinator.setDisplayName(QStringLiteral("ManualOTA"));
}

ManualFirmwareOtaCoordinator::~ManualFirmwareOtaCoordinator()
{
    // The worker blocks in the library with pointers into its run; it is
    // joined, never torn down.
    stopWorkerThread();
}

bool ManualFirmwareOtaCoordinator::isBusy() const
{
    return m_running || m_workerThread;
}

void ManualFirmwareOtaCoordinator::setTimings(const OtaTimings &timings)
{
    m_timings = timings;
    m_sessionCoordinator.setTimings(timings);
}

void ManualFirmwareOtaCoordinator::startUpgrade(Target target, const QString &downloadUrl,
                                                const QString &targetVersion, const QString &currentVersion,
                                                const QString &productId)
{
    // The dialog's event loop lets callers get here again during an update; such a call returns at
    // once and emits no upgradeFinished.
    if (m_running || !m_service || !m_firmwareApi)
        return;
    m_running = true;
    m_closeWhenDone = false;
    m_target = target;
    m_downloadUrl = downloadUrl.trimmed();
    m_targetVersion = targetVersion.trimmed();
    m_currentVersion = currentVersion.trimmed();
    m_productId = productId.trimmed();
    m_firmware.clear();
    m_deviceId = m_service->currentDeviceId();
    m_receiverPlace.clear();
    // A receiver in its post mode is not seen by the headset link (which may
    // hold another receiver): the record of the update it waits for tells
    // which receiver it is, by its place.
    if (target == Receiver) {
        const PendingReceiverUpdate pending = PendingReceiverUpdate::load();
        // A record of the same download that has a place overrides the current device: id and
        // place both come from it. Otherwise the current id stays, the record's id serves only
        // when there is none, and the place remains empty.
        if (pending.isValid() && pending.downloadUrl == m_downloadUrl && !pending.place.isEmpty()) {
            m_deviceId = pending.deviceId;
            m_receiverPlace = pending.place;
        } else if (m_deviceId.isEmpty()) {
            m_deviceId = pending.deviceId;
        }
    }
    m_targetHint = normalizeVidPidKey(m_deviceId);
    if (m_targetHint.isEmpty())
        m_targetHint = QString::fromLatin1(kDefaultTargetHint);
    m_sessionCoordinator.suspendAutoReconnect();

    QWidget *parent = m_dialogParent.data();
    const QString title = target == Headset ? tr("耳机固件升级") : tr("接收器固件升级");
    auto *dialog = new UpdateDownloadProgressDialog(title, m_targetVersion, QString(), parent);
    m_dialog = dialog;
    dialog->setModal(true);
    dialog->setVersions(m_currentVersion, m_targetVersion);
    dialog->setIcon(QPixmap(QStringLiteral(":/svgs/OTAupdate.svg")));
    dialog->resetProgress();
    scaleAndCenterPopup(dialog, dialog->width(), dialog->height(), 24, parent);
    dialog->show();
    QCoreApplication::processEvents();

    m_attempt = Attempt{};
    connect(dialog, &UpdateDownloadProgressDialog::retryRequested, this,
            &ManualFirmwareOtaCoordinator::onRetryRequested);
    connect(dialog, &UpdateDownloadProgressDialog::failureCancelled, this,
            &ManualFirmwareOtaCoordinator::onFailureCancelled);

    const QPointer<ManualFirmwareOtaCoordinator> self(this);
    // Runs before exec, so a cancel during this first download closes a dialog whose loop has not
    // begun; the gate check below then skips exec, which would show it again.
    downloadAndPrepare();
    if (self && m_dialog && !(m_gate && m_gate->isCancelled()))
        m_dialog->exec();
    if (!self)
        return;
    // exec may also end early (the program quitting, the parent going away):
    // finishUpgrade joins a running worker before anything is released.
    const Attempt attempt = m_attempt;
    // The copy matters: finishUpgrade takes the detail by reference and may run applyOutcome,
    // which rewrites m_attempt.detail. An attempt whose worker never started has no outcome and
    // reports its own detail, such as a download error.
    if (attempt.started)
        finishUpgrade(attempt.succeeded, attempt.detail, target);
    else
        finishUpgrade(false, attempt.detail.isEmpty() ? tr("升级未开始。") : attempt.detail, target);
    delete m_dialog.data();
}

void ManualFirmwareOtaCoordinator::downloadAndPrepare()
{
    // A retry must not start over a worker that has not been joined; finishOnGuiThread joins
    // before it shows the failure.
    if (m_workerThread || !m_running)
        return;
    // Ids count up across upgrades: the first attempt gets 1, its retry 2, finishUpgrade uses up
    // 3, and the next upgrade starts at 4. Id 0 belongs to no attempt.
    m_attempt = Attempt{++m_nextAttemptId, false, false, QString()};
    m_gate = std::make_shared<OtaStartGate>();
    const quint64 id = m_attempt.id;
    m_firmware.clear();
    if (m_dialog)
        m_dialog->resetProgress();

    QString error;
    const QPointer<ManualFirmwareOtaCoordinator> self(this);
    const bool downloaded = downloadFirmware(m_dialog, &error);
    // If events are handled during the download, the coordinator may be gone, or the upgrade ended
    // or cancelled. self is tested first because the other tests read members.
    if (!self || !m_running || id != m_attempt.id || m_gate->isCancelled())
        return;
    if (downloaded) {
        if (m_dialog)
            m_dialog->setStatusText(tr("准备升级..."));
        m_sessionCoordinator.beginOtaPhase([this, id] {
            if (m_running && m_dialog && id == m_attempt.id)
                runOtaWorker(id);
        });
        return;
    }
    m_attempt.detail = error.trimmed().isEmpty() ? tr("固件下载失败") : error.trimmed();
    if (m_dialog)
        m_dialog->showFailure(m_attempt.detail);
    closeIfDone();
}

bool ManualFirmwareOtaCoordinator::downloadFirmware(UpdateDownloadProgressDialog *dialog, QString *error)
{
    if (!dialog) {
        *error = tr("升级未成功，请稍后重试。");
        return false;
    }
    dialog->setProgress(-1);
    dialog->setStatusText(tr("下载固件中..."));
    QCoreApplication::processEvents();
    if (!m_firmwareApi) {
        *error = tr("升级未成功，请稍后重试。");
        return false;
    }
    const EarphoneApi::FirmwareDownloadResult result =
        EarphoneApi::FirmwareApi::downloadFirmware(QUrl(m_downloadUrl), kDownloadTimeoutMs,
                                                   [gate = m_gate] { return gate && gate->isCancelled(); });
    if (result.ok) {
        m_firmware = result.data;
        // An empty file has to fail here: runOtaWorker returns without a result on empty data,
        // which would leave the dialog waiting.
        if (m_firmware.isEmpty()) {
            *error = tr("固件文件为空");
            return false;
        }
        return true;
    }
    QString message = result.error.trimmed();
    if (message.isEmpty())
        message = tr("未知错误");
    qWarning("[ManualOTA] download failed: %s", qPrintable(message));
    *error = message;
    return false;
}

void ManualFirmwareOtaCoordinator::runOtaWorker(quint64 attemptId)
{
    if (!m_dialog || m_workerThread || m_firmware.isEmpty() || !m_running || attemptId != m_attempt.id)
        return;
    OtaSessionRunnerConfig config;
    // Assigns the whole base part at once, so it comes before the fields below: a receiverPlace
    // set earlier would be overwritten.
    static_cast<OtaUpgradeConfig &>(config) = buildManualRunnerConfig(m_targetHint);
    config.target = m_target == Headset ? 0 : 1;
    config.donglePathHint = m_deviceId.toStdString();
    config.receiverPlace = m_receiverPlace.toStdString();
    config.startGate = m_gate;
    if (m_target == Receiver) {
        // The record goes to disk before the receiver can switch its mode.
        const PendingReceiverUpdate record{m_downloadUrl, m_targetVersion, m_productId, m_deviceId, QString()};
        // Called from the run on the worker thread, so it works on its own copy of the record and
        // not on members. The return value tells the engine whether the record was written and
        // flushed.
        config.recordReceiverPlace = [record](const std::string &place) {
            PendingReceiverUpdate r = record;
            r.place = QString::fromStdString(place);
            return r.save();
        };
    }
    config.auth1 = true;
    config.auth2 = true;
    // Bytes become unsigned here: a char of -1 arrives as 255.
    std::vector<std::uint8_t> image(m_firmware.begin(), m_firmware.end());
    if (m_target == Headset)
        config.preparedRemoteImage = std::move(image);
    else
        config.preparedDongleImage = std::move(image);
    const QString unfinished =
        m_target == Headset ? tr("耳机固件升级未完成。") : tr("接收器固件升级未完成。");

    m_attempt.started = true;
    auto outcome = std::make_shared<WorkerOutcome>();
    // Shared with the thread, which fills it before its last call to the GUI thread. The GUI side
    // reads it only after the join, so it needs no lock.
    m_outcome = outcome;
    const OtaTimings timings = m_timings;
    // The thread uses this only to post calls; the destructor joins it, so the object outlives the
    // thread.
    m_workerThread = QThread::create([this, config, timings, outcome, unfinished, attemptId] {
        const OtaProgressFn progress = [this, attemptId](int percent) {
            QMetaObject::invokeMethod(
                this, [this, attemptId, percent] { onWorkerProgress(attemptId, percent); }, Qt::QueuedConnection);
        };
        bool ok = false;
        QString text;
        bool leftInPostMode = false;
        QString place;
        try {
            const OtaSessionRunnerResult result = runOtaSession(config, {}, progress, timings);
            ok = result.ok;
            if (!ok)
                text = QString::fromStdString(result.message).trimmed();
            leftInPostMode = !ok && result.receiverPostStepPending;
            place = QString::fromStdString(result.receiverPlace);
        } catch (...) {
            ok = false; // nothing may leave the worker thread
        }
        outcome->leftInPostMode = leftInPostMode;
        outcome->receiverPlace = place;
        if (!ok && text.isEmpty())
            text = unfinished;
        outcome->ok = ok;
        outcome->text = text;
        // The context object makes this run on the GUI thread. The worker may not have ended by
        // then, which is why finishOnGuiThread joins it.
        QTimer::singleShot(0, this, [this, attemptId] { finishOnGuiThread(attemptId); });
    });
    m_workerThread->start(QThread::InheritPriority);
}

void ManualFirmwareOtaCoordinator::onWorkerProgress(quint64 attemptId, int percent)
{
    if (attemptId != m_attempt.id || !m_dialog)
        return;
    m_dialog->setProgress(percent);
    m_dialog->setStatusText(QString());
}

void ManualFirmwareOtaCoordinator::applyOutcome()
{
    if (!m_outcome || m_outcome->applied)
        return;
    m_outcome->applied = true;
    m_attempt.succeeded = m_outcome->ok;
    m_attempt.detail = m_outcome->text;
    // A headset that restarted for its update and never linked again cannot
    // be reached through the receiver: only the user can bring it back.
    if (m_target == Headset
        && (m_outcome->text == QLatin1String(kNoHeadsetOnline) || m_outcome->text == QLatin1String(kHeadsetNotBack)))
        m_attempt.detail = tr("未找到耳机。请将耳机关机后重新开机，连接后再重试。");
    // Example for a receiver: a failed run with a known place and leftInPostMode false clears the
    // record; with leftInPostMode true, or with an empty place, it stays for a later update.
    if (m_target != Receiver)
        return;
    // A retry stays with the receiver of this attempt.
    if (!m_outcome->receiverPlace.isEmpty())
        m_receiverPlace = m_outcome->receiverPlace;
    // The record goes only once the receiver was seen in its normal mode:
    // updated, or failed before its mode switch. A run that never reached
    // it leaves the record as it is.
    if (m_outcome->ok || (!m_outcome->leftInPostMode && !m_outcome->receiverPlace.isEmpty()))
        PendingReceiverUpdate::clear();
}

void ManualFirmwareOtaCoordinator::finishOnGuiThread(quint64 attemptId)
{
    if (attemptId != m_attempt.id || !m_running)
        return; // finishUpgrade has already taken the result
    // Fills m_attempt, which the lines below read, and sets m_workerThread to null; until then
    // closeIfDone and a retry would do nothing.
    stopWorkerThread();
    if (!m_dialog)
        return;
    if (m_attempt.succeeded) {
        m_dialog->setProgress(100);
        // A receiver's success is shown at once. A headset's waits for headsetRestartWaitMs, with
        // m_running still true, unless the dialog is to close by itself anyway.
        if (m_target == Receiver || m_closeWhenDone) {
            m_dialog->showSuccess(m_targetVersion);
            closeIfDone();
            return;
        }
        m_dialog->setStatusText(tr("等待耳机重启..."));
        QTimer::singleShot(m_timings.headsetRestartWaitMs, this, [this, attemptId] { showSuccessLater(attemptId); });
        return;
    }
    qWarning("[ManualOTA] failed: %s", qPrintable(m_attempt.detail));
    m_dialog->showFailure(m_attempt.detail.isEmpty() ? tr("升级失败") : m_attempt.detail);
    closeIfDone();
}

void ManualFirmwareOtaCoordinator::closeWhenDone()
{
    if (!m_running)
        return;
    m_closeWhenDone = true;
    closeIfDone();
}

bool ManualFirmwareOtaCoordinator::cancelBeforeFirstFrame()
{
    if (!m_running || !m_gate || !m_gate->cancel())
        return false;
    // Keeps a pending start of the worker from running. If the worker already runs, the dialog
    // closes first and startUpgrade then joins it through finishUpgrade.
    m_sessionCoordinator.cancelPendingPhase();
    m_attempt.detail = tr("升级未开始。");
    if (m_dialog)
        m_dialog->done(QDialog::Rejected); // its own reject waits for a shown failure
    return true;
}

void ManualFirmwareOtaCoordinator::closeIfDone()
{
    // Done: no worker, and a result shown or taken (the headset's wait for
    // its restart counts as done).
    if (!m_closeWhenDone || !m_dialog || m_workerThread)
        return;
    const bool resultShown = m_dialog->state() != UpdateDownloadProgressDialog::State::Running;
    // m_outcome may still belong to an earlier attempt, so started is tested first: it stays false
    // until runOtaWorker puts a new outcome in place.
    const bool resultTaken = m_attempt.started && m_outcome && m_outcome->applied;
    if (resultShown || resultTaken)
        m_dialog->accept();
}

void ManualFirmwareOtaCoordinator::showSuccessLater(quint64 attemptId)
{
    if (attemptId == m_attempt.id && m_running && m_dialog)
        m_dialog->showSuccess(m_targetVersion);
}

void ManualFirmwareOtaCoordinator::onRetryRequested()
{
    downloadAndPrepare();
}

void ManualFirmwareOtaCoordinator::onFailureCancelled()
{
    // The failed attempt's worker is already joined, so finishUpgrade emits this text in place of
    // the failure's.
    m_attempt.detail = tr("用户取消");
}

void ManualFirmwareOtaCoordinator::stopWorkerThread()
{
    if (!m_workerThread)
        return;
    // Blocks the GUI thread until the run ends; calls the worker queues meanwhile are judged by
    // their attempt id afterwards.
    if (m_workerThread->isRunning())
        m_workerThread->wait();
    // Must follow the join: before it the worker may still be writing the outcome.
    applyOutcome();
    m_workerThread->deleteLater();
    m_workerThread = nullptr;
}

void ManualFirmwareOtaCoordinator::finishUpgrade(bool success, const QString &detail, Target target)
{
    // Cleared before the join, so a finishOnGuiThread call still queued finds the upgrade ended.
    m_running = false;
    m_sessionCoordinator.cancelPendingPhase();
    const bool hadWorker = m_workerThread != nullptr;
    stopWorkerThread();
    m_firmware.clear();
    // Comes after the join, so the session is not given back while the worker still uses the
    // device.
    m_sessionCoordinator.endOtaSession();
    ++m_nextAttemptId; // late queued calls of this upgrade find no attempt
    m_attempt.id = 0;
    if (hadWorker) {
        // The dialog closed early while the worker ran: its own result counts.
        emit upgradeFinished(m_outcome && m_outcome->ok, m_outcome ? m_outcome->text : detail, target);
        return;
    }
    emit upgradeFinished(success, detail, target);
}

} // namespace OtaModule
