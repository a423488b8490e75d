#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

class QDBusServiceWatcher;

namespace SimTray {

// The tray's registry as the StatusNotifierItem protocol describes it,
// exported as org.kde.StatusNotifierWatcher on /StatusNotifierWatcher:
// items and hosts register here, and an item whose bus name goes away is
// dropped again. Entries are "<bus name><object path>".
class StatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    static inline const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString kPath = QStringLiteral("/StatusNotifierWatcher");

    explicit StatusNotifierWatcher(const QDBusConnection &bus, QObject *parent = nullptr);

    // Exports the object and takes the well-known name.
    bool publish();

    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return !m_hosts.isEmpty(); }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &serviceOrPath);
    void RegisterStatusNotifierHost(const QString &service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &entry);
    void StatusNotifierItemUnregistered(const QString &entry);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    void onOwnerGone(const QString &service);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_owners;
    QStringList m_items;
    QStringList m_hosts;
};

} // namespace SimTray
