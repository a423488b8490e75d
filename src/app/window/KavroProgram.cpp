/*
 * Takes the program from a finished QApplication to its exit code. run() opens the settings, then
 * lets the instance guard decide: a start that finds another copy returns 0 and one that cannot
 * listen returns 1, both before a window is made. Otherwise it applies the language, creates the
 * API factory and the window, and enters the event loop. Later starts reach that window through
 * the guard's callback. After the loop the window is destroyed before the settings are flushed, so
 * what it stores while closing is written too.
 */
#include "app/window/KavroProgram.h"

#include "api/ApiFactory.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/preferences/StartupPreferences.h"
#include "app/window/HeadphonesDevice.h"
#include "app/window/SingleInstanceGuard.h"
#include "platform/SettingsStore.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QIcon>
#include <QMetaObject>

#include <memory>

namespace KavroProgram {

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

bool displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString noDisplayMessage()
{
    return QStringLiteral("KAVRO needs a graphical display, and none was found: DISPLAY and WAYLAND_DISPLAY "
                          "are not set.\nStart it from a desktop session, or try it headless with "
                          "xvfb-run -a build/bin/KAVRO\n");
}

void setIdentity(QApplication &app)
{
    QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
    QCoreApplication::setOrganizationName(QStringLiteral("Marlobeck Tessal Communications Technology Co., Ltd."));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.10"));
    app.setWindowIcon(QIcon(QStringLiteral(":/images/kavro.ico")));
}

void routeTerminationSignals(HeadphonesDevice *window)
{
    auto *notifier = new Platform::TerminationSignals(window);
    QObject::connect(notifier, &Platform::TerminationSignals::terminationRequested, window,
                     &HeadphonesDevice::onTerminationRequested);
}

int run(QApplication &app, const std::function<HeadphonesDevice *()> &makeWindow, const Hooks &hooks)
{
    if (!hooks.keepMessages)
        qInstallMessageHandler(discardMessage);
    // Must come before the settings store is opened, because name and organization decide where
    // settings live.
    setIdentity(app);
    // The settings file holds the signing key: a private INI file, read once.
    Platform::SettingsStore &settings = Platform::SettingsStore::global();

    SingleInstanceGuard guard(kServerKey, &app);
    if (guard.activateRunningInstance())
        return 0;
    if (!guard.listen())
        return 1;

    // Before the window is made, so that texts translated in its constructor already come out in
    // the saved language.
    applySavedLanguage();
    EarphoneApi::ApiFactory *factory = EarphoneApi::ApiFactory::instance(&app);
    factory->setLanguage(normalizeLanguageTag(loadSavedLocale()));
    factory->save();
    syncAutoRunAtStartup();

    std::unique_ptr<HeadphonesDevice> window(makeWindow());
    if (hasStartupMinimizedArg(QCoreApplication::arguments()))
        window->showStartupMinimized();
    else
        window->show();
    routeTerminationSignals(window.get());

    HeadphonesDevice *raw = window.get();
    // Both calls are queued to the window, so the raise runs first and the hook after it, outside
    // the socket handler. hooks is held by reference and outlives the guard.
    guard.setActivationCallback([raw, &hooks] {
        QMetaObject::invokeMethod(raw, "raiseMainWindowFromTray", Qt::QueuedConnection);
        if (hooks.afterActivation)
            QMetaObject::invokeMethod(raw, hooks.afterActivation, Qt::QueuedConnection);
    });
    const int result = app.exec();
    // Destroyed here, while the QApplication still exists, as widgets require.
    window.reset();
    guard.setActivationCallback({});
    // However the program ends (the window, the tray, a signal), the last
    // state is written before it goes.
    settings.flush();
    return result;
}

} // namespace KavroProgram
