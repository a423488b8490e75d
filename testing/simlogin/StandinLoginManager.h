#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QThread>

#include <memory>

namespace SimLogin {

class LoginEndpoint;

// The login manager's inhibitor calls on a private bus, as a desktop's
// session has them: Inhibit hands out one end of a pipe, and the lock is
// released when every copy of that end has been closed, which this side
// sees as the end of its own end. It answers on a thread of its own, so a
// caller that blocks on the call is served. Queries are thread-safe.
class StandinLoginManager
{
public:
    struct Lock
    {
        QString what, who, why, mode;
        bool released = false;
    };
    struct State;

    StandinLoginManager();
    ~StandinLoginManager();
    StandinLoginManager(const StandinLoginManager &) = delete;
    StandinLoginManager &operator=(const StandinLoginManager &) = delete;

    // Takes the manager's well-known name on the bus at `address`.
    bool registerOn(const QString &address);

    QList<Lock> locks() const;
    int heldCount() const;
    // A hung login manager: Inhibit calls are taken and never answered.
    void setAnswering(bool answering);
    int unansweredCount() const;

private:
    std::shared_ptr<State> m_state;
    QThread m_thread;
    LoginEndpoint *m_endpoint = nullptr;
    QDBusConnection m_bus;
};

} // namespace SimLogin
