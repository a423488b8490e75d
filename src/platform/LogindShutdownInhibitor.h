#pragma once

#include "platform/ShutdownInhibitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <memory>

namespace Platform {

// The login manager's "shutdown:sleep" lock in block mode, held as the file
// descriptor it hands out: closing it lets shutdown and sleep go ahead. The
// lock is asked for without waiting; a login manager that does not answer
// within two seconds leaves the program going on without it (logged).
class LogindShutdownInhibitor final : public ShutdownInhibitor
{
public:
    explicit LogindShutdownInhibitor(const QDBusConnection &bus = QDBusConnection::systemBus(),
                                     const QString &who = QStringLiteral("KAVRO"));
    ~LogindShutdownInhibitor() override;

    // Sends the request: true when it went out or the lock is held; the
    // lock is held once the answer has come.
    bool acquire(const QString &why) override;
    void release() override;
    bool isHeld() const override;

private:
    QDBusConnection m_bus;
    QString m_who;
    QDBusUnixFileDescriptor m_lock;
    // The answers of requests still on their way arrive here; a release or
    // a newer request makes them stale.
    std::unique_ptr<QObject> m_answers;
    quint64 m_request = 0;
    bool m_wanted = false;
};

} // namespace Platform
