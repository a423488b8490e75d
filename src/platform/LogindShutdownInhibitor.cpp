/*
 * Asks the login manager over D-Bus for an inhibitor lock and keeps the descriptor it answers
 * with. acquire() sends the call and returns; the answer arrives later through the event loop and
 * fills m_lock. Each request carries a number, and release() raises the current one, so an answer
 * that was overtaken is recognised and dropped.
 */
#include "platform/LogindShutdownInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariant>
#include <QtDebug>

namespace Platform {

namespace {

constexpr int kCallTimeoutMs = 2000;

} // namespace

LogindShutdownInhibitor::LogindShutdownInhibitor(const QDBusConnection &bus, const QString &who)
    : m_bus(bus)
    , m_who(who)
    , m_answers(std::make_unique<QObject>())
{
}

LogindShutdownInhibitor::~LogindShutdownInhibitor()
{
    release();
    m_answers.reset(); // no answer may reach this object any more
}

bool LogindShutdownInhibitor::acquire(const QString &why)
{
    if (isHeld())
        return true;
    if (!m_bus.isConnected())
        return false;
    if (m_wanted)
        return true; // asked already, the answer is on its way
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown:sleep") << m_who << why << QStringLiteral("block");
    m_wanted = true;
    // Example: acquire() sends request 1, release() moves the number to 2 and a second acquire()
    // sends 3. When answer 1 comes, m_wanted is true again, but 1 is not 3, so it is ignored.
    const quint64 request = ++m_request;
    // The watcher is a child of m_answers, so resetting that object in the destructor also ends
    // the callbacks that capture this.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), m_answers.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, m_answers.get(), [this, request, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (request != m_request || !m_wanted)
            return; // released meanwhile: a lock that came late closes here
        // Cleared on failure too, so that a later acquire() sends a new request.
        m_wanted = false;
        if (reply.isError() || !reply.value().isValid()) {
            qWarning("[Shutdown] no shutdown lock from the login manager (%s): going on without it",
                     qPrintable(reply.error().message()));
            return;
        }
        m_lock = reply.value();
    });
    return true;
}

void LogindShutdownInhibitor::release()
{
    // The last copy of the descriptor going away is the release.
    m_wanted = false;
    ++m_request;
    m_lock = QDBusUnixFileDescriptor();
}

bool LogindShutdownInhibitor::isHeld() const { return m_lock.isValid(); }

} // namespace Platform
