#pragma once

#include "platform/ShutdownInhibitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

namespace Platform {

// The login manager's "shutdown:sleep" lock in block mode, held as the file
// descriptor it hands out: closing it lets shutdown and sleep go ahead.
class LogindShutdownInhibitor final : public ShutdownInhibitor
{
public:
    explicit LogindShutdownInhibitor(const QDBusConnection &bus = QDBusConnection::systemBus(),
                                     const QString &who = QStringLiteral("KAVRO"));
    ~LogindShutdownInhibitor() override;

    bool acquire(const QString &why) override;
    void release() override;
    bool isHeld() const override;

private:
    QDBusConnection m_bus;
    QString m_who;
    QDBusUnixFileDescriptor m_lock;
};

} // namespace Platform
