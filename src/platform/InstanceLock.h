#pragma once

#include <QString>

namespace Platform {

// An exclusive lock on a file of the user's private folder, held for as long
// as this object lives (the kernel lets go of it when the process ends, also
// when it is killed). It is taken before anything else looks for a running
// copy, so two copies started at the same instant cannot both go on.
class InstanceLock
{
public:
    enum class State { Held, HeldElsewhere, Failed };

    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    QString path() const { return m_path; }
    // Never waits: HeldElsewhere when another process holds it now.
    State tryLock(QString *error = nullptr);
    bool isHeld() const { return m_held; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_held = false;
};

} // namespace Platform
