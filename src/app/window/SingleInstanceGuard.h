#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// Keeps one running instance per user. A starting instance first tries to
// reach a running one and asks it to come to the front; otherwise it
// listens itself. The socket lives in the user's private runtime folder.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    static constexpr int kProbeWaitMs = 250;
    static constexpr int kAcceptedSocketLifeMs = 300;
    static const QByteArray &activationMessage();

    explicit SingleInstanceGuard(const QString &serverKey, QObject *parent = nullptr);

    QString serverKey() const { return m_serverKey; }
    // Where the socket is (a full path under the runtime folder).
    QString serverName() const { return m_serverName; }
    // True when a running instance took the activation message.
    bool activateRunningInstance();
    // Listens, replacing a stale socket once; false when that fails too.
    bool listen();
    void setActivationCallback(std::function<void()> callback) { m_activationCallback = std::move(callback); }
    QLocalServer *server() const { return m_server; }

private slots:
    void onNewConnection();
    void onSocketReadyRead(QLocalSocket *socket);

private:
    QString m_serverKey;
    QString m_serverName;
    QLocalServer *m_server = nullptr;
    std::function<void()> m_activationCallback;
};
