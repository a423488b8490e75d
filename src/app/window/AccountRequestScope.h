#pragma once

#include "api/RequestTicket.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

// One account request and its outcome connections. It is their context, so
// it lives under the object whose life bounds the request (the dialog that
// made it, or the window for requests sent after a dialog closed). Only
// this request's own answer reaches its handlers, and the first one
// finishes it: every connection goes, and no later answer or later request
// can reach them.
class AccountRequestScope : public QObject
{
    Q_OBJECT
public:
    explicit AccountRequestScope(QObject *owner);

    // `handler` (the signal's arguments) runs for this request's answer on
    // `signal` of `client`, after the scope has finished.
    template <typename Client, typename Signal, typename Handler>
    void onAnswer(Client *client, Signal signal, Handler handler)
    {
        track(connect(client, signal, this, [this, client, handler](const auto &...args) {
            if (!m_ticket.isAnswer(client))
                return;
            finish();
            handler(args...);
        }));
    }
    // Makes the request; `call` returns its reply.
    template <typename Call>
    void send(Call call)
    {
        m_ticket.send(call);
    }
    void track(const QMetaObject::Connection &connection) { m_connections.append(connection); }
    // Disconnects every outcome; the scope goes on the next turn.
    void finish();
    bool isFinished() const { return m_finished; }

private:
    EarphoneApi::RequestTicket m_ticket;
    QList<QMetaObject::Connection> m_connections;
    bool m_finished = false;
};
