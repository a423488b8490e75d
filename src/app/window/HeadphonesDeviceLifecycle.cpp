// The window's life from the first show to the quit: tray, close, shutdown,
// language, start-up preferences and the program's self-update.
#include "app/window/HeadphonesDevice.h"

#include "api/ApiErrorText.h"
#include "api/ApiFactory.h"
#include "api/LoginController.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/preferences/ServiceSite.h"
#include "app/preferences/StartupPreferences.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "ota/ui/LegacyFirmwareRecoveryCoordinator.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"
#include "ui/scaling/ModalDimScope.h"
#include "ui/scaling/UiScale.h"
#include "ui/scaling/UiScaleHost.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/titlebar/CustomTitleBar.h"
#include "ui/updates/UpdateAvailableDialog.h"
#include "ui/updates/UpdateDownloadProgressDialog.h"
#include "ui/text/ServiceText.h"
#include "pages/WindowsAudioController.h"
#include "protocol/HidProtocolService.h"
#include "update/InstallReceiptReader.h"
#include "update/ManifestPublicKey.h"
#include "update/RemoteUpdater.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGraphicsEffect>
#include <QMenu>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include <optional>

namespace {

// "1.2.3" becomes "V.1.2.3", while "v1.2.3" and "V.1.2.3" stay as they are. An empty version gives
// just "V.".
QString versionLabel(QString version)
{
    version = version.trimmed();
    if (!version.startsWith(QLatin1Char('V'), Qt::CaseInsensitive))
        version.prepend(QStringLiteral("V."));
    return version;
}

// close() runs each window's own close handling, so a window may still refuse. Hidden windows are
// skipped.
void closeOtherTopLevels(QWidget *self)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != self && w->isVisible())
            w->close();
    }
}

} // namespace

// ---- tray ----

// The menu needs no tray: it is made with the first trip to the tray, so
// a tray that appears later gets it ready and in the current language.
void HeadphonesDevice::ensureTrayMenu()
{
    if (m_trayMenu)
        return;
    m_trayMenu = new QMenu;
    // The actions start without text; retranslateTray fills it in, here and after a language
    // change, so the wording is kept in one place.
    m_showAction = m_trayMenu->addAction(QString());
    m_exitAction = m_trayMenu->addAction(QString());
    connect(m_showAction, &QAction::triggered, this, &HeadphonesDevice::raiseMainWindowFromTray);
    connect(m_exitAction, &QAction::triggered, this, &HeadphonesDevice::quitApplicationFully);
    // The menu has no parent: it goes with the window.
    connect(this, &QObject::destroyed, m_trayMenu, &QObject::deleteLater);
    retranslateTray();
}

void HeadphonesDevice::ensureTrayIcon()
{
    ensureTrayMenu();
    // Without a system tray m_trayIcon stays null, and a later call tries again. The icon is only
    // created here; callers show it.
    if (m_trayIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // A tray entry with a null icon would be invisible, so each source is tried in turn, down to
    // the style's standard picture.
    QIcon icon = windowIcon();
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/images/kavro.ico"));
    if (icon.isNull())
        icon = QIcon(QStringLiteral(":/images/murnlotLogo.png"));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    m_trayIcon = new QSystemTrayIcon(icon, this);
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Context-menu activation is left out, since a right click opens the menu and must not
        // bring up the window as well.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            raiseMainWindowFromTray();
    });
    retranslateTray();
}

// Works with the icon, the menu, both or neither, because a language change can come before the
// first trip to the tray. The two actions exist whenever the menu does.
void HeadphonesDevice::retranslateTray()
{
    if (m_trayIcon)
        m_trayIcon->setToolTip(tr("KAVRO"));
    if (!m_trayMenu)
        return;
    m_showAction->setText(tr("显示主窗口"));
    m_exitAction->setText(tr("退出"));
}

void HeadphonesDevice::raiseMainWindowFromTray()
{
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // A close fade may have left the window partly or fully transparent.
    setWindowOpacity(1.0);
    // An open modal dialog stays above the window it blocks: raised alone,
    // the window would hide the only thing that takes input.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != this && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
    }
}

// Starts the program without opening its window. With no tray the window is minimized instead, so
// the taskbar still leads to it. In the tray case showEvent has not run yet, so its first-show
// work waits until the user opens the window.
void HeadphonesDevice::showStartupMinimized()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        showMinimized();
        return;
    }
    ensureTrayIcon();
    m_trayIcon->show();
}

// ---- close and shutdown ----

void HeadphonesDevice::on_closeClicked()
{
    // Further clicks during the fade are ignored, or each would restart it and put off the close.
    if (m_closing)
        return;
    m_closing = true;
    // The animation is made once and reused, which also keeps its finished signal connected only
    // once.
    if (!m_closeFade) {
        m_closeFade = new QPropertyAnimation(this, "windowOpacity", this);
        m_closeFade->setDuration(kCloseFadeMs);
        m_closeFade->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_closeFade, &QPropertyAnimation::finished, this, &HeadphonesDevice::onCloseFadeFinished);
    }
    m_closeFade->stop();
    // Starting from the present opacity avoids a jump to full brightness when the window is
    // already partly faded.
    m_closeFade->setStartValue(windowOpacity());
    m_closeFade->setEndValue(0.0);
    m_closeFade->start();
}

void HeadphonesDevice::onCloseFadeFinished()
{
    m_closing = false;
    if (m_exitOnClose) {
        // Restored before close(), because closeEvent can still refuse during a firmware update
        // and the window must then be visible.
        setWindowOpacity(1.0);
        close();
        return;
    }
    setWindowOpacity(1.0);
    hide();
    ensureTrayIcon();
    if (m_trayIcon)
        m_trayIcon->show();
}

// A firmware update must run to its end: quitting now could leave the
// headset without working firmware.
bool HeadphonesDevice::shutdownBlocked()
{
    // A refusal also shows a message, so this is meant for actual quit attempts; code that only
    // needs the state asks firmwareUpdateRunning.
    if (!firmwareUpdateRunning())
        return false;
    showToast(tr("固件升级进行中，请等待升级完成后再退出"), 2000);
    return true;
}

// Closing has two meanings. Unless the user chose to exit on close, the window goes to the tray or
// is minimized; once a shutdown has begun, m_shuttingDown lets the close through whatever the
// preference.
void HeadphonesDevice::closeEvent(QCloseEvent *event)
{
    if (!m_exitOnClose && !m_shuttingDown) {
        event->ignore();
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            hide();
            ensureTrayIcon();
            m_trayIcon->show();
        } else {
            showMinimized();
        }
        return;
    }
    // Whether the close goes ahead is decided before anything is torn down,
    // so a refused close leaves the window fully working.
    if (shutdownBlocked()) {
        event->ignore();
        setWindowOpacity(1.0);
        return;
    }
    QMainWindow::closeEvent(event);
    // The base class may have refused the close, and nothing has been shut down up to this point.
    if (!event->isAccepted())
        return;
    prepareForShutdown();
    closeOtherTopLevels(this);
    // Queued rather than called directly, so this close event finishes before the event loop is
    // told to end.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// The page holds the choice; it is copied to the field that closeEvent reads and saved for the
// next start. Without a page there is nothing to read.
void HeadphonesDevice::onCloseBehaviorPreferenceChanged()
{
    if (!m_settingsPage)
        return;
    m_exitOnClose = m_settingsPage->isExitOnClose();
    saveExitOnClose(m_exitOnClose);
}

// Does its work once. The first call returns true and later ones return false without touching
// anything, which matters because both closeEvent and quitNow come through here.
bool HeadphonesDevice::prepareForShutdown()
{
    if (m_shuttingDown)
        return false;
    m_shuttingDown = true;
    {
        // Monitoring is switched off so that it does not stay on after the program ends. A failure
        // is only logged, as it must not hold up the quit. The braces end the controller's life
        // before the rest is taken down.
        WindowsAudioController audio;
        if (audio.isAvailable() && audio.isMicrophoneMonitoringEnabled()
            && !audio.setMicrophoneMonitoringEnabled(false))
            qWarning() << "Failed to disable microphone monitoring during application shutdown";
    }
    // Cuts the signals from the service to this window, so a late device report cannot start work
    // during shutdown.
    if (m_hidService)
        disconnect(m_hidService, nullptr, this, nullptr);
    // The login window is reached through its property and its method name, so "reject" must stay
    // callable through Qt's meta-object system. The pointer is dropped only after the call.
    if (m_loginWindow && m_loginWindow->property("visible").toBool())
        QMetaObject::invokeMethod(m_loginWindow, "reject");
    m_loginWindow = nullptr;
    setGraphicsEffect(nullptr);
    if (m_centralWidget)
        m_centralWidget->setGraphicsEffect(nullptr);
    return true;
}

// The way out for the tray menu and the updater: it respects a running firmware update, then
// leaves the rest to quitNow.
void HeadphonesDevice::quitApplicationFully()
{
    if (m_shuttingDown)
        return;
    if (shutdownBlocked())
        return;
    quitNow();
}

// Quits without asking about a firmware update, so the caller must have settled that first.
void HeadphonesDevice::quitNow()
{
    prepareForShutdown();
    // Hidden explicitly, because a tray can keep showing the icon of a program that has ended.
    if (m_trayIcon)
        m_trayIcon->hide();
    if (m_updateProgressDialog)
        m_updateProgressDialog->accept();
    closeOtherTopLevels(this);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// Handles a request to end from outside the window in three ways: drop a firmware update that has
// not begun to write, wait for one that has, or quit at once.
void HeadphonesDevice::onTerminationRequested()
{
    if (m_shuttingDown)
        return;
    // Before its first update frame a firmware update has changed nothing:
    // it is dropped, and the quit goes ahead at once.
    const bool recoveryBusy = m_recoveryCoordinator && m_recoveryCoordinator->isBusy();
    // The cancel applies to the ordinary update only, so a busy recovery skips it. If
    // cancelBeforeFirstFrame returns false, the update is past that point and the code below waits
    // for it.
    if (!recoveryBusy && m_otaCoordinator && m_otaCoordinator->isBusy()
        && m_otaCoordinator->cancelBeforeFirstFrame()) {
        quitNow();
        return;
    }
    if (shutdownBlocked()) {
        // Remembers the request, so the quit can follow when the update ends instead of being
        // lost.
        m_quitAfterFirmwareUpdate = true;
        // Nobody may be there to close the result: it closes itself.
        if (m_otaCoordinator)
            m_otaCoordinator->closeWhenDone();
        return;
    }
    quitApplicationFully();
}

// ---- show, language, start-up ----

void HeadphonesDevice::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_scaleHost)
        m_scaleHost->updateScale();
    if (windowOpacity() < 1.0)
        setWindowOpacity(1.0);
    // Coming back from the tray shows the window again; the session, the timers and the checks
    // below belong to the first show only.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    restoreSessionUi();
    syncFramelessMaximized();
    // The delays let the window appear before network requests and dialogs start. The state may
    // change in the meantime, so the update check and the last result look at m_shuttingDown again
    // when their timers fire.
    QTimer::singleShot(kAutoUpdateCheckDelayMs, this, &HeadphonesDevice::runAutomaticUpdateCheck);
    QTimer::singleShot(kLastUpdateResultDelayMs, this, &HeadphonesDevice::showLastUpdateResult);
    QTimer::singleShot(kPendingReceiverOfferDelayMs, this, &HeadphonesDevice::offerPendingReceiverUpdate);
}

void HeadphonesDevice::onApplicationLanguageChosen(const QString &localeTag)
{
    // Only two locales are supported: a tag not recognized as English selects Chinese.
    const QString locale = isEnglishTag(localeTag) ? QStringLiteral("en_US") : QStringLiteral("zh_CN");
    if (locale == loadSavedLocale())
        return;
    // Runs after the current event, so the control that sent the choice has finished before its
    // texts are replaced. The service language is set before the categories are reloaded, since
    // that request depends on it.
    QTimer::singleShot(0, this, [this, locale] {
        EarphoneApi::ApiFactory *factory = EarphoneApi::ApiFactory::instance();
        factory->setLanguage(normalizeLanguageTag(locale));
        factory->save();
        if (m_loginController)
            m_loginController->applyLanguageToApis();
        saveLocale(locale);
        AppLanguageManager::apply(locale);
        updateTitleForCurrentPage();
        // The game categories come from the service in its language.
        if (m_contentsBar)
            for (EQCustomContent *custom : {m_contentsBar->headsetEqualizer(), m_contentsBar->microphoneEqualizer()})
                if (custom)
                    custom->reloadShareCategories();
    });
}

// Both options are saved together, so a change to one writes the current value of the other too.
void HeadphonesDevice::onStartupSettingsChanged()
{
    if (m_settingsPage)
        saveStartupPreferences(m_settingsPage->isAutoStartEnabled(), m_settingsPage->isStartMinimized());
}

// ---- program self-update ----

void HeadphonesDevice::setUpdateBadges(bool on)
{
    // Off on a page not built yet is how it starts anyway.
    if (CustomSettingsForm *page = on ? settingsPage() : m_settingsPage)
        page->setUpdateBadgeVisible(on);
    if (m_titleBar)
        m_titleBar->setUpdateBadgeVisible(on);
}

// Removes the badges and the three update states of the settings page. A page that does not exist
// is not created for this.
void HeadphonesDevice::clearUpdateMarks()
{
    setUpdateBadges(false);
    if (m_settingsPage) {
        m_settingsPage->setVersionTooLow(false);
        m_settingsPage->setForceUpdate(false);
        m_settingsPage->setHasUpdate(false);
    }
}

// Creates the updater, sets how it fetches and checks the manifest, and ties its signals to the
// dialogs below. The methods that start a check or a download test m_remoteUpdater, so they do
// nothing before this has run.
void HeadphonesDevice::setupRemoteUpdater()
{
    m_remoteUpdater = new RemoteUpdate::RemoteUpdater(this);
    m_remoteUpdater->setManifestUrl(serviceSiteUrl(QStringLiteral("/index.php/home/common/pcUpdate")));
    // Plain HTTP is accepted here, which leaves the signature required on the next line to vouch
    // for the manifest. The two settings have to be considered together.
    m_remoteUpdater->setAllowInsecureHttp(true);
    m_remoteUpdater->setRequireManifestSignature(true);
    m_remoteUpdater->setRequestSigningKey(configuredSigningKey().toUtf8());
    const QByteArray key = RemoteUpdate::findManifestPublicKey();
    // A missing key is only logged: the signature requirement set above stays on.
    if (key.isEmpty())
        qWarning() << "[Update] public key not found; set REMOTEUPDATE_PUBLIC_PEM_PATH or place "
                      "manifest_public.pem/public.pem near app.";
    else
        m_remoteUpdater->setTrustedManifestPublicKeyPem(key);

    using RemoteUpdate::RemoteUpdater;
    connect(m_remoteUpdater, &RemoteUpdater::upToDate, this, [this] {
        m_updateCheckManual = false;
        // An earlier offer is dropped, so a retry cannot download a version that is no longer on
        // offer.
        m_pendingUpdateValid = false;
        m_updatePostponed = false;
        clearUpdateMarks();
    });
    connect(m_remoteUpdater, &RemoteUpdater::updateAvailable, this, [this](const RemoteUpdate::UpdateInfo &info) {
        m_updateCheckManual = false;
        onProgramUpdateAvailable(info);
    });
    connect(m_remoteUpdater, &RemoteUpdater::checkFailed, this, &HeadphonesDevice::onUpdateCheckFailed);
    connect(m_remoteUpdater, &RemoteUpdater::downloadStarted, this, &HeadphonesDevice::showUpdateProgressDialog);
    connect(m_remoteUpdater, &RemoteUpdater::downloadProgress, this, [this](qlonglong received, qlonglong total) {
        // Progress that arrives after a failure must not overwrite the message and the retry
        // choice on screen.
        if (!m_updateProgressDialog || m_updateProgressDialog->isFailureShown())
            return;
        // The total size can be unknown. This branch also keeps a zero out of the division below,
        // and -1 stands for "no percentage".
        if (total < 1) {
            m_updateProgressDialog->setProgress(-1);
            m_updateProgressDialog->setStatusText(tr("升级中"));
            return;
        }
        // 3,000,000 of 12,000,000 bytes gives 25. If more arrives than was announced, the result
        // is held at 100.
        const int p = int(std::clamp<qlonglong>(received * 100 / total, 0, 100));
        m_updateProgressDialog->setProgress(p);
        m_updateProgressDialog->setStatusText(tr("升级中 %1%").arg(p));
    });
    connect(m_remoteUpdater, &RemoteUpdater::downloadFinished, this, [this](const QString &) {
        if (!m_updateProgressDialog || m_updateProgressDialog->isFailureShown())
            return;
        m_updateProgressDialog->setProgress(100);
        m_updateProgressDialog->setStatusText(tr("安装程序启动中..."));
    });
    // The three kinds of failure end the same way for the user, so they share one handler that
    // shows the text and offers a retry.
    connect(m_remoteUpdater, &RemoteUpdater::downloadFailed, this, &HeadphonesDevice::onUpdateFailed);
    connect(m_remoteUpdater, &RemoteUpdater::hashVerificationFailed, this, &HeadphonesDevice::onUpdateFailed);
    connect(m_remoteUpdater, &RemoteUpdater::installerLaunchFailed, this, &HeadphonesDevice::onUpdateFailed);
    connect(m_remoteUpdater, &RemoteUpdater::requestApplicationQuit, this, [this] {
        m_updatePostponed = false;
        setUpdateBadges(false);
        // The installer waits for this process: during a firmware update the
        // quit comes once the update has ended.
        if (firmwareUpdateRunning()) {
            m_quitAfterFirmwareUpdate = true;
            return;
        }
        quitApplicationFully();
    });
}

void HeadphonesDevice::runAutomaticUpdateCheck()
{
    if (!m_remoteUpdater || m_shuttingDown)
        return;
    // An offer during a firmware update could hand over to the installer
    // mid-update: the check waits for the update's result.
    if (firmwareUpdateRunning()) {
        m_updateCheckAfterFirmwareUpdate = true;
        return;
    }
    // Set before the check starts, since onUpdateCheckFailed reads it to decide between a log
    // entry and a message box.
    m_updateCheckManual = false;
    m_remoteUpdater->checkForUpdates();
}

void HeadphonesDevice::startManualUpdateCheck()
{
    if (!m_remoteUpdater)
        return;
    m_updateCheckManual = true;
    m_remoteUpdater->checkForUpdates();
}

// Also serves as the retry step of the failure dialogs. Without a valid offer it does nothing, so
// m_pendingUpdate is never used before a check has filled it.
void HeadphonesDevice::downloadPendingUpdate()
{
    if (m_remoteUpdater && m_pendingUpdateValid)
        m_remoteUpdater->downloadAndInstall(m_pendingUpdate);
}

void HeadphonesDevice::onUpdateCheckFailed(const QString &message)
{
    // Read and then cleared, so one manual check cannot make a later automatic failure open a
    // message box.
    const bool manual = m_updateCheckManual;
    m_updateCheckManual = false;
    if (!manual) {
        qWarning() << "[Update] auto-check failed:" << message;
        return;
    }
    const QString mapped = updateErrorUserText(message);
    // Known errors get their own wording, an empty message counts as a network problem, and other
    // text goes through ServiceText before it is shown.
    const QString detail = !mapped.isEmpty()              ? mapped
                           : message.trimmed().isEmpty() ? tr("网络异常")
                                                         : ServiceText::shown(message.trimmed());
    QMessageBox::warning(this, tr("检查更新"), tr("检查更新失败：%1").arg(detail), QMessageBox::Ok);
}

void HeadphonesDevice::onProgramUpdateAvailable(const RemoteUpdate::UpdateInfo &info)
{
    // Stored before the dialog opens, because downloadPendingUpdate takes the offer from here and
    // not from the signal's argument.
    m_pendingUpdate = info;
    m_pendingUpdateValid = true;
    if (CustomSettingsForm *page = settingsPage()) {
        page->setVersionTooLow(info.belowMinSupported);
        page->setForceUpdate(info.force);
        page->setHasUpdate(true);
    }
    QString title;
    QString message;
    // A version below the minimum takes precedence over a forced update in the wording; info.force
    // alone decides what refusing does.
    if (info.belowMinSupported) {
        title = tr("版本过低");
        message = tr("当前版本已低于最低支持，请安装更新后继续使用。");
    } else {
        title = tr("发现新版本");
        message = info.force ? tr("系统检测有新版本，是否立即升级？") : tr("系统检测有新版本，是否立即更新？");
    }
    // Scaled, centred and over the dim like every other popup of the window.
    std::optional<ModalDimScope> dim;
    if (showModalDim())
        dim.emplace();
    UpdateAvailableDialog dialog(this);
    // Refusing a forced update quits the program, so that button says "exit" instead of "cancel".
    dialog.setContent(title, message, info.force ? tr("退出") : tr("取消"), tr("立即升级"));
    scaleAndCenterPopup(&dialog, dialog.width(), dialog.height(), 24, this);
    // exec() runs its own event loop, in which this window can be destroyed. The guarded pointer
    // tells whether members may still be used afterwards.
    QPointer<HeadphonesDevice> self(this);
    const int result = dialog.exec();
    dim.reset();
    if (!self)
        return;
    if (result == QDialog::Accepted) {
        downloadPendingUpdate();
    } else if (info.force) {
        quitApplicationFully();
    } else {
        // The offer stays valid after a refusal, and the badges keep pointing to it.
        m_updatePostponed = true;
        setUpdateBadges(true);
    }
}

void HeadphonesDevice::showUpdateProgressDialog()
{
    // A retry reuses the open dialog. resetProgress comes first, to leave the failure view: while
    // that is shown, the progress handlers ignore the download.
    if (m_updateProgressDialog) {
        m_updateProgressDialog->resetProgress();
        m_updateProgressDialog->setProgress(0);
        m_updateProgressDialog->setStatusText(tr("升级中"));
        if (m_updateProgressDialog->isHidden()) {
            m_updateProgressDialog->show();
            m_updateProgressDialog->raise();
            m_updateProgressDialog->activateWindow();
        }
        return;
    }
    auto *dialog = new UpdateDownloadProgressDialog(tr("更新"), versionLabel(m_pendingUpdate.latestVersion), window());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setIcon(QPixmap(QStringLiteral(":/svgs/OTAupdate.svg")));
    dialog->setProgress(0);
    dialog->setStatusText(tr("升级中"));
    scaleAndCenterPopup(dialog, dialog->width(), dialog->height(), 24, this);
    // Shown without exec(), so control returns to the updater and its progress signals keep
    // arriving.
    dialog->show();
    m_updateProgressDialog = dialog;
    // Connected only when the dialog is created; doing it on each reuse would start several
    // downloads per retry.
    connect(dialog, &UpdateDownloadProgressDialog::retryRequested, this, &HeadphonesDevice::downloadPendingUpdate);
    connect(dialog, &UpdateDownloadProgressDialog::failureCancelled, this,
            &HeadphonesDevice::onUpdateProgressFailureDismissed);
}

void HeadphonesDevice::onUpdateProgressFailureDismissed()
{
    m_updatePostponed = true;
    setUpdateBadges(true);
    // This runs from the dialog's own signal, so the deletion waits until that signal has been
    // handled.
    if (m_updateProgressDialog)
        m_updateProgressDialog->deleteLater();
}

// Uses the progress dialog if there is one, with retry and cancel connected when it was made.
// Otherwise the failure came without a dialog, and a message box offers the same choice.
void HeadphonesDevice::onUpdateFailed(const QString &message)
{
    const QString m = message.trimmed();
    const QString t = updateErrorUserText(m);
    QString text = t;
    if (text.isEmpty()) {
        // An unknown error gives the user a general text, and the raw message goes to the log.
        text = m.isEmpty() ? tr("请稍后重试") : tr("升级未成功，请稍后重试。");
        if (!m.isEmpty())
            qWarning() << "[Update] failure (generic UI):" << m;
    }
    if (m_updateProgressDialog) {
        m_updateProgressDialog->showFailure(text);
        return;
    }
    QMessageBox box(this);
    box.setWindowTitle(m_pendingUpdateValid && m_pendingUpdate.belowMinSupported ? tr("版本过低") : tr("发现新版本"));
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setStandardButtons(QMessageBox::NoButton);
    box.setWindowFlag(Qt::WindowCloseButtonHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *retry = box.addButton(tr("重试"), QMessageBox::AcceptRole);
    box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(retry);
    QPointer<HeadphonesDevice> self(this);
    box.exec();
    // Closing the box or choosing cancel leaves everything as it is; only the retry button starts
    // the download again.
    if (self && box.clickedButton() == retry)
        downloadPendingUpdate();
}

// Reads what the installer left behind. The file is removed as it is read, so a result is reported
// after one start only; the fields keep it until showLastUpdateResult runs.
void HeadphonesDevice::showLastInstallReceipt()
{
    m_lastUpdateMessage.clear();
    m_lastUpdateFailed = false;
    const auto result = RemoteUpdate::InstallReceiptReader::readAndRemove(
        RemoteUpdate::InstallReceiptReader::defaultPath());
    if (!result.found)
        return;
    m_lastUpdateMessage = result.message;
    m_lastUpdateFailed = result.failed;
}

void HeadphonesDevice::showLastUpdateResult()
{
    if (m_lastUpdateMessage.trimmed().isEmpty() || m_shuttingDown)
        return;
    // The message is kept rather than cleared, so it does not cover the login and remains for a
    // later call.
    if (m_loginWindow && m_loginWindow->property("visible").toBool())
        return;
    // No offer may have arrived yet at this point, in which case the running program's version is
    // shown.
    QString version = m_pendingUpdate.latestVersion.trimmed();
    if (version.isEmpty())
        version = QCoreApplication::applicationVersion().trimmed();
    std::optional<ModalDimScope> dim;
    if (showModalDim())
        dim.emplace();
    UpdateDownloadProgressDialog dialog(tr("更新"), versionLabel(version), window());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setIcon(QPixmap(QStringLiteral(":/svgs/OTAupdate.svg")));
    scaleAndCenterPopup(&dialog, dialog.width(), dialog.height(), 24, this);
    bool retry = false;
    if (m_lastUpdateFailed) {
        dialog.showFailure(m_lastUpdateMessage);
        connect(&dialog, &UpdateDownloadProgressDialog::retryRequested, &dialog, [&retry, &dialog] {
            // Only the wish is noted here. The download starts after exec() has returned, so its
            // progress dialog does not open on top of this one.
            retry = true;
            dialog.accept();
        });
    } else {
        dialog.showSuccess(QCoreApplication::applicationVersion());
    }
    QPointer<HeadphonesDevice> self(this);
    dialog.exec();
    dim.reset();
    if (!self)
        return;
    // Cleared once shown, so a further call does not repeat the result.
    m_lastUpdateMessage.clear();
    m_lastUpdateFailed = false;
    if (!retry)
        return;
    // Nothing offered yet: a retry means "look for the update again".
    if (m_pendingUpdateValid)
        downloadPendingUpdate();
    else
        startManualUpdateCheck();
}
