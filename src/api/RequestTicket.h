#pragma once

#include "api/ApiManager.h"

#include <QNetworkReply>
#include <QPointer>

namespace EarphoneApi {

// One request as the one who made it knows it. A client's answer belongs to
// it when the client is answering its reply, or when the answer comes while
// the request is being made: a request that fails before it is sent answers
// within the call. A newer request through the same ticket, or `forget`,
// leaves every earlier answer without an owner.
class RequestTicket
{
public:
    template <typename Call>
    QNetworkReply *send(Call call)
    {
        m_reply = nullptr;
        m_sending = true;
        QNetworkReply *reply = call();
        m_sending = false;
        m_reply = reply;
        return reply;
    }

    bool isAnswer(const ApiManager *client) const
    {
        if (m_sending)
            return true;
        return client && m_reply && client->answeredRequest() == m_reply;
    }

    void forget()
    {
        m_reply = nullptr;
        m_sending = false;
    }

private:
    // Guarded: a reply gone cannot be mistaken for a new one at its address.
    QPointer<QNetworkReply> m_reply;
    bool m_sending = false;
};

} // namespace EarphoneApi
