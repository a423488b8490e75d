#pragma once

#include "api/EQEffect.h"
#include "api/EqApi.h"
#include "eq/official/EQSoundListCache.h"
#include "eq/official/EQSoundListTimings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The official presets of one product: asks the service, keeps the last
// answer on disk per product and language so the page fills at once and
// offline, retries once on a weak network, and keeps the game presets'
// pictures in a cache beside the list. A picture that arrives is announced
// on its own, so the page touches only the cards that use it.
class EQSoundListController : public QObject
{
    Q_OBJECT

public:
    explicit EQSoundListController(QObject *parent = nullptr);

    void setEqApi(EarphoneApi::EqApi *api, bool takeOwnership);
    EarphoneApi::EqApi *eqApi() const { return m_eqApi; }
    void requestSoundList(const QString &pid);

    void setCacheRoot(const QString &root) { m_cache = EQSoundListCache(root); }
    const EQSoundListCache &cache() const { return m_cache; }
    void setTimings(const EQSoundListTimings &timings) { m_timings = timings; }

    QString currentPid() const { return m_pid; }
    QString language() const;
    const QTimer *retryTimer() const { return m_retryTimer; }

signals:
    void officialSoundsLoaded(const QList<EarphoneApi::EQEffect> &basicSounds,
                              const QList<EarphoneApi::EQEffect> &gameSounds);
    void fetchFailed(int errorCode, const QString &message);
    // A game preset's picture of the current product is now on disk: the
    // presets whose trimmed image is address point at path from now on.
    void officialPictureSaved(const QString &address, const QString &path);

public slots:
    void onEffectsReceived(const QList<EarphoneApi::EQEffect> &effects, const QString &requestPid);
    void onEffectsFailed(int errorCode, const QString &message, const QString &requestPid);
    void onImageDownloadFinished();
    void onWeakNetSoundListRetryTimeout();

private:
    static QString normalizedPid(const QString &pid);
    void resolvePictures(QList<EarphoneApi::EQEffect> &effects, const QString &pid, bool allowDownload);
    void downloadPicture(const QString &pid, const QString &address);
    void emitLists(const QList<EarphoneApi::EQEffect> &effects);

    QPointer<EarphoneApi::EqApi> m_eqApi;
    bool m_ownsEqApi = false;
    QString m_pid = QStringLiteral("1");
    QNetworkAccessManager *m_imageNetwork = nullptr;
    QHash<QString, QList<EarphoneApi::EQEffect>> m_listsByPid;
    QSet<QString> m_pendingImageKeys;
    // Pictures whose download failed: not asked for again while this runs.
    QSet<QString> m_deadImageKeys;
    QTimer *m_retryTimer = nullptr;
    bool m_retryUsed = false;
    QString m_retryPid;
    // The language of the list asked last (the client keeps one request).
    QString m_requestLanguage;
    EQSoundListCache m_cache;
    EQSoundListTimings m_timings;
};
