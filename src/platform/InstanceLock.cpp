/*
 * Tries for an exclusive flock on a file, creating the file when it is missing. The first call
 * opens and checks the file and keeps the descriptor, so a call after HeldElsewhere goes straight
 * to the lock. Closing the descriptor in the destructor lets go of it.
 */
#include "platform/InstanceLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QString failure(const char *step, const QString &path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(step), path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

InstanceLock::InstanceLock(QString path)
    : m_path(std::move(path))
{
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceLock::State InstanceLock::tryLock(QString *error)
{
    if (m_held)
        return State::Held;
    if (m_fd < 0) {
        // No link is followed and only a regular file of this user counts:
        // the folder is private, but the file must not be a way out of it.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                      0600);
        if (m_fd < 0) {
            if (error)
                *error = failure("cannot open", m_path, errno);
            return State::Failed;
        }
        struct stat st{};
        // The check is made on the open descriptor, not on the path, so it speaks of the very file
        // that will be locked.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            ::close(m_fd);
            // With -1 the next call opens the path afresh and the destructor has nothing to close.
            m_fd = -1;
            if (error)
                *error = QStringLiteral("%1 is not a regular file of this user").arg(m_path);
            return State::Failed;
        }
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_held = true;
        return State::Held;
    }
    const int err = errno;
    if (err == EWOULDBLOCK || err == EINTR)
        return State::HeldElsewhere;
    if (error)
        *error = failure("cannot lock", m_path, err);
    return State::Failed;
}

} // namespace Platform
