#pragma once

#include <QString>

namespace Platform {

// Keeps the system from shutting down or sleeping while held, where the
// session has a login manager that takes such locks; elsewhere it does
// nothing and says so.
class ShutdownInhibitor
{
public:
    virtual ~ShutdownInhibitor() = default;
    // True when the lock is held (also when it was held already).
    virtual bool acquire(const QString &why) = 0;
    virtual void release() = 0;
    virtual bool isHeld() const = 0;
};

} // namespace Platform
