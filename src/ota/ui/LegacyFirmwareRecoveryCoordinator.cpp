/*
 * Offers a local firmware upgrade when a matching device fails protocol validation, and runs it
 * behind a modal dialog. m_state moves from Idle through Prompted and Showing to Upgrading, and
 * returns to Idle once the dialog has closed, which keeps a second failure from opening another
 * prompt. The upgrade itself runs on a worker thread that touches the dialog only through calls
 * queued to this object. Automatic reconnecting stays suspended from the detection until the
 * dialog is gone.
 */
#include "ota/ui/LegacyFirmwareRecoveryCoordinator.h"

#include "ota/engine/OtaSessionRunner.h"
#include "ota/engine/OtaUpgradeManager.h"
#include "ota/ui/LegacyRecoveryDialog.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace OtaModule {

LegacyFirmwareRecoveryCoordinator::LegacyFirmwareRecoveryCoordinator(HidProtocolService *service, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_dialogParent(parent)
{
    m_config.firmwareDir = (QCoreApplication::applicationDirPath() + QStringLiteral("/firmware")).toStdString();
    // A direct connection runs the handler inside the signal, so reconnecting is already suspended
    // when the service carries on.
    if (service)
        connect(service, &HidProtocolService::protocolValidationFailed, this,
                &LegacyFirmwareRecoveryCoordinator::onProtocolValidationFailed, Qt::DirectConnection);
}

LegacyFirmwareRecoveryCoordinator::~LegacyFirmwareRecoveryCoordinator()
{
    // The worker's function uses this object, so it has to finish first. This can block for as
    // long as an upgrade takes.
    joinWorker();
}

void LegacyFirmwareRecoveryCoordinator::setManualUpdateCoordinator(ManualFirmwareOtaCoordinator *manual)
{
    m_manual = manual;
}

bool LegacyFirmwareRecoveryCoordinator::parseRecoveryProgressLine(const std::string &line, int *percent)
{
    return parseOtaProgressLine(line, 2, percent);
}

void LegacyFirmwareRecoveryCoordinator::onProtocolValidationFailed(
    const QString &deviceId, HidProtocolService::ProtocolValidationFailureReason reason)
{
    // A transport that went away says nothing about the firmware, and the
    // device may be in an update's hands.
    if (reason == HidProtocolService::TransportLostDuringValidation)
        return;
    // An empty hint must stop here, because every string contains the empty string and any device
    // would match below.
    if (!m_enabled || !m_service || m_state != Idle || deviceId.isEmpty() || m_config.targetHint.empty())
        return;
    // Another update holds the device, and a failed validation is no reason to interrupt it.
    if (m_service->isExclusiveOtaSessionActive() || (m_manual && m_manual->isBusy()))
        return;
    const QString hint = QString::fromStdString(m_config.targetHint).toLower();
    if (!deviceId.toLower().contains(hint))
        return;
    m_service->setAutoReconnectSuspended(true);
    // Set before the deferred call, so further failures arriving in between are ignored. The
    // prompt waits for the event loop because exec starts a nested loop, which would otherwise run
    // inside the service's signal.
    m_state = Prompted;
    QTimer::singleShot(0, this, [this, deviceId] { showRecoveryPrompt(deviceId); });
}

// Creates the widgets for all phases at once; later steps only show and hide them. They belong to
// the dialog, so the pointers in m_w are valid only as long as it lives.
void LegacyFirmwareRecoveryCoordinator::buildDialog()
{
    auto *parentWidget = qobject_cast<QWidget *>(m_dialogParent.data());
    auto *dialog = new LegacyRecoveryDialog(parentWidget);
    m_dialog = dialog;
    dialog->setModal(true);
    dialog->setWindowTitle(tr("固件版本过低"));
    auto *layout = new QVBoxLayout(dialog);
    m_w = Widgets{};
    m_w.explanation = new QLabel(
        tr("已检测到目标 dongle，但协议校验未通过，可能固件版本过低。\n\n是否进入本地一键升级？升级需要耳机与 "
           "dongle 同时在线。\n\n请将 Remote / Dongle 对应的 .ufw 文件放在程序目录下的 firmware "
           "文件夹中。\n\n（若长时间无操作，本对话框将自动关闭并恢复连接尝试）"),
        dialog);
    m_w.explanation->setWordWrap(true);
    layout->addWidget(m_w.explanation);
    auto *row = new QHBoxLayout;
    m_w.upgrade = new QPushButton(tr("一键升级"), dialog);
    m_w.later = new QPushButton(tr("稍后"), dialog);
    row->addWidget(m_w.upgrade);
    row->addWidget(m_w.later);
    layout->addLayout(row);
    m_w.progress = new QLabel(tr("正在升级，请稍候…"), dialog);
    m_w.progress->hide();
    layout->addWidget(m_w.progress);
    m_w.devices = new QLabel(dialog);
    m_w.devices->setWordWrap(true);
    m_w.devices->hide();
    layout->addWidget(m_w.devices);
    m_w.bar = new QProgressBar(dialog);
    m_w.bar->setRange(0, 100);
    m_w.bar->setValue(0);
    m_w.bar->setTextVisible(true);
    m_w.bar->hide();
    layout->addWidget(m_w.bar);
    m_w.result = new QLabel(dialog);
    m_w.result->setWordWrap(true);
    m_w.result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_w.result->hide();
    layout->addWidget(m_w.result);
    m_w.confirm = new QPushButton(tr("确定"), dialog);
    m_w.confirm->hide();
    layout->addWidget(m_w.confirm);
    // Closes an unanswered prompt. startRecoveryUpgrade has to stop it, or it would reject the
    // dialog in the middle of an upgrade.
    m_w.idle = new QTimer(dialog);
    m_w.idle->setSingleShot(true);
    m_w.idle->setInterval(m_timings.recoveryPromptIdleMs);
    connect(m_w.idle, &QTimer::timeout, dialog, &LegacyRecoveryDialog::reject);
    connect(m_w.later, &QPushButton::clicked, dialog, &LegacyRecoveryDialog::reject);
    connect(m_w.confirm, &QPushButton::clicked, dialog, &QDialog::accept);
}

void LegacyFirmwareRecoveryCoordinator::showRecoveryPrompt(const QString &deviceId)
{
    if (m_state != Prompted)
        return;
    m_state = Showing;
    buildDialog();
    connect(m_w.upgrade, &QPushButton::clicked, this, [this, deviceId] { startRecoveryUpgrade(deviceId); });
    // exec runs a nested event loop in which this object or the dialog can be destroyed. The local
    // QPointers show that afterwards; no member may be touched before self is tested.
    const QPointer<LegacyFirmwareRecoveryCoordinator> self(this);
    const QPointer<LegacyRecoveryDialog> dialog = m_dialog;
    m_w.idle->start();
    dialog->exec();
    if (!self)
        return;
    if (dialog) {
        m_w.idle->stop();
        // An early end of exec must not leave a worker behind the dialog.
        joinWorker();
        delete dialog.data();
    }
    // The widgets are gone with the dialog, so the raw pointers are cleared before a new prompt
    // becomes possible.
    m_w = Widgets{};
    m_state = Idle;
    if (m_service) {
        m_service->setAutoReconnectSuspended(false);
        if (!m_service->discoveredDevices().isEmpty())
            m_service->resumeAfterRecovery();
    }
}

void LegacyFirmwareRecoveryCoordinator::startRecoveryUpgrade(const QString &deviceId)
{
    // A second click finds the state at Upgrading and does nothing.
    if (!m_dialog || m_state != Showing)
        return;
    m_w.idle->stop();
    m_w.upgrade->hide();
    m_w.later->hide();
    m_w.progress->show();
    m_dialog->setUpgrading(true);
    // The service can vanish while the prompt is open. The upgrading mark is taken back before the
    // dialog is rejected.
    if (!m_service) {
        m_dialog->setUpgrading(false);
        m_dialog->reject();
        return;
    }
    // Looked up before the disconnect below, while the device is still listed, and kept as a
    // fallback for showDeviceNames. A blank product name gives way to the serial number.
    m_receiverName.clear();
    for (const HeadsetProtocol::DiscoveryDeviceInfo &d : m_service->discoveredDevices()) {
        if (d.path.compare(deviceId, Qt::CaseInsensitive) == 0) {
            m_receiverName = d.productName.trimmed().isEmpty() ? d.serialNumber.trimmed() : d.productName.trimmed();
            break;
        }
    }
    const QString none = tr("未连接");
    m_w.devices->setText(tr("Dongle：%1\n远端：%2").arg(m_receiverName.isEmpty() ? none : m_receiverName, none));
    m_w.devices->show();
    m_w.bar->setValue(0);
    m_w.bar->show();
    m_state = Upgrading;
    m_service->disconnectAllDevices();
    // Leaves time after the disconnect before the worker opens the device. The dialog may close
    // meanwhile, so it is tested again, and the thread test prevents a second worker.
    QTimer::singleShot(m_timings.recoveryWorkerDelayMs, this, [this] {
        if (m_dialog && !m_workerThread)
            startWorker();
    });
}

void LegacyFirmwareRecoveryCoordinator::startWorker()
{
    // Settings and translated texts are copied here and captured by value, so the worker does not
    // read those members while this thread may change them.
    const OtaUpgradeConfig config = m_config;
    const OtaTimings timings = m_timings;
    const QString noFirmware = tr("未找到可用固件：请将耳机（remote）与 dongle 的 .ufw 放入应用程序目录下的 firmware 文件夹。");
    const QString unfinished = tr("一键升级未完成，请查看日志 LegacyOTA。");
    m_workerThread = QThread::create([this, config, timings, noFirmware, unfinished] {
        bool ok = false;
        QString message;
        try {
            OtaUpgradeManager manager(config, timings);
            // Lines without a percentage are dropped. The others are queued, because widgets may
            // only be used from the GUI thread.
            const LogFn sink = [this](const std::string &line) {
                int p = 0;
                if (parseRecoveryProgressLine(line, &p))
                    QMetaObject::invokeMethod(this, [this, p] { setProgressMonotonic(p); }, Qt::QueuedConnection);
            };
            manager.enumerateMatchedHidDevices();
            // The result is not tested: this open supplies the names shown next, and the run goes
            // on to prepareFirmware either way.
            manager.autoOpen(sink);
            const auto [dongleName, headsetNames] = describeOnlineDevices(manager);
            QMetaObject::invokeMethod(
                this, [this, d = dongleName, h = headsetNames] { showDeviceNames(d, h); }, Qt::QueuedConnection);
            if (!manager.prepareFirmware(sink)) {
                message = noFirmware;
            } else {
                // Mode All asks for the dongle and at least one headset, as the prompt tells the
                // user.
                ok = manager.runAutoUpgrade(-1, true, true, OtaUpgradePolicy::All, sink);
                if (!ok) {
                    message = QString::fromStdString(manager.lastErrorMessage()).trimmed();
                    if (message.isEmpty())
                        message = unfinished;
                }
            }
        } catch (...) {
            ok = false; // nothing may leave the worker thread
            message = unfinished;
        }
        // Posted last, so it is handled after the progress calls this thread queued before it.
        QMetaObject::invokeMethod(this, [this, ok, message] { showRecoveryResult(ok, message); }, Qt::QueuedConnection);
    });
    m_workerThread->start(QThread::InheritPriority);
}

// Blank names are skipped, and if several dongle entries have names the last one wins. Without
// any, the first HID device's name is used. A dongle "Dock" with headsets "Left" and "Right" gives
// "Dock" and the two headset names joined by U+3001.
std::pair<QString, QString> describeOnlineDevices(const OtaUpgradeManager &manager)
{
    QString dongle;
    QStringList headsets;
    for (const ClientInfo &c : manager.onlineClientsSnapshot()) {
        const QString name = QString::fromStdString(c.name).trimmed();
        if (name.isEmpty())
            continue;
        if (c.channel == kDongleChannel)
            dongle = name;
        else
            headsets << name;
    }
    if (dongle.isEmpty()) {
        const std::vector<UsbDeviceInfo> devices = manager.hidDevicesSnapshot();
        if (!devices.empty())
            dongle = QString::fromStdString(devices.front().name).trimmed();
    }
    return {dongle, headsets.join(QChar(0x3001))};
}

void LegacyFirmwareRecoveryCoordinator::showDeviceNames(const QString &dongleName, const QString &headsetNames)
{
    if (!m_dialog)
        return;
    const QString none = tr("未连接");
    // Falls back from the worker's name to the one noted before the disconnect, then to the text
    // for not connected.
    QString dongle = dongleName.trimmed();
    if (dongle.isEmpty())
        dongle = m_receiverName.trimmed();
    if (dongle.isEmpty())
        dongle = none;
    const QString remotes = headsetNames.trimmed().isEmpty() ? none : headsetNames.trimmed();
    m_w.devices->setText(tr("Dongle：%1\n远端：%2").arg(dongle, remotes));
}

// The bar never moves back: at 40, a late 25 changes nothing and 55 moves it on.
void LegacyFirmwareRecoveryCoordinator::setProgressMonotonic(int percent)
{
    if (m_dialog)
        m_w.bar->setValue(std::max(m_w.bar->value(), percent));
}

// Blocks until the worker's function has returned, then frees the thread. Clearing the pointer
// makes repeated calls harmless and lets startWorker run again. It must not be called from the
// worker, which would wait for itself.
void LegacyFirmwareRecoveryCoordinator::joinWorker()
{
    if (!m_workerThread)
        return;
    m_workerThread->wait();
    delete m_workerThread;
    m_workerThread = nullptr;
}

void LegacyFirmwareRecoveryCoordinator::showRecoveryResult(bool ok, const QString &message)
{
    // Done before the dialog test, so the thread is freed even when the dialog is gone. The wait
    // is short, as queuing this call is the worker's last step.
    joinWorker();
    if (!m_dialog)
        return;
    m_w.explanation->hide();
    m_w.progress->hide();
    if (ok)
        m_w.bar->setValue(100);
    m_w.bar->hide();
    m_dialog->setUpgrading(false);
    if (ok) {
        m_dialog->setWindowTitle(tr("升级完成"));
        m_w.result->setText(tr("升级完成。\n\n若设备已更新，请等待几秒后自动重新连接。"));
        m_w.confirm->setText(tr("确定"));
    } else {
        m_dialog->setWindowTitle(tr("升级失败"));
        m_w.result->setText(tr("升级未成功：\n\n%1").arg(message));
        m_w.confirm->setText(tr("关闭"));
    }
    // The state stays at Upgrading until the user closes the dialog; the code after exec then
    // resets it and lifts the reconnect suspension.
    m_w.result->show();
    m_w.confirm->show();
}

} // namespace OtaModule
