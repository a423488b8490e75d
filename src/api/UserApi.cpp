/*
 * Posts the user's requests and turns each answer into a success or failure signal. A request
 * method checks its input, posts a form or file, and ties the reply to its handler with
 * answerWith. The handler lets acceptReply judge the answer, with a callback that emits the
 * matching failure signal, and emits the success signal only when the answer is accepted. A
 * request that cannot be made emits its failure signal within the call and returns null, so
 * callers must expect the signal before they hold a reply.
 */
#include "api/UserApi.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace EarphoneApi {

namespace {
const QString kNotCreated = QStringLiteral("Network request not created");
}

UserApi::UserApi(QObject *parent) : ApiManager(parent) {}

QNetworkReply *UserApi::requestUserInfo(const QString &uid)
{
    QNetworkReply *reply = postForm(QStringLiteral("home/user/getOtherinfo"), {{QStringLiteral("uid"), uid}});
    if (!reply) {
        // Emitted before this method returns. A RequestTicket still counts it as its own answer,
        // because the ticket is marked as sending while the call runs.
        emit getUserInfoFailed(-1, QString());
        return nullptr;
    }
    answerWith(reply, &UserApi::handleUserInfoResponse);
    return reply;
}

QNetworkReply *UserApi::updateUserInfo(const UserInfo &info)
{
    // Only fields that hold a value are sent, so an empty text, a sex of 0 or an age of 0 or less
    // cannot reset what the service has. For example, nickName "Ann", sex 0 and age 30 post just
    // nickName and age.
    FormFields fields;
    if (!info.iconUrl.isEmpty())
        fields.append({QStringLiteral("iconUrl"), info.iconUrl});
    if (!info.nickName.isEmpty())
        fields.append({QStringLiteral("nickName"), info.nickName});
    if (info.sex != 0)
        fields.append({QStringLiteral("sex"), QString::number(info.sex)});
    if (info.age > 0)
        fields.append({QStringLiteral("age"), QString::number(info.age)});
    if (!info.location.isEmpty())
        fields.append({QStringLiteral("location"), info.location});
    // Code -4 marks input refused before posting, while -1 below means that no reply object was
    // created.
    if (fields.isEmpty()) {
        emit userInfoUpdateFailed(-4, QStringLiteral("No fields to update"));
        return nullptr;
    }
    QNetworkReply *reply = postForm(QStringLiteral("home/user/editUserinfo"), fields);
    if (!reply) {
        emit userInfoUpdateFailed(-1, kNotCreated);
        return nullptr;
    }
    answerWith(reply, &UserApi::handleUpdateUserInfoResponse);
    return reply;
}

QNetworkReply *UserApi::changePassword(const QString &oldPassword, const QString &newPassword)
{
    // Asked before the form is built, so without the means to send passwords neither one is hashed
    // or posted.
    if (!canSendPasswords()) {
        emit passwordChangeFailed(-4, missingSigningKeyText());
        return nullptr;
    }
    const FormFields fields = {
        {QStringLiteral("oldPassword"), hashPassword(oldPassword)},
        {QStringLiteral("newPassword"), hashPassword(newPassword)},
    };
    QNetworkReply *reply = postForm(QStringLiteral("home/user/editPassword"), fields);
    if (!reply) {
        emit passwordChangeFailed(-1, kNotCreated);
        return nullptr;
    }
    answerWith(reply, &UserApi::handleChangePasswordResponse);
    return reply;
}

QNetworkReply *UserApi::changeAccount(const QString &userName, const QString &vcode)
{
    const FormFields fields = {{QStringLiteral("userName"), userName}, {QStringLiteral("vcode"), vcode}};
    QNetworkReply *reply = postForm(QStringLiteral("home/user/editAccount"), fields);
    if (!reply) {
        emit accountChangeFailed(-1, kNotCreated);
        return nullptr;
    }
    answerWith(reply, &UserApi::handleChangeAccountResponse);
    return reply;
}

QNetworkReply *UserApi::logout()
{
    QNetworkReply *reply = postForm(QStringLiteral("home/user/logout"), {});
    if (!reply) {
        emit logoutFailed(-1, QString());
        return nullptr;
    }
    answerWith(reply, &UserApi::handleLogoutResponse);
    return reply;
}

QNetworkReply *UserApi::uploadProfilePicture(const QString &filePath)
{
    // Trimming serves this test only; a path with other characters is passed on exactly as given.
    if (filePath.trimmed().isEmpty()) {
        emit profilePictureUploadFailed(-4, QStringLiteral("Empty file path"));
        return nullptr;
    }
    QNetworkReply *reply = postMultipartFile(QStringLiteral("home/system/picUpload"), QStringLiteral("image"), filePath);
    if (!reply) {
        emit profilePictureUploadFailed(-1, kNotCreated);
        return nullptr;
    }
    answerWith(reply, &UserApi::handleProfilePictureUploadResponse);
    return reply;
}

void UserApi::handleUserInfoResponse()
{
    ApiResult r;
    if (!acceptReply(&r, [this](int c, const QString &m) { emit getUserInfoFailed(c, m); }))
        return;
    // If the data is not an object, this is an empty one, and the signal carries a record of empty
    // texts and zeros. Listeners that depend on the uid must check it.
    const QJsonObject data = r.data.toObject();
    const QJsonValue user = data.value(QStringLiteral("userInfo"));
    emit userInfoUpdated(UserInfo::fromJson(user.isObject() ? user.toObject() : data));
}

void UserApi::handleUpdateUserInfoResponse()
{
    ApiResult r;
    if (acceptReply(&r, [this](int c, const QString &m) { emit userInfoUpdateFailed(c, m); }))
        emit userInfoUpdateSuccess();
}

void UserApi::handleChangePasswordResponse()
{
    ApiResult r;
    // The callback has already emitted the failure when `ok` is false. Codes 2038 and 2042 get
    // translated texts in place of the reply's message; other codes keep theirs.
    const bool ok = acceptReply(&r, [this](int c, const QString &m) {
        if (c == 2038)
            emit passwordChangeFailed(c, QCoreApplication::translate("EarphoneApi::UserApi", "原始密码输入错误"));
        else if (c == 2042)
            emit passwordChangeFailed(c, QCoreApplication::translate("EarphoneApi::UserApi", "修改失败"));
        else
            emit passwordChangeFailed(c, m);
    });
    if (ok)
        emit passwordChanged();
}

void UserApi::handleChangeAccountResponse()
{
    ApiResult r;
    if (acceptReply(&r, [this](int c, const QString &m) { emit accountChangeFailed(c, m); }))
        emit accountChanged(r.message);
}

void UserApi::clearTokenOfAnsweredRequest()
{
    // The token the request carried is the one it ends; a later session's
    // token in this client stays.
    if (answersHeldSession())
        token.clear();
}

void UserApi::handleLogoutResponse()
{
    ApiResult r;
    // A failed logout returns here with this client's token untouched.
    if (!acceptReply(&r, [this](int c, const QString &m) { emit logoutFailed(c, m); }, true))
        return;
    // Cleared before the signal, so that a directly connected slot finds the ended session's token
    // already gone from this client.
    clearTokenOfAnsweredRequest();
    emit loggedOut();
}

void UserApi::handleDeleteAccountResponse()
{
    ApiResult r;
    if (!acceptReply(&r, [this](int c, const QString &m) { emit accountDeleteFailed(c, m); }, true))
        return;
    clearTokenOfAnsweredRequest();
    emit accountDeleted();
}

void UserApi::handleProfilePictureUploadResponse()
{
    ApiResult r;
    if (!acceptReply(&r, [this](int c, const QString &m) { emit profilePictureUploadFailed(c, m); }))
        return;
    // A missing, non-string or blank path, such as "  ", ends as an empty address and is reported
    // as a failure with code -2. An uploaded signal therefore never carries an empty address.
    const QJsonValue path = r.data.toObject().value(QStringLiteral("path"));
    const QString url = path.isString() ? path.toString().trimmed() : QString();
    if (url.isEmpty()) {
        emit profilePictureUploadFailed(
            -2, QCoreApplication::translate("EarphoneApi::UserApi", "服务器未返回图片地址"));
        return;
    }
    emit profilePictureUploaded(url);
}

} // namespace EarphoneApi
