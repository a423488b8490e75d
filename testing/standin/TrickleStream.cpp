/*
 * Feeds a prepared answer to a socket one byte per timer tick and closes the connection after the
 * last byte; an early disconnect stops the timer.
 */
#include "standin/TrickleStream.h"

#include <QTcpSocket>
#include <QTimer>

namespace Standin {

TrickleStream *TrickleStream::start(QTcpSocket *socket, const QByteArray &answer, int intervalMs)
{
    return new TrickleStream(socket, answer, intervalMs);
}

TrickleStream::TrickleStream(QTcpSocket *socket, QByteArray answer, int intervalMs)
    : QObject(socket), m_socket(socket), m_answer(std::move(answer))
{
    m_timer = new QTimer(this);
    m_timer->setInterval(qMax(1, intervalMs));
    connect(m_timer, &QTimer::timeout, this, &TrickleStream::step);
    m_timer->start();
    // The first byte leaves at once, so three bytes at 5000 ms take about 10 s, not 15.
    step();
}

void TrickleStream::step()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        m_timer->stop();
        return;
    }
    if (m_sent < m_answer.size())
        m_socket->write(m_answer.constData() + m_sent++, 1);
    if (m_sent == m_answer.size()) {
        m_timer->stop();
        m_socket->disconnectFromHost();
    }
}

} // namespace Standin
