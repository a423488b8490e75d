#pragma once

#include "api/CloudEQItem.h"
#include "api/CloudEQOperation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class EQCloudListModel;
class LoginController;
class QNetworkReply;
class QTimer;

namespace EarphoneApi {
class EqApi;
}

// Owns the paged list of shared presets behind the cloud grid: list state,
// one page request at a time, a cache per tab, one quiet retry of a first
// page lost to a weak network, and optimistic card operations that are
// undone when the service refuses. Shows nothing itself.
class EQCloudListController : public QObject
{
    Q_OBJECT

public:
    enum TabMode { CloudSharing = 0, MySharing = 1, Collected = 2 };
    Q_ENUM(TabMode)
    enum SortMode { MostDownloads = 0, MostCollected = 1, MostLiked = 2, Newest = 3 };
    Q_ENUM(SortMode)

    static constexpr int kPageSize = 15;
    static constexpr int kWeakNetRetryMs = 900;
    static constexpr int kRefreshDebounceMs = 200;
    static constexpr int kRefreshDebounceLimit = 24;

    explicit EQCloudListController(QObject *parent = nullptr);

    EQCloudListModel *model() const { return m_model; }
    void setEqApi(EarphoneApi::EqApi *api);
    void setLoginController(LoginController *controller);
    void setPid(const QString &pid);
    QString pid() const { return m_pid; }
    void setTabMode(TabMode tab);
    TabMode tabMode() const { return m_tab; }
    void setSortMode(SortMode sort);
    SortMode sortMode() const { return m_sort; }
    void setKeyword(const QString &keyword);
    QString keyword() const { return m_keyword; }
    void clearSearchKeyword() { m_keyword.clear(); }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isLoading() const { return m_loading; }
    int pageIndex() const { return m_pageIndex; }
    int total() const { return m_total; }

    void refresh();
    void loadMore();
    bool canLoadMore() const;
    // True only when a request went out; the caller drops its own mark
    // otherwise.
    bool requestOperate(int row, int operation);
    void stopTimers();
    void resetState();
    // First item with this trimmed id in any tab's cache.
    bool findCachedItem(const QString &id, EarphoneApi::CloudEQItem *out) const;

signals:
    void loadingChanged(bool loading);
    void errorOccurred(int errorCode, const QString &message);
    void requireLogin();

public slots:
    void onListReceived(const QList<EarphoneApi::CloudEQItem> &items, int totalCount, int requestPageIndex);
    void onListFailed(int errorCode, const QString &message, int requestPageIndex);
    void onOperateSucceeded(EarphoneApi::CloudEQOperation operation, int status, int cloud_id);
    void onOperateFailed(EarphoneApi::CloudEQOperation operation, int status, int cloud_id, int errorCode,
                         const QString &message);
    void onWeakNetFirstPageRetryTimeout();
    void onRefreshDebounceTimeout();

private:
    struct TabCache
    {
        QList<EarphoneApi::CloudEQItem> items;
        int total = 0;
        int pageIndex = 1;
        int lastPageCount = 0;
        bool valid = false;
    };
    // A card operation sent and not yet answered. The row is the card that
    // was clicked: another row may carry the same id.
    struct PendingOperation
    {
        int previous = 0;
        int requested = 0;
        int row = -1;
    };
    // The one list request in flight; a reply that is not this one is stale.
    struct Outstanding
    {
        QPointer<QNetworkReply> reply;
        bool sending = false; // inside the call: a synchronous failure is ours
        bool active = false;
        TabMode tab = CloudSharing;
        int page = 1;
        int serial = 0;
    };

    void fetchPage(bool firstPage);
    void cacheCurrentTab();
    bool isOwnReply(int tag) const;
    void endLoading();
    bool loggedIn() const;
    static int listTypeOf(TabMode tab);
    static int shareOf(TabMode tab);
    static QString sortFieldName(SortMode sort);
    static QString operationKey(int cloudId, int operation);
    static bool isWeakNetworkError(int errorCode, const QString &message);

    QPointer<EarphoneApi::EqApi> m_api;
    QPointer<LoginController> m_login;
    EQCloudListModel *m_model = nullptr;
    QString m_pid = QStringLiteral("1");
    TabMode m_tab = CloudSharing;
    SortMode m_sort = MostDownloads;
    QString m_keyword;
    int m_pageIndex = 1;
    int m_total = 0;
    int m_lastPageCount = 0;
    bool m_loading = false;
    bool m_pendingRefresh = false;
    bool m_active = true;
    TabCache m_caches[3];
    QHash<QString, PendingOperation> m_pendingOps;
    Outstanding m_request;
    int m_serial = 0;
    QTimer *m_retryTimer = nullptr;
    int m_retryCount = 0;
    TabMode m_retryTab = CloudSharing;
    QString m_retryPid;
    QString m_retryKeyword;
    SortMode m_retrySort = MostDownloads;
    QTimer *m_debounceTimer = nullptr;
    int m_debounceCount = 0;
};
