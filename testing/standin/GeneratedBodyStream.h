#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QTcpSocket;

namespace Standin {

// A large answer made as it is sent, never held whole: `head`, then
// `block` over and over, `totalBytes` in all.
struct GeneratedBody
{
    QByteArray head;
    QByteArray block = QByteArray(64 * 1024, '\x5a');
    qint64 totalBytes = 0;
    bool announceLength = true; // else chunked, without a Content-Length

    // The SHA-256 of the whole body, worked out here, piece by piece.
    QByteArray sha256Hex() const;
    // `maxBytes` of the body from `offset` on.
    QByteArray piece(qint64 offset, qint64 maxBytes) const;
};

// Sends one GeneratedBody as fast as the client reads it, then closes.
// Parented to the socket, so it dies with the connection.
class GeneratedBodyStream : public QObject
{
    Q_OBJECT
public:
    static GeneratedBodyStream *start(QTcpSocket *socket, const GeneratedBody &body);

private:
    GeneratedBodyStream(QTcpSocket *socket, const GeneratedBody &body);
    void pump();

    QPointer<QTcpSocket> m_socket;
    GeneratedBody m_body;
    qint64 m_sent = 0;
    bool m_ended = false;
};

} // namespace Standin
