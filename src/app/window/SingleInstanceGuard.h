#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Platform {
class InstanceLock;
}

class QLocalServer;
class QLocalSocket;

// Keeps one running instance per user. A starting instance first takes a
// lock beside the socket: the one that holds it listens; any other asks the
// holder to come to the front, waiting a moment for one that is still
// starting. The socket and the lock live in the user's private runtime
// folder; without one, the instance runs alone rather than in a folder that
// another user could take.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr int kProbeWaitMs = 250;
    static constexpr int kAcceptedSocketLifeMs = 300;
    // How long a start waits for the lock's holder to listen.
    static constexpr int kStartingInstanceWaitMs = 5000;
    static const QByteArray &activationMessage();

    explicit SingleInstanceGuard(const QString &serverKey, QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    QString serverKey() const { return m_serverKey; }
    // Where the socket is (a full path under the runtime folder); empty when
    // no private folder could be had.
    QString serverName() const { return m_serverName; }
    // True when another instance holds the lock: it took the activation
    // message, or it never listened within kStartingInstanceWaitMs.
    bool activateRunningInstance();
    // Listens while holding the lock, replacing a leftover socket; false
    // when that fails. Without a private folder there is nothing to listen
    // on and the instance runs alone.
    bool listen();
    void setActivationCallback(std::function<void()> callback) { m_activationCallback = std::move(callback); }
    QLocalServer *server() const { return m_server; }

private slots:
    void onNewConnection();
    void onSocketReadyRead(QLocalSocket *socket);

private:
    bool sendActivation();

    QString m_serverKey;
    QString m_serverName;
    std::unique_ptr<Platform::InstanceLock> m_lock;
    QLocalServer *m_server = nullptr;
    std::function<void()> m_activationCallback;
};
