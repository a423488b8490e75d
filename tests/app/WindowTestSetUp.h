#pragma once

#include "account/login/CustomLoginWindow.h"
#include "platform/SettingsStore.h"
#include "api/LoginController.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/screens/CustomDeviceConnection.h"
#include "app/sidebar/AudioSettingsMenuItem.h"
#include "app/sidebar/EQSubMenuItem.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "app/window/HeadphonesDevice.h"
#include "../GuiStallDetector.h"
#include "WindowInput.h"
#include "app/titlebar/CustomTitleBar.h"
#include "ui/widgets/CustomizeWindowIconButton.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "simwindow/SimulatedKavro.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QByteArray>
#include <QCoreApplication>
#include <QStackedWidget>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// What every whole-window test starts from: private XDG folders, the
// program's identity under a test organisation, and a fresh simulation.
namespace WindowTestSetUp {

// The stand-in offers the headset's model one more official preset, "摇滚"
// (Rock, id m7), of ten peaking bands.
inline void offerRockPreset(SimulatedKavro &sim)
{
    const QList<int> hz{32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    QJsonArray freq, sound, q, type;
    for (int i = 0; i < 10; ++i) {
        freq.append(hz[i]);
        sound.append(i - 3.5); // dB
        q.append(0.7);
        type.append(QStringLiteral("Peaking"));
    }
    const QString pid = QString::number(sim.headset().model());
    sim.service().backend().addOfficialPreset(
        pid, QJsonObject{{"id", "m7"}, {"gain", "7"}, {"name", "摇滚"}, {"enname", "Rock"}, {"sort", 0},
                         {"freq", freq}, {"sound", sound}, {"q", q}, {"type", type}, {"main_gain", -2}});
}

inline void useXdgFoldersIn(const QTemporaryDir &home)
{
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
}

inline void useTestIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("KavroTest"));
    QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
}

// Settings cleared, Chinese, and the simulated receiver with its headset
// "KAVRO Pro" at 80 % on fast timings.
inline std::unique_ptr<SimulatedKavro> freshSimulation()
{
    Platform::SettingsStore::global().clear();
    AppLanguageManager::apply(QStringLiteral("zh_CN"));
    auto sim = std::make_unique<SimulatedKavro>();
    sim->useFastTimings();
    sim->headset().setName(QStringLiteral("KAVRO Pro"));
    sim->headset().setBattery(QByteArray(1, char(80)));
    return sim;
}

// The real window over the simulation, its throttles on `clock`.
inline std::unique_ptr<HeadphonesDevice> makeWindow(SimulatedKavro &sim, const Platform::MonotonicClock *clock)
{
    HeadphonesDeviceSetup setup = sim.setup();
    setup.clock = clock;
    return std::make_unique<HeadphonesDevice>(setup);
}

// Clicks on the window where a person would: the headset's picture on the
// connection screen, the title bar's settings and close buttons.
inline bool clickHeadsetPicture(HeadphonesDevice &window)
{
    QWidget *picture = window.connectionScreen()->pictureLabel();
    return picture->isVisible() && WindowInput::click(picture);
}

inline bool clickSettings(HeadphonesDevice &window) { return WindowInput::click(window.titleBar()->settingButton()); }

inline bool clickClose(HeadphonesDevice &window) { return WindowInput::click(window.titleBar()->closeButton()); }

// Shows the window and starts `stalls` once it is on screen; then waits,
// through the event loop, for the pages it builds after its first frame, so
// a test that reaches for a page does not build them all at once itself.
inline bool showAndWatch(HeadphonesDevice &window, GuiStallDetector &stalls)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    stalls.start();
    return QTest::qWaitFor([&window] { return window.deferredPagesReady(); }, 10000);
}

// The window never kept the GUI thread waiting since `stalls` started (the
// window shown); a test's own grabs and set-up restart it.
inline void checkNoStall(GuiStallDetector &stalls)
{
    if (!stalls.isRunning())
        return;
    const qint64 gap = stalls.longestGapMs();
    stalls.stop();
    QVERIFY2(gap < GuiStallDetector::bound(),
             qPrintable(QStringLiteral("the GUI thread stalled for %1 ms").arg(gap)));
}

// Runs the application's own loop, with `action` as its first step, until
// the program quits (true) or `timeoutMs` passes. A quit asked while no loop
// runs would be lost, so the action comes from inside the loop.
inline bool runUntilQuit(const std::function<void()> &action, int timeoutMs = 10000)
{
    QTimer::singleShot(0, qApp, action);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(3); });
    watchdog.start(timeoutMs);
    return QCoreApplication::exec() == 0;
}

// Plugs the receiver in and, once the connection screen has the headset's
// name, clicks it: true when the device page is then current.
inline bool openDevicePage(SimulatedKavro &sim, HeadphonesDevice &window)
{
    sim.plugReceiver();
    if (!QTest::qWaitFor([&] { return window.pageStack()->currentIndex() == HeadphonesDevice::ConnectionPage; },
                         10000))
        return false;
    if (!QTest::qWaitFor([&] { return !window.connectionScreen()->isWaitingForName(); }, 5000))
        return false;
    return clickHeadsetPicture(window)
           && QTest::qWaitFor([&] { return window.pageStack()->currentIndex() == HeadphonesDevice::DevicePage; },
                              2000);
}

// From the device page: the sidebar's equalizer entry, then the custom tab,
// by clicks. Null when a step did not come.
inline EQCustomContent *openCustomEqualizerTab(HeadphonesDevice &window)
{
    EquipmentContentsBar *bar = window.contentsBar();
    EQSubMenuItem *equalizer = window.settingsBar()->audioItem()->subItem(1);
    if (!QTest::qWaitFor([&] { return equalizer->isVisible(); }, 3000) || !WindowInput::click(equalizer)
        || !QTest::qWaitFor([&] { return bar->pageStack()->currentIndex() == EquipmentContentsBar::EqualizerPage; },
                            3000))
        return nullptr;
    EQCustomContent *custom = bar->headsetEqualizer();
    QAbstractButton *tab = bar->tabGroup()->button(bar->eqStack()->indexOf(custom));
    if (!tab || !WindowInput::click(tab) || !QTest::qWaitFor([&] { return custom->isVisible(); }, 3000))
        return nullptr;
    return custom;
}

// The stand-in's user "Ana" signed in through the login window, which must
// have been shown: true when the session then holds and is stored.
inline bool signInAsAna(SimulatedKavro &sim, HeadphonesDevice &window, const QString &iconUrl = QString())
{
    const QString uid = sim.service().backend().addUser(QStringLiteral("ana@example.com"), QStringLiteral("secret12"),
                                                        QStringLiteral("86"), QStringLiteral("Ana"));
    if (!iconUrl.isEmpty())
        sim.service().backend().setUserIconUrl(uid, iconUrl);
    bool loginShown = false;
    QTimer::singleShot(200, &window, [&loginShown] {
        auto *login = qobject_cast<CustomLoginWindow *>(QApplication::activeModalWidget());
        if (!login || !login->isVisible())
            return;
        loginShown = true;
        emit login->loginRequested(1, QStringLiteral("ana@example.com"), QStringLiteral("secret12"));
    });
    window.on_loginClicked(); // returns when the login window has closed
    LoginController *controller = window.loginController();
    return loginShown && controller->isLoggedIn()
           && QTest::qWaitFor([controller] { return controller->isSessionRemembered(); }, 5000);
}

} // namespace WindowTestSetUp
