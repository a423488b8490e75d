/*
 * Runs a tray registry and a tray host on a worker thread, each with its own bus connection.
 * start() and stop() do their work there through blocking calls, so both return only when it is
 * done. Clicks are queued to that thread, while items() reads the host directly from the caller's
 * thread.
 */
#include "simtray/StandinTray.h"

#include "simtray/StatusNotifierWatcher.h"
#include "simtray/TrayHost.h"

#include <QDBusConnection>
#include <QMetaObject>
#include <QThread>

namespace SimTray {

StandinTray::StandinTray() = default;

// A QThread must not be destroyed while it runs, so the thread is ended here first.
StandinTray::~StandinTray() { stop(); }

bool StandinTray::start(const QString &address)
{
    if (isRunning())
        return true;
    const QString bus = address.isEmpty() ? qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") : address;
    if (bus.isEmpty())
        return false;
    // Qt hands back an existing connection when a name is reused, so every start gets names of its
    // own: the second uses the suffix 2.
    ++m_starts;
    m_watcherConnection = QStringLiteral("kavro-simtray-watcher-%1").arg(m_starts);
    m_hostConnection = QStringLiteral("kavro-simtray-host-%1").arg(m_starts);
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("stand-in tray"));
    // It has no parent because an object with one cannot be moved to another thread.
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
    bool ok = false;
    // Made on the thread so that their calls are served there.
    QMetaObject::invokeMethod(m_context, [&] {
        // Two names give two separate connections, so the host talks to the registry over the bus
        // as a foreign program would.
        QDBusConnection watcherBus = QDBusConnection::connectToBus(bus, m_watcherConnection);
        QDBusConnection hostBus = QDBusConnection::connectToBus(bus, m_hostConnection);
        if (!watcherBus.isConnected() || !hostBus.isConnected())
            return;
        m_watcher = new StatusNotifierWatcher(watcherBus);
        if (!m_watcher->publish())
            return;
        m_host = new TrayHost(hostBus);
        m_host->start();
        ok = true;
    }, Qt::BlockingQueuedConnection);
    // Also clears up a half-finished set-up; pointers not yet set are null, and deleting them does
    // nothing.
    if (!ok)
        stop();
    return ok;
}

void StandinTray::stop()
{
    if (!m_thread)
        return;
    // The objects go before their connections, and on the thread they live on.
    QMetaObject::invokeMethod(m_context, [this] {
        delete m_host;
        m_host = nullptr;
        delete m_watcher;
        m_watcher = nullptr;
        QDBusConnection::disconnectFromBus(m_hostConnection);
        QDBusConnection::disconnectFromBus(m_watcherConnection);
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_context = nullptr; // deleted on the thread as it finished
}

QList<TrayItemView> StandinTray::items() const
{
    return m_host ? m_host->items() : QList<TrayItemView>();
}

void StandinTray::activate(const TrayItemView &item, int x, int y)
{
    // Queued, so this returns before the click has been sent.
    if (m_host)
        QMetaObject::invokeMethod(m_host, "activate", Qt::QueuedConnection, Q_ARG(QString, item.service),
                                  Q_ARG(int, x), Q_ARG(int, y));
}

void StandinTray::clickMenuEntry(const TrayItemView &item, const QString &label)
{
    if (m_host)
        QMetaObject::invokeMethod(m_host, "clickMenuEntry", Qt::QueuedConnection, Q_ARG(QString, item.service),
                                  Q_ARG(QString, label));
}

} // namespace SimTray
