#include "standin/EndlessBodyStream.h"

#include <QTcpSocket>
#include <QTimer>

namespace Standin {

namespace {
constexpr int kPumpIntervalMs = 2;
// Keeps the socket's write buffer from growing without bound when the
// client reads slowly.
constexpr qint64 kMaxBufferedBytes = 256 * 1024;
} // namespace

void EndlessBodyStream::start(QTcpSocket *socket, const QByteArray &contentType, int chunkBytes)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nConnection: close\r\n\r\n");
    new EndlessBodyStream(socket, chunkBytes);
}

EndlessBodyStream::EndlessBodyStream(QTcpSocket *socket, int chunkBytes)
    : QObject(socket), m_socket(socket), m_chunk(chunkBytes, '\x5a')
{
    m_timer = new QTimer(this);
    m_timer->setInterval(kPumpIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &EndlessBodyStream::pump);
    m_timer->start();
}

void EndlessBodyStream::pump()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        m_timer->stop();
        return;
    }
    if (m_socket->bytesToWrite() < kMaxBufferedBytes)
        m_socket->write(m_chunk);
}

} // namespace Standin
