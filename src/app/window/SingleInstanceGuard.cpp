#include "app/window/SingleInstanceGuard.h"

#include "platform/SingleInstanceSocket.h"

#include <QLocalServer>
#include <QLocalSocket>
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
        qWarning() << "[SingleInstance] no private folder for the socket:" << error;
        m_serverName = serverKey;
    }
}

bool SingleInstanceGuard::activateRunningInstance()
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
    m_server = new QLocalServer(this);
    // Only this user may connect, even where the folder would let others in.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceGuard::onNewConnection);
    if (m_server->listen(m_serverName))
        return true;
    // The probe found nobody answering: what is there is a leftover.
    QLocalServer::removeServer(m_serverName);
    if (m_server->listen(m_serverName))
        return true;
    qWarning() << "[SingleInstance] cannot listen on" << m_serverName << m_server->errorString();
    return false;
}

void SingleInstanceGuard::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onSocketReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kAcceptedSocketLifeMs, socket, &QObject::deleteLater);
    }
}

void SingleInstanceGuard::onSocketReadyRead(QLocalSocket *socket)
{
    socket->readAll();
    if (m_activationCallback)
        m_activationCallback();
}
