/*
 * Runs the login session: it sets up the API clients, gives them token and language, keeps token
 * and user record protected in the settings, and serves the login window. A new login is held in
 * memory while a worker thread protects it; storeProtected then moves it to the settings.
 * m_session rises in persistLogin and dropLogin, so a late worker result for an earlier session is
 * dropped. Answers for the window are matched by RequestTicket, profile and expiry answers by the
 * token their request carried.
 */
#include "api/LoginController.h"

#include "api/AccountApi.h"
#include "api/ApiDefaults.h"
#include "api/ApiErrorText.h"
#include "api/ApiFactory.h"
#include "api/EqApi.h"
#include "api/FirmwareApi.h"
#include "api/UserApi.h"
#include "platform/DataProtection.h"
#include "platform/SettingsStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>

using namespace EarphoneApi;

namespace {

// kLoggedIn and kToken belong together: a stored login counts when the flag is true and the token
// opens, so they are written and removed as a pair.
const QString kToken = QStringLiteral("Login/token");
const QString kLoggedIn = QStringLiteral("Login/loggedIn");
const QString kUserInfo = QStringLiteral("Login/userInfo");
const QString kGuestMode = QStringLiteral("Login/guestMode");
// The protected form of a usable token is well below this; a longer stored
// value is not decoded at all.
constexpr qsizetype kMaxStoredTokenChars = 4 * LoginResponse::maxTokenBytes;

// Runs on the worker thread and touches no controller member. An empty text succeeds as an empty
// string; nullopt means that protection failed. The description passed here must equal the one
// unprotectString passes, and Base64 makes the binary result storable as text.
std::optional<QString> protectText(Platform::DataProtection &protection, const QString &text)
{
    if (text.isEmpty())
        return QString();
    const auto blob = protection.protect(text.toUtf8(), LoginController::protectionDescription());
    if (!blob)
        return std::nullopt;
    return QString::fromLatin1(blob->toBase64());
}

} // namespace

// A null protection selects the per-user default. The pointer is kept and used from the worker
// thread too, so a passed object has to stay alive as long as the controller does.
LoginController::LoginController(QObject *parent, Platform::DataProtection *protection)
    : QObject(parent)
    , m_protection(protection ? protection : &Platform::DataProtection::userDefault())
{
    createClients();
    for (ApiManager *client : {static_cast<ApiManager *>(m_accountApi), static_cast<ApiManager *>(m_userApi),
                               static_cast<ApiManager *>(m_eqApi), static_cast<ApiManager *>(m_firmwareApi)})
        connect(client, &ApiManager::tokenInvalid, this, &LoginController::onApiTokenInvalid);

    // The clients get the stored token here, before the profile request that the timer below
    // triggers. sessionTokenChanged is emitted during construction, when no outside listener is
    // connected yet, so an owner has to read the initial state itself.
    if (isLoggedIn()) {
        const QString token = readStoredToken();
        if (!token.isEmpty())
            setSessionToken(token);
    }
    connect(m_userApi, &UserApi::userInfoUpdated, this, &LoginController::onUserInfoUpdated);
    connect(m_userApi, &UserApi::getUserInfoFailed, this, &LoginController::onGetUserInfoFailed);
    // Runs once the event loop turns, which gives the owner time to connect to signals such as
    // needReLogin first.
    QTimer::singleShot(0, this, &LoginController::restoreSessionOnStart);
    applyLanguageToApis();
    // A single thread keeps protection jobs in the order they were asked for, so a login's token
    // is stored before a profile update that followed it.
    m_protectWorker.setMaxThreadCount(1);
}

void LoginController::createClients()
{
    ApiFactory *factory = ApiFactory::instance(this);
    // A factory that already has a base URL supplies the clients configured; otherwise they are
    // built and configured below.
    if (factory->hasBaseUrl()) {
        m_accountApi = factory->createAccountApi(this);
        m_userApi = factory->createUserApi(this);
        m_eqApi = factory->createEqApi(this);
        m_firmwareApi = factory->createFirmwareApi(this);
        return;
    }
    const Platform::SettingsStore &settings = Platform::SettingsStore::global();
    // Each setting is looked up first in the settings and then in the environment. The base URL
    // has a built-in default as last resort; the key has none and may stay empty.
    QString baseUrl = settings.value(QStringLiteral("api/baseUrl")).toString();
    QString key = settings.value(QStringLiteral("api/secretKey")).toString();
    if (baseUrl.isEmpty())
        baseUrl = QString::fromUtf8(qgetenv("KAVRO_API_BASE_URL"));
    if (key.isEmpty())
        key = QString::fromUtf8(qgetenv("KAVRO_API_SECRET_KEY"));
    if (baseUrl.isEmpty())
        baseUrl = ApiDefaults::baseUrl();
    m_accountApi = new AccountApi(this);
    m_userApi = new UserApi(this);
    m_eqApi = new EqApi(this);
    m_firmwareApi = new FirmwareApi(this);
    for (ApiManager *client : {static_cast<ApiManager *>(m_accountApi), static_cast<ApiManager *>(m_userApi),
                               static_cast<ApiManager *>(m_eqApi), static_cast<ApiManager *>(m_firmwareApi)}) {
        client->setBaseUrl(baseUrl);
        client->signingKey = key;
    }
}

void LoginController::applyLanguageToApis()
{
    // The clients receive a copy of the language, so this has to run again after the factory's
    // language changes.
    const QString language = ApiFactory::instance()->language();
    for (ApiManager *client : {static_cast<ApiManager *>(m_accountApi), static_cast<ApiManager *>(m_userApi),
                               static_cast<ApiManager *>(m_eqApi), static_cast<ApiManager *>(m_firmwareApi)})
        if (client)
            client->language = language;
}

// --- protected store -------------------------------------------------------

QString LoginController::unprotectString(const QString &text) const
{
    if (text.isEmpty())
        return QString();
    // Strict decoding: one foreign character rejects the whole text, where the lenient form would
    // skip it and hand altered bytes to unprotect.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return QString();
    const auto plain = m_protection->unprotect(decoded.decoded, protectionDescription());
    // There is no earlier unprotected form to fall back to: what does not
    // open reads as nothing stored.
    return plain ? QString::fromUtf8(*plain) : QString();
}

QString LoginController::readStoredToken() const
{
    // While the session lives in memory the settings are not consulted, because they hold no token
    // for it yet, or protecting it failed.
    if (m_memorySession)
        return m_memoryToken;
    const QString stored = Platform::SettingsStore::global().value(kToken).toString();
    if (stored.size() > kMaxStoredTokenChars)
        return QString();
    const QString token = unprotectString(stored);
    // The usability rule is applied again on reading, so a stored value that opens but breaks it
    // counts as no token.
    return LoginResponse::isUsableToken(token) ? token : QString();
}

bool LoginController::isLoggedIn() const
{
    if (m_memorySession)
        return !m_memoryToken.trimmed().isEmpty();
    // The cheap flag is checked first; it spares opening the protected token, which otherwise
    // happens on every call.
    if (!Platform::SettingsStore::global().value(kLoggedIn, false).toBool())
        return false;
    return !readStoredToken().trimmed().isEmpty();
}

bool LoginController::isGuestMode() const
{
    // The guest flag alone is not enough: a valid login outranks it.
    return Platform::SettingsStore::global().value(kGuestMode, false).toBool() && !isLoggedIn();
}

UserInfo LoginController::loadStoredUserInfo() const
{
    // The memory copy wins because it is newer than the stored record until its protected form has
    // been written.
    if (m_memoryUser)
        return *m_memoryUser;
    const QString json = unprotectString(Platform::SettingsStore::global().value(kUserInfo).toString());
    if (json.isEmpty())
        return UserInfo();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    // A record that does not parse as an object gives a default UserInfo, with no error reported
    // to the caller.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return UserInfo();
    return UserInfo::fromJson(doc.object());
}

void LoginController::storeUserInfo(const UserInfo &info)
{
    // Held here until its protected form is stored; never stored in the
    // clear.
    m_memoryUser = info;
    // In memory with no token pending means that protecting the token failed. A stored record
    // would then belong to no stored login, so it is removed. While the token is still pending the
    // record is queued behind it.
    if (m_memorySession && !m_tokenPending)
        Platform::SettingsStore::global().remove(kUserInfo);
    else
        protectInBackground(std::nullopt, info);
}

void LoginController::protectInBackground(const std::optional<QString> &token, const UserInfo &user)
{
    // Both numbers are taken on the calling thread and compared when the result returns. If a
    // login makes request 1 and a profile update request 2, result 1 stores the token but skips
    // its older record, and result 2 stores the newer one.
    const quint64 session = m_session;
    const quint64 request = ++m_userRecordRequest;
    // The record becomes text here, so the worker handles copies and not the controller's
    // UserInfo.
    const QString record = QString::fromUtf8(QJsonDocument(user.toJson()).toJson(QJsonDocument::Compact));
    Platform::DataProtection *protection = m_protection;
    // The first protection may create the key: a file written and synced.
    m_protectWorker.start([this, protection, session, request, token, record] {
        // When the token cannot be protected the record is not tried either, since it would be
        // stored without a login.
        const std::optional<QString> tokenBlob = token ? protectText(*protection, *token) : std::nullopt;
        const std::optional<QString> recordBlob =
            (token && !tokenBlob) ? std::nullopt : protectText(*protection, record);
        // The worker goes before this object, so `this` is still there.
        QMetaObject::invokeMethod(
            this,
            [this, session, request, withToken = token.has_value(), tokenBlob, recordBlob] {
                // The queued call brings the result back to this object's thread, where the
                // members and the settings are written.
                storeProtected(session, request, withToken, tokenBlob, recordBlob);
            },
            Qt::QueuedConnection);
    });
}

void LoginController::storeProtected(quint64 session, quint64 request, bool withToken,
                                     const std::optional<QString> &token, const std::optional<QString> &user)
{
    // A logout, a guest switch or another login since ended the session
    // that asked.
    if (session != m_session)
        return;
    Platform::SettingsStore &settings = Platform::SettingsStore::global();
    if (withToken) {
        // The wait is over in both cases. On failure m_memorySession stays true, so the user
        // remains signed in until the application ends and is told that the login will not be
        // remembered.
        m_tokenPending = false;
        if (!token) {
            emit sessionNotRemembered(tr("登录信息无法安全保存，下次启动需要重新登录。"));
            return;
        }
        // The settings are filled before the memory copy is dropped, because m_memorySession
        // decides where readStoredToken looks.
        settings.setValue(kToken, *token);
        settings.setValue(kLoggedIn, true);
        m_memorySession = false;
        m_memoryToken.clear();
    }
    // A session kept in memory stores no record; a newer record is on its way.
    if (m_memorySession || request != m_userRecordRequest)
        return;
    if (user) {
        settings.setValue(kUserInfo, *user);
        m_memoryUser.reset();
    } else {
        // A record that could not be protected must not leave an older one behind; m_memoryUser
        // keeps serving the current run.
        settings.remove(kUserInfo);
    }
}

// --- session bookkeeping ---------------------------------------------------

void LoginController::setSessionToken(const QString &token)
{
    for (ApiManager *client : {static_cast<ApiManager *>(m_accountApi), static_cast<ApiManager *>(m_userApi),
                               static_cast<ApiManager *>(m_eqApi), static_cast<ApiManager *>(m_firmwareApi)})
        if (client)
            client->token = token;
    if (token != m_sessionToken) {
        // A logout on its way belongs to the session that sent it.
        m_logoutRequest.forget();
        m_sessionToken = token;
        emit sessionTokenChanged(token);
    }
}

void LoginController::forgetMemorySession()
{
    m_memorySession = false;
    m_tokenPending = false;
    m_memoryToken.clear();
    m_memoryUser.reset();
}

void LoginController::persistLogin(const LoginResponse &response)
{
    // Makes the new login the current session. Since the old entries go at once, quitting before
    // the protected form is stored means signing in again at the next start.
    Platform::SettingsStore &settings = Platform::SettingsStore::global();
    settings.remove(kGuestMode);
    // The earlier session's record goes now; this one holds from memory
    // until its protected form is back.
    settings.remove(kToken);
    settings.remove(kLoggedIn);
    settings.remove(kUserInfo);
    // Must come before protectInBackground, which copies the number; otherwise storeProtected
    // would discard this login's own result.
    ++m_session;
    m_memorySession = true;
    m_tokenPending = true;
    m_memoryToken = response.token;
    m_memoryUser = response.userInfo;
    protectInBackground(response.token, response.userInfo);
}

void LoginController::dropLogin()
{
    // Shared end of a session for clearSession and enterGuestMode. It leaves the guest flag and
    // the clients' token to them, since they treat the flag differently.
    m_syncRetryCount = 0;
    m_syncUid.clear();
    // Raised so that a protection job still running cannot write the ended login back into the
    // settings.
    ++m_session;
    forgetMemorySession();
    Platform::SettingsStore &settings = Platform::SettingsStore::global();
    settings.remove(kToken);
    settings.remove(kLoggedIn);
    settings.remove(kUserInfo);
}

void LoginController::clearSession()
{
    // Storage and memory are emptied before any signal goes out, so listeners of
    // sessionTokenChanged and loggedOut already find isLoggedIn() false.
    dropLogin();
    Platform::SettingsStore::global().remove(kGuestMode);
    setSessionToken(QString());
    emit loggedOut();
}

void LoginController::enterGuestMode()
{
    dropLogin();
    // Stored after dropLogin and before the signals, so that isGuestMode() is already true for
    // their listeners.
    Platform::SettingsStore::global().setValue(kGuestMode, true);
    setSessionToken(QString());
    emit guestModeEntered();
}

// --- login window ----------------------------------------------------------

bool LoginController::windowVisible() const
{
    // The window is known only as a QObject, so visibility is read by property name; without a
    // window the answer is false.
    return m_loginWindow && m_loginWindow->property("visible").toBool();
}

void LoginController::callWindow(const char *method, const QString &text, bool withText)
{
    if (!m_loginWindow)
        return;
    // withText, not the text itself, selects the call: an empty text can still be passed on, which
    // is how an error line is cleared.
    if (withText)
        QMetaObject::invokeMethod(m_loginWindow, method, Q_ARG(QString, text));
    else
        QMetaObject::invokeMethod(m_loginWindow, method);
}

void LoginController::callWindowInt(const char *method, int value)
{
    if (m_loginWindow)
        QMetaObject::invokeMethod(m_loginWindow, method, Q_ARG(int, value));
}

void LoginController::attachLoginWindow(QObject *window)
{
    if (!window || !m_accountApi)
        return;
    // Attaching the same window again would otherwise connect its signals twice and send each
    // request twice. Its open requests are kept, since the tickets are dropped only for a
    // different window.
    if (m_loginWindow)
        disconnect(m_loginWindow, nullptr, this, nullptr);
    // The earlier window's requests end with it.
    if (window != m_loginWindow)
        forgetWindowRequests();
    // A null slot removes all connections from that signal to this object, so the connects below
    // leave exactly one handler per signal.
    disconnect(m_accountApi, &AccountApi::loginSuccess, this, nullptr);
    disconnect(m_accountApi, &AccountApi::loginFailed, this, nullptr);
    disconnect(m_accountApi, &AccountApi::registerSuccess, this, nullptr);
    disconnect(m_accountApi, &AccountApi::registerFailed, this, nullptr);
    disconnect(m_accountApi, &AccountApi::verificationCodeSent, this, nullptr);
    disconnect(m_accountApi, &AccountApi::verificationCodeSendFailed, this, nullptr);
    disconnect(m_accountApi, &AccountApi::passwordResetSuccess, this, nullptr);
    disconnect(m_accountApi, &AccountApi::passwordResetFailed, this, nullptr);
    m_loginWindow = window;
    // Connected by text because the window's class is not known here. The signatures are checked
    // at run time, so a renamed signal or slot still compiles but no longer connects.
    connect(window, SIGNAL(loginRequested(int, QString, QString)), this, SLOT(onLoginRequested(int, QString, QString)));
    connect(window, SIGNAL(registerRequested(QString, QString, QString)), this,
            SLOT(onRegisterRequested(QString, QString, QString)));
    connect(window, SIGNAL(forgetPasswordRequested(QString, QString, QString, QString)), this,
            SLOT(onForgetPasswordRequested(QString, QString, QString, QString)));
    connect(window, SIGNAL(getVerifyCodeRequested(QString, int, QString)), this,
            SLOT(onGetVerifyCodeRequested(QString, int, QString)));
    connect(m_accountApi, &AccountApi::loginSuccess, this, &LoginController::onLoginSuccess);
    connect(m_accountApi, &AccountApi::loginFailed, this, &LoginController::onLoginFailed);
    connect(m_accountApi, &AccountApi::registerSuccess, this, &LoginController::onRegisterSuccess);
    connect(m_accountApi, &AccountApi::registerFailed, this, &LoginController::onRegisterFailed);
    connect(m_accountApi, &AccountApi::verificationCodeSent, this, &LoginController::onVerificationCodeSent);
    connect(m_accountApi, &AccountApi::verificationCodeSendFailed, this,
            &LoginController::onVerificationCodeSendFailed);
    connect(m_accountApi, &AccountApi::passwordResetSuccess, this, &LoginController::onPasswordResetSuccess);
    connect(m_accountApi, &AccountApi::passwordResetFailed, this, &LoginController::onPasswordResetFailed);
}

void LoginController::onLoginRequested(int loginType, const QString &account, const QString &password)
{
    if (!m_loginWindow)
        return;
    // Guest mode needs no request: it ends any login locally and closes the window at once.
    if (loginType == Guest) {
        enterGuestMode();
        if (windowVisible())
            callWindow("accept", QString(), false);
        return;
    }
    const QString areaCode = loginType == Phone ? QStringLiteral("86") : QString();
    // The call goes through a ticket so that answersWindow can tell its answer from those of other
    // requests on the same client.
    m_loginRequest.send([&] { return m_accountApi->login(account.trimmed(), password.trimmed(), areaCode); });
}

void LoginController::onRegisterRequested(const QString &userName, const QString &vcode, const QString &password)
{
    if (m_loginWindow)
        m_registerRequest.send(
            [&] { return m_accountApi->registerAccount(userName.trimmed(), vcode.trimmed(), password.trimmed()); });
}

void LoginController::onForgetPasswordRequested(const QString &userName, const QString &vcode,
                                                const QString &newPassword, const QString &confirmPassword)
{
    if (m_loginWindow)
        m_resetRequest.send([&] {
            return m_accountApi->forgetPassword(userName.trimmed(), vcode.trimmed(), newPassword.trimmed(),
                                                confirmPassword.trimmed());
        });
}

void LoginController::onGetVerifyCodeRequested(const QString &userName, int vcodeType, const QString &areaCode)
{
    if (!m_loginWindow)
        return;
    // Types other than 2, 3 and 4 are sent as 1, but the ticket is kept under the type the window
    // asked with. A request of type 7 goes out as 1 and is answered to the window as 7.
    const int sendType = (vcodeType == 2 || vcodeType == 3 || vcodeType == 4) ? vcodeType : 1;
    // A slow answer to an earlier request belongs to the page that made it,
    // not to the page asked last.
    m_codeRequests[vcodeType].send(
        [&] { return m_accountApi->sendVerificationCode(userName.trimmed(), sendType, areaCode.trimmed()); });
}

void LoginController::forgetWindowRequests()
{
    // An answer that arrives after this matches no ticket, so the handlers ignore it.
    for (RequestTicket *ticket : {&m_loginRequest, &m_registerRequest, &m_resetRequest})
        ticket->forget();
    m_codeRequests.clear();
}

bool LoginController::answersWindow(const RequestTicket &ticket) const
{
    return windowVisible() && ticket.isAnswer(m_accountApi);
}

std::optional<int> LoginController::answeredCodeType() const
{
    if (!windowVisible())
        return std::nullopt;
    // Returns the map key, which is the window's own type and may differ from the one sent.
    for (const auto &[type, ticket] : m_codeRequests)
        if (ticket.isAnswer(m_accountApi))
            return type;
    return std::nullopt;
}

QString LoginController::failureText(int errorCode) const
{
    // Code -1 gets the general network text; other codes are translated by apiErrorMessage.
    return errorCode == -1 ? tr("网络异常，请重试") : apiErrorMessage(errorCode);
}

void LoginController::onLoginSuccess(const LoginResponse &response)
{
    // A registration answered with a token is a login too. An answer for a
    // window the user closed meanwhile keeps nothing.
    if (!answersWindow(m_loginRequest) && !answersWindow(m_registerRequest))
        return;
    // Persisting comes first so that listeners of sessionTokenChanged and loginSucceededUpdateUI
    // already see the new login. The window is closed last.
    persistLogin(response);
    setSessionToken(response.token);
    emit loginSucceededUpdateUI(response.userInfo.iconUrl, response.userInfo.nickName);
    callWindow("accept", QString(), false);
}

void LoginController::onLoginFailed(int errorCode, const QString &)
{
    if (answersWindow(m_loginRequest))
        callWindow("setLoginError", failureText(errorCode));
}

void LoginController::onRegisterSuccess(const UserInfo &)
{
    if (!answersWindow(m_registerRequest))
        return;
    // The empty text clears an error left by an earlier attempt before the page changes.
    callWindow("setRegisterError", QString());
    callWindow("switchToLoginPage", QString(), false);
}

void LoginController::onRegisterFailed(int errorCode, const QString &)
{
    if (answersWindow(m_registerRequest))
        callWindow("setRegisterError", failureText(errorCode));
}

void LoginController::onVerificationCodeSent()
{
    if (const auto type = answeredCodeType())
        callWindowInt("onVerifyCodeSendSuccess", *type);
}

void LoginController::onVerificationCodeSendFailed(int errorCode, const QString &)
{
    // Type 1 shows its error on the registration page, all others on the password page.
    if (const auto type = answeredCodeType())
        callWindow(*type == 1 ? "setRegisterError" : "setForgetPasswordError", failureText(errorCode));
}

void LoginController::onPasswordResetSuccess()
{
    if (!answersWindow(m_resetRequest))
        return;
    // A signed-in user is not sent to the login page; the signal leaves the next step to its
    // listeners and the window closes.
    if (isLoggedIn()) {
        emit passwordResetSucceededWhileLoggedIn();
        callWindow("accept", QString(), false);
    } else {
        callWindow("switchToLoginPage", QString(), false);
    }
}

void LoginController::onPasswordResetFailed(int errorCode, const QString &)
{
    if (answersWindow(m_resetRequest))
        callWindow("setForgetPasswordError", failureText(errorCode));
}

// --- logout, expiry and profile synchronisation ----------------------------

void LoginController::logout()
{
    // Without a readable token there is nothing to tell the server, so the session ends locally at
    // once.
    const QString token = readStoredToken();
    if (!m_userApi || token.isEmpty()) {
        clearSession();
        return;
    }
    setSessionToken(token);
    // Disconnecting first keeps a repeated logout from connecting the handler twice.
    disconnect(m_userApi, &UserApi::loggedOut, this, &LoginController::onLogoutFinished);
    disconnect(m_userApi, &UserApi::logoutFailed, this, nullptr);
    connect(m_userApi, &UserApi::loggedOut, this, &LoginController::onLogoutFinished);
    // A failed logout request ends the local session as well, so the user can sign out while
    // offline.
    connect(m_userApi, &UserApi::logoutFailed, this, &LoginController::onLogoutFinished);
    m_logoutRequest.send([this] { return m_userApi->logout(); });
}

void LoginController::onLogoutFinished()
{
    // Only the held session's own logout ends it: the late answer of one
    // whose session has ended meanwhile leaves the next user signed in.
    if (!m_logoutRequest.isAnswer(m_userApi))
        return;
    m_logoutRequest.forget();
    disconnect(m_userApi, &UserApi::loggedOut, this, &LoginController::onLogoutFinished);
    disconnect(m_userApi, &UserApi::logoutFailed, this, nullptr);
    clearSession();
}

void LoginController::onApiTokenInvalid(int, const QString &)
{
    // A request of an earlier session says nothing about the one held now.
    const auto *client = qobject_cast<const ApiManager *>(sender());
    // With no reply to compare, the report is taken as meant for the current session. After
    // clearSession the held token is empty, so further expired answers carrying the old token are
    // ignored and show no second message.
    const QNetworkReply *reply = client ? client->answeredRequest() : nullptr;
    if (reply && reply->request().rawHeader("token") != m_sessionToken.toUtf8())
        return;
    clearSession();
    emit sessionExpiredToastRequested(tr("登录已失效，请重新登录"));
}

void LoginController::restoreSessionOnStart()
{
    if (!m_userApi || !isLoggedIn())
        return;
    const QString uid = loadStoredUserInfo().uid.trimmed();
    // Without a uid the profile cannot be requested, so the stored login is given up and the user
    // is asked to sign in again.
    if (uid.isEmpty()) {
        clearSession();
        emit needReLogin(tr("账号数据异常，请重新登录"));
        return;
    }
    // Set before the request because a failure may be reported from within the call, and
    // onGetUserInfoFailed retries only with a uid here.
    m_syncUid = uid;
    m_syncRetryCount = 0;
    m_userApi->requestUserInfo(uid);
}

bool LoginController::answersSession() const
{
    if (!isLoggedIn())
        return false;
    const QNetworkReply *reply = m_userApi ? m_userApi->answeredRequest() : nullptr;
    if (!reply)
        return true; // failed before it was sent, within this session's call
    // The token a request carried names its session; after a logout or
    // another login the held token differs.
    return !m_sessionToken.isEmpty() && reply->request().rawHeader("token") == m_sessionToken.toUtf8();
}

void LoginController::onUserInfoUpdated(const UserInfo &userInfo)
{
    if (!answersSession())
        return;
    UserInfo record = userInfo;
    const QString storedUid = loadStoredUserInfo().uid.trimmed();
    // A foreign uid is handled as failure -2 with no message: it is retried like other failures
    // and finally reports the general hint. An empty uid on either side does not count as a
    // mismatch.
    if (!storedUid.isEmpty() && !record.uid.trimmed().isEmpty() && record.uid.trimmed() != storedUid) {
        // Another user's profile is no record of this session's user.
        onGetUserInfoFailed(-2, QString());
        return;
    }
    m_syncRetryCount = 0;
    // An empty m_syncUid also stops a retry whose timer is still running.
    m_syncUid.clear();
    // The stored uid is kept when the answer lacks one, since restoreSessionOnStart ends a login
    // that has none.
    if (record.uid.trimmed().isEmpty() && !storedUid.isEmpty())
        record.uid = storedUid;
    storeUserInfo(record);
    emit loginSucceededUpdateUI(record.iconUrl, record.nickName);
}

void LoginController::onGetUserInfoFailed(int errorCode, const QString &message)
{
    if (!isLoggedIn()) {
        m_syncRetryCount = 0;
        m_syncUid.clear();
        return;
    }
    if (!answersSession())
        return;
    if (errorCode == 1003 || errorCode == 1004)
        return; // the token-invalid path ends the session
    ++m_syncRetryCount;
    // The wait grows by one step per failure: step + extra, then 2 x step + extra. A failure with
    // no m_syncUid, from a request outside the start-up synchronisation, is not retried.
    if (m_syncRetryCount <= m_timings.syncMaxRetries && !m_syncUid.trimmed().isEmpty() && m_userApi) {
        const QString uid = m_syncUid;
        // Precise: a coarse timer may fire up to 5% early.
        QTimer::singleShot(m_syncRetryCount * m_timings.syncRetryStepMs + m_timings.syncRetryExtraMs,
                           Qt::PreciseTimer, this, [this, uid] { retryUserInfoSync(uid); });
        return;
    }
    // The third failure ends the synchronisation; later failures report at once.
    m_syncRetryCount = 0;
    m_syncUid.clear();
    QString hint = tr("账号同步失败，请检查网络后重试。");
    // Codes up to 0 with a message use the translated network text, or a general one if there is
    // no translation; positive codes use the service's error text. A code up to 0 without a
    // message keeps the default hint.
    if (errorCode <= 0 && !message.trimmed().isEmpty()) {
        const QString network = networkErrorUserText(message);
        hint = network.isEmpty() ? tr("同步失败，请检查网络。") : network;
    } else if (errorCode > 0) {
        hint = tr("同步失败：%1").arg(apiErrorMessage(errorCode));
    }
    emit profileSyncFromServerFailed(hint);
}

void LoginController::retryUserInfoSync(const QString &uid)
{
    // The state is checked again because the session may have ended, or the synchronisation
    // finished, while the timer ran.
    if (!m_userApi || !isLoggedIn() || m_syncUid.trimmed().isEmpty())
        return;
    // Another user may have signed in since; the uid captured by the timer must still be the
    // current one.
    if (loadStoredUserInfo().uid.trimmed() != uid)
        return;
    // The answer returns to onUserInfoUpdated or onGetUserInfoFailed, which ends the
    // synchronisation or counts the next failure.
    m_userApi->requestUserInfo(uid);
}
