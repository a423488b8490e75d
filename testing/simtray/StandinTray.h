#pragma once

// A stand-in tray on a session bus: the StatusNotifierWatcher registry and
// a host that reads every registered item over the bus, both on a thread
// of their own with connections of their own, so that the program's
// blocking calls to the watcher are answered while the test's thread waits
// in its event loop.
//
//     SimTray::StandinTray tray;
//     tray.start();                       // on $DBUS_SESSION_BUS_ADDRESS
//     QTRY_COMPARE(tray.items().size(), 1);
//     tray.activate(tray.items().first()); // a left click
//     tray.clickMenuEntry(tray.items().first(), "Exit");
//     tray.stop();                        // the panel goes away

#include "simtray/TrayItemView.h"

#include <QList>
#include <QString>

#include <memory>

class QObject;
class QThread;

namespace SimTray {

class StatusNotifierWatcher;
class TrayHost;

class StandinTray
{
public:
    StandinTray();
    ~StandinTray();

    // Takes the watcher's name on the session bus (or `address`) and
    // registers the host. False when the name is taken or the bus is missing.
    bool start(const QString &address = QString());
    void stop();
    bool isRunning() const { return m_host != nullptr; }

    // The items as last read; each view's `reads` grows with every read.
    QList<TrayItemView> items() const;

    // What a click on the icon and a click on a menu entry send.
    void activate(const TrayItemView &item, int x = 10, int y = 10);
    void clickMenuEntry(const TrayItemView &item, const QString &label);

private:
    std::unique_ptr<QThread> m_thread;
    QObject *m_context = nullptr; // lives on the thread: runs the set-up and the tear-down there
    StatusNotifierWatcher *m_watcher = nullptr;
    TrayHost *m_host = nullptr;
    QString m_watcherConnection;
    QString m_hostConnection;
    int m_starts = 0;
};

} // namespace SimTray
