#pragma once

#include "api/ApiTimings.h"
#include "api/LoginResponse.h"
#include "api/RequestTicket.h"
#include "api/UserInfo.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <map>
#include <optional>

namespace Platform {
class DataProtection;
}

namespace EarphoneApi {
class AccountApi;
class UserApi;
class EqApi;
class FirmwareApi;
} // namespace EarphoneApi

// Owns the four service clients and the user's session: keeps the token in
// the clients, stores it protected for the current user, restores and checks
// it at start-up, drives the login window and ends the session on logout or
// when the service declares the token invalid.
//
// The login window is any object with the signals loginRequested(int,
// QString, QString), registerRequested(QString, QString, QString),
// forgetPasswordRequested(QString, QString, QString, QString) and
// getVerifyCodeRequested(QString, int, QString), the slots setLoginError,
// setRegisterError, setForgetPasswordError (QString), onVerifyCodeSendSuccess
// (int), switchToLoginPage() and accept(), and a "visible" property; it is
// reached through the meta-object system so that this library needs no
// widgets.
class LoginController : public QObject
{
    Q_OBJECT

public:
    enum LoginType : int { Phone = 0, Email = 1, Guest = 2 };

    // `protection` (not owned) defaults to the current user's protector.
    explicit LoginController(QObject *parent = nullptr, Platform::DataProtection *protection = nullptr);

    bool isLoggedIn() const;
    bool isGuestMode() const;
    // False while the session lives only in memory: its token is still
    // being protected, or could not be.
    bool isSessionRemembered() const { return !m_memorySession; }
    EarphoneApi::UserInfo loadStoredUserInfo() const;

    void attachLoginWindow(QObject *window);
    void logout();
    void applyLanguageToApis();

    EarphoneApi::AccountApi *accountApi() const { return m_accountApi; }
    EarphoneApi::UserApi *userApi() const { return m_userApi; }
    EarphoneApi::EqApi *eqApi() const { return m_eqApi; }
    EarphoneApi::FirmwareApi *firmwareApi() const { return m_firmwareApi; }

    void setSessionTimings(const EarphoneApi::SessionTimings &timings) { m_timings = timings; }

    static QString protectionDescription() { return QStringLiteral("KAVRO_Login"); }

signals:
    void sessionTokenChanged(const QString &token);
    void loginSucceededUpdateUI(const QString &iconUrl, const QString &nickName);
    void guestModeEntered();
    void loggedOut();
    void needReLogin(const QString &message);
    void profileSyncFromServerFailed(const QString &hint);
    void sessionExpiredToastRequested(const QString &message);
    void passwordResetSucceededWhileLoggedIn();
    // The login holds for this run only: it could not be stored protected.
    void sessionNotRemembered(const QString &message);

public slots:
    void onLoginRequested(int loginType, const QString &account, const QString &password);
    void onRegisterRequested(const QString &userName, const QString &vcode, const QString &password);
    void onForgetPasswordRequested(const QString &userName, const QString &vcode, const QString &newPassword,
                                   const QString &confirmPassword);
    void onGetVerifyCodeRequested(const QString &userName, int vcodeType, const QString &areaCode);
    void onLoginSuccess(const EarphoneApi::LoginResponse &response);
    void onLoginFailed(int errorCode, const QString &message);
    void onRegisterSuccess(const EarphoneApi::UserInfo &userInfo);
    void onRegisterFailed(int errorCode, const QString &message);
    void onVerificationCodeSent();
    void onVerificationCodeSendFailed(int errorCode, const QString &message);
    void onPasswordResetSuccess();
    void onPasswordResetFailed(int errorCode, const QString &message);
    void onApiTokenInvalid(int errorCode, const QString &message);
    void onLogoutFinished();
    void onUserInfoUpdated(const EarphoneApi::UserInfo &userInfo);
    void onGetUserInfoFailed(int errorCode, const QString &message);

private:
    void createClients();
    void setSessionToken(const QString &token);
    void clearSession();
    void enterGuestMode();
    void persistLogin(const EarphoneApi::LoginResponse &response);
    void storeUserInfo(const EarphoneApi::UserInfo &info);
    QString readStoredToken() const;
    // Protects the token (when given) and the user record on the worker;
    // storeProtected takes the answer back on this thread.
    void protectInBackground(const std::optional<QString> &token, const EarphoneApi::UserInfo &user);
    void storeProtected(quint64 session, quint64 request, bool withToken, const std::optional<QString> &token,
                        const std::optional<QString> &user);
    QString unprotectString(const QString &text) const;
    void forgetMemorySession();
    // Ends the stored and in-memory login and the running synchronisation.
    void dropLogin();
    void restoreSessionOnStart();
    void retryUserInfoSync(const QString &uid);
    QString failureText(int errorCode) const;
    // The page type of the window's code request being answered; empty for
    // a request of a closed or earlier window, or one the window did not make.
    std::optional<int> answeredCodeType() const;
    bool windowVisible() const;
    // The answer being given is the one `ticket` made, and its window is open.
    bool answersWindow(const EarphoneApi::RequestTicket &ticket) const;
    // The profile answer being given was asked for in the session held now.
    bool answersSession() const;
    void forgetWindowRequests();
    void callWindow(const char *method, const QString &text = QString(), bool withText = true);
    void callWindowInt(const char *method, int value);

    EarphoneApi::AccountApi *m_accountApi = nullptr;
    EarphoneApi::UserApi *m_userApi = nullptr;
    EarphoneApi::EqApi *m_eqApi = nullptr;
    EarphoneApi::FirmwareApi *m_firmwareApi = nullptr;
    QPointer<QObject> m_loginWindow;
    // The attached window's requests; an answer to any other goes nowhere.
    EarphoneApi::RequestTicket m_loginRequest;
    EarphoneApi::RequestTicket m_registerRequest;
    EarphoneApi::RequestTicket m_resetRequest;
    // By the page type that asked: each page waits for its newest request.
    std::map<int, EarphoneApi::RequestTicket> m_codeRequests;
    // The held session's logout on its way.
    EarphoneApi::RequestTicket m_logoutRequest;
    QString m_sessionToken;
    QString m_syncUid;
    int m_syncRetryCount = 0;

    Platform::DataProtection *m_protection;
    EarphoneApi::SessionTimings m_timings;
    // A session whose token could not be stored protected, or is being
    // protected, lives here.
    bool m_memorySession = false;
    bool m_tokenPending = false;
    QString m_memoryToken;
    std::optional<EarphoneApi::UserInfo> m_memoryUser;
    // Names the session held: a protected answer of another one is dropped.
    quint64 m_session = 0;
    // The newest user record sent to be protected; an older one's answer
    // stores nothing.
    quint64 m_userRecordRequest = 0;
    // One thread: creating the key may write and sync a file. Going, it
    // waits for a running job, which uses the protector; the job's answer,
    // queued to this object, goes unheard.
    QThreadPool m_protectWorker;
};
