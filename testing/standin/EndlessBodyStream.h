#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QTcpSocket;
class QTimer;

namespace Standin {

// Answers 200 with a body that never ends: the headers announce no length
// and chunks of filler follow every few milliseconds until the client goes
// away. Parented to the socket, so it dies with the connection.
class EndlessBodyStream : public QObject
{
    Q_OBJECT
public:
    static void start(QTcpSocket *socket, const QByteArray &contentType, int chunkBytes = 16 * 1024);

private:
    EndlessBodyStream(QTcpSocket *socket, int chunkBytes);
    void pump();

    QPointer<QTcpSocket> m_socket;
    QByteArray m_chunk;
    QTimer *m_timer = nullptr;
};

} // namespace Standin
