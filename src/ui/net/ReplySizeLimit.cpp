/*
 * Caps a network reply twice: signal handlers abort it while it arrives, and the read at the end
 * checks the size once more.
 */
#include "ui/net/ReplySizeLimit.h"

#include "net/BoundedHttpReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QVariant>

void limitReplySize(QNetworkReply *reply, qint64 maxBytes)
{
    // A bounded transfer also stops reading the peer at this cap.
    if (auto *bounded = qobject_cast<BoundedHttpReply *>(reply))
        bounded->setMaxBodyBytes(maxBytes);
    QPointer<QNetworkReply> guard(reply);
    auto capSize = [guard, maxBytes](qint64 received, qint64 total) {
        // An unknown total is reported as -1 and never passes the cap, so then only the received
        // bytes count.
        if (guard && guard->isRunning() && (received > maxBytes || total > maxBytes))
            guard->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, capSize] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            capSize(0, length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, capSize);
}

QByteArray readLimitedBody(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply || reply->error() != QNetworkReply::NoError)
        return {};
    // The extra byte tells a full body from one too long: with a cap of 10, reading 11 bytes drops
    // the body whole instead of cutting it.
    QByteArray body = reply->read(maxBytes + 1);
    return body.size() <= maxBytes ? body : QByteArray();
}
