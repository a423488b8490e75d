#pragma once

#include "simlogin/StandinLoginManager.h"

#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <memory>
#include <mutex>

namespace SimLogin {

struct StandinLoginManager::State
{
    // Guards the three fields below.
    mutable std::mutex mutex;
    QList<Lock> locks;
    bool answering = true;
    int unanswered = 0;
};

// The object the stand-in exports; lives on the stand-in's thread.
class LoginEndpoint : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit LoginEndpoint(std::shared_ptr<StandinLoginManager::State> state);
    ~LoginEndpoint() override;

public slots:
    Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                                 const QString &mode);

private:
    void onReadable(int index, int readEnd);

    std::shared_ptr<StandinLoginManager::State> m_state;
    // Read end per lock, with the same index as State::locks, or -1 once closed. It needs no mutex
    // because it is used on the endpoint's thread.
    QList<int> m_readEnds;
};

} // namespace SimLogin
