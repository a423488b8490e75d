// What the cloud page does with one card, and the service's answers to it.

#include "cloud/page/EQCloudSharingContent.h"

#include "api/EqApi.h"
#include "api/LoginController.h"
#include "platform/SettingsStore.h"
#include "ui/scaling/UiScale.h"
#include "cloud/cards/EQCloudCardListView.h"
#include "cloud/list/EQCloudListController.h"
#include "cloud/list/EQCloudListModel.h"
#include "cloud/page/DownloadModeDialog.h"
#include "eq/ui/ConfirmDialog.h"

#include <QClipboard>
#include <QGuiApplication>

using EarphoneApi::CloudEQItem;
using EarphoneApi::CloudEQOperation;

namespace {

constexpr int kToastMs = 1000;

// Turns an id text into a positive number, with 0 for everything unusable: " 17 " gives 17, while
// "", "17a", "-3" and a number too large for int all give 0. Callers can therefore test the result
// as a flag.
int validId(const QString &text)
{
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    return ok && id > 0 ? id : 0;
}

} // namespace

void EQCloudSharingContent::onCardActionRequested(EQCloudGameCardDelegate::Action action, int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    // Taken as a copy, because a dialog opened further down runs its own event loop and the model
    // may replace its rows meanwhile.
    const CloudEQItem item = *m_model->itemAt(row);
    const int id = validId(item.id);
    switch (action) {
    case EQCloudGameCardDelegate::Download:
        if (id)
            handleDownloadAction(row, item, id);
        break;
    case EQCloudGameCardDelegate::Like:
        handleToggleAction(row, item, id, 2);
        break;
    case EQCloudGameCardDelegate::Collect:
        handleToggleAction(row, item, id, 3);
        break;
    case EQCloudGameCardDelegate::ShareCode: {
        const QString code = item.share_code.trimmed();
        if (code.isEmpty()) {
            showInfoToast(tr("分享码为空，无法复制"), kToastMs);
        } else {
            QGuiApplication::clipboard()->setText(code, QClipboard::Clipboard);
            showInfoToast(tr("分享码已复制。"), kToastMs);
        }
        break;
    }
    case EQCloudGameCardDelegate::Preview:
        // On the downloads tab this action does nothing; previews there come through DlPreview.
        if (m_currentTab != tab(3))
            openPreview(item);
        break;
    case EQCloudGameCardDelegate::DlPreview:
        openPreview(item);
        break;
    case EQCloudGameCardDelegate::DlShare:
        onCloudDownloadShareCodeRequested(item.share_code);
        break;
    case EQCloudGameCardDelegate::DlDelete:
        if (id)
            onCloudDownloadDeleteRequested(id);
        break;
    case EQCloudGameCardDelegate::DlApply:
        if (id)
            onCloudDownloadApplyRequested(id);
        break;
    case EQCloudGameCardDelegate::MyDelete:
        // Passed on even when it is 0, since handleMyDelete answers an invalid id with a toast,
        // whereas the download actions above drop it silently.
        handleMyDelete(id);
        break;
    }
}

// Asks how to download, then starts the request or, for a preset already downloaded, goes straight
// to the result. The answer is 0 for cancel, 2 for download and apply, and any other value for
// download only.
void EQCloudSharingContent::handleDownloadAction(int row, const CloudEQItem &item, int id)
{
    Q_UNUSED(row)
    Q_UNUSED(item)
    const bool dimmed = showModalDim();
    const int answer = showDownloadModeDialog(this, false);
    if (dimmed)
        hideModalDim();
    if (answer == 0)
        return;
    // The list may have been reloaded while the question was open: act on
    // the preset that was clicked, wherever it is now, or not at all.
    const int now = m_model->rowOfId(QString::number(id));
    if (now < 0)
        return;
    const CloudEQItem current = *m_model->itemAt(now);
    // The mark is set or removed on each choice, so an earlier "download and apply" does not carry
    // over to a later plain download of the same preset.
    if (answer == 2)
        m_downloadAndApplyIds.insert(id);
    else
        m_downloadAndApplyIds.remove(id);
    // The flag is read from the fresh copy, as the download may have finished while the dialog was
    // open. No request is needed then: the preset is applied at once or reported as already there.
    if (current.isDownload.trimmed() == QLatin1String("1")) {
        if (m_downloadAndApplyIds.remove(id))
            onCloudDownloadApplyRequested(id);
        else
            showInfoToast(tr("已下载"), kToastMs);
        return;
    }
    // Marked before the request, so that an answer arriving during the call would already find its
    // id. If the controller refuses, both marks are taken back, as no answer will come to clear
    // them.
    m_downloadingIds.insert(id);
    if (!m_controller->requestOperate(now, 1)) {
        m_downloadingIds.remove(id);
        m_downloadAndApplyIds.remove(id);
    }
}

// Flips a like or a collect. The wanted status is the opposite of the card's flag: with isLike "1"
// the request is recorded as 0, and onLikeOperated then accepts only an answer with status 0.
void EQCloudSharingContent::handleToggleAction(int row, const CloudEQItem &item, int id, int operation)
{
    QHash<int, int> &requests = operation == 2 ? m_likeRequests : m_collectRequests;
    const QString flag = operation == 2 ? item.isLike : item.isColl;
    const int requested = flag.trimmed() != QLatin1String("1") ? 1 : 0;
    // The earlier mark is saved because the insert below overwrites it. QHash::value gives 0 for a
    // missing key, which is also a real status, so hadMark is needed to tell the two apart.
    const bool hadMark = requests.contains(id);
    const int previous = requests.value(id);
    if (id)
        requests.insert(id, requested);
    if (!m_controller->requestOperate(row, operation) && id) {
        // Nothing went out: the mark of a request still running stays.
        if (hadMark)
            requests.insert(id, previous);
        else
            requests.remove(id);
    }
}

// Deletes one of the user's own shares. The checks run before the question, so the user is not
// asked to confirm something that cannot be sent.
void EQCloudSharingContent::handleMyDelete(int id)
{
    if (!id) {
        showInfoToast(tr("删除失败：无效条目"), kToastMs);
        return;
    }
    if (!m_api) {
        showInfoToast(tr("删除失败：接口未就绪"), kToastMs);
        return;
    }
    if (m_deletingOwnShares.contains(id)) {
        showInfoToast(tr("正在删除，请稍候"), kToastMs);
        return;
    }
    if (!confirmDeleteCurrentEq())
        return;
    // Set only after the confirmation; a cancelled dialog leaves no mark that would block the next
    // try.
    m_deletingOwnShares.insert(id);
    showInfoToast(tr("删除中..."), kToastMs);
    m_api->deleteCloudEQ(id);
}

// The dimming is removed only if this call switched it on, so a dim layer that was already showing
// for something else stays in place.
bool EQCloudSharingContent::confirmDeleteCurrentEq()
{
    const bool dimmed = showModalDim();
    const bool yes = showConfirmDialog(this, tr("删除"), tr("删除当前EQ？"), tr("取消"), tr("确定"), false);
    if (dimmed)
        hideModalDim();
    return yes;
}

void EQCloudSharingContent::onCloudDownloadPreviewClicked(const CloudEQItem &item)
{
    openPreview(item);
}

void EQCloudSharingContent::onCloudDownloadShareCodeRequested(const QString &shareCode)
{
    const QString code = shareCode.trimmed();
    if (code.isEmpty()) {
        showInfoToast(tr("分享码为空，复制失败"), kToastMs);
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->setText(code);
    // Reads the clipboard back, since setText reports no failure and another program may hold the
    // clipboard. The code was trimmed above, so both sides are compared in the same form.
    if (clipboard->text().trimmed() == code)
        showInfoToast(tr("分享码已复制"), kToastMs);
    else
        showInfoToast(tr("复制失败，请重试"), kToastMs);
}

void EQCloudSharingContent::onCloudDownloadDeleteRequested(int cloudId)
{
    if (cloudId <= 0) {
        showInfoToast(tr("删除失败：无效条目"), kToastMs);
        return;
    }
    if (!m_api) {
        showInfoToast(tr("删除失败：接口未就绪"), kToastMs);
        return;
    }
    if (m_deletingDownloadRecords.contains(cloudId)) {
        showInfoToast(tr("正在删除，请稍候"), kToastMs);
        return;
    }
    if (!confirmDeleteCurrentEq())
        return;
    // From here until the answer the id counts as being deleted. The mark goes in before the call,
    // as with own shares.
    m_deletingDownloadRecords.insert(cloudId);
    showInfoToast(tr("删除中..."), kToastMs);
    m_api->deleteDownloadRecord(cloudId);
}

// Makes a download the active selection: check the login, find the preset, keep a copy, remember
// the id in the settings, then tell the coordinator.
void EQCloudSharingContent::onCloudDownloadApplyRequested(int cloudId)
{
    if (cloudId <= 0)
        return;
    if (!loggedIn()) {
        showInfoToast(tr("请先登录"), kToastMs);
        return;
    }
    const QString idText = QString::number(cloudId);
    // Already active: only the page's own id and the card modes are brought in line, with no
    // settings write and no toast.
    if (m_coordinator && m_coordinator->source() == EQActiveProfileCoordinator::CloudDownload
        && m_coordinator->activeId().trimmed() == idText) {
        m_appliedCloudId = idText;
        updateCardModes();
        return;
    }
    // "Applied" only for a preset that can be handed on to the headset.
    CloudEQItem item;
    if (!findCloudItemById(idText, item)) {
        showFailToast(tr("应用失败"), kToastMs);
        return;
    }
    // Stored before the coordinator is told, because whoever reacts to the new selection may look
    // the preset up, and findCloudItemById falls back to this copy.
    m_appliedItem = item;
    const QString key = lastSelectedDownloadKey();
    if (!key.isEmpty())
        Platform::SettingsStore::global().setValue(key, idText);
    // The coordinator owns the selection when there is one, so the page's id is set directly only
    // without it.
    if (m_coordinator) {
        m_coordinator->setActiveSelection(EQActiveProfileCoordinator::CloudDownload, idText);
    } else {
        m_appliedCloudId = idText;
        updateCardModes();
    }
    showInfoToast(tr("已应用"), kToastMs);
}

QString EQCloudSharingContent::lastSelectedDownloadKey() const
{
    if (!loggedIn())
        return {};
    const QString uid = m_login->loadStoredUserInfo().uid.trimmed();
    if (uid.isEmpty())
        return {};
    // A blank pid shares the entry of pid "1". For example, uid "42" with a blank pid gives
    // "eq/cloudDownload/lastSelected/42/1".
    const QString pid = m_pid.trimmed().isEmpty() ? QStringLiteral("1") : m_pid.trimmed();
    return QStringLiteral("eq/cloudDownload/lastSelected/%1/%2").arg(uid, pid);
}

void EQCloudSharingContent::clearStoredLastSelection(const QString &id)
{
    const QString key = lastSelectedDownloadKey();
    const QString trimmed = id.trimmed();
    if (key.isEmpty() || trimmed.isEmpty())
        return;
    Platform::SettingsStore &settings = Platform::SettingsStore::global();
    if (settings.value(key).toString().trimmed() == trimmed)
        settings.remove(key);
}

// Marks the remembered download as applied on the cards again. It touches only the page's own
// state: the coordinator is not told and nothing is applied anew.
void EQCloudSharingContent::restoreAppliedFromLastSelection()
{
    if (!m_model)
        return;
    // Another kind of source is active, so the remembered download must not appear as applied
    // beside it.
    if (m_coordinator && m_coordinator->source() != EQActiveProfileCoordinator::CloudDownload)
        return;
    const QString key = lastSelectedDownloadKey();
    if (key.isEmpty())
        return;
    const QString remembered = Platform::SettingsStore::global().value(key).toString().trimmed();
    // Rows have to be loaded first; for an id not in the grid the current mark is left unchanged.
    if (remembered.isEmpty() || m_model->rowOfId(remembered) < 0)
        return;
    m_appliedCloudId = remembered;
    updateCardModes();
}

void EQCloudSharingContent::onDownloadOperated(CloudEQOperation operation, int status, int cloud_id)
{
    // The operation is tested first, so answers to likes or collects never take an id out of the
    // set. The removal returns false for an unknown id, which also drops a repeated answer.
    if (operation != CloudEQOperation::Download || !m_downloadingIds.remove(cloud_id))
        return;
    // Removing the mark doubles as the test for "download and apply", so one download is applied
    // at most once. The else branch clears a mark left over when the status is not 1.
    if (status == 1 && m_downloadAndApplyIds.remove(cloud_id))
        onCloudDownloadApplyRequested(cloud_id);
    else
        m_downloadAndApplyIds.remove(cloud_id);
    showSuccessToast(tr("下载成功！"), kToastMs);
}

void EQCloudSharingContent::onDownloadOperateFailed(CloudEQOperation operation, int, int cloud_id, int,
                                                    const QString &message)
{
    if (operation != CloudEQOperation::Download || !m_downloadingIds.remove(cloud_id))
        return;
    // A failed download must not leave its apply wish behind, or a later plain download of the
    // same id could be applied unasked.
    m_downloadAndApplyIds.remove(cloud_id);
    showFailToast(message.trimmed().isEmpty() ? tr("下载失败！") : failureText(message), kToastMs);
}

void EQCloudSharingContent::onLikeOperated(CloudEQOperation operation, int status, int cloud_id)
{
    if (operation != CloudEQOperation::Like)
        return;
    const auto it = m_likeRequests.constFind(cloud_id);
    // After a like (1) quickly followed by an unlike (0) the hash holds 0, so the answer with
    // status 1 is skipped and only the one with status 0 is reported.
    if (it == m_likeRequests.constEnd() || *it != status)
        return;
    m_likeRequests.erase(it);
    showSuccessToast(status == 1 ? tr("已点赞！") : tr("已取消点赞！"), kToastMs);
}

void EQCloudSharingContent::onLikeOperateFailed(CloudEQOperation operation, int, int cloud_id, int,
                                                const QString &message)
{
    if (operation != CloudEQOperation::Like || !m_likeRequests.contains(cloud_id))
        return;
    // Takes the mark out and uses its value to word the toast, because the status in the answer is
    // ignored here. A message from the service wins over the built-in text.
    const int requested = m_likeRequests.take(cloud_id);
    if (message.trimmed().isEmpty())
        showFailToast(requested == 1 ? tr("点赞失败！") : tr("取消点赞失败！"), kToastMs);
    else
        showFailToast(failureText(message), kToastMs);
}

// Same matching as for likes, against m_collectRequests: the answer counts only if its status
// equals the one last asked for.
void EQCloudSharingContent::onCollectOperated(CloudEQOperation operation, int status, int cloud_id)
{
    if (operation != CloudEQOperation::Collect)
        return;
    const auto it = m_collectRequests.constFind(cloud_id);
    if (it == m_collectRequests.constEnd() || *it != status)
        return;
    m_collectRequests.erase(it);
    showSuccessToast(status == 1 ? tr("收藏成功！") : tr("已取消收藏！"), kToastMs);
}

void EQCloudSharingContent::onCollectOperateFailed(CloudEQOperation operation, int, int cloud_id, int,
                                                   const QString &message)
{
    if (operation != CloudEQOperation::Collect || !m_collectRequests.contains(cloud_id))
        return;
    // The recorded status tells whether collecting or its undoing failed; reading it also ends the
    // request.
    const int requested = m_collectRequests.take(cloud_id);
    if (message.trimmed().isEmpty())
        showFailToast(requested == 1 ? tr("收藏失败！") : tr("取消收藏失败！"), kToastMs);
    else
        showFailToast(failureText(message), kToastMs);
}

void EQCloudSharingContent::onDownloadRecordDeleted(int cloud_id)
{
    m_deletingDownloadRecords.remove(cloud_id);
    const QString idText = QString::number(cloud_id);
    // Worked out before the block below clears m_appliedCloudId; the coordinator check further
    // down still needs the result.
    const bool wasApplied = m_appliedCloudId.trimmed() == idText;
    clearStoredLastSelection(idText);
    if (m_currentTab == tab(3) && m_api && m_model) {
        if (wasApplied)
            m_appliedCloudId.clear();
        // The downloads tab is emptied and fetched again instead of dropping one row, so the grid
        // shows what the service now holds.
        m_model->clear();
        if (!m_pid.isEmpty())
            m_api->requestDownloadList();
    }
    // Source and id must both match, so a selection that has moved on to something else is not
    // cleared by this deletion.
    if (wasApplied && m_coordinator && m_coordinator->source() == EQActiveProfileCoordinator::CloudDownload
        && m_coordinator->activeId().trimmed() == idText) {
        // Dropped before the coordinator announces the change, so a lookup made in response cannot
        // get the deleted preset from the kept copy.
        m_appliedItem.reset();
        m_coordinator->clearActiveSelection();
    }
    showInfoToast(tr("删除成功"), kToastMs);
}

void EQCloudSharingContent::onDownloadRecordDeleteFailed(int, const QString &message)
{
    // The failure names no id, so all marks go; keeping them would block further deletions of
    // those presets with the "please wait" toast.
    m_deletingDownloadRecords.clear();
    showInfoToast(message.trimmed().isEmpty() ? tr("删除失败") : failureText(message), kToastMs);
}

void EQCloudSharingContent::onCloudEQDeleted(int cloud_id)
{
    m_deletingOwnShares.remove(cloud_id);
    showInfoToast(tr("删除成功"), kToastMs);
    // Other tabs are not reloaded here; only the list of own shares is fetched again, and only
    // while it is showing.
    if (m_currentTab == tab(2))
        reloadCurrentTab();
}

void EQCloudSharingContent::onCloudEQDeleteFailed(int, const QString &message)
{
    // As with download records, the failure carries no id, so each share being deleted becomes
    // available for another try.
    m_deletingOwnShares.clear();
    showInfoToast(message.trimmed().isEmpty() ? tr("删除失败") : failureText(message), kToastMs);
}
