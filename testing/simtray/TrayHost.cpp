/*
 * Follows the registry's item list and keeps a reader for each entry, whose latest view is stored
 * for items(). Entries arrive by signal or from the list fetched once in start(), and both ways
 * lead to onItemRegistered(). The views are guarded by the mutex because another thread may ask
 * for them; the map of readers has no lock and belongs to the host's own thread.
 */
#include "simtray/TrayHost.h"

#include "simtray/StatusNotifierWatcher.h"
#include "simtray/TrayItemReader.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMutexLocker>

namespace SimTray {

TrayHost::TrayHost(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void TrayHost::start()
{
    const QString watcher = StatusNotifierWatcher::kService;
    const QString path = StatusNotifierWatcher::kPath;
    // Subscribing comes before the list is fetched, so an item that registers in between is not
    // lost. If it then arrives both ways, the second arrival is ignored.
    m_bus.connect(watcher, path, watcher, QStringLiteral("StatusNotifierItemRegistered"), this,
                  SLOT(onItemRegistered(QString)));
    m_bus.connect(watcher, path, watcher, QStringLiteral("StatusNotifierItemUnregistered"), this,
                  SLOT(onItemUnregistered(QString)));
    QDBusMessage reg = QDBusMessage::createMethodCall(watcher, path, watcher, QStringLiteral("RegisterStatusNotifierHost"));
    reg << m_bus.baseService();
    m_bus.asyncCall(reg);

    QDBusMessage get = QDBusMessage::createMethodCall(watcher, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcher << QStringLiteral("RegisteredStatusNotifierItems");
    // Asynchronous, so the thread stays free to serve its other objects while the reply is under
    // way.
    auto *watch = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        // Properties.Get wraps its value in a variant, and the list inside may still be a raw
        // D-Bus argument that has to be unpacked.
        const QVariant v = reply.arguments().at(0).value<QDBusVariant>().variant();
        QStringList entries;
        if (v.canConvert<QDBusArgument>())
            v.value<QDBusArgument>() >> entries;
        else
            entries = v.toStringList();
        for (const QString &entry : entries)
            onItemRegistered(entry);
    });
}

QList<TrayItemView> TrayHost::items() const
{
    QMutexLocker lock(&m_mutex);
    return m_views.values();
}

void TrayHost::activate(const QString &service, int x, int y)
{
    if (TrayItemReader *reader = readerOf(service))
        reader->activate(x, y);
}

void TrayHost::clickMenuEntry(const QString &service, const QString &label)
{
    if (TrayItemReader *reader = readerOf(service))
        if (!reader->clickMenuEntry(label))
            qWarning("stand-in tray: no menu entry \"%s\"", qPrintable(label));
}

// "<bus name><object path>", or a bare bus name for the default path.
void TrayHost::onItemRegistered(const QString &entry)
{
    if (m_readers.contains(entry))
        return;
    // ":1.42/tray" splits into ":1.42" and "/tray"; the slash stays with the path.
    const qsizetype slash = entry.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? entry : entry.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : entry.mid(slash);
    auto *reader = new TrayItemReader(m_bus, service, path, this);
    // Inserted before the signal is connected, since store() refuses views of entries that have no
    // reader.
    m_readers.insert(entry, reader);
    connect(reader, &TrayItemReader::updated, this, [this, entry](const TrayItemView &view) { store(entry, view); });
}

void TrayHost::onItemUnregistered(const QString &entry)
{
    // The reader leaves the map at once but is deleted later from the event loop, so it may still
    // be busy with a call of its own.
    if (TrayItemReader *reader = m_readers.take(entry))
        reader->deleteLater();
    QMutexLocker lock(&m_mutex);
    m_views.remove(entry);
}

void TrayHost::store(const QString &entry, const TrayItemView &view)
{
    // A late update from a reader already taken out must not bring its removed view back.
    if (!m_readers.contains(entry))
        return;
    QMutexLocker lock(&m_mutex);
    m_views.insert(entry, view);
}

TrayItemReader *TrayHost::readerOf(const QString &service) const
{
    // Matches on the bus name alone, so of several items under one name the first found gets the
    // click. Null when there is none, and callers then do nothing.
    for (TrayItemReader *reader : m_readers)
        if (reader->view().service == service)
            return reader;
    return nullptr;
}

} // namespace SimTray
