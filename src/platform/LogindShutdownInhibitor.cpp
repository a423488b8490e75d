#include "platform/LogindShutdownInhibitor.h"

#include <QDBusMessage>
#include <QVariant>

namespace Platform {

namespace {

constexpr int kCallTimeoutMs = 2000;

} // namespace

LogindShutdownInhibitor::LogindShutdownInhibitor(const QDBusConnection &bus, const QString &who)
    : m_bus(bus)
    , m_who(who)
{
}

LogindShutdownInhibitor::~LogindShutdownInhibitor() { release(); }

bool LogindShutdownInhibitor::acquire(const QString &why)
{
    if (isHeld())
        return true;
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown:sleep") << m_who << why << QStringLiteral("block");
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return false;
    const QDBusUnixFileDescriptor lock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!lock.isValid())
        return false;
    m_lock = lock;
    return true;
}

void LogindShutdownInhibitor::release()
{
    // The last copy of the descriptor going away is the release.
    m_lock = QDBusUnixFileDescriptor();
}

bool LogindShutdownInhibitor::isHeld() const { return m_lock.isValid(); }

} // namespace Platform
