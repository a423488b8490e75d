/*
 * Keeps the list of tray items and hosts that register over the bus and signals every change.
 * Registration stores an entry and starts watching its bus name; when that name loses its owner,
 * onOwnerGone() drops what was stored under it. publish() must succeed before clients can reach
 * the object by its well-known name.
 */
#include "simtray/StatusNotifierWatcher.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace SimTray {

namespace {
const QString kDefaultItemPath = QStringLiteral("/StatusNotifierItem");
}

StatusNotifierWatcher::StatusNotifierWatcher(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_owners(new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this))
{
    connect(m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &StatusNotifierWatcher::onOwnerGone);
}

bool StatusNotifierWatcher::publish()
{
    // The object is exported before the name is taken, so a client that sees the name appear finds
    // the object there.
    return m_bus.registerObject(kPath, this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                    | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(kService);
}

// The argument is a bus name (the object then sits at the default path),
// or an object path on the caller's own connection.
void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString &serviceOrPath)
{
    // A direct C++ call has no sender, so a bare path is then ignored below.
    const QString sender = calledFromDBus() ? message().service() : QString();
    QString service = serviceOrPath;
    QString path = kDefaultItemPath;
    if (serviceOrPath.startsWith(QLatin1Char('/'))) {
        service = sender;
        path = serviceOrPath;
    }
    if (service.isEmpty())
        return;
    // For example, "/tray" sent by ":1.42" becomes ":1.42/tray", and "org.foo" becomes
    // "org.foo/StatusNotifierItem".
    const QString entry = service + path;
    if (m_items.contains(entry))
        return;
    m_items << entry;
    m_owners->addWatchedService(service);
    emit StatusNotifierItemRegistered(entry);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString &service)
{
    if (service.isEmpty() || m_hosts.contains(service))
        return;
    m_hosts << service;
    m_owners->addWatchedService(service);
    emit StatusNotifierHostRegistered();
}

void StatusNotifierWatcher::onOwnerGone(const QString &service)
{
    for (auto it = m_items.begin(); it != m_items.end();) {
        // The added slash keeps the loss of ":1.4" from removing the items of ":1.42".
        if (it->startsWith(service + QLatin1Char('/'))) {
            const QString entry = *it;
            it = m_items.erase(it);
            emit StatusNotifierItemUnregistered(entry);
        } else {
            ++it;
        }
    }
    if (m_hosts.removeAll(service) > 0)
        emit StatusNotifierHostUnregistered();
    m_owners->removeWatchedService(service);
}

} // namespace SimTray
