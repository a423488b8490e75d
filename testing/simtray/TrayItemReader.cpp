/*
 * Reads one tray item over D-Bus as a chain of asynchronous calls: first the properties, then the
 * menu layout, then publication. A read fills m_reading, while m_view keeps the last finished
 * result, so view() and the click methods do not meet a half-read item. reread() starts the chain,
 * whenDone() routes the replies to onProperties() and onLayout(), and both end in finishRead(),
 * directly or through the menu read. Signals from the item and from its menu lead back to
 * reread(), where m_busy and m_again keep it to one chain at a time.
 */
#include "simtray/TrayItemReader.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDateTime>

namespace SimTray {

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// a(iiay): width, height, then ARGB32 in network byte order.
QList<TrayItemView::Pixmap> readPixmaps(const QDBusArgument &arg)
{
    // The argument is a cursor over the message, so fields must be taken in exactly the wire order
    // and each begin needs its matching end.
    QList<TrayItemView::Pixmap> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        TrayItemView::Pixmap p;
        QByteArray bytes;
        arg.beginStructure();
        arg >> p.width >> p.height >> bytes;
        arg.endStructure();
        // The structure is already closed here, so skipping a bad pixmap leaves the cursor on the
        // next one. A 2 by 2 pixmap must carry exactly 16 bytes; the check also keeps the loop
        // below from reading past the data.
        if (p.width <= 0 || p.height <= 0 || bytes.size() != p.width * p.height * 4)
            continue;
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
        p.argb.reserve(p.width * p.height);
        // Shifting byte by byte gives the same value on any host byte order: FF 00 80 10 becomes
        // 0xFF008010. The unsigned view above matters, since a signed 0xFF would spread its sign
        // bit over the whole word.
        for (qsizetype i = 0; i < bytes.size(); i += 4)
            p.argb << (std::uint32_t(b[i]) << 24 | std::uint32_t(b[i + 1]) << 16 | std::uint32_t(b[i + 2]) << 8
                       | std::uint32_t(b[i + 3]));
        out << p;
    }
    arg.endArray();
    return out;
}

QList<TrayItemView::Pixmap> pixmapsOf(const QVariant &v)
{
    // QtDBus leaves structured values undecoded as a QDBusArgument inside the variant. A property
    // the item does not have gives an invalid variant and so an empty list.
    if (!v.canConvert<QDBusArgument>())
        return {};
    return readPixmaps(v.value<QDBusArgument>());
}

// In menu labels "_" marks the access key and "__" is a plain underscore.
QString plainLabel(const QString &label)
{
    QString out;
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label.at(i) == QLatin1Char('_')) {
            // The second underscore is consumed together with the first, so "a__b" gives "a_b",
            // while "_File" gives "File" and a lone "_" at the end is dropped.
            if (i + 1 < label.size() && label.at(i + 1) == QLatin1Char('_'))
                out += label.at(++i);
            continue;
        }
        out += label.at(i);
    }
    return out;
}

TrayItemView::MenuEntry readEntry(int id, const QVariantMap &props)
{
    TrayItemView::MenuEntry e;
    e.id = id;
    e.label = plainLabel(props.value(QStringLiteral("label")).toString());
    // A menu may leave out properties that have their default value, so a missing "enabled" or
    // "visible" has to count as true.
    e.enabled = props.value(QStringLiteral("enabled"), true).toBool();
    e.visible = props.value(QStringLiteral("visible"), true).toBool();
    e.separator = props.value(QStringLiteral("type")).toString() == QLatin1String("separator");
    return e;
}

} // namespace

TrayItemReader::TrayItemReader(const QDBusConnection &bus, const QString &service, const QString &path, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // Service and path must be set before the first read: each call is addressed with them, and
    // reread() copies them into m_reading.
    m_view.service = service;
    m_view.path = path;
    // The signals are connected before the first read is sent, so a change announced while that
    // read is under way still leads to another one.
    for (const char *signal : {"NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip", "NewStatus",
                               "NewMenu"})
        m_bus.connect(service, path, kItemInterface, QLatin1String(signal), this, SLOT(reread()));
    reread();
}

void TrayItemReader::activate(int x, int y)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_view.service, m_view.path, kItemInterface,
                                                       QStringLiteral("Activate"));
    call << x << y;
    m_bus.asyncCall(call);
}

bool TrayItemReader::clickMenuEntry(const QString &label)
{
    // Labels are compared in their plain form, without access key marks. Hidden entries and
    // separators are passed over, so a later visible entry with the same label can still match;
    // the first match wins.
    for (const TrayItemView::MenuEntry &e : m_view.menu) {
        if (e.label != label || !e.visible || e.separator)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(m_view.service, m_view.menuPath, kMenuInterface,
                                                           QStringLiteral("Event"));
        // Event takes an int, a string, a variant and an unsigned int. The QDBusVariant wrapper
        // and the uint cast give the message that signature; a bare 0 would be sent as a plain
        // int.
        call << e.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
             << uint(QDateTime::currentSecsSinceEpoch());
        m_bus.asyncCall(call);
        // True means the click was sent, not that the program has handled it, as the reply is not
        // awaited.
        return true;
    }
    return false;
}

// Changes that arrive during a read start one more read when it ends.
void TrayItemReader::reread()
{
    // However many signals come in during a read, they set the same flag: three changes cause one
    // more read, not three.
    if (m_busy) {
        m_again = true;
        return;
    }
    m_busy = true;
    m_again = false;
    // Starting from the last result carries over the service, the path, the read counter and the
    // menu path that watchMenu() compares with. It also means a failed property read publishes the
    // former values instead of blanks.
    m_reading = m_view;
    readProperties();
}

void TrayItemReader::whenDone(const QDBusPendingCall &call, void (TrayItemReader::*handler)(const QDBusMessage &))
{
    // The watcher is a child of the reader, so destroying the reader drops pending replies and no
    // handler runs on a dead object.
    auto *watch = new QDBusPendingCallWatcher(call, this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this, handler](QDBusPendingCallWatcher *w) {
        // The watcher is still emitting its signal here, so it may not be deleted at once; its
        // reply stays usable until control returns to the event loop.
        w->deleteLater();
        (this->*handler)(w->reply());
    });
}

void TrayItemReader::readProperties()
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_view.service, m_view.path, kProperties,
                                                       QStringLiteral("GetAll"));
    call << kItemInterface;
    whenDone(m_bus.asyncCall(call), &TrayItemReader::onProperties);
}

void TrayItemReader::onProperties(const QDBusMessage &reply)
{
    // An error reply ends the read here, without asking for the menu. finishRead() must still run,
    // or m_busy would stay set and block later reads.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        finishRead();
        return;
    }
    QVariantMap props;
    reply.arguments().at(0).value<QDBusArgument>() >> props;
    m_reading.id = props.value(QStringLiteral("Id")).toString();
    m_reading.category = props.value(QStringLiteral("Category")).toString();
    m_reading.title = props.value(QStringLiteral("Title")).toString();
    m_reading.status = props.value(QStringLiteral("Status")).toString();
    m_reading.iconName = props.value(QStringLiteral("IconName")).toString();
    m_reading.iconPixmaps = pixmapsOf(props.value(QStringLiteral("IconPixmap")));
    // Cleared first, so an item that no longer has a tooltip does not keep the texts carried over
    // from the last read.
    m_reading.toolTipTitle.clear();
    m_reading.toolTipText.clear();
    const QVariant tip = props.value(QStringLiteral("ToolTip"));
    if (tip.canConvert<QDBusArgument>()) {
        // (sa(iiay)ss): icon name, icon pixmaps, title, text.
        const QDBusArgument arg = tip.value<QDBusArgument>();
        QString iconName;
        arg.beginStructure();
        arg >> iconName;
        // Called only to move the cursor past the pixmaps; without it the title and text could not
        // be reached.
        readPixmaps(arg);
        arg >> m_reading.toolTipTitle >> m_reading.toolTipText;
        arg.endStructure();
    }
    // This sets m_reading.menuPath, which the test below relies on. An item without a Menu
    // property gives an empty path, and "/" is likewise taken as having no menu.
    watchMenu(props.value(QStringLiteral("Menu")).value<QDBusObjectPath>().path());
    if (m_reading.menuPath.isEmpty() || m_reading.menuPath == QLatin1String("/")) {
        m_reading.menu.clear();
        finishRead();
        return;
    }
    readMenu();
}

void TrayItemReader::watchMenu(const QString &menuPath)
{
    // Nearly every read finds the same path, and the subscriptions made for it are still in place.
    if (menuPath == m_reading.menuPath)
        return;
    if (!m_reading.menuPath.isEmpty()) {
        // The old menu is let go before the path is overwritten, since the path is needed to name
        // the subscriptions to remove.
        m_bus.disconnect(m_view.service, m_reading.menuPath, kMenuInterface, QStringLiteral("LayoutUpdated"), this,
                         SLOT(reread()));
        m_bus.disconnect(m_view.service, m_reading.menuPath, kMenuInterface,
                         QStringLiteral("ItemsPropertiesUpdated"), this, SLOT(reread()));
    }
    m_reading.menuPath = menuPath;
    if (menuPath.isEmpty())
        return;
    m_bus.connect(m_view.service, menuPath, kMenuInterface, QStringLiteral("LayoutUpdated"), this, SLOT(reread()));
    m_bus.connect(m_view.service, menuPath, kMenuInterface, QStringLiteral("ItemsPropertiesUpdated"), this,
                  SLOT(reread()));
}

// As a host about to open the menu: AboutToShow on the root, then the
// root's direct children with all their properties.
void TrayItemReader::readMenu()
{
    QDBusMessage show = QDBusMessage::createMethodCall(m_view.service, m_reading.menuPath, kMenuInterface,
                                                       QStringLiteral("AboutToShow"));
    // Id 0 is the menu's root. The reply is not awaited, but messages on one connection keep their
    // order, so the program gets the chance to fill its menu before it sees GetLayout.
    show << 0;
    m_bus.asyncCall(show);
    QDBusMessage call = QDBusMessage::createMethodCall(m_view.service, m_reading.menuPath, kMenuInterface,
                                                       QStringLiteral("GetLayout"));
    // Parent 0, depth 1, and an empty name list, which asks for all properties.
    call << 0 << 1 << QStringList();
    whenDone(m_bus.asyncCall(call), &TrayItemReader::onLayout);
}

// (u revision, (ia{sv}av) root): each child a variant holding (ia{sv}av).
void TrayItemReader::onLayout(const QDBusMessage &reply)
{
    // Cleared before the reply is checked, so a failed layout read ends with an empty menu, not
    // with entries whose ids may be stale.
    m_reading.menu.clear();
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() >= 2) {
        const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
        int rootId = 0;
        QVariantMap rootProps;
        root.beginStructure();
        root >> rootId >> rootProps;
        root.beginArray();
        while (!root.atEnd()) {
            QDBusVariant child;
            root >> child;
            const QDBusArgument node = child.variant().value<QDBusArgument>();
            int id = 0;
            QVariantMap props;
            node.beginStructure();
            node >> id >> props;
            node.endStructure(); // its own children are not read: the host shows one level
            m_reading.menu << readEntry(id, props);
        }
        root.endArray();
        root.endStructure();
    }
    finishRead();
}

void TrayItemReader::finishRead()
{
    // The flag must fall before reread() is called below, which would otherwise only set m_again
    // and return.
    m_busy = false;
    // Counted on the working copy before it is published: a view with 4 reads is copied, raised to
    // 5 and becomes the new view.
    ++m_reading.reads;
    m_view = m_reading;
    emit updated(m_view);
    if (m_again)
        reread();
}

} // namespace SimTray
