/*
 * Fetches shared presets page by page into the model and sends card operations. A fetch passes the
 * guards in fetchPage, is recorded in m_request, and ends in onListReceived or onListFailed, which
 * accept only the reply that matches that record. m_loading blocks a second fetch, and a refresh
 * asked for meanwhile is remembered in m_pendingRefresh. Setting a tab, sort order or keyword
 * fetches nothing; the caller follows it with refresh(). Operations change the card first and keep
 * its previous state in m_pendingOps until the answer comes.
 */
#include "cloud/list/EQCloudListController.h"

#include "api/EqApi.h"
#include "api/LoginController.h"
#include "cloud/list/EQCloudListModel.h"

#include <QNetworkReply>
#include <QTimer>

using EarphoneApi::CloudEQItem;
using EarphoneApi::CloudEQOperation;
using EarphoneApi::EqApi;

namespace {

// Marks list replies among the api's children, so that setPid can abort them and leave other
// requests running.
const char kPidProperty[] = "eqCloudListPid";

} // namespace

EQCloudListController::EQCloudListController(QObject *parent)
    : QObject(parent)
    , m_model(new EQCloudListModel(this))
    , m_retryTimer(new QTimer(this))
    , m_debounceTimer(new QTimer(this))
{
    m_retryTimer->setSingleShot(true);
    // A coarse timer may end the weak-network pause 5% early.
    m_retryTimer->setTimerType(Qt::PreciseTimer);
    m_debounceTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &EQCloudListController::onWeakNetFirstPageRetryTimeout);
    connect(m_debounceTimer, &QTimer::timeout, this, &EQCloudListController::onRefreshDebounceTimeout);
}

void EQCloudListController::setEqApi(EqApi *api)
{
    if (api == m_api)
        return;
    stopTimers();
    // m_api is a QPointer, so an api that was already destroyed reads as null and needs no
    // disconnect.
    if (m_api)
        disconnect(m_api, nullptr, this, nullptr);
    m_api = api;
    if (!api)
        return;
    connect(api, &EqApi::cloudEQListReceived, this, &EQCloudListController::onListReceived);
    connect(api, &EqApi::cloudEQListFailed, this, &EQCloudListController::onListFailed);
    connect(api, &EqApi::cloudEQOperated, this, &EQCloudListController::onOperateSucceeded);
    connect(api, &EqApi::cloudEQOperateFailed, this, &EQCloudListController::onOperateFailed);
}

void EQCloudListController::setLoginController(LoginController *controller)
{
    m_login = controller;
}

// Drops everything that belongs to the previous pid: timers, list replies, caches, pending
// operations, keyword and rows. The same pid with extra blanks around it counts as unchanged.
void EQCloudListController::setPid(const QString &pid)
{
    const QString trimmed = pid.trimmed();
    if (trimmed == m_pid)
        return;
    stopTimers();
    if (m_api) {
        const auto replies = m_api->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies) {
            if (!reply->property(kPidProperty).isValid())
                continue;
            // Has to come before abort(), which emits finished() at once and would run the api's
            // handler for a reply that is no longer wanted.
            disconnect(reply, &QNetworkReply::finished, m_api, nullptr);
            if (reply->isRunning())
                reply->abort();
            reply->deleteLater();
        }
    }
    // With an empty record and m_loading false, isOwnReply rejects an answer that still gets
    // through.
    m_request = Outstanding();
    m_pid = trimmed;
    resetState();
    // A late failure of an old operation then finds no record and reverts nothing.
    m_pendingOps.clear();
    m_keyword.clear();
    m_pageIndex = 1;
    m_total = 0;
    m_lastPageCount = 0;
    m_loading = false;
    m_model->clear();
    emit loadingChanged(false);
}

void EQCloudListController::setTabMode(TabMode tab)
{
    if (tab == m_tab)
        return;
    // Must run before m_tab changes, because cacheCurrentTab writes to the slot of m_tab. While
    // inactive this is skipped: setActive(false) has already stored the tab that was shown.
    if (m_active)
        cacheCurrentTab();
    m_tab = tab;
    const TabCache &cache = m_caches[int(tab)];
    if (cache.valid) {
        m_model->setItems(cache.items, cache.total);
        m_pageIndex = cache.pageIndex;
        m_total = cache.total;
        m_lastPageCount = cache.lastPageCount;
    } else {
        // A tab without a cache starts empty, and a last page count of 0 keeps canLoadMore() false
        // until a first page has arrived.
        m_model->clear();
        m_pageIndex = 1;
        m_total = 0;
        m_lastPageCount = 0;
    }
}

// Only stored; the rows on screen keep their order until the next first page is fetched.
void EQCloudListController::setSortMode(SortMode sort)
{
    m_sort = sort;
}

void EQCloudListController::setKeyword(const QString &keyword)
{
    m_keyword = keyword.trimmed();
}

void EQCloudListController::setActive(bool active)
{
    if (m_active && !active)
        cacheCurrentTab();
    m_active = active;
}

void EQCloudListController::refresh()
{
    // Also clears m_pendingRefresh, so it has to come before the flag is set below. Resetting the
    // retry count gives this refresh its own quiet retry.
    stopTimers();
    if (m_loading)
        m_pendingRefresh = true;
    else
        fetchPage(true);
}

void EQCloudListController::loadMore()
{
    if (!m_keyword.isEmpty())
        return;
    if (canLoadMore())
        fetchPage(false);
}

// A full last page suggests that more rows exist, and the total confirms it when known. With a
// total of 40, rows 30 of 40 after two pages allow a third; that page brings 10, fewer than 15,
// and paging stops. With a total of 30 it stops after the second page without asking for an empty
// one.
bool EQCloudListController::canLoadMore() const
{
    return !m_pid.isEmpty() && !m_loading && m_keyword.isEmpty() && m_lastPageCount >= kPageSize
           && (m_total <= 0 || m_model->rowCount() < m_total);
}

// Cancels more than the timers: a remembered refresh is dropped too, and the weak-network retry
// becomes available again.
void EQCloudListController::stopTimers()
{
    m_retryTimer->stop();
    m_debounceTimer->stop();
    m_debounceCount = 0;
    m_retryCount = 0;
    m_pendingRefresh = false;
}

void EQCloudListController::resetState()
{
    for (TabCache &cache : m_caches)
        cache = TabCache();
}

// Searches the caches and not the model, so a card operation made since the tab was last cached is
// not reflected in the result. out may be null, and it is left untouched when nothing matches.
bool EQCloudListController::findCachedItem(const QString &id, CloudEQItem *out) const
{
    const QString wanted = id.trimmed();
    // A blank id would otherwise match an item whose own id is blank.
    if (wanted.isEmpty())
        return false;
    for (const TabCache &cache : m_caches) {
        for (const CloudEQItem &item : cache.items) {
            if (item.id.trimmed() == wanted) {
                if (out)
                    *out = item;
                return true;
            }
        }
    }
    return false;
}

bool EQCloudListController::loggedIn() const
{
    return m_login && m_login->isLoggedIn();
}

// Together with shareOf this tells the tabs apart: CloudSharing gives 1 and -1, MySharing 1 and 2,
// Collected 2 and -1.
int EQCloudListController::listTypeOf(TabMode tab)
{
    return tab == Collected ? 2 : 1;
}

int EQCloudListController::shareOf(TabMode tab)
{
    return tab == MySharing ? 2 : -1;
}

QString EQCloudListController::sortFieldName(SortMode sort)
{
    switch (sort) {
    case MostCollected: return QStringLiteral("coll_num");
    case MostLiked: return QStringLiteral("like_num");
    case Newest: return QStringLiteral("add_time");
    default: return QStringLiteral("download_num");
    }
}

// Combines both values so that a like and a collect on the same preset can be pending together,
// for example "42#2" and "42#3".
QString EQCloudListController::operationKey(int cloudId, int operation)
{
    return QStringLiteral("%1#%2").arg(cloudId).arg(operation);
}

// The code decides first and the text only when the code is 0. A cancelled request is never weak,
// even with code -1; code 5 with "timeout" is not weak either; code -1 with other text is; code 0
// is weak if the text matches, as in "Host x not found".
bool EQCloudListController::isWeakNetworkError(int errorCode, const QString &message)
{
    const QString m = message.trimmed();
    auto has = [&m](const char *text) { return m.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("Operation canceled") || errorCode >= 1)
        return false;
    if (errorCode < 0)
        return true;
    return has("timeout") || has("timed out") || (has("Host") && has("not found")) || has("Could not connect")
           || has("Connection refused") || has("Network is unreachable") || (has("SSL") && has("error"));
}

void EQCloudListController::fetchPage(bool firstPage)
{
    // These cases end silently, while a missing login or api below is reported by a signal.
    if (m_pid.isEmpty() || !m_active || m_loading)
        return;
    if (!loggedIn()) {
        emit requireLogin();
        return;
    }
    if (!m_api) {
        emit errorOccurred(-1, QStringLiteral("EqApi not available"));
        return;
    }
    m_loading = true;
    emit loadingChanged(true);
    if (firstPage) {
        m_total = 0;
        m_lastPageCount = 0;
        m_pageIndex = 1;
    } else {
        // canLoadMore() has excluded a keyword, but a slot connected to loadingChanged may have
        // set one just now. endLoading() balances the signal already sent.
        if (!m_keyword.isEmpty()) {
            endLoading();
            return;
        }
        m_pageIndex = qMax(m_pageIndex + 1, 1);
    }
    // Serials count up from 1 and an empty record holds 0, so the check after the call notices
    // both a record that was cleared and one that was replaced.
    const int serial = ++m_serial;
    m_request = Outstanding();
    // The api may report a failure before the call returns, when there is no reply pointer yet.
    // This flag lets isOwnReply accept it.
    m_request.sending = true;
    m_request.tab = m_tab;
    m_request.page = m_pageIndex;
    m_request.serial = serial;
    QNetworkReply *reply = m_api->requestCloudEQList(m_pid, listTypeOf(m_tab), shareOf(m_tab), sortFieldName(m_sort),
                                                     firstPage ? m_keyword : QString(), m_pageIndex, kPageSize);
    if (m_request.serial != serial)
        return; // ended inside the call, and maybe a new one started
    m_request.sending = false;
    if (reply) {
        reply->setProperty(kPidProperty, m_pid);
        m_request.reply = reply;
    }
}

// The tag alone is not enough, since a stale reply for the same tab and page carries the same one.
// Once the call has returned, our own reply must also have finished, which is not so while an
// older one is being reported.
bool EQCloudListController::isOwnReply(int tag) const
{
    if (!m_loading)
        return false;
    if (tag != EqApi::cloudListTag(listTypeOf(m_request.tab), shareOf(m_request.tab), m_request.page))
        return false;
    return m_request.sending || (m_request.reply && m_request.reply->isFinished());
}

// Clears m_request, so handlers read the page and tab they need beforehand. The signal goes out
// last, when a slot may already start a new fetch.
void EQCloudListController::endLoading()
{
    m_loading = false;
    m_request = Outstanding();
    emit loadingChanged(false);
}

void EQCloudListController::onListReceived(const QList<CloudEQItem> &items, int totalCount, int requestPageIndex)
{
    if (!isOwnReply(requestPageIndex))
        return;
    if (!m_api->answersHeldSession()) {
        // Asked by an account that has signed out: nothing of it is shown
        // or cached.
        endLoading();
        return;
    }
    const bool firstPage = m_request.page <= 1;
    // The user may have switched tabs while the request ran; rows of another tab must not land in
    // the model or in this tab's cache.
    if (m_active && m_request.tab == m_tab) {
        if (firstPage)
            m_model->setItems(items, totalCount);
        else
            m_model->appendItems(items, totalCount);
        m_lastPageCount = int(items.size());
        m_total = totalCount > 0 ? totalCount : m_model->rowCount();
        // A first page that arrives makes the quiet retry available for the next failure.
        if (firstPage)
            m_retryCount = 0;
        cacheCurrentTab();
    }
    // Has to precede the remembered refresh, because fetchPage returns at once while m_loading is
    // set.
    endLoading();
    if (m_pendingRefresh) {
        m_pendingRefresh = false;
        fetchPage(true);
    }
}

void EQCloudListController::onListFailed(int errorCode, const QString &message, int requestPageIndex)
{
    if (!isOwnReply(requestPageIndex))
        return;
    if (!m_api->answersHeldSession()) {
        endLoading();
        return;
    }
    const bool firstPage = m_request.page <= 1;
    const bool sameTab = m_request.tab == m_tab;
    endLoading();
    // A refresh asked for during the request replaces the failed one, so its error is not
    // reported.
    if (m_pendingRefresh) {
        m_pendingRefresh = false;
        fetchPage(true);
        return;
    }
    if (!m_active || !sameTab)
        return;
    // Only a first page is retried, and only once: the second failure in a row finds m_retryCount
    // at 1 and is reported. The values saved here let the timeout see whether the request is still
    // wanted.
    if (firstPage && isWeakNetworkError(errorCode, message) && m_retryCount <= 0) {
        m_retryTab = m_tab;
        m_retryPid = m_pid;
        m_retryKeyword = m_keyword;
        m_retrySort = m_sort;
        m_retryCount = 1;
        m_retryTimer->start(kWeakNetRetryMs);
        return;
    }
    emit errorOccurred(errorCode, message);
}

void EQCloudListController::onWeakNetFirstPageRetryTimeout()
{
    if (!m_active || !m_api || !loggedIn() || m_loading)
        return;
    // If the tab, pid, keyword or sort order changed during the pause, the retry is dropped
    // without an error.
    if (m_tab != m_retryTab || m_pid != m_retryPid || m_keyword != m_retryKeyword || m_sort != m_retrySort)
        return;
    fetchPage(true);
}

void EQCloudListController::onRefreshDebounceTimeout()
{
    if (!m_active || !m_api)
        return;
    if (!m_loading) {
        m_debounceCount = 0;
        m_retryCount = 0;
        m_retryTimer->stop();
        fetchPage(true);
        return;
    }
    if (++m_debounceCount > kRefreshDebounceLimit) {
        m_debounceCount = 0;
        return;
    }
    m_debounceTimer->start(kRefreshDebounceMs);
}

// Must be called while the model still shows m_tab. It stores the page position with the rows, so
// paging can go on after the tab is restored.
void EQCloudListController::cacheCurrentTab()
{
    TabCache &cache = m_caches[int(m_tab)];
    cache.items = m_model->items();
    cache.total = m_model->totalCount();
    cache.pageIndex = m_pageIndex;
    cache.lastPageCount = m_lastPageCount;
    cache.valid = true;
}

bool EQCloudListController::requestOperate(int row, int operation)
{
    // Refused while a page is loading, since its arrival may replace the rows and make the row
    // number point at another card.
    if (m_pid.isEmpty() || m_loading)
        return false;
    if (!loggedIn()) {
        emit requireLogin();
        return false;
    }
    if (!m_api) {
        emit errorOccurred(-1, QStringLiteral("EqApi not available"));
        return false;
    }
    const std::optional<CloudEQItem> item = m_model->itemAt(row);
    if (!item)
        return false;
    bool ok = false;
    const int id = item->id.trimmed().toInt(&ok);
    if (!ok || id <= 0)
        return false;
    QString flag;
    switch (operation) {
    case 1: flag = item->isDownload; break;
    case 2: flag = item->isLike; break;
    case 3: flag = item->isColl; break;
    default: return false;
    }
    const bool set = flag.trimmed() == QLatin1String("1");
    // Like and collect toggle, but a download cannot be taken back, so a second one is answered
    // with a message.
    if (operation == 1 && set) {
        emit errorOccurred(0, tr("已下载"));
        return false;
    }
    const QString key = operationKey(id, operation);
    // A second click before the answer would save the unconfirmed state as the one to return to.
    if (m_pendingOps.contains(key))
        return false;
    const int requested = set ? 0 : 1;
    // The card changes before the service answers. A like on flag "0" and count "7" shows "1" and
    // "8" with 0 saved as previous; a refusal then restores "0" and "7". The record has to exist
    // before the call, because a failure inside it needs the saved state.
    m_model->updateRow(row, operation, requested);
    m_pendingOps.insert(key, {set ? 1 : 0, requested, row});
    // A request the client cannot create is refused inside the call, which
    // has already reverted the card.
    return m_api->operateCloudEQ(id, operation, requested) != nullptr;
}

void EQCloudListController::onOperateSucceeded(CloudEQOperation operation, int status, int cloud_id)
{
    const QString key = operationKey(cloud_id, int(operation));
    // Removed even when inactive, or the same operation on this preset would stay blocked.
    const bool wasPending = m_pendingOps.remove(key) > 0;
    if (!m_active)
        return;
    // A pending operation has already changed its card, so only one that this list did not start
    // is applied here.
    if (!wasPending)
        m_model->updateItem(cloud_id, int(operation), status);
    // An item no longer collected has to leave this tab. The first page is fetched anew, without
    // the keyword, now or after the running request.
    if (m_tab == Collected && operation == CloudEQOperation::Collect && status == 0) {
        m_keyword.clear();
        stopTimers();
        if (m_loading)
            m_pendingRefresh = true;
        else
            fetchPage(true);
    }
}

void EQCloudListController::onOperateFailed(CloudEQOperation operation, int status, int cloud_id, int errorCode,
                                            const QString &message)
{
    Q_UNUSED(status)
    if (!m_api->answersHeldSession())
        return;
    const QString key = operationKey(cloud_id, int(operation));
    const auto it = m_pendingOps.constFind(key);
    if (it != m_pendingOps.constEnd()) {
        // The clicked card, unless the rows were replaced meanwhile.
        const std::optional<CloudEQItem> clicked = m_model->itemAt(it->row);
        if (clicked && clicked->id.trimmed() == QString::number(cloud_id))
            m_model->updateRow(it->row, int(operation), it->previous);
        else
            m_model->updateItem(cloud_id, int(operation), it->previous);
        m_pendingOps.erase(it);
    }
    // The card is reverted even while inactive; only the message is withheld.
    if (m_active)
        emit errorOccurred(errorCode, message);
}
