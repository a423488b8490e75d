#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>

// One account request's pair of outcome connections. It is the context of
// both, so it lives under the object whose life bounds the request (the
// dialog that made it, or the window for requests sent after a dialog
// closed). The first outcome finishes it: both connections go, and a later
// answer or a later request can never reach this request's handlers.
class AccountRequestScope : public QObject
{
    Q_OBJECT
public:
    explicit AccountRequestScope(QObject *owner);
    void track(const QMetaObject::Connection &connection) { m_connections.append(connection); }
    // Disconnects both outcomes; the scope goes on the next turn.
    void finish();
    bool isFinished() const { return m_finished; }

private:
    QList<QMetaObject::Connection> m_connections;
    bool m_finished = false;
};
