#pragma once

#include "simtray/TrayItemView.h"

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;
class QDBusPendingCall;

namespace SimTray {

// What a tray host does for one item: reads its StatusNotifierItem
// properties and its com.canonical.dbusmenu layout, again on every change
// the item announces, and clicks it or one of its menu entries. Every call
// is asynchronous, so the host never waits on the program it watches.
class TrayItemReader : public QObject
{
    Q_OBJECT
public:
    TrayItemReader(const QDBusConnection &bus, const QString &service, const QString &path,
                   QObject *parent = nullptr);

    const TrayItemView &view() const { return m_view; }

    void activate(int x, int y);
    // False when no entry of the last read menu has that label.
    bool clickMenuEntry(const QString &label);

Q_SIGNALS:
    void updated(const SimTray::TrayItemView &view);

private Q_SLOTS:
    void reread();

private:
    void readProperties();
    void onProperties(const QDBusMessage &reply);
    void watchMenu(const QString &menuPath);
    void readMenu();
    void onLayout(const QDBusMessage &reply);
    void finishRead();
    void whenDone(const QDBusPendingCall &call, void (TrayItemReader::*handler)(const QDBusMessage &));

    QDBusConnection m_bus;
    TrayItemView m_view;
    TrayItemView m_reading;
    bool m_busy = false;
    bool m_again = false;
};

} // namespace SimTray
