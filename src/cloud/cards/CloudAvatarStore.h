#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

// The avatars of every card in the process: downloads by address, one at a
// time per address, kept downscaled in a small least-recently-used cache.
// GUI thread only.
class CloudAvatarStore : public QObject
{
    Q_OBJECT

public:
    enum class SourceKind { Empty, Resource, Network, Unsupported };

    struct Limits
    {
        int maxEntries = 300;
        int maxEdge = 96;           // stored size: room for 24 px at 4x
        int transferTimeoutMs = 15000;
        // A failed address is not asked for again this soon: the grid refills
        // its card for every redraw and would ask again each time.
        int retryAfterFailureMs = 30000;
    };

    static CloudAvatarStore &instance();
    // Only http and https are fetched; only resources (":/", "qrc:/") are
    // read locally; anything else (a file path, another scheme) is refused.
    static SourceKind classify(const QString &address);
    static QString resourcePath(const QString &address);

    void setLimits(const Limits &limits) { m_limits = limits; }
    Limits limits() const { return m_limits; }

    // The cached pixmap; `touch` makes it the most recently used.
    QPixmap cached(const QString &address, bool touch);
    bool isPending(const QString &address) const { return m_pending.contains(address); }
    bool hasFailedRecently(const QString &address) const;
    // Starts a download unless one runs for the address; the requester is
    // told when it is stored.
    void fetch(const QString &address, QObject *requester);
    // A card going away gives up the downloads only it asked for.
    void release(QObject *requester);
    int cachedCount() const { return int(m_cache.size()); }
    int pendingCount() const { return int(m_pending.size()); }
    void clear();

signals:
    void avatarStored(const QString &address, QObject *requester);
    void avatarFailed(const QString &address);

private:
    explicit CloudAvatarStore(QObject *parent);
    void onFinished(QNetworkReply *reply, const QString &address);
    void onDecoded(const QString &address, const QImage &image);
    void touchOrder(const QString &address);
    void trim();

    // A download, then (reply cleared) its decode on a worker.
    struct Pending
    {
        QPointer<QNetworkReply> reply;
        QPointer<QObject> requester;
        bool abandoned = false; // aborted because its card went away
    };

    Limits m_limits;
    QNetworkAccessManager *m_manager = nullptr;
    QHash<QString, QPixmap> m_cache;
    QHash<QString, Pending> m_pending;
    QStringList m_order;
    QHash<QString, qint64> m_failedAt; // address -> time of the failure
    QElapsedTimer m_clock;
};
