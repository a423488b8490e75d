// The session as the title bar shows it, the login window, the account menu,
// the profile page and the account edits. Dialogs ask; the window sends
// through the login controller's clients.
#include "app/window/HeadphonesDevice.h"

#include "account/dialogs/ChangePasswordDialog.h"
#include "account/dialogs/EditAvatarDialog.h"
#include "account/dialogs/EditEmailDialog.h"
#include "account/dialogs/EditNicknameDialog.h"
#include "account/dialogs/EditPhoneDialog.h"
#include "account/login/CustomLoginWindow.h"
#include "account/profile/CustomUserProfilePage.h"
#include "account/profile/UserAccountMenuPopup.h"
#include "api/AccountApi.h"
#include "api/ApiErrorText.h"
#include "api/LoginController.h"
#include "api/UserApi.h"
#include "api/UserInfo.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "ui/scaling/UiScale.h"
#include "app/titlebar/CustomTitleBar.h"
#include "app/window/AccountRequestScope.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>

#include <optional>

namespace {

// Fallback pictures for an account without an icon: the title bar and the profile page each have
// their own.
const QString kDefaultTitleAvatar = QStringLiteral(":/images/headPortrait.png");
const QString kDefaultProfileAvatar = QStringLiteral(":/images/personalheadPortrait.png");

// A rough test that asks for text on both sides of the first @. "a@b" passes with the sign at 1
// and a size of 3; "@b" fails on the left and "a@" on the right.
bool looksLikeEmail(const QString &text)
{
    const int at = text.indexOf(QLatin1Char('@'));
    return at > 0 && at < text.size() - 1;
}

// The dim behind a dialog, gone on every way out of it.
struct DimBehind
{
    DimBehind()
        : shown(showModalDim())
    {
    }
    ~DimBehind()
    {
        // Hides the dim only if showModalDim returned true for this object.
        if (shown)
            hideModalDim();
    }
    // A copy would hide the same dim a second time when it is destroyed.
    DimBehind(const DimBehind &) = delete;
    DimBehind &operator=(const DimBehind &) = delete;
    bool shown;
};

} // namespace

// Reads a mainland mobile number out of the user name and returns its 11 digits, or an empty
// string if there is none. "+86 139 1234 5678" loses its prefix at the space, then the remaining
// spaces, and gives 13912345678.
QString HeadphonesDevice::parsePhoneNumber(const EarphoneApi::UserInfo &info)
{
    QString s = info.userName.trimmed();
    if (s.isEmpty())
        return {};
    static const QRegularExpression prefixed(QStringLiteral("^\\+(\\d+)\\s+(.+)$"));
    const QRegularExpressionMatch m = prefixed.match(s);
    if (m.hasMatch())
        s = m.captured(2).trimmed();
    static const QRegularExpression nonDigit(QStringLiteral("\\D"));
    QString digits = s;
    digits.remove(nonDigit);
    // Handles a country code written without a space, which the prefix pattern does not match.
    // "+8613912345678" leaves 13 digits, and dropping the first two gives the 11 expected below.
    if (digits.startsWith(QLatin1String("86")) && digits.size() == 13)
        digits = digits.mid(2);
    static const QRegularExpression mobile(QStringLiteral("^1[3-9]\\d{9}$"));
    return digits.size() == 11 && mobile.match(digits).hasMatch() ? digits : QString();
}

// Returns 2 for an email account, 1 for a phone account and 0 when it can't tell.
// refreshProfilePage locks fields by these numbers, so they must change together. The email test
// comes first, so an address full of digits is not taken for a phone number.
int HeadphonesDevice::accountKind(const EarphoneApi::UserInfo &info)
{
    const QString name = info.userName.trimmed();
    if (looksLikeEmail(name))
        return 2;
    if (!parsePhoneNumber(info).isEmpty())
        return 1;
    // A looser test for numbers that parsePhoneNumber turns down, such as foreign ones: 10 to 15
    // digits anywhere in the name are enough. "+1 202 555 0100" has 11 and counts as a phone.
    static const QRegularExpression nonDigit(QStringLiteral("\\D"));
    QString digits = name;
    digits.remove(nonDigit);
    if (digits.size() >= 10 && digits.size() <= 15)
        return 1;
    // A name that is neither kind settles the answer as 0. The email field is consulted only when
    // the name is blank.
    if (!name.isEmpty())
        return 0;
    return looksLikeEmail(info.email.trimmed()) ? 2 : 0;
}

// Sets the button text alone and leaves the avatar as it is. A logged-in account without a
// nickname gets a general label, so the button is not left empty.
void HeadphonesDevice::applySessionTitle()
{
    if (!m_titleBar || !m_loginController)
        return;
    if (m_loginController->isLoggedIn()) {
        const QString nick = m_loginController->loadStoredUserInfo().nickName.trimmed();
        m_titleBar->setLoginButtonText(nick.isEmpty() ? tr("已登录") : nick);
    } else if (m_loginController->isGuestMode()) {
        m_titleBar->setLoginButtonText(tr("游客"));
    } else {
        m_titleBar->setLoginButtonText(tr("点击登录"));
    }
}

// Sets text and avatar from the stored session. With neither a guest nor a login, the title bar is
// left untouched.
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
        refreshProfilePage();
    }
}

// With a session or in guest mode the button opens the account menu; otherwise it opens the login
// window, unless one is already visible.
void HeadphonesDevice::on_loginClicked()
{
    if (!m_loginController)
        return;
    if (m_loginController->isLoggedIn() || m_loginController->isGuestMode()) {
        toggleAccountMenu();
        return;
    }
    if (m_loginWindow && m_loginWindow->property("visible").toBool())
        return;
    showLoginDialog(QString(), false);
}

// Blocks in exec until the login window closes. Events keep running meanwhile, so both this object
// and the login window may be destroyed before exec returns.
void HeadphonesDevice::showLoginDialog(const QString &errorText, bool openForgotPasswordPage)
{
    if (!m_loginController)
        return;
    DimBehind dim;
    auto *window = new CustomLoginWindow(nullptr);
    prepareModalPopup(window);
    m_loginWindow = window;
    // Attached before the error text and the page are set, and before exec, so the controller is
    // connected by the time the user can act.
    m_loginController->attachLoginWindow(window);
    if (!errorText.isEmpty())
        window->setLoginError(errorText);
    if (openForgotPasswordPage)
        window->switchToForgotPasswordPage();
    applyPopupScale(window, this, 388, 494, -1);
    // Guards taken before exec, as neither pointer can be relied on after it. The member is reset
    // only if this object still exists, and the window is deleted only if nothing else has deleted
    // it.
    QPointer<HeadphonesDevice> self(this);
    QPointer<CustomLoginWindow> guard(window);
    window->exec();
    if (self)
        m_loginWindow = nullptr;
    if (guard)
        guard->deleteLater();
}

// Creates the menu and its connections on the first call and does nothing on later ones, so the
// signals are not connected twice. It does not open the menu; toggleAccountMenu does that.
void HeadphonesDevice::showAccountMenu()
{
    if (m_accountMenu)
        return;
    QWidget *parent = currentDesignCanvas() ? currentDesignCanvas() : static_cast<QWidget *>(this);
    m_accountMenu = new UserAccountMenuPopup(parent);
    m_accountMenu->setTitleBar(m_titleBar);
    // Wraps a handler so the menu closes as well. The edit handlers block in their dialogs, so the
    // dismissal is queued first and runs from the event loop the dialog starts. Queued after the
    // handler, it would wait until the dialog had closed. The QPointer covers a menu destroyed
    // before the timer fires.
    auto dismissThen = [this](void (HeadphonesDevice::*handler)()) {
        return [this, handler] {
            QPointer<UserAccountMenuPopup> menu(m_accountMenu);
            QTimer::singleShot(0, this, [menu] {
                if (menu)
                    menu->dismiss();
            });
            (this->*handler)();
        };
    };
    connect(m_accountMenu, &UserAccountMenuPopup::editAvatarRequested, this,
            dismissThen(&HeadphonesDevice::onEditAvatarRequested));
    connect(m_accountMenu, &UserAccountMenuPopup::editNicknameRequested, this,
            dismissThen(&HeadphonesDevice::onEditNicknameRequested));
    connect(m_accountMenu, &UserAccountMenuPopup::editPhoneRequested, this,
            dismissThen(&HeadphonesDevice::onModifyPhoneRequested));
    connect(m_accountMenu, &UserAccountMenuPopup::editEmailRequested, this,
            dismissThen(&HeadphonesDevice::onModifyEmailRequested));
    connect(m_accountMenu, &UserAccountMenuPopup::editPasswordRequested, this,
            dismissThen(&HeadphonesDevice::onModifyPasswordRequested));
    connect(m_accountMenu, &UserAccountMenuPopup::logoutRequested, this, [this] {
        m_accountMenu->dismiss();
        if (m_loginController)
            m_loginController->logout();
    });
    connect(m_accountMenu, &UserAccountMenuPopup::loginAccountRequested, this, [this] {
        m_accountMenu->dismiss();
        showLoginDialog(QString(), false);
    });
}

void HeadphonesDevice::toggleAccountMenu()
{
    // Makes sure the menu exists, as the lines below use it without a check.
    showAccountMenu();
    if (m_accountMenu->isVisible()) {
        m_accountMenu->dismiss();
        return;
    }
    if (m_contentsBar)
        m_contentsBar->resetTransientState();
    const bool guest = m_loginController && m_loginController->isGuestMode();
    m_accountMenu->setMode(guest ? UserAccountMenuPopup::Guest : UserAccountMenuPopup::Account);
    // Brings the menu's email and phone entries up to date too, since refreshProfilePage enables
    // or disables them by account kind.
    if (m_loginController && m_loginController->isLoggedIn())
        refreshProfilePage();
    m_accountMenu->popup(m_titleBar ? static_cast<QWidget *>(m_titleBar->loginButton()) : this);
}

// Fills the profile page from the stored user info, without asking the server. It does nothing
// without a login, or before the profile page exists; in that case the menu entries are not
// updated either.
void HeadphonesDevice::refreshProfilePage()
{
    if (!m_profilePage || !m_loginController || !m_loginController->isLoggedIn())
        return;
    const EarphoneApi::UserInfo info = m_loginController->loadStoredUserInfo();
    m_profilePage->setNickname(info.nickName.trimmed());
    m_profilePage->setEmail(info.email.trimmed());
    // The user name goes in as stored, not through parsePhoneNumber, so a prefix or spaces stay
    // visible.
    m_profilePage->setPhone(info.userName.trimmed());
    // A fixed length, not taken from the account's password.
    m_profilePage->setPasswordLength(8);
    const QString icon = info.iconUrl.trimmed();
    m_profilePage->setAvatarUrl(icon.isEmpty() ? kDefaultProfileAvatar : icon);
    const int kind = accountKind(info);
    // The field matching the account's own kind stays editable and the other is locked: a phone
    // account (1) can't edit the email, an email account (2) can't edit the phone. Kind 0 leaves
    // both open.
    m_profilePage->setEmailEditable(kind != 1);
    m_profilePage->setPhoneEditable(kind != 2);
    if (m_accountMenu) {
        m_accountMenu->setEditEmailEnabled(kind != 1);
        m_accountMenu->setEditPhoneEnabled(kind != 2);
    }
}

// With a login controller, the stored user info wins over the arguments, which may belong to an
// earlier session. The arguments are shown only when there is no controller.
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
    } else if (m_loginController) {
        return; // the session it was meant for has ended
    }
    m_titleBar->setLoginButtonText(nick.isEmpty() ? tr("已登录") : nick);
    m_titleBar->setAvatar(icon.isEmpty() ? kDefaultTitleAvatar : icon);
    refreshProfilePage();
}

void HeadphonesDevice::onGuestModeEntered()
{
    if (!m_titleBar)
        return;
    if (m_accountMenu)
        m_accountMenu->dismiss();
    // Guests have no profile to show, so the page is left if it is the current one.
    if (m_pageStack && m_pageStack->currentIndex() == ProfilePage)
        leaveProfilePage();
    m_titleBar->setLoginButtonText(tr("游客"));
    m_titleBar->setAvatar(kDefaultTitleAvatar);
}

// The menu and the profile page are dealt with even without a title bar, so no account data stays
// open after the session.
void HeadphonesDevice::onLoggedOut()
{
    if (m_accountMenu)
        m_accountMenu->dismiss();
    if (m_pageStack && m_pageStack->currentIndex() == ProfilePage)
        leaveProfilePage();
    if (m_titleBar) {
        m_titleBar->setLoginButtonText(tr("点击登录"));
        m_titleBar->setAvatar(kDefaultTitleAvatar);
    }
}

// Shows a message and nothing more: no login window is opened, and the session is not changed
// here.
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

void HeadphonesDevice::onProfileSyncFromServerFailed(const QString &hint) { showInfoToast(hint, 1000); }

// ---- account edits ----

QString HeadphonesDevice::accountErrorText(int code)
{
    // -1 is treated as a network failure; other codes get their text from apiErrorMessage.
    return code == -1 ? tr("网络异常，请重试") : apiErrorMessage(code);
}

// Makes the scope that ties one request to its answers. Callers add their handlers with onAnswer
// and then call send. Passing a dialog as owner means a new request of the same kind finishes the
// previous one; passing the window lets several run side by side.
AccountRequestScope *HeadphonesDevice::beginAccountRequest(AccountRequestKind kind, QObject *owner)
{
    // In a dialog the newest request of a kind is the one its controls wait
    // for. The window's own edits each keep their answer: each changed
    // what the service holds.
    if (owner != this && m_accountRequests[kind])
        m_accountRequests[kind]->finish();
    // Created after the old scope is finished and before the new one is recorded, so the slot
    // holds the newest request.
    auto *scope = new AccountRequestScope(owner);
    if (owner != this)
        m_accountRequests[kind] = scope;
    // A request belongs to the session that made it: a logout, an expiry or
    // another login ends it unanswered.
    if (m_loginController)
        scope->track(connect(m_loginController, &LoginController::sessionTokenChanged, scope,
                             [scope] { scope->finish(); }));
    return scope;
}

// Any change of the session token rejects the dialog. Its exec then returns something other than
// Accepted, and the caller drops what was typed.
void HeadphonesDevice::endWithSession(QDialog *dialog)
{
    if (m_loginController)
        connect(m_loginController, &LoginController::sessionTokenChanged, dialog, &QDialog::reject);
}

// Called after a successful edit so the new values come from the server; the edit handlers don't
// write them into the stored info themselves.
void HeadphonesDevice::requestUserInfoRefresh()
{
    if (!m_loginController || !m_loginController->userApi() || !m_loginController->isLoggedIn())
        return;
    const QString uid = m_loginController->loadStoredUserInfo().uid.trimmed();
    if (!uid.isEmpty())
        m_loginController->userApi()->requestUserInfo(uid);
}

// The dialog only collects the name. The request is sent after it has closed, is owned by the
// window, and reports by toast.
void HeadphonesDevice::onEditNicknameRequested()
{
    if (!m_loginController || !m_loginController->isLoggedIn())
        return;
    const QString current = m_loginController->loadStoredUserInfo().nickName.trimmed();
    // Declared outside the block, as the dialog is destroyed at its end. The block also takes the
    // dim away before the request starts.
    QString wanted;
    {
        DimBehind dim;
        EditNicknameDialog dialog(current, nullptr);
        prepareModalPopup(&dialog);
        applyPopupScale(&dialog, this, 388, 230, 24);
        endWithSession(&dialog);
        // The window may be destroyed while exec runs. In that case the handler must return
        // without touching a member.
        QPointer<HeadphonesDevice> self(this);
        if (dialog.exec() != QDialog::Accepted || !self)
            return;
        wanted = dialog.nickname().trimmed();
    }
    EarphoneApi::UserApi *api = m_loginController->userApi();
    // An unchanged name sends nothing and shows no toast.
    if (wanted.isEmpty() || wanted == current || !api)
        return;
    AccountRequestScope *scope = beginAccountRequest(NicknameRequest, this);
    // Both answers are connected before send, so even one that arrives during the call is handled.
    scope->onAnswer(api, &EarphoneApi::UserApi::userInfoUpdateSuccess, [this] {
        showSuccessToast(tr("昵称已更新"), 1000);
        requestUserInfoRefresh();
    });
    scope->onAnswer(api, &EarphoneApi::UserApi::userInfoUpdateFailed,
                    [this](int code, const QString &) { showToast(accountErrorText(code), 1000); });
    // Only the changed field is filled in; the rest keep their defaults.
    EarphoneApi::UserInfo change;
    change.nickName = wanted;
    scope->send([&] { return api->updateUserInfo(change); });
}

// Takes two requests: the picture is uploaded first, then the address the server returns is stored
// as the account's icon. The success toast waits for the second, so an upload alone is not
// reported as done.
void HeadphonesDevice::onEditAvatarRequested()
{
    if (!m_loginController || !m_loginController->isLoggedIn())
        return;
    const QString path = EditAvatarDialog::chooseImageFile(this);
    // The session may have ended while the file was being chosen.
    if (path.isEmpty() || !m_loginController || !m_loginController->isLoggedIn())
        return;
    QString selected;
    {
        DimBehind dim;
        EditAvatarDialog dialog(m_loginController->loadStoredUserInfo().iconUrl.trimmed(), nullptr);
        dialog.setSelectedFile(path);
        prepareModalPopup(&dialog);
        applyPopupScale(&dialog, this, 364, 243, -1);
        endWithSession(&dialog);
        QPointer<HeadphonesDevice> self(this);
        if (dialog.exec() != QDialog::Accepted || !self)
            return;
        selected = dialog.selectedFilePath();
    }
    EarphoneApi::UserApi *api = m_loginController->userApi();
    if (selected.isEmpty() || !api)
        return;
    AccountRequestScope *upload = beginAccountRequest(AvatarRequest, this);
    upload->onAnswer(api, &EarphoneApi::UserApi::profilePictureUploaded, [this, api](const QString &imageUrl) {
        // The second step gets a scope of its own, since it waits for different signals. As the
        // window is the owner, starting it does not finish the upload scope whose answer is being
        // handled.
        AccountRequestScope *update = beginAccountRequest(AvatarRequest, this);
        update->onAnswer(api, &EarphoneApi::UserApi::userInfoUpdateSuccess, [this] {
            showSuccessToast(tr("头像已更新"), 1000);
            requestUserInfoRefresh();
        });
        update->onAnswer(api, &EarphoneApi::UserApi::userInfoUpdateFailed,
                         [this](int code, const QString &) { showToast(accountErrorText(code), 1000); });
        EarphoneApi::UserInfo change;
        change.iconUrl = imageUrl;
        update->send([&] { return api->updateUserInfo(change); });
    });
    upload->onAnswer(api, &EarphoneApi::UserApi::profilePictureUploadFailed,
                     [this](int code, const QString &) { showToast(accountErrorText(code), 1000); });
    upload->send([&] { return api->uploadProfilePicture(selected); });
}

// The dialog stays open while the request runs, so a wrong password can be corrected in place.
// Success closes it; failure shows the error inside it.
void HeadphonesDevice::onModifyPasswordRequested()
{
    if (!m_loginController || !m_loginController->isLoggedIn())
        return;
    {
        DimBehind dim;
        ChangePasswordDialog dialog(nullptr);
        prepareModalPopup(&dialog);
        applyPopupScale(&dialog, this, 388, 290, 24);
        endWithSession(&dialog);
        // The dialog is also the receiver, so the connection and the reference captured by the
        // lambda end together with it.
        connect(&dialog, &ChangePasswordDialog::modifyPasswordSubmitted, &dialog,
                [this, &dialog](const QString &oldPassword, const QString &newPassword) {
            EarphoneApi::UserApi *api = m_loginController ? m_loginController->userApi() : nullptr;
            dialog.setSubmitting(true);
            if (!api) {
                // Without an API no answer will come, so the busy state has to be taken back here.
                dialog.setSubmitting(false);
                return;
            }
            // Owned by the dialog: submitting again ends the wait for the earlier answer.
            AccountRequestScope *scope = beginAccountRequest(PasswordRequest, &dialog);
            scope->onAnswer(api, &EarphoneApi::UserApi::passwordChanged, [this, &dialog] {
                dialog.setSubmitting(false);
                showSuccessToast(tr("密码已修改"), 1000);
                dialog.accept();
            });
            scope->onAnswer(api, &EarphoneApi::UserApi::passwordChangeFailed, [this, &dialog](int code, const QString &) {
                dialog.setSubmitting(false);
                dialog.setErrorText(accountErrorText(code));
            });
            scope->send([&] { return api->changePassword(oldPassword, newPassword); });
        });
        // The result is not needed, as the answer handlers above do all the work.
        dialog.exec();
    }
}

// Runs the email and phone changes, which differ only in dialog type, request kind, area code and
// success text. There are two steps: a verification code is sent to the new address, then address
// and code are submitted together. The dialog stays open through both.
template <typename Dialog>
void HeadphonesDevice::runAccountChange(AccountRequestKind kind, const QString &areaCode, const QString &successText)
{
    DimBehind dim;
    Dialog dialog(nullptr);
    prepareModalPopup(&dialog);
    applyPopupScale(&dialog, this, 388, 290, 24);
    endWithSession(&dialog);
    // The dialog is captured by reference, the kind and area code by value. The reference holds
    // because the dialog lives on this stack frame until exec has returned.
    connect(&dialog, &Dialog::sendVerificationRequested, &dialog, [this, &dialog, kind, areaCode](const QString &address) {
        EarphoneApi::AccountApi *api = m_loginController ? m_loginController->accountApi() : nullptr;
        if (!api)
            return;
        // The code request uses the enum value right after the kind of the change, so EmailRequest
        // and PhoneRequest must each be followed by a value kept for this. With separate kinds,
        // asking for a code does not finish a running submit, nor the other way round.
        AccountRequestScope *scope = beginAccountRequest(AccountRequestKind(kind + 1), &dialog);
        scope->onAnswer(api, &EarphoneApi::AccountApi::verificationCodeSent, [&dialog] { dialog.onSendCodeSucceeded(); });
        scope->onAnswer(api, &EarphoneApi::AccountApi::verificationCodeSendFailed,
                        [this, &dialog](int code, const QString &message) {
            dialog.onSendCodeFailed(code, message);
            dialog.setErrorText(accountErrorText(code));
        });
        scope->send([&] { return api->sendVerificationCode(address, 3, areaCode); });
    });
    // Kept in a variable because the two dialogs name their submit signal differently but need the
    // same handler.
    auto submit = [this, &dialog, kind, successText](const QString &address, const QString &code) {
        EarphoneApi::UserApi *api = m_loginController ? m_loginController->userApi() : nullptr;
        if (!api)
            return;
        // Set after the API check, so the early return can't leave the dialog busy.
        dialog.setSubmitting(true);
        AccountRequestScope *scope = beginAccountRequest(kind, &dialog);
        scope->onAnswer(api, &EarphoneApi::UserApi::accountChanged, [this, &dialog, successText](const QString &message) {
            dialog.setSubmitting(false);
            // The server's own message is preferred; successText stands in when it is blank.
            showSuccessToast(message.trimmed().isEmpty() ? successText : message.trimmed(), 1000);
            requestUserInfoRefresh();
            dialog.accept();
        });
        scope->onAnswer(api, &EarphoneApi::UserApi::accountChangeFailed, [this, &dialog](int errorCode, const QString &) {
            dialog.setSubmitting(false);
            dialog.setErrorText(accountErrorText(errorCode));
        });
        scope->send([&] { return api->changeAccount(address, code); });
    };
    // Has to be decided at compile time: a plain if would compile both connects for each dialog,
    // and a phone dialog can't be the sender of an email dialog's signal. Any type other than
    // EditEmailDialog takes the phone branch.
    if constexpr (std::is_same_v<Dialog, EditEmailDialog>)
        connect(&dialog, &EditEmailDialog::modifyEmailSubmitted, &dialog, submit);
    else
        connect(&dialog, &EditPhoneDialog::modifyPhoneSubmitted, &dialog, submit);
    dialog.exec();
}

void HeadphonesDevice::onModifyEmailRequested()
{
    if (!m_loginController || !m_loginController->isLoggedIn())
        return;
    // An email address has no area code, so an empty one is passed on to the code request.
    runAccountChange<EditEmailDialog>(EmailRequest, QString(), tr("邮箱已修改"));
}

void HeadphonesDevice::onModifyPhoneRequested()
{
    if (!m_loginController || !m_loginController->isLoggedIn())
        return;
    // The area code is fixed at 86, which fits the mainland numbers parsePhoneNumber recognises.
    runAccountChange<EditPhoneDialog>(PhoneRequest, QStringLiteral("86"), tr("手机号已修改"));
}
