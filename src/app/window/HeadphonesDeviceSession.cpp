// The session as the title bar shows it and the account actions.
#include "app/window/HeadphonesDevice.h"

#include "api/LoginController.h"
#include "api/UserInfo.h"
#include "app/titlebar/CustomTitleBar.h"

#include <QStackedWidget>

namespace {

const QString kDefaultTitleAvatar = QStringLiteral(":/images/headPortrait.png");

} // namespace

void HeadphonesDevice::applySessionTitle()
{
    if (!m_titleBar || !m_loginController)
        return;
    if (m_loginController->isLoggedIn()) {
        const EarphoneApi::UserInfo info = m_loginController->loadStoredUserInfo();
        const QString nick = info.nickName.trimmed();
        m_titleBar->setLoginButtonText(nick.isEmpty() ? tr("已登录") : nick);
    } else if (m_loginController->isGuestMode()) {
        m_titleBar->setLoginButtonText(tr("游客"));
    } else {
        m_titleBar->setLoginButtonText(tr("点击登录"));
    }
}

void HeadphonesDevice::restoreSessionUi()
{
    if (!m_titleBar || !m_loginController)
        return;
    if (m_loginController->isGuestMode()) {
        m_titleBar->setLoginButtonText(tr("游客"));
        m_titleBar->setAvatar(kDefaultTitleAvatar);
    } else if (m_loginController->isLoggedIn()) {
        const EarphoneApi::UserInfo info = m_loginController->loadStoredUserInfo();
        const QString nick = info.nickName.trimmed();
        const QString icon = info.iconUrl.trimmed();
        m_titleBar->setLoginButtonText(nick.isEmpty() ? tr("已登录") : nick);
        m_titleBar->setAvatar(icon.isEmpty() ? kDefaultTitleAvatar : icon);
    }
}

void HeadphonesDevice::on_loginClicked() {}

void HeadphonesDevice::onLoginSucceededUpdateUI(const QString &iconUrl, const QString &nickName)
{
    if (!m_titleBar)
        return;
    QString nick = nickName.trimmed();
    QString icon = iconUrl.trimmed();
    if (m_loginController && m_loginController->isLoggedIn()) {
        const EarphoneApi::UserInfo info = m_loginController->loadStoredUserInfo();
        nick = info.nickName.trimmed();
        icon = info.iconUrl.trimmed();
    }
    m_titleBar->setLoginButtonText(nick.isEmpty() ? tr("已登录") : nick);
    m_titleBar->setAvatar(icon.isEmpty() ? kDefaultTitleAvatar : icon);
}

void HeadphonesDevice::onGuestModeEntered()
{
    if (!m_titleBar)
        return;
    if (m_pageStack && m_pageStack->currentIndex() == ProfilePage)
        leaveProfilePage();
    m_titleBar->setLoginButtonText(tr("游客"));
    m_titleBar->setAvatar(kDefaultTitleAvatar);
}

void HeadphonesDevice::onLoggedOut()
{
    if (m_pageStack && m_pageStack->currentIndex() == ProfilePage)
        leaveProfilePage();
    if (m_titleBar) {
        m_titleBar->setLoginButtonText(tr("点击登录"));
        m_titleBar->setAvatar(kDefaultTitleAvatar);
    }
}

void HeadphonesDevice::onNeedReLogin(const QString &message)
{
    if (!m_loginController)
        return;
    const QString text = message.trimmed();
    showToast(text.isEmpty() ? tr("登录已过期，请重新登录") : text, 1000);
}

void HeadphonesDevice::onSessionExpiredToast(const QString &message)
{
    const QString text = message.trimmed();
    showToast(text.isEmpty() ? tr("登录过期，请重新登录") : text, 1000);
}

void HeadphonesDevice::onProfileSyncFromServerFailed(const QString &hint)
{
    showInfoToast(hint, 1000);
}
