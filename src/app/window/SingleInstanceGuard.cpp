/*
 * Keeps a second copy from running and lets it wake the first one instead. The lock alone decides
 * who runs; the local socket only carries the wake-up. activateRunningInstance() has to come
 * before listen(), since it takes the lock that listen() requires. Where no socket folder or lock
 * can be had, m_lock is null and both methods let the program run alone, without a server.
 */
#include "app/window/SingleInstanceGuard.h"

#include "platform/InstanceLock.h"
#include "platform/SingleInstanceSocket.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

const QByteArray &SingleInstanceGuard::activationMessage()
{
    static const QByteArray message("activate\n");
    return message;
}

SingleInstanceGuard::SingleInstanceGuard(const QString &serverKey, QObject *parent)
    : QObject(parent)
    , m_serverKey(serverKey)
{
    QString error;
    m_serverName = Platform::singleInstanceSocketPath(serverKey, &error);
    if (m_serverName.isEmpty()) {
        qWarning() << "[SingleInstance] no private folder for the socket, running alone:" << error;
        return;
    }
    m_lock = std::make_unique<Platform::InstanceLock>(m_serverName + QStringLiteral(".lock"));
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

// True means that this start should end, false that it may go on.
bool SingleInstanceGuard::activateRunningInstance()
{
    if (!m_lock)
        return false;
    // Before the window exists: a short wait here holds up nothing.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QString error;
        switch (m_lock->tryLock(&error)) {
        case Platform::InstanceLock::State::Held:
            return false;
        case Platform::InstanceLock::State::Failed:
            qWarning() << "[SingleInstance] no lock, running alone:" << error;
            m_lock.reset();
            m_serverName.clear();
            return false;
        case Platform::InstanceLock::State::HeldElsewhere:
            // The holder may still be starting and not listening yet, so a failed attempt is
            // repeated. The lock is tried again each round, so this copy takes over if the holder
            // ends meanwhile.
            if (sendActivation())
                return true;
            break;
        }
        if (waited.elapsed() >= kStartingInstanceWaitMs) {
            qWarning() << "[SingleInstance] a running instance holds" << m_lock->path() << "but does not answer";
            // Still ends this start: the lock is held, so a second copy must not run.
            return true;
        }
        QThread::msleep(50);
    }
}

// Reaching the server counts as success; a slow write does not change the result.
bool SingleInstanceGuard::sendActivation()
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kProbeWaitMs))
        return false;
    socket.write(activationMessage());
    socket.flush();
    socket.waitForBytesWritten(kProbeWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstanceGuard::listen()
{
    if (!m_lock)
        return true;
    if (!m_lock->isHeld())
        return false;
    m_server = new QLocalServer(this);
    // Only this user may connect, even where the folder would let others in.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
    // With the lock held, a socket already there is a leftover of a copy
    // that ended.
    QLocalServer::removeServer(m_serverName);
    if (m_server->listen(m_serverName))
        return true;
    qWarning() << "[SingleInstance] cannot listen on" << m_serverName << m_server->errorString();
    return false;
}

void SingleInstanceGuard::onNewConnection()
{
    // One signal can stand for several waiting connections, so all are taken.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onSocketReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Removes a client that never disconnects. With the socket as context, the timer lapses if
        // it is deleted earlier.
        QTimer::singleShot(kAcceptedSocketLifeMs, socket, &QObject::deleteLater);
    }
}

void SingleInstanceGuard::onSocketReadyRead(QLocalSocket *socket)
{
    // The content is not compared: whatever bytes arrive activate the window, while a connection
    // that sends nothing does not.
    socket->readAll();
    if (m_activationCallback)
        m_activationCallback();
}
