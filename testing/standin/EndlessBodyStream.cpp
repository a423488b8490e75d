/*
 * Writes a 200 response head chosen by kind, then feeds one prebuilt piece of filler to the socket
 * on a timer for as long as it stays connected. start() does the one-time work; pump() repeats the
 * same bytes on each tick and stops the timer once the connection is gone.
 */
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

EndlessBodyStream *EndlessBodyStream::start(QTcpSocket *socket, const QByteArray &contentType, Kind kind,
                                            int chunkBytes)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\n";
    QByteArray piece;
    switch (kind) {
    case Kind::Body:
        head += "Connection: close\r\n\r\n";
        piece = QByteArray(chunkBytes, '\x5a');
        break;
    case Kind::OneByteChunks:
        head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        // Six bytes make one chunk, so the default 16384 gives 2730 of them; qMax keeps at least
        // one when chunkBytes is below 6.
        piece = QByteArray("1\r\nZ\r\n").repeated(qMax(1, chunkBytes / 6));
        break;
    // The head gets no blank line here, so the filler continues the header block.
    case Kind::HeaderLines:
        piece = QByteArray("X-Filler: zzzzzzzzzzzzzzzz\r\n").repeated(qMax(1, chunkBytes / 28));
        break;
    }
    socket->write(head);
    return new EndlessBodyStream(socket, piece);
}

EndlessBodyStream::EndlessBodyStream(QTcpSocket *socket, QByteArray piece)
    : QObject(socket), m_socket(socket), m_piece(std::move(piece))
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
        m_socket->write(m_piece);
}

} // namespace Standin
