#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QTcpSocket;
class QTimer;

namespace Standin {

// Answers 200 and then never ends, in one of three ways, until the client
// goes away. Parented to the socket, so it dies with the connection.
class EndlessBodyStream : public QObject
{
    Q_OBJECT
public:
    enum class Kind {
        Body,          // no length announced, chunks of filler
        OneByteChunks, // chunked, every chunk one byte long
        HeaderLines,   // header lines that never reach the blank line
    };
    static EndlessBodyStream *start(QTcpSocket *socket, const QByteArray &contentType, Kind kind = Kind::Body,
                                    int chunkBytes = 16 * 1024);

private:
    EndlessBodyStream(QTcpSocket *socket, QByteArray piece);
    void pump();

    QPointer<QTcpSocket> m_socket;
    QByteArray m_piece;
    QTimer *m_timer = nullptr;
};

} // namespace Standin
