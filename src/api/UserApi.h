/*
 * Offers the signed-in user's requests as methods that return the pending reply, while the outcome
 * arrives through a pair of success and failure signals. Handlers run when a reply is answered and
 * use ApiManager's state for that reply, so they are not meant to be called directly.
 */
#pragma once

#include "api/ApiManager.h"
#include "api/UserInfo.h"

namespace EarphoneApi {

// The signed-in user: profile, avatar, password, account name and logout.
// Every path carries the session token.
class UserApi : public ApiManager
{
    Q_OBJECT

public:
    explicit UserApi(QObject *parent = nullptr);

    // Null means that nothing was sent and the matching failure signal has already been emitted,
    // so connect to the signals before calling.
    QNetworkReply *requestUserInfo(const QString &uid);
    QNetworkReply *updateUserInfo(const EarphoneApi::UserInfo &info);
    QNetworkReply *changePassword(const QString &oldPassword, const QString &newPassword);
    QNetworkReply *changeAccount(const QString &userName, const QString &vcode);
    QNetworkReply *logout();
    QNetworkReply *uploadProfilePicture(const QString &filePath);

signals:
    void userInfoUpdated(const EarphoneApi::UserInfo &userInfo);
    void getUserInfoFailed(int errorCode, const QString &message);
    void userInfoUpdateSuccess();
    void userInfoUpdateFailed(int errorCode, const QString &message);
    void profilePictureUploaded(const QString &imageUrl);
    void profilePictureUploadFailed(int errorCode, const QString &message);
    void passwordChanged();
    void passwordChangeFailed(int errorCode, const QString &message);
    void accountChanged(const QString &message);
    void accountChangeFailed(int errorCode, const QString &message);
    void loggedOut();
    void logoutFailed(int errorCode, const QString &message);
    void accountDeleted();
    void accountDeleteFailed(int errorCode, const QString &message);

public slots:
    void handleUserInfoResponse();
    void handleUpdateUserInfoResponse();
    void handleChangePasswordResponse();
    void handleChangeAccountResponse();
    void handleLogoutResponse();
    void handleDeleteAccountResponse();
    void handleProfilePictureUploadResponse();

private:
    // Call it only from a handler, while its reply is being answered: it compares that request's
    // session with the one held now.
    void clearTokenOfAnsweredRequest();
};

} // namespace EarphoneApi
