/*
 * Answers Inhibit with the write end of a fresh pipe and watches the read end to learn when the
 * caller lets go. Each granted call adds one entry to the shared lock list and one to m_readEnds
 * at the same index. End of file on the pipe leads to onReadable, which marks that entry released.
 */
#include "simlogin/LoginEndpoint.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace SimLogin {

LoginEndpoint::LoginEndpoint(std::shared_ptr<StandinLoginManager::State> state)
    : m_state(std::move(state))
{
}

LoginEndpoint::~LoginEndpoint()
{
    // Locks already released hold -1 here, because onReadable has closed their read end.
    for (int fd : m_readEnds)
        if (fd >= 0)
            ::close(fd);
}

QDBusUnixFileDescriptor LoginEndpoint::Inhibit(const QString &what, const QString &who, const QString &why,
                                               const QString &mode)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->answering) {
            ++m_state->unanswered;
            setDelayedReply(true); // and no reply ever comes
            return {};
        }
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return {};
    int index = 0;
    {
        std::lock_guard lock(m_state->mutex);
        index = int(m_state->locks.size());
        m_state->locks.push_back({what, who, why, mode, false});
    }
    m_readEnds.push_back(fds[0]);
    auto *notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, index, notifier] {
        char buf[16];
        // A read returns 0 only once no write end is open; waiting data gives a positive count and
        // an empty pipe -1.
        if (::read(m_readEnds[index], buf, sizeof buf) != 0)
            return; // bytes, or nothing yet: still held
        // Switch the notifier off before onReadable closes the descriptor it watches.
        notifier->setEnabled(false);
        notifier->deleteLater();
        onReadable(index, m_readEnds[index]);
    });
    // The reply carries its own copy: ours goes at once, so the caller's is the last.
    const QDBusUnixFileDescriptor handed(fds[1]);
    ::close(fds[1]);
    return handed;
}

void LoginEndpoint::onReadable(int index, int readEnd)
{
    ::close(readEnd);
    m_readEnds[index] = -1;
    std::lock_guard lock(m_state->mutex);
    m_state->locks[index].released = true;
}

} // namespace SimLogin
