#pragma once

#include "simtray/TrayItemView.h"

#include <QDBusConnection>
#include <QMap>
#include <QMutex>
#include <QObject>

namespace SimTray {

class TrayItemReader;

// The panel side of the tray: registers as a StatusNotifierHost with the
// watcher, follows the watcher's item list and keeps one reader per item.
// Lives on the tray's thread; `items` may be read from any thread.
class TrayHost : public QObject
{
    Q_OBJECT
public:
    explicit TrayHost(const QDBusConnection &bus, QObject *parent = nullptr);

    // Registers with the watcher and reads the items it already lists.
    void start();

    QList<TrayItemView> items() const;

public Q_SLOTS:
    void activate(const QString &service, int x, int y);
    void clickMenuEntry(const QString &service, const QString &label);

private Q_SLOTS:
    void onItemRegistered(const QString &entry);
    void onItemUnregistered(const QString &entry);

private:
    void store(const QString &entry, const TrayItemView &view);
    TrayItemReader *readerOf(const QString &service) const;

    QDBusConnection m_bus;
    QMap<QString, TrayItemReader *> m_readers;
    mutable QMutex m_mutex;
    QMap<QString, TrayItemView> m_views;
};

} // namespace SimTray
