/*
 * Turns http and https requests into BoundedHttpReply transfers whose limits are fixed when the
 * request is made. Body cap, time-out, kind and redirect policy come from the request if it sets
 * them, otherwise from the manager. Deadlines not set on the manager come from a process-wide
 * default, read and written only under its mutex.
 */
#include "net/BoundedNetworkAccessManager.h"

#include "net/BoundedHttpReply.h"

#include <QIODevice>
#include <QMutex>

namespace {

QMutex defaultsMutex;
TransferDeadlines defaults;

} // namespace

BoundedNetworkAccessManager::BoundedNetworkAccessManager(TransferKind kind, QObject *parent)
    : QNetworkAccessManager(parent), m_kind(kind)
{
}

BoundedNetworkAccessManager::BoundedNetworkAccessManager(QObject *parent)
    : BoundedNetworkAccessManager(TransferKind::ServiceCall, parent)
{
}

void BoundedNetworkAccessManager::setDefaultDeadlines(const TransferDeadlines &deadlines)
{
    QMutexLocker lock(&defaultsMutex);
    defaults = deadlines;
}

TransferDeadlines BoundedNetworkAccessManager::defaultDeadlines()
{
    QMutexLocker lock(&defaultsMutex);
    // The copy is made before the lock is released, so a caller never sees half-written deadlines.
    return defaults;
}

QNetworkReply *BoundedNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                          QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    QByteArray verb;
    switch (op) {
    case GetOperation: verb = "GET"; break;
    case PostOperation: verb = "POST"; break;
    case PutOperation: verb = "PUT"; break;
    case HeadOperation: verb = "HEAD"; break;
    case DeleteOperation: verb = "DELETE"; break;
    case CustomOperation: verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(); break;
    default: break;
    }
    // A custom operation without a verb attribute leaves verb empty and lands here too.
    // outgoingData is still unread, so the base class gets it whole.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || verb.isEmpty())
        return QNetworkAccessManager::createRequest(op, request, outgoingData);

    BoundedHttpLimits limits;
    const QVariant cap = request.attribute(MaxBodyBytesAttribute);
    // A cap of 0 on the request counts as set and wins over the manager's.
    limits.maxBodyBytes = cap.isValid() ? cap.toLongLong() : m_maxBodyBytes;
    // Zero on the request means unset here, so it cannot switch off the manager's time-out.
    limits.transferTimeoutMs = request.transferTimeout() > 0 ? request.transferTimeout() : transferTimeout();
    const QVariant kind = request.attribute(TransferKindAttribute);
    limits.deadlineMs = deadlines().of(kind.isValid() ? TransferKind(kind.toInt()) : m_kind);
    limits.maxRedirects = request.maximumRedirectsAllowed();
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    limits.redirectPolicy = policy.isValid() ? QNetworkRequest::RedirectPolicy(policy.toInt()) : redirectPolicy();
    // The body is small here (forms, JSON, one picture) and is sent in one go.
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    return new BoundedHttpReply(op, request, verb, body, limits, this, cache());
}
