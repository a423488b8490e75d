/*
 * Serves one product's official presets from two sources: the list on disk is shown at once, then
 * the client's answer replaces it and is written back if it differs. requestSoundList sets the
 * current product, and the slots for answers and failures compare their pid with it before showing
 * anything. Lists pass through resolvePictures before emitLists, so a game preset whose picture is
 * on disk carries a local path and a missing picture may start a download. setEqApi has to come
 * before a request for the service to be asked.
 */
#include "eq/official/EQSoundListController.h"

#include "api/EqApi.h"
#include "eq/official/EQSoundListOrder.h"
#include "net/BoundedNetworkAccessManager.h"
#include "platform/FileWriteQueue.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

const char *const kPidProperty = "eqSoundListPid";
const char *const kUrlProperty = "imageUrl";

// Both ends count: a gain of "11" or " 99 " passes, "10" and "100" do not, nor does a gain that is
// no integer.
bool isGamePreset(const EarphoneApi::EQEffect &e)
{
    const std::optional<int> index = EQSoundListOrder::presetIndex(e);
    return index && *index >= 11 && *index <= 99;
}

bool isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

EQSoundListController::EQSoundListController(QObject *parent) : QObject(parent)
{
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &EQSoundListController::onWeakNetSoundListRetryTimeout);
}

// A blank pid stands for "1", which is also where m_pid starts. Pids are compared and put into
// picture keys in this form, so both spellings match.
QString EQSoundListController::normalizedPid(const QString &pid)
{
    const QString p = pid.trimmed();
    return p.isEmpty() ? QStringLiteral("1") : p;
}

// Read from the client on each call, so a language changed there counts from the next cache read
// on.
QString EQSoundListController::language() const
{
    return EQSoundListCache::normalizedLanguage(m_eqApi ? m_eqApi->language : QString());
}

void EQSoundListController::setEqApi(EarphoneApi::EqApi *api, bool takeOwnership)
{
    // A different client drops what hung on the old one: the pending retry and its signals, so
    // that no late answer arrives from it. deleteLater keeps an owned client alive until control
    // is back in the event loop, in case this call came from one of its signals.
    if (m_eqApi && m_eqApi != api) {
        m_retryTimer->stop();
        m_retryUsed = false;
        disconnect(m_eqApi, nullptr, this, nullptr);
        if (m_ownsEqApi)
            m_eqApi->deleteLater();
    }
    m_eqApi = api;
    m_ownsEqApi = takeOwnership && api;
    if (m_ownsEqApi)
        api->setParent(this);
    if (!api)
        return;
    // The same client passed again skips the branch above, so its connections are cut first;
    // otherwise each answer would run the slots twice.
    disconnect(api, &EarphoneApi::EqApi::eqEffectsReceived, this, &EQSoundListController::onEffectsReceived);
    disconnect(api, &EarphoneApi::EqApi::eqEffectsFailed, this, &EQSoundListController::onEffectsFailed);
    connect(api, &EarphoneApi::EqApi::eqEffectsReceived, this, &EQSoundListController::onEffectsReceived);
    connect(api, &EarphoneApi::EqApi::eqEffectsFailed, this, &EQSoundListController::onEffectsFailed);
}

void EQSoundListController::requestSoundList(const QString &pid)
{
    // Each request gets a fresh retry, and a timer still running for the previous one must not
    // send another request.
    m_retryTimer->stop();
    m_retryUsed = false;
    m_pid = normalizedPid(pid);
    std::optional<QList<EarphoneApi::EQEffect>> cached = m_cache.readList(m_pid, language());
    // The cached list is shown even when a request follows, so one call can lead to
    // officialSoundsLoaded twice. Without a client no picture is downloaded, and only a missing
    // list then counts as a failure.
    if (cached) {
        resolvePictures(*cached, m_pid, m_eqApi != nullptr);
        emitLists(*cached);
    }
    if (m_eqApi) {
        m_requestLanguage = language();
        m_eqApi->requestEQEffects(m_pid);
    } else if (!cached)
        emit fetchFailed(-1, QStringLiteral("EqApi not available"));
}

void EQSoundListController::onEffectsReceived(const QList<EarphoneApi::EQEffect> &effects, const QString &requestPid)
{
    m_retryTimer->stop();
    m_retryUsed = false;
    const QString p = normalizedPid(requestPid);
    m_listsByPid.insert(p, effects);

    // The list of the language it was asked in, which may have changed since.
    const QString lang = m_requestLanguage.isEmpty() ? language() : m_requestLanguage;
    const QByteArray text = EQSoundListOrder::canonicalText(effects);
    const std::optional<QList<EarphoneApi::EQEffect>> cached = m_cache.readList(p, lang);
    // Only a real change touches the file: the comparison ignores the
    // service's order and the file's spacing.
    if (!cached || EQSoundListOrder::canonicalText(*cached) != text)
        m_cache.queueList(p, lang, text);

    // An answer for a product left in the meantime is kept on disk but not shown.
    if (p != m_pid)
        return;
    // Local paths go into a copy, after the cache text was built, so the file keeps the web
    // addresses.
    QList<EarphoneApi::EQEffect> copy = effects;
    resolvePictures(copy, p, true);
    emitLists(copy);
}

void EQSoundListController::onEffectsFailed(int errorCode, const QString &message, const QString &requestPid)
{
    if (normalizedPid(requestPid) != m_pid)
        return;
    // A readable cached list covers the failure: it is emitted again without downloads, and
    // neither the retry nor fetchFailed follows.
    if (std::optional<QList<EarphoneApi::EQEffect>> cached = m_cache.readList(m_pid, language())) {
        resolvePictures(*cached, m_pid, false);
        emitLists(*cached);
        return;
    }
    if (m_eqApi && !m_retryUsed && EQSoundListOrder::isWeakNetworkFailure(errorCode, message)) {
        // Set before the timer starts, so a second weak failure falls through to fetchFailed. A
        // new request, an answer or a different client clears it.
        m_retryUsed = true;
        m_retryPid = m_pid;
        m_retryTimer->start(m_timings.weakNetRetryMs);
        return;
    }
    emit fetchFailed(errorCode, message);
}

void EQSoundListController::onWeakNetSoundListRetryTimeout()
{
    if (!m_eqApi)
        return;
    const QString p = normalizedPid(m_retryPid);
    if (p == m_pid) {
        m_requestLanguage = language();
        m_eqApi->requestEQEffects(p);
    }
}

void EQSoundListController::emitLists(const QList<EarphoneApi::EQEffect> &effects)
{
    const EQSoundListOrder::Split split = EQSoundListOrder::splitForDisplay(effects);
    emit officialSoundsLoaded(split.music, split.game);
}

void EQSoundListController::resolvePictures(QList<EarphoneApi::EQEffect> &effects, const QString &pid,
                                            bool allowDownload)
{
    for (EarphoneApi::EQEffect &e : effects) {
        if (!isGamePreset(e))
            continue;
        const QString address = e.image.trimmed();
        if (address.isEmpty() || !isWebAddress(address))
            continue;
        // A missing picture leaves the web address in the preset, which is what a later
        // officialPictureSaved is matched against.
        const QString path = m_cache.picturePath(pid, address);
        if (!path.isEmpty() && QFile::exists(path))
            e.image = path;
        else if (allowDownload)
            downloadPicture(pid, address);
    }
}

void EQSoundListController::downloadPicture(const QString &pid, const QString &address)
{
    if (!m_imageNetwork)
        m_imageNetwork = new BoundedNetworkAccessManager(TransferKind::Picture, this);
    // The pid arrives normalized, so this key equals the one onImageDownloadFinished builds from
    // the reply. Presets of a product that share an address share one download.
    const QString key = pid.trimmed() + QLatin1Char('|') + address.trimmed();
    if (m_pendingImageKeys.contains(key) || m_deadImageKeys.contains(key))
        return;
    m_pendingImageKeys.insert(key);
    QNetworkRequest request(QUrl(address.trimmed(), QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A body that outgrows any picture is not kept in memory, let alone on disk.
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, m_timings.maxPictureBytes);
    QNetworkReply *reply = m_imageNetwork->get(request);
    // One slot serves all picture replies, so each reply carries its own pid and address.
    reply->setProperty(kPidProperty, pid);
    reply->setProperty(kUrlProperty, address.trimmed());
    connect(reply, &QNetworkReply::finished, this, &EQSoundListController::onImageDownloadFinished);
}

void EQSoundListController::onImageDownloadFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    const QString p = normalizedPid(reply->property(kPidProperty).toString());
    const QString address = reply->property(kUrlProperty).toString().trimmed();
    const QString key = p + QLatin1Char('|') + address;
    m_pendingImageKeys.remove(key);
    // An error yields an empty body, so a failed, empty or oversized download ends in the dead set
    // just as an unusable path does.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    const QString path = m_cache.picturePath(p, address);
    if (body.isEmpty() || body.size() > m_timings.maxPictureBytes || path.isEmpty()) {
        m_deadImageKeys.insert(key);
        return;
    }
    // The save syncs to disk, which can take long: it goes to the write
    // queue. The answer is ours, so after the controller is gone it does nothing.
    m_pendingImageKeys.insert(key);
    // The key stays pending until the write is done, so a list resolved before the file exists
    // starts no second download.
    Platform::FileWriteQueue::shared().write(path, body, this, [this, key, p, address, path](const Platform::FileWriteQueue::Result &written) {
        m_pendingImageKeys.remove(key);
        if (!written) {
            qWarning() << "[EQSoundListCache]" << written.error;
            m_deadImageKeys.insert(key);
        } else if (p == m_pid) {
            emit officialPictureSaved(address, path);
        }
    });
}
