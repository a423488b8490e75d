/*
 * Hands out numbered tickets under two caps, one per host and one for the whole pool, and parks
 * whatever does not fit in a list. request() books a ticket at once or appends it to the list;
 * release() and setLimits() walk that list through grantWaiting(). One mutex covers the limits,
 * the open tickets, the per-host counts and the list.
 */
#include "net/ConnectionSlots.h"

#include <QMetaObject>

#include <algorithm>

ConnectionSlots &ConnectionSlots::instance()
{
    static ConnectionSlots pool;
    return pool;
}

void ConnectionSlots::setLimits(const ConnectionLimits &limits)
{
    QMutexLocker lock(&m_mutex);
    m_limits = limits;
    // Raised limits admit waiters at once. Lowered ones close nothing: new grants pause until
    // enough tickets have come back.
    grantWaiting();
}

ConnectionLimits ConnectionSlots::limits() const
{
    QMutexLocker lock(&m_mutex);
    return m_limits;
}

bool ConnectionSlots::hasRoom(const QString &host) const
{
    return m_open.size() < m_limits.total && m_perHost.value(host) < m_limits.perHost;
}

ConnectionSlots::Ticket ConnectionSlots::request(const QString &host, QObject *context,
                                                 std::function<void(Ticket)> start, bool *granted)
{
    QMutexLocker lock(&m_mutex);
    const Ticket ticket = ++m_next;
    // Nobody passes a transfer that waits for the same host.
    const bool queued = std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                                    [&host](const Waiter &w) { return w.host == host; });
    *granted = !queued && hasRoom(host);
    if (*granted) {
        m_open.insert(ticket, host);
        ++m_perHost[host];
    } else {
        m_waiting.append({ticket, host, context, std::move(start)});
    }
    return ticket;
}

void ConnectionSlots::release(Ticket ticket)
{
    QMutexLocker lock(&m_mutex);
    const auto open = m_open.find(ticket);
    if (open == m_open.end()) {
        // A waiting ticket holds no slot, so removing it makes no room and nothing is granted. An
        // unknown ticket changes nothing.
        m_waiting.removeIf([ticket](const Waiter &w) { return w.ticket == ticket; });
        return;
    }
    // Copied, because erase() destroys the entry this value lives in.
    const QString host = open.value();
    m_open.erase(open);
    if (--m_perHost[host] <= 0)
        m_perHost.remove(host);
    grantWaiting();
}

// Called with the lock held. The grant is posted to the waiter's thread; a
// context destroyed first gives its ticket back in its destructor, and
// Qt drops the events posted to it.
void ConnectionSlots::grantWaiting()
{
    for (auto it = m_waiting.begin(); it != m_waiting.end() && m_open.size() < m_limits.total;) {
        // A full host is stepped over, not waited for: with perHost 6 and six open to one host, a
        // later waiter for another host still gets its slot.
        if (!hasRoom(it->host)) {
            ++it;
            continue;
        }
        // Booked before the posted call runs, so a request() made in between cannot take the same
        // room.
        m_open.insert(it->ticket, it->host);
        ++m_perHost[it->host];
        QMetaObject::invokeMethod(it->context, [start = std::move(it->start), ticket = it->ticket] { start(ticket); },
                                  Qt::QueuedConnection);
        it = m_waiting.erase(it);
    }
}

int ConnectionSlots::openCount(const QString &host) const
{
    QMutexLocker lock(&m_mutex);
    return m_perHost.value(host);
}

int ConnectionSlots::openCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_open.size());
}

int ConnectionSlots::waitingCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_waiting.size());
}
