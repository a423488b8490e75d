/*
 * Ends a request once; deletion is deferred because onAnswer() calls finish() from inside this
 * object's own connected lambda.
 */
#include "app/window/AccountRequestScope.h"

AccountRequestScope::AccountRequestScope(QObject *owner)
    : QObject(owner)
{
}

void AccountRequestScope::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_ticket.forget();
    for (const QMetaObject::Connection &c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    deleteLater();
}
