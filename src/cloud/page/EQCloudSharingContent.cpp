/*
 * Runs the cloud preset page: tabs, search and sorting steer a list controller, whose model the
 * card view shows. The downloads tab is the exception; there the controller is made inactive and
 * the page fills the same model from its own cached download list. Tab and applied preset reach
 * the card delegate through updateCardModes, which has to follow a change to either. Scrolling
 * near the end or a view that is not full asks for more rows through one deferred path. A changed
 * product or an ended login empties the cached state before anything new is loaded.
 */
#include "cloud/page/EQCloudSharingContent.h"

#include "api/ApiErrorText.h"
#include "api/EqApi.h"
#include "api/LoginController.h"
#include "ui/scaling/UiScale.h"
#include "ui/scaling/UiScaleHost.h"
#include "ui/widgets/GradientButton.h"
#include "ui/widgets/SearchWidget.h"
#include "ui/widgets/TabItem.h"
#include "ui/widgets/CloudToast.h"
#include "cloud/cards/EQCloudCardListView.h"
#include "cloud/list/EQCloudListController.h"
#include "cloud/list/EQCloudListModel.h"
#include "cloud/page/CloudPreviewPopup.h"
#include "cloud/page/CloudSortComboBox.h"
#include "eq/ui/player/EQSoundEffectTestWidget.h"

#include <QButtonGroup>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

using EarphoneApi::CloudEQItem;
using EarphoneApi::EqApi;

namespace {

constexpr int kToastMs = 1000;
constexpr int kUnderfillCheckMs = 80;

// The order is shared by the sort buttons, the entries of the sort box and the mode table in
// onSortComboChanged, so the three must change together. The strings are only marked here and are
// translated where they are used.
const char *const kSortTexts[] = {QT_TRANSLATE_NOOP("EQCloudSharingContent", "下载最多"),
                                  QT_TRANSLATE_NOOP("EQCloudSharingContent", "收藏最多"),
                                  QT_TRANSLATE_NOOP("EQCloudSharingContent", "点赞最多"),
                                  QT_TRANSLATE_NOOP("EQCloudSharingContent", "最新")};

} // namespace

EQCloudSharingContent::EQCloudSharingContent(QWidget *parent)
    : QWidget(parent)
{
    m_tabCloud = new TabItem(tr("云端共享"), this);
    m_tabCollected = new TabItem(tr("已收藏"), this);
    m_tabMine = new TabItem(tr("我的共享"), this);
    m_tabDownloads = new TabItem(tr("云端下载"), this);
    m_search = new SearchWidget(this);
    for (int i = 0; i < 4; ++i)
        m_sortButtons[i] = new GradientButton(tr(kSortTexts[i]), this);
    m_testTrack = new EQSoundEffectTestWidget(this, 1);
    m_view = new EQCloudCardListView(this);
    m_delegate = new EQCloudGameCardDelegate(this);
    m_controller = new EQCloudListController(this);
    // The model belongs to the controller; the page keeps a plain pointer to it, and setupUi and
    // setupConnect need it to be set.
    m_model = m_controller->model();
    m_toast = new CloudToast(this);
    // Widgets get their starting state before the signals are connected, so selecting the first
    // tab and sort order does not start a reload during construction.
    setupUi();
    setupConnect();
    for (GradientButton *b : m_sortButtons)
        b->setCursor(Qt::PointingHandCursor);
    // Gives the controller the same start as the widgets: tab 0 and sort entry 0.
    m_controller->setTabMode(EQCloudListController::CloudSharing);
    m_controller->setSortMode(EQCloudListController::MostDownloads);
    updateCardModes();
}

EQCloudSharingContent::~EQCloudSharingContent()
{
    // The popup has no Qt parent; it goes with the page.
    delete m_preview;
}

TabItem *EQCloudSharingContent::tab(int index) const
{
    switch (index) {
    case 0: return m_tabCloud;
    case 1: return m_tabCollected;
    case 2: return m_tabMine;
    case 3: return m_tabDownloads;
    default: return nullptr;
    }
}

// Gives -1 when m_currentTab is none of the four tabs.
int EQCloudSharingContent::currentTabIndex() const
{
    for (int i = 0; i < 4; ++i)
        if (tab(i) == m_currentTab)
            return i;
    return -1;
}

void EQCloudSharingContent::setupUi()
{
    for (TabItem *t : {m_tabCloud, m_tabCollected, m_tabMine, m_tabDownloads}) {
        t->setCompact(true);
        t->setFixedWidth(92);
    }
    m_search->applyCloudSearchLayout();
    // The test track and the sort buttons exist but stay out of sight; the sort box is what the
    // user sees.
    m_testTrack->hide();
    for (GradientButton *b : m_sortButtons)
        b->hide();
    m_sortBox = new CloudSortComboBox(this);
    for (const char *text : kSortTexts)
        m_sortBox->addItem(tr(text));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 16);
    page->setSpacing(22);
    page->setAlignment(Qt::AlignTop);

    m_tabRow = new QWidget(this);
    auto *tabs = new QHBoxLayout(m_tabRow);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(24);
    for (TabItem *t : {m_tabCloud, m_tabCollected, m_tabMine, m_tabDownloads})
        tabs->addWidget(t);
    m_searchRow = new QWidget(this);
    auto *searchBox = new QHBoxLayout(m_searchRow);
    searchBox->setContentsMargins(0, 0, 0, 0);
    searchBox->setSpacing(28);
    searchBox->addWidget(m_search, 0, Qt::AlignVCenter);
    searchBox->addWidget(m_sortBox, 0, Qt::AlignVCenter);
    m_headerHost = new QWidget(this);
    auto *hostBox = new QVBoxLayout(m_headerHost);
    hostBox->setContentsMargins(0, 0, 0, 0);
    m_header = new QWidget(m_headerHost);
    m_header->setFixedHeight(36);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(24, 0, 24, 0);
    header->setSpacing(0);
    header->addWidget(m_tabRow, 0, Qt::AlignLeft | Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_searchRow, 0, Qt::AlignRight | Qt::AlignVCenter);
    hostBox->addWidget(m_header);

    m_tabCloud->setSelected(true);
    m_currentTab = m_tabCloud;
    m_sortGroup = new QButtonGroup(this);
    m_sortGroup->setExclusive(true);
    for (GradientButton *b : m_sortButtons)
        m_sortGroup->addButton(b);
    m_sortButtons[0]->setChecked(true);
    m_currentSortButton = m_sortButtons[0];
    m_sortBox->setCurrentIndex(0);
    // Search and sorting act on the controller's lists, so their row is hidden for the downloads
    // tab, here and in onTabToggled.
    m_searchRow->setVisible(m_currentTab != m_tabDownloads);

    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_delegate->setView(m_view);
    // Makes the view report nearBottom ahead of the real end, so that more rows can be fetched
    // before the user gets there.
    m_view->setNearBottomThreshold(120);
    m_view->setObjectName(QStringLiteral("EQCloudCardListView"));
    m_view->setStyleSheet(QStringLiteral(
        "QListView#EQCloudCardListView { background: #141523; border: none; outline: none; padding: 0px; margin: 0px; }"
        "QListView#EQCloudCardListView::viewport { background: #141523; border: none; margin: 0px; padding: 0px; }"
        "QListView#EQCloudCardListView QAbstractScrollArea::corner { background: #141523; border: none; }"));
    m_view->polishVerticalScrollBarStyle();
    m_view->setFixedWidth(1056);
    m_view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_listHost = new QWidget(this);
    auto *listBox = new QHBoxLayout(m_listHost);
    listBox->setContentsMargins(24, 0, 0, 0);
    listBox->setSpacing(0);
    listBox->addWidget(m_view, 1);

    page->addWidget(m_headerHost, 0);
    page->addWidget(m_listHost, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layoutTabWidths();
    // No preview popup yet: it is built at the first preview, which most
    // sessions never open.
}

// Play guard of the test widget. Track 1 may play at any time; another track needs the downloads
// tab and an applied cloud preset, otherwise a toast explains the refusal.
bool EQCloudSharingContent::allowTestTrack(int trackIndex)
{
    if (trackIndex == 1)
        return true;
    if (m_currentTab == m_tabDownloads && !m_appliedCloudId.trimmed().isEmpty())
        return true;
    showInfoToast(tr("请选择一个云端EQ"), kToastMs);
    return false;
}

void EQCloudSharingContent::setupConnect()
{
    for (TabItem *t : {m_tabCloud, m_tabCollected, m_tabMine, m_tabDownloads})
        connect(t, &TabItem::toggled, this, &EQCloudSharingContent::onTabToggled);
    connect(m_search, &SearchWidget::searchClicked, this, &EQCloudSharingContent::onSearchClicked);
    for (GradientButton *b : m_sortButtons)
        connect(b, &QAbstractButton::toggled, this, &EQCloudSharingContent::onSortToggled);
    connect(m_sortBox, &QComboBox::currentIndexChanged, this, &EQCloudSharingContent::onSortComboChanged);
    m_testTrack->setPlayGuard([this](int track) { return allowTestTrack(track); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &EQCloudSharingContent::onModelReset);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &EQCloudSharingContent::onRowsInserted);
    // Both signals mean that rows are missing, one from scrolling and one from a list shorter than
    // the view, so they share a slot.
    connect(m_view, &EQCloudCardListView::nearBottom, this, &EQCloudSharingContent::onViewNeedsMore);
    connect(m_view, &EQCloudCardListView::viewportUnderfilled, this, &EQCloudSharingContent::onViewNeedsMore);
    connect(m_delegate, &EQCloudGameCardDelegate::cardActionRequested, this,
            &EQCloudSharingContent::onCardActionRequested);
    connect(m_controller, &EQCloudListController::requireLogin, this,
            &EQCloudSharingContent::onControllerRequireLogin);
    connect(m_controller, &EQCloudListController::loadingChanged, this, &EQCloudSharingContent::onListLoadingChanged);
    connect(m_controller, &EQCloudListController::errorOccurred, this,
            &EQCloudSharingContent::onCloudListErrorOccurred);
    // Without a scale host the page simply does not react to scaling.
    if (UiScaleHost *host = currentUiScaleHost())
        connect(host, &UiScaleHost::scaleFactorChanged, this, &EQCloudSharingContent::onScaleFactorChanged);
}

void EQCloudSharingContent::layoutTabWidths()
{
    int sum = 0;
    for (TabItem *t : {m_tabCloud, m_tabCollected, m_tabMine, m_tabDownloads}) {
        if (t->isCompact()) {
            t->setFixedSize(92, t->height());
        } else {
            // The fixed width from the last run is lifted first; otherwise adjustSize would be
            // held to it and a longer translation could not widen the tab.
            t->setMinimumWidth(0);
            t->setMaximumWidth(QWIDGETSIZE_MAX);
            t->adjustSize();
            t->setFixedWidth(qMax(82, t->sizeHint().width()));
        }
        sum += t->width();
    }
    // The 72 are the three gaps of 24 between four tabs. Four compact tabs give 4 * 92 + 72 = 440,
    // which keeps the header from squeezing them.
    if (m_tabRow)
        m_tabRow->setMinimumWidth(sum + 72);
}

void EQCloudSharingContent::setActiveProfileCoordinator(EQActiveProfileCoordinator *coordinator)
{
    EQActiveProfileCoordinator::follow(m_coordinator, coordinator, this, &EQCloudSharingContent::onActiveSelectionChanged);
}

// Can be called again with the same object, with another one or with null. The old object is cut
// off first, so late answers from it no longer reach the page.
void EQCloudSharingContent::setEqApi(EqApi *api)
{
    if (m_api && m_api != api)
        disconnect(m_api, nullptr, this, nullptr);
    m_api = api;
    // The controller connects first, so its slots see every answer before
    // the page's handlers do.
    m_controller->setEqApi(api);
    if (!api)
        return;
    // Drops earlier connections to this same object, since a repeated call would otherwise make
    // each handler run twice.
    disconnect(api, nullptr, this, nullptr);
    connect(api, &EqApi::downloadListReceived, this, &EQCloudSharingContent::onDownloadListReceived);
    connect(api, &EqApi::downloadListFailed, this, &EQCloudSharingContent::onDownloadListFailed);
    connect(api, &EqApi::downloadRecordDeleted, this, &EQCloudSharingContent::onDownloadRecordDeleted);
    connect(api, &EqApi::downloadRecordDeleteFailed, this, &EQCloudSharingContent::onDownloadRecordDeleteFailed);
    connect(api, &EqApi::cloudEQDeleted, this, &EQCloudSharingContent::onCloudEQDeleted);
    connect(api, &EqApi::cloudEQDeleteFailed, this, &EQCloudSharingContent::onCloudEQDeleteFailed);
    // The download, like and collect handlers hang on the same two signals, so an answer to one
    // kind of operation reaches the other two handlers as well.
    connect(api, &EqApi::cloudEQOperated, this, &EQCloudSharingContent::onDownloadOperated);
    connect(api, &EqApi::cloudEQOperateFailed, this, &EQCloudSharingContent::onDownloadOperateFailed);
    connect(api, &EqApi::cloudEQOperated, this, &EQCloudSharingContent::onLikeOperated);
    connect(api, &EqApi::cloudEQOperateFailed, this, &EQCloudSharingContent::onLikeOperateFailed);
    connect(api, &EqApi::cloudEQOperated, this, &EQCloudSharingContent::onCollectOperated);
    connect(api, &EqApi::cloudEQOperateFailed, this, &EQCloudSharingContent::onCollectOperateFailed);
    connect(api, &EqApi::cloudEQUploaded, this, &EQCloudSharingContent::onCloudShareUploadSucceededElsewhere);
}

void EQCloudSharingContent::setLoginController(LoginController *controller)
{
    // m_connectedLogin records whose signal is connected, separately from m_login. Setting the
    // same controller again therefore adds no second connection, and replacing it cuts the old
    // one.
    if (m_connectedLogin && m_connectedLogin != controller) {
        disconnect(m_connectedLogin, &LoginController::sessionTokenChanged, this,
                   &EQCloudSharingContent::onLoginSessionTokenChanged);
        m_connectedLogin = nullptr;
    }
    m_login = controller;
    m_controller->setLoginController(controller);
    if (controller && m_connectedLogin != controller) {
        connect(controller, &LoginController::sessionTokenChanged, this,
                &EQCloudSharingContent::onLoginSessionTokenChanged, Qt::UniqueConnection);
        m_connectedLogin = controller;
    }
}

// Timers are stopped before the model is emptied, so that a pending one does not act on the
// cleared list.
void EQCloudSharingContent::resetCloudList()
{
    m_controller->stopTimers();
    m_model->clear();
}

bool EQCloudSharingContent::loggedIn() const
{
    return m_login && m_login->isLoggedIn();
}

// Prefers the user text for a known network error and falls back to the trimmed message when there
// is none.
QString EQCloudSharingContent::failureText(const QString &message) const
{
    const QString trimmed = message.trimmed();
    const QString network = networkErrorUserText(trimmed);
    return network.isEmpty() ? trimmed : network;
}

// Works on the tab that sent the signal, so a direct call does nothing. It keeps one tab selected,
// then loads what the new tab shows.
void EQCloudSharingContent::onTabToggled(bool selected)
{
    auto *sender = qobject_cast<TabItem *>(QObject::sender());
    if (!sender)
        return;
    if (!selected) {
        if (sender == m_currentTab) {
            // Clicking the current tab would leave none selected, so it is selected again, with
            // its signal blocked to avoid coming back here.
            const QSignalBlocker block(sender);
            sender->setSelected(true);
        }
        return;
    }
    // Leaving the downloads tab drops the applied mark, which also makes allowTestTrack refuse the
    // guarded tracks.
    if (m_currentTab == m_tabDownloads && sender != m_tabDownloads)
        m_appliedCloudId.clear();
    for (TabItem *t : {m_tabCloud, m_tabCollected, m_tabMine, m_tabDownloads}) {
        // The signals are blocked because changing the other tabs would otherwise call this slot
        // again halfway through the switch.
        const QSignalBlocker block(t);
        t->setSelected(t == sender);
    }
    m_currentTab = sender;
    m_searchRow->setVisible(sender != m_tabDownloads);

    if (sender == m_tabCloud) {
        showCloudSharingTab();
        return;
    }
    if (sender == m_tabMine || sender == m_tabCollected) {
        openListTab(sender == m_tabMine ? EQCloudListController::MySharing : EQCloudListController::Collected);
        return;
    }
    // Downloads.
    m_controller->setActive(false);
    // The mark is cleared until the list arrives; onDownloadListReceived then calls
    // restoreAppliedFromLastSelection.
    m_appliedCloudId.clear();
    // The cached list is shown at once and replaced when the answer comes. The flag tells a valid
    // but empty list from one not yet received.
    if (m_downloadCacheValid)
        m_model->setItems(m_downloadCache, int(m_downloadCache.size()));
    else
        m_model->clear();
    if (!loggedIn())
        showInfoToast(tr("该功能需要登录，请先登录。"), kToastMs);
    else if (m_api && m_model) {
        // The received list is filtered by product, so without a product no request is sent.
        if (!m_pid.isEmpty())
            m_api->requestDownloadList();
    } else
        showInfoToast(tr("接口未就绪，请稍后重试"), kToastMs);
    updateCardModes();
}

void EQCloudSharingContent::showCloudSharingTab()
{
    openListTab(EQCloudListController::CloudSharing);
}

// Common path of the three controller tabs. The mode is set before the refresh, which would
// otherwise load the list of the previous tab.
void EQCloudSharingContent::openListTab(EQCloudListController::TabMode tab)
{
    m_controller->setTabMode(tab);
    m_controller->setActive(true);
    if (loggedIn()) {
        reloadCurrentTab();
    } else {
        m_model->clear();
        showInfoToast(tr("该功能需要登录，请先登录。"), kToastMs);
    }
    updateCardModes();
}

// If the tab is already current it is loaded directly, since there is no change of selection to
// signal. Otherwise selecting it leads through onTabToggled to the same load.
void EQCloudSharingContent::activateCloudSharingTab()
{
    if (m_currentTab == m_tabCloud && m_tabCloud->isSelected())
        showCloudSharingTab();
    else
        m_tabCloud->setSelected(true);
}

// Drops the keyword first, so a change of tab or order shows the unfiltered list. onSearchClicked
// calls refresh itself for this reason, as this method would erase its keyword.
void EQCloudSharingContent::reloadCurrentTab()
{
    m_controller->clearSearchKeyword();
    m_controller->refresh();
}

void EQCloudSharingContent::onSortComboChanged(int index)
{
    // Same order as kSortTexts: entry 2 is the text for most liked and selects MostLiked.
    static const EQCloudListController::SortMode modes[] = {
        EQCloudListController::MostDownloads, EQCloudListController::MostCollected,
        EQCloudListController::MostLiked, EQCloudListController::Newest};
    // A combo box reports -1 when it has no current entry, which must not be used as an index into
    // the table.
    if (index < 0 || index > 3 || !m_controller)
        return;
    m_controller->setSortMode(modes[index]);
    reloadCurrentTab();
}

void EQCloudSharingContent::onSortToggled(bool checked)
{
    auto *button = qobject_cast<GradientButton *>(QObject::sender());
    // In an exclusive group the button being released signals too. Ignoring it leaves one reload
    // per change.
    if (!checked || !button)
        return;
    m_currentSortButton = button;
    for (int i = 0; i < 4; ++i)
        if (m_sortButtons[i] == button)
            onSortComboChanged(i);
}

void EQCloudSharingContent::onSearchClicked()
{
    m_controller->setKeyword(m_search->text());
    m_controller->refresh();
}

void EQCloudSharingContent::onViewNeedsMore()
{
    if (m_currentTab == m_tabDownloads)
        return;
    // Scrolling can signal many times in a row; the flag turns such a burst into one deferred
    // call. The call is deferred so that loading does not start inside the view's own signal.
    if (m_controller->isActive() && !m_controller->isLoading() && m_controller->canLoadMore() && !m_loadMoreScheduled) {
        m_loadMoreScheduled = true;
        QTimer::singleShot(0, this, &EQCloudSharingContent::loadMoreDeferred);
    }
}

void EQCloudSharingContent::loadMoreDeferred()
{
    // Cleared before the checks, so a skipped load does not block later requests. The conditions
    // are tested again because the tab or the loading state may have changed since the call was
    // queued.
    m_loadMoreScheduled = false;
    if (m_controller && m_controller->isActive() && m_currentTab != m_tabDownloads && !m_controller->isLoading()
        && m_controller->canLoadMore())
        m_controller->loadMore();
}

// Starting the running timer again restarts its 80 ms, so several quick changes lead to one check.
// A view found too short signals onViewNeedsMore, the loaded rows bring us back here, and this
// repeats until the view is full or no more can be loaded.
void EQCloudSharingContent::scheduleUnderfillCheck()
{
    if (!m_underfillTimer) {
        m_underfillTimer = new QTimer(this);
        m_underfillTimer->setSingleShot(true);
        connect(m_underfillTimer, &QTimer::timeout, m_view, &EQCloudCardListView::checkViewportUnderfilled);
    }
    m_underfillTimer->start(kUnderfillCheckMs);
}

void EQCloudSharingContent::onListLoadingChanged(bool loading)
{
    // Acts at the end of loading, since onViewNeedsMore would turn a request down while the
    // controller is busy.
    if (!loading)
        scheduleUnderfillCheck();
}

void EQCloudSharingContent::onModelReset()
{
    updateCardModes();
    scheduleUnderfillCheck();
}

void EQCloudSharingContent::onRowsInserted(const QModelIndex &parent, int, int)
{
    // The list is flat; rows below a parent are not cards of this view.
    if (parent.isValid())
        return;
    m_view->viewport()->update();
    scheduleUnderfillCheck();
}

// Keeps the items of the current product and caches them whichever tab is open, so the next visit
// to the downloads tab can show them at once.
void EQCloudSharingContent::onDownloadListReceived(const QList<CloudEQItem> &items)
{
    if (m_pid.isEmpty())
        return;
    QList<CloudEQItem> kept;
    for (const CloudEQItem &item : items) {
        bool ok = false;
        const uint pid = item.pid.trimmed().toUInt(&ok, 10);
        // The number is written out again before comparing, so " 0291" matches a product of "291".
        // Text that is not a number, zero and values too large for uint are dropped.
        if (ok && pid != 0 && QString::number(pid) == m_pid)
            kept << item;
    }
    m_downloadCache = kept;
    m_downloadCacheValid = true;
    if (m_currentTab == m_tabDownloads) {
        m_model->setItems(kept, int(kept.size()));
        restoreAppliedFromLastSelection();
    }
}

void EQCloudSharingContent::onDownloadListFailed(int errorCode, const QString &message)
{
    // Stays silent on other tabs, where the user is not waiting for this list. A cached list on
    // show is left as it is.
    if (m_currentTab != m_tabDownloads)
        return;
    if (message.trimmed().isEmpty())
        showInfoToast(tr("下载列表获取失败（错误码 %1）").arg(errorCode), kToastMs);
    else
        showInfoToast(failureText(message), kToastMs);
}

void EQCloudSharingContent::onControllerRequireLogin()
{
    // The three request records are emptied along with the message. onCloudListErrorOccurred does
    // the same, so a new record of this kind has to be added in both places.
    m_downloadingIds.clear();
    m_likeRequests.clear();
    m_collectRequests.clear();
    showInfoToast(tr("该功能需要登录，请先登录。"), kToastMs);
}

void EQCloudSharingContent::onCloudListErrorOccurred(int errorCode, const QString &message)
{
    m_downloadingIds.clear();
    m_likeRequests.clear();
    m_collectRequests.clear();
    if (message.trimmed().isEmpty())
        showInfoToast(tr("请求失败（错误码 %1）").arg(errorCode), kToastMs);
    else
        showInfoToast(failureText(message), kToastMs);
}

// Switches the page to another product. An unchanged id returns early and so keeps the caches, the
// search text and an open preview.
void EQCloudSharingContent::setDevicePid(const QString &pid)
{
    if (!m_controller)
        return;
    const QString trimmed = pid.trimmed();
    if (trimmed == m_pid)
        return;
    // Closed first, since the preview shows a preset of the product being left.
    closePreviewPopup();
    m_pid = trimmed;
    m_downloadCache.clear();
    m_downloadCacheValid = false;
    m_appliedCloudId.clear();
    // Another product: the last applied preset belongs to the one before.
    m_appliedItem.reset();
    m_downloadAndApplyIds.clear();
    m_downloadingIds.clear();
    m_search->setText(QString());
    m_controller->setPid(trimmed);
    updateCardModes();
    // The controller already knows the new id here. A hidden page, an empty id or a missing login
    // changes the state above but sends no request.
    if (!trimmed.isEmpty() && isVisible() && m_api && loggedIn()) {
        if (m_currentTab == m_tabDownloads)
            m_api->requestDownloadList();
        else
            m_controller->refresh();
    }
}

void EQCloudSharingContent::onLoginSessionTokenChanged(const QString &token)
{
    // Only an empty token means that the login has ended; a new or renewed token leaves the data
    // as it is.
    if (token.trimmed().isEmpty())
        clearCloudDataOnLogout();
}

void EQCloudSharingContent::clearCloudDataOnLogout()
{
    // Noted before the cleanup. At the end the active selection is dropped only if it came from a
    // cloud download; a profile from another source stays active.
    const bool wasCloud = m_coordinator && m_coordinator->source() == EQActiveProfileCoordinator::CloudDownload;
    // Timers go first, so that none starts a load while the caches and the model are being
    // emptied.
    m_controller->stopTimers();
    m_appliedCloudId.clear();
    m_appliedItem.reset();
    m_downloadAndApplyIds.clear();
    m_downloadCache.clear();
    m_downloadCacheValid = false;
    m_deletingDownloadRecords.clear();
    m_deletingOwnShares.clear();
    m_loadMoreScheduled = false;
    m_search->setText(QString());
    m_controller->clearSearchKeyword();
    m_controller->resetState();
    m_model->clear();
    m_controller->setActive(true);
    if (wasCloud)
        m_coordinator->clearActiveSelection();
    updateCardModes();
    showInfoToast(tr("账号已退出，云端数据已清空"), kToastMs);
}

void EQCloudSharingContent::onCloudShareUploadSucceededElsewhere()
{
}

void EQCloudSharingContent::onActiveSelectionChanged(EQActiveProfileCoordinator::Source source, const QString &id)
{
    // A selection from any other source means that no cloud preset is applied, so the mark on the
    // cards is removed.
    if (source == EQActiveProfileCoordinator::CloudDownload)
        m_appliedCloudId = id.trimmed();
    else
        m_appliedCloudId.clear();
    updateCardModes();
}

// Gives the delegate the page's state and repaints. The model does not change with the tab flags
// or the applied id, so without the explicit update the old look would stay. On the shared tab the
// three flags are false.
void EQCloudSharingContent::updateCardModes()
{
    m_delegate->setDownloadedMode(m_currentTab == m_tabDownloads);
    m_delegate->setMySharingMode(m_currentTab == m_tabMine);
    m_delegate->setCollectedMode(m_currentTab == m_tabCollected);
    m_delegate->setAppliedCloudId(m_appliedCloudId);
    m_view->viewport()->update();
}

// Looks in the shown list first, then in the download cache, the controller's cache and last the
// preset applied most recently. Presets of other tabs are thus found without a request, and where
// copies differ the shown one wins.
bool EQCloudSharingContent::findCloudItemById(const QString &id, CloudEQItem &out) const
{
    const QString wanted = id.trimmed();
    if (!m_model || wanted.isEmpty())
        return false;
    const int row = m_model->rowOfId(wanted);
    if (row >= 0) {
        // The pointer is used without a check because a row of 0 or more comes from the same model
        // just before.
        out = *m_model->itemAt(row);
        return true;
    }
    for (const CloudEQItem &item : m_downloadCache) {
        if (item.id.trimmed() == wanted) {
            out = item;
            return true;
        }
    }
    if (m_controller->findCachedItem(wanted, &out))
        return true;
    if (m_appliedItem && m_appliedItem->id.trimmed() == wanted) {
        out = *m_appliedItem;
        return true;
    }
    return false;
}

void EQCloudSharingContent::retranslateUi()
{
    m_tabCloud->setText(tr("云端共享"));
    m_tabCollected->setText(tr("已收藏"));
    m_tabMine->setText(tr("我的共享"));
    m_tabDownloads->setText(tr("云端下载"));
    for (int i = 0; i < 4; ++i)
        m_sortButtons[i]->setText(tr(kSortTexts[i]));
    {
        // Refilling changes the index: clearing sets it to -1 and the first new entry to 0.
        // Unblocked, this would switch to the first sort order and reload the list on a mere
        // change of language.
        const QSignalBlocker block(m_sortBox);
        const int index = m_sortBox->currentIndex();
        m_sortBox->clear();
        for (const char *text : kSortTexts)
            m_sortBox->addItem(tr(text));
        // Brings the former choice back; if there was none, -1 becomes 0.
        m_sortBox->setCurrentIndex(qBound(0, index, m_sortBox->count() - 1));
    }
    // The box's label follows currentIndexChanged, which the blocker held back.
    m_sortBox->refreshLabels();
    if (m_preview)
        m_preview->retranslateUi();
    layoutTabWidths();
}

void EQCloudSharingContent::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // Cards drawn earlier still carry the old language, so a repaint alone would show them
        // again.
        m_delegate->invalidateCardCache();
        m_view->viewport()->update();
    }
    QWidget::changeEvent(event);
}

void EQCloudSharingContent::onScaleFactorChanged()
{
    // Cards cached at the former scale would have the wrong size, so they go before the repaint in
    // updateCardModes.
    m_delegate->invalidateCardCache();
    layoutTabWidths();
    updateCardModes();
}

void EQCloudSharingContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_delegate->invalidateCardCache();
    updateCardModes();
    for (const CloudEQItem &item : m_model->items()) {
        bool ok = false;
        const int id = item.id.trimmed().toInt(&ok);
        // A single id from 900001 to 901000, both included, empties the whole list, and the loop
        // ends there. Ids that are not numbers are passed over.
        if (ok && id >= 900001 && id <= 901000) {
            m_model->clear();
            break;
        }
    }
}

void EQCloudSharingContent::showToast(const QString &text, int kind, int durationMs)
{
    m_toast->showToast(text, kind, durationMs);
}

void EQCloudSharingContent::showInfoToast(const QString &text, int durationMs)
{
    m_toast->showInfoToast(text, durationMs);
}

void EQCloudSharingContent::showSuccessToast(const QString &text, int durationMs)
{
    m_toast->showSuccessToast(text, durationMs);
}

void EQCloudSharingContent::showFailToast(const QString &text, int durationMs)
{
    m_toast->showFailToast(text, durationMs);
}

void EQCloudSharingContent::ensurePreviewPopup()
{
    if (!m_preview)
        m_preview = new CloudPreviewPopup(this);
}

// Null until the first preview has been opened, so callers have to check it.
QWidget *EQCloudSharingContent::previewPopup() const
{
    return m_preview ? m_preview->dialog() : nullptr;
}

void EQCloudSharingContent::openPreview(const CloudEQItem &item)
{
    ensurePreviewPopup();
    // Returns when the preview is closed. The lines below therefore run afterwards and redraw the
    // cards with whatever changed while it was open.
    m_preview->open(item);
    m_delegate->invalidateCardCache();
    updateCardModes();
}

void EQCloudSharingContent::closePreviewPopup()
{
    // Tests for a visible dialog, so calling this without an open preview neither builds the popup
    // nor touches a dimming that belongs to another dialog.
    if (m_preview && m_preview->dialog()->isVisible()) {
        m_preview->close();
        hideModalDim();
    }
}
