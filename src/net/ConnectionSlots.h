#pragma once

#include "net/TransferLimits.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>

#include <functional>

// The connections of every bounded transfer in the process, on any thread:
// at most ConnectionLimits::perHost to one host and ConnectionLimits::total
// in all. A transfer asks for a slot before it connects; the others wait in
// the order they asked.
class ConnectionSlots
{
public:
    using Ticket = quint64;

    static ConnectionSlots &instance();

    void setLimits(const ConnectionLimits &limits);
    ConnectionLimits limits() const;

    // A slot for a connection to `host`. When one is free now, `*granted` is
    // true and the caller connects at once; otherwise `start` runs later on
    // `context`'s thread, never after `context` is gone. Every ticket is
    // given back with release(), granted or not.
    Ticket request(const QString &host, QObject *context, std::function<void(Ticket)> start, bool *granted);
    void release(Ticket ticket);

    int openCount(const QString &host) const;
    int openCount() const;
    int waitingCount() const;

private:
    struct Waiter
    {
        Ticket ticket;
        QString host;
        QObject *context;
        std::function<void(Ticket)> start;
    };

    bool hasRoom(const QString &host) const;
    void grantWaiting();

    mutable QMutex m_mutex;
    ConnectionLimits m_limits;
    Ticket m_next = 0;
    QHash<Ticket, QString> m_open;
    QHash<QString, int> m_perHost;
    QList<Waiter> m_waiting;
};
