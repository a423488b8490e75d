/*
 * Declares a widget that turns a click on a preset card into a request and later matches the
 * answer to that click. Card actions enter through onCardActionRequested, go to a handler, and
 * leave through the list controller or the API object. Before a request goes out, the preset's id
 * is marked in one of the sets or hashes at the end of the class, and the answering slots use
 * these marks to clean up and, for downloads, likes and collects, to decide whether to react at
 * all. The applied preset is tracked separately, through the coordinator, a stored setting and
 * m_appliedCloudId.
 */
#pragma once

#include "api/CloudEQItem.h"
#include "api/CloudEQOperation.h"
#include "cloud/cards/EQCloudGameCardDelegate.h"
#include "cloud/list/EQCloudListController.h"
#include "eq/EQActiveProfileCoordinator.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class CloudSortComboBox;
class CloudToast;
class EQCloudCardListView;
class EQCloudListModel;
class GradientButton;
class LoginController;
class QButtonGroup;
class QNetworkAccessManager;
class QTimer;
class SearchWidget;
class TabItem;
class CloudPreviewPopup;
class EQSoundEffectTestWidget;

namespace EarphoneApi {
class EqApi;
}

// The cloud page of the equalizer area: tabs for everyone's shares, the
// collected presets, the user's own shares and the downloads, a search field
// and a sort box over a grid of preset cards; the card actions and the
// service's answers to them end in toasts.
class EQCloudSharingContent : public QWidget
{
    Q_OBJECT

public:
    explicit EQCloudSharingContent(QWidget *parent = nullptr);
    ~EQCloudSharingContent() override;

    void setActiveProfileCoordinator(EQActiveProfileCoordinator *coordinator);
    void setEqApi(EarphoneApi::EqApi *api);
    void setLoginController(LoginController *controller);
    void resetCloudList();
    // The pid is part of the settings key for the last applied download, so the remembered
    // selection is separate for each pid.
    void setDevicePid(const QString &pid);
    // The preset behind an applied cloud selection: the grid's rows, the
    // download list, the list tabs' caches and the item taken when it was
    // applied, in that order.
    bool findCloudItemById(const QString &id, EarphoneApi::CloudEQItem &out) const;
    void closePreviewPopup();
    void activateCloudSharingTab();

    void showToast(const QString &text, int kind, int durationMs);
    void showInfoToast(const QString &text, int durationMs);
    void showSuccessToast(const QString &text, int durationMs);
    void showFailToast(const QString &text, int durationMs);

    void ensurePreviewPopup();
    void openPreview(const EarphoneApi::CloudEQItem &item);

    // Children that tests and the contents bar look at.
    EQCloudListController *controller() const { return m_controller; }
    EQCloudListModel *model() const { return m_model; }
    EQCloudCardListView *view() const { return m_view; }
    EQCloudGameCardDelegate *delegate() const { return m_delegate; }
    CloudSortComboBox *sortBox() const { return m_sortBox; }
    SearchWidget *searchField() const { return m_search; }
    // The card actions use index 2 for the user's own shares and index 3 for the downloads;
    // changing the order of the tabs means changing those comparisons too.
    TabItem *tab(int index) const;
    int currentTabIndex() const;
    QString appliedCloudId() const { return m_appliedCloudId; }
    CloudToast *toast() const { return m_toast; }
    QString devicePid() const { return m_pid; }
    QWidget *previewPopup() const;
    CloudPreviewPopup *preview() const { return m_preview; }
    EQSoundEffectTestWidget *testTrackPlayer() const { return m_testTrack; }
    // The player's play guard: track 1 always, the others only for an
    // applied download on the downloads tab.
    bool allowTestTrack(int trackIndex);

public slots:
    void onListLoadingChanged(bool loading);
    void onTabToggled(bool selected);
    void onSearchClicked();
    void onSortToggled(bool checked);
    void onSortComboChanged(int index);
    void onModelReset();
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onControllerRequireLogin();
    void onLoginSessionTokenChanged(const QString &token);
    void onCloudShareUploadSucceededElsewhere();
    void onCloudListErrorOccurred(int errorCode, const QString &message);
    void onCloudDownloadPreviewClicked(const EarphoneApi::CloudEQItem &item);
    void onCloudDownloadShareCodeRequested(const QString &shareCode);
    // Takes a positive id. The user is asked to confirm before anything is sent, and a second
    // request for an id still being deleted is refused with a toast.
    void onCloudDownloadDeleteRequested(int cloudId);
    // Needs a logged-in user and a preset that findCloudItemById can still find; otherwise the
    // current selection stays as it was.
    void onCloudDownloadApplyRequested(int cloudId);
    void onActiveSelectionChanged(EQActiveProfileCoordinator::Source source, const QString &id);

private slots:
    // The row is only good at the moment of the click. Handlers that open a dialog have to look
    // the preset up again by id afterwards.
    void onCardActionRequested(EQCloudGameCardDelegate::Action action, int row);
    void onDownloadListReceived(const QList<EarphoneApi::CloudEQItem> &items);
    void onDownloadListFailed(int errorCode, const QString &message);
    void onDownloadRecordDeleted(int cloud_id);
    // Brings no id, so it cannot tell which deletion failed and releases all pending marks in
    // m_deletingDownloadRecords.
    void onDownloadRecordDeleteFailed(int errorCode, const QString &message);
    void onCloudEQDeleted(int cloud_id);
    void onCloudEQDeleteFailed(int errorCode, const QString &message);
    // Reacts only to ids in m_downloadingIds, so answers to downloads not started from this page's
    // cards pass by silently.
    void onDownloadOperated(EarphoneApi::CloudEQOperation operation, int status, int cloud_id);
    void onDownloadOperateFailed(EarphoneApi::CloudEQOperation operation, int status, int cloud_id, int errorCode,
                                 const QString &message);
    // The status is compared with the one asked for last, which keeps a late answer to an earlier
    // click from raising a toast.
    void onLikeOperated(EarphoneApi::CloudEQOperation operation, int status, int cloud_id);
    void onLikeOperateFailed(EarphoneApi::CloudEQOperation operation, int status, int cloud_id, int errorCode,
                             const QString &message);
    void onCollectOperated(EarphoneApi::CloudEQOperation operation, int status, int cloud_id);
    void onCollectOperateFailed(EarphoneApi::CloudEQOperation operation, int status, int cloud_id, int errorCode,
                                const QString &message);
    void onScaleFactorChanged();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setupUi();
    void setupConnect();
    void retranslateUi();
    void layoutTabWidths();
    void showCloudSharingTab();
    void openListTab(EQCloudListController::TabMode tab);
    void reloadCurrentTab();
    void updateCardModes();
    void onViewNeedsMore();
    void loadMoreDeferred();
    void scheduleUnderfillCheck();
    void clearCloudDataOnLogout();
    bool loggedIn() const;
    QString failureText(const QString &message) const;
    void handleDownloadAction(int row, const EarphoneApi::CloudEQItem &item, int id);
    // The operation is 2 for like and 3 for collect; it picks both the flag that is read and the
    // hash that holds the mark.
    void handleToggleAction(int row, const EarphoneApi::CloudEQItem &item, int id, int operation);
    void handleMyDelete(int id);

    // Empty when nobody is logged in or the stored user has no uid. Callers take that as "nothing
    // to remember" and skip the settings.
    QString lastSelectedDownloadKey() const;
    // Removes the setting only if it still names this id, so a newer selection survives the
    // deletion of an older preset.
    void clearStoredLastSelection(const QString &id);
    void restoreAppliedFromLastSelection();
    bool confirmDeleteCurrentEq();

    TabItem *m_tabCloud = nullptr;
    TabItem *m_tabCollected = nullptr;
    TabItem *m_tabMine = nullptr;
    TabItem *m_tabDownloads = nullptr;
    SearchWidget *m_search = nullptr;
    GradientButton *m_sortButtons[4] = {};
    EQSoundEffectTestWidget *m_testTrack = nullptr;
    QButtonGroup *m_sortGroup = nullptr;
    CloudSortComboBox *m_sortBox = nullptr;
    QWidget *m_tabRow = nullptr;
    QWidget *m_searchRow = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_headerHost = nullptr;
    QWidget *m_listHost = nullptr;
    EQCloudCardListView *m_view = nullptr;
    EQCloudGameCardDelegate *m_delegate = nullptr;
    EQCloudListController *m_controller = nullptr;
    EQCloudListModel *m_model = nullptr;
    // Guarded pointers turn null when their object is destroyed, which is why the slots test them
    // before each use instead of once at setup.
    QPointer<EarphoneApi::EqApi> m_api;
    QPointer<LoginController> m_login;
    QPointer<LoginController> m_connectedLogin;
    QPointer<EQActiveProfileCoordinator> m_coordinator;
    TabItem *m_currentTab = nullptr;
    GradientButton *m_currentSortButton = nullptr;
    // The key for the last selection falls back to the same "1" when the pid is blank.
    QString m_pid = QStringLiteral("1");
    // Id of the preset the page treats as applied, as decimal text; empty when there is none. Call
    // updateCardModes after setting it.
    QString m_appliedCloudId;
    // The preset last handed on to be applied, so the headset still gets
    // it when the grid no longer shows it.
    std::optional<EarphoneApi::CloudEQItem> m_appliedItem;
    QList<EarphoneApi::CloudEQItem> m_downloadCache;
    bool m_downloadCacheValid = false;
    bool m_loadMoreScheduled = false;
    QTimer *m_underfillTimer = nullptr;

    // Ids with a download request running; an id leaves the set on the first success or failure.
    QSet<int> m_downloadingIds;
    // Ids among the running downloads that are to be applied as soon as the download succeeds.
    QSet<int> m_downloadAndApplyIds;
    // Maps a preset id to the status asked for: 1 to set the like, 0 to take it back.
    // m_collectRequests works the same way.
    QHash<int, int> m_likeRequests;
    QHash<int, int> m_collectRequests;
    // Ids whose deletion has been confirmed and sent but not answered. They block a second
    // deletion of the same id, separately for download records and own shares.
    QSet<int> m_deletingDownloadRecords;
    QSet<int> m_deletingOwnShares;

    CloudPreviewPopup *m_preview = nullptr;
    CloudToast *m_toast = nullptr;
};
