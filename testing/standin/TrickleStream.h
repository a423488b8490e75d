#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

class QTcpSocket;
class QTimer;

namespace Standin {

// Sends a whole answer one byte at a time, a byte every `intervalMs`: a
// peer that is slow but never idle. Parented to the socket, so it dies with
// the connection.
class TrickleStream : public QObject
{
    Q_OBJECT
public:
    static TrickleStream *start(QTcpSocket *socket, const QByteArray &answer, int intervalMs);

private:
    TrickleStream(QTcpSocket *socket, QByteArray answer, int intervalMs);
    void step();

    QPointer<QTcpSocket> m_socket;
    QByteArray m_answer;
    qsizetype m_sent = 0;
    QTimer *m_timer = nullptr;
};

} // namespace Standin
