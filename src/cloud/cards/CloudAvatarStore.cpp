/*
 * Downloads card avatars, has them decoded and keeps the pixmaps in a least-recently-used cache
 * shared by the process. A fetch adds a pending entry, the finished reply hands its body to the
 * decoder, and the decoded image either enters the cache or leaves the time of its failure. The
 * entry stays until the decode ends, so a second fetch of the same address meanwhile starts
 * nothing. Callers learn the outcome by signal and match it by address.
 */
#include "cloud/cards/CloudAvatarStore.h"

#include "net/BoundedNetworkAccessManager.h"
#include "ui/net/ServicePicture.h"

#include <QCoreApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

CloudAvatarStore &CloudAvatarStore::instance()
{
    // The application object owns the store and deletes it as its child. The pointer then reads
    // null, so a later call builds a new store instead of using a dangling one.
    static QPointer<CloudAvatarStore> store;
    if (!store)
        store = new CloudAvatarStore(QCoreApplication::instance());
    return *store;
}

CloudAvatarStore::CloudAvatarStore(QObject *parent)
    : QObject(parent)
    , m_manager(new BoundedNetworkAccessManager(TransferKind::Picture, this))
{
    m_clock.start();
}

bool CloudAvatarStore::hasFailedRecently(const QString &address) const
{
    // With the default wait of 30000, a failure at 10000 ms blocks the address until the clock
    // reads 40000. Expired entries stay in the map and simply stop counting.
    const auto it = m_failedAt.constFind(address);
    return it != m_failedAt.constEnd() && m_clock.elapsed() - *it < m_limits.retryAfterFailureMs;
}

CloudAvatarStore::SourceKind CloudAvatarStore::classify(const QString &address)
{
    const QString a = address.trimmed();
    if (a.isEmpty())
        return SourceKind::Empty;
    if (a.startsWith(QLatin1String(":/")) || a.startsWith(QLatin1String("qrc:/")))
        return SourceKind::Resource;
    if (a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || a.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return SourceKind::Network;
    return SourceKind::Unsupported;
}

QString CloudAvatarStore::resourcePath(const QString &address)
{
    const QString a = address.trimmed();
    // Dropping three characters turns "qrc:/a.png" into ":/a.png", the form that QPixmap and QFile
    // open.
    return a.startsWith(QLatin1String("qrc:/")) ? a.mid(3) : a;
}

QPixmap CloudAvatarStore::cached(const QString &address, bool touch)
{
    const auto it = m_cache.constFind(address);
    if (it == m_cache.constEnd())
        return {};
    if (touch)
        touchOrder(address);
    return *it;
}

void CloudAvatarStore::fetch(const QString &address, QObject *requester)
{
    if (m_pending.contains(address) || classify(address) != SourceKind::Network || hasFailedRecently(address))
        return;
    QNetworkRequest request(QUrl(address, QUrl::TolerantMode));
    request.setTransferTimeout(m_limits.transferTimeoutMs);
    // A body that keeps flowing never meets the transfer time-out.
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, kMaxReplyBytes);
    QNetworkReply *reply = m_manager->get(request);
    m_pending.insert(address, {reply, requester});
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] { onFinished(reply, address); });
}

void CloudAvatarStore::release(QObject *requester)
{
    // The replies are gathered first because abort() emits finished synchronously, and that path
    // removes entries from m_pending, which would invalidate the iterator of the loop.
    QList<QNetworkReply *> abandoned;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->requester == requester || !it->requester) {
            // An entry that is already decoding has no reply left to abort; its picture is still
            // cached if it decodes.
            it->abandoned = true;
            abandoned << it->reply;
        }
    }
    for (QNetworkReply *reply : abandoned)
        if (reply)
            reply->abort(); // finishes at once and releases the entry
}

void CloudAvatarStore::clear()
{
    // Pending downloads are left alone and fill the emptied cache when they finish.
    m_cache.clear();
    m_order.clear();
    m_failedAt.clear();
}

void CloudAvatarStore::onFinished(QNetworkReply *reply, const QString &address)
{
    reply->deleteLater();
    const auto it = m_pending.find(address);
    if (it == m_pending.end() || it->reply != reply) {
        emit avatarFailed(address);
        return;
    }
    it->reply.clear(); // still pending while it decodes
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    if (body.isEmpty()) {
        onDecoded(address, QImage());
        return;
    }
    const QSize shown(m_limits.maxEdge, m_limits.maxEdge);
    ServicePicture::whenDecoded(this, ServicePicture::decodeLater(body, shown, Qt::KeepAspectRatioByExpanding),
                                [this, address](const QImage &image) { onDecoded(address, image); });
}

void CloudAvatarStore::onDecoded(const QString &address, const QImage &image)
{
    QPointer<QObject> requester;
    bool abandoned = false;
    // Only an entry whose reply was cleared is at its decode stage; one with a live reply is still
    // downloading and stays.
    if (const auto it = m_pending.constFind(address); it != m_pending.constEnd() && !it->reply) {
        requester = it->requester;
        abandoned = it->abandoned;
        m_pending.remove(address);
    }
    if (image.isNull()) {
        // An abort because the card went away is no verdict on the address.
        if (!abandoned)
            m_failedAt.insert(address, m_clock.elapsed());
        emit avatarFailed(address);
        return;
    }
    m_failedAt.remove(address);
    m_cache.insert(address, QPixmap::fromImage(image));
    touchOrder(address);
    trim();
    emit avatarStored(address, requester.data());
}

void CloudAvatarStore::touchOrder(const QString &address)
{
    m_order.removeAll(address);
    m_order.append(address);
}

void CloudAvatarStore::trim()
{
    // onDecoded touches the new address before it trims, so the newest sits at the back: with 301
    // pixmaps and a limit of 300, the front one, unused the longest, goes.
    while (m_cache.size() > m_limits.maxEntries && !m_order.isEmpty())
        m_cache.remove(m_order.takeFirst());
}
