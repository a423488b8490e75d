/*
 * Produces a large body from a short description and sends it at the pace of the client. piece()
 * computes any range on demand, and both the hash and the stream are built on it, so the digest
 * matches the bytes sent. The stream writes the head, fills the socket buffer up to a limit,
 * refills it each time bytesWritten fires, and closes after the last byte.
 */
#include "standin/GeneratedBodyStream.h"

#include <QCryptographicHash>
#include <QTcpSocket>

namespace Standin {

namespace {
constexpr qint64 kPieceBytes = 256 * 1024;
// Keeps the socket's write buffer small when the client reads slowly.
constexpr qint64 kMaxBufferedBytes = 1024 * 1024;
} // namespace

// With a 10-byte head, a 4-byte block and 20 bytes in total, piece(8, 6) takes 2 bytes of head and
// then one whole block. An offset at or past totalBytes gives an empty result.
QByteArray GeneratedBody::piece(qint64 offset, qint64 maxBytes) const
{
    QByteArray out;
    const qint64 end = qMin(totalBytes, offset + maxBytes);
    out.reserve(qsizetype(qMax<qint64>(0, end - offset)));
    while (offset < end) {
        if (offset < head.size()) {
            const qint64 n = qMin<qint64>(head.size() - offset, end - offset);
            out.append(head.constData() + offset, qsizetype(n));
            offset += n;
            continue;
        }
        // The block must not be empty when totalBytes reaches past the head, since its size is the
        // divisor.
        const qint64 at = (offset - head.size()) % block.size();
        const qint64 n = qMin<qint64>(block.size() - at, end - offset);
        out.append(block.constData() + at, qsizetype(n));
        offset += n;
    }
    return out;
}

QByteArray GeneratedBody::sha256Hex() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 at = 0; at < totalBytes; at += kPieceBytes)
        hash.addData(piece(at, kPieceBytes));
    return hash.result().toHex();
}

GeneratedBodyStream *GeneratedBodyStream::start(QTcpSocket *socket, const GeneratedBody &body)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (body.announceLength)
        head += "Content-Length: " + QByteArray::number(body.totalBytes) + "\r\n";
    else
        head += "Transfer-Encoding: chunked\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    return new GeneratedBodyStream(socket, body);
}

GeneratedBodyStream::GeneratedBodyStream(QTcpSocket *socket, const GeneratedBody &body)
    : QObject(socket), m_socket(socket), m_body(body)
{
    connect(socket, &QTcpSocket::bytesWritten, this, &GeneratedBodyStream::pump);
    pump();
}

void GeneratedBodyStream::pump()
{
    if (m_ended || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    while (m_sent < m_body.totalBytes && m_socket->bytesToWrite() < kMaxBufferedBytes) {
        const QByteArray next = m_body.piece(m_sent, kPieceBytes);
        m_sent += next.size();
        // Chunk sizes go out in hexadecimal: a full piece of 262144 bytes is announced as 40000.
        if (m_body.announceLength)
            m_socket->write(next);
        else
            m_socket->write(QByteArray::number(next.size(), 16) + "\r\n" + next + "\r\n");
    }
    if (m_sent < m_body.totalBytes)
        return;
    // Set before the last writes, because their bytesWritten signals call pump() again and would
    // otherwise repeat the terminator.
    m_ended = true;
    if (!m_body.announceLength)
        m_socket->write("0\r\n\r\n");
    // Qt sends what is still buffered before it closes the socket.
    m_socket->disconnectFromHost();
}

} // namespace Standin
