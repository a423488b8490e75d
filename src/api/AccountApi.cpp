/*
 * Posts the account forms and turns each answer into a success or failure signal. Every request
 * follows one path: postForm sends the fields, answerWith ties the reply to a handler, and the
 * handler goes on only if acceptReply returns true. A null return from a request means its failure
 * signal has already been emitted. Handlers that receive a usable token store it in token before
 * they emit success, so connected slots already find it there.
 */
#include "api/AccountApi.h"

#include <QJsonObject>
#include <QNetworkReply>

namespace EarphoneApi {

AccountApi::AccountApi(QObject *parent) : ApiManager(parent) {}

QNetworkReply *AccountApi::login(const QString &account, const QString &password, const QString &areaCode)
{
    // Checked before the form is built, so without the means to send passwords nothing is posted.
    // This failure carries code -4, while a request that postForm couldn't start carries -1.
    if (!canSendPasswords()) {
        emit loginFailed(-4, missingSigningKeyText());
        return nullptr;
    }
    // The password goes into the form only as the result of hashPassword. An empty areaCode is
    // replaced by defaultAreaCode.
    const FormFields fields = {
        {QStringLiteral("loginType"), QStringLiteral("1")},
        {QStringLiteral("areaCode"), areaCode.isEmpty() ? defaultAreaCode : areaCode},
        {QStringLiteral("userName"), account},
        {QStringLiteral("password"), hashPassword(password)},
    };
    QNetworkReply *reply = postForm(QStringLiteral("home/account/login"), fields);
    if (!reply) {
        emit loginFailed(-1, QString());
        return nullptr;
    }
    answerWith(reply, &AccountApi::handleLoginResponse);
    return reply;
}

QNetworkReply *AccountApi::registerAccount(const QString &userName, const QString &vcode, const QString &password)
{
    if (!canSendPasswords()) {
        emit registerFailed(-4, missingSigningKeyText());
        return nullptr;
    }
    const FormFields fields = {
        {QStringLiteral("userName"), userName},
        {QStringLiteral("vcode"), vcode},
        {QStringLiteral("password"), hashPassword(password)},
    };
    QNetworkReply *reply = postForm(QStringLiteral("home/account/register"), fields);
    if (!reply) {
        emit registerFailed(-1, QString());
        return nullptr;
    }
    answerWith(reply, &AccountApi::handleRegisterResponse);
    return reply;
}

// Carries no password, so it skips the canSendPasswords check the other requests make. A blank
// areaCode is left out of the form, whereas login fills in a default.
QNetworkReply *AccountApi::sendVerificationCode(const QString &userName, int vcodeType, const QString &areaCode)
{
    FormFields fields = {
        {QStringLiteral("userName"), userName},
        {QStringLiteral("vcodeType"), QString::number(vcodeType)},
    };
    if (!areaCode.trimmed().isEmpty())
        fields.append({QStringLiteral("areaCode"), areaCode.trimmed()});
    QNetworkReply *reply = postForm(QStringLiteral("home/account/sendVerify"), fields);
    if (!reply) {
        emit verificationCodeSendFailed(-1, QString());
        return nullptr;
    }
    answerWith(reply, &AccountApi::handleVerificationCodeResponse);
    return reply;
}

QNetworkReply *AccountApi::forgetPassword(const QString &userName, const QString &vcode, const QString &password,
                                          const QString &confirmPassword)
{
    if (!canSendPasswords()) {
        emit passwordResetFailed(-4, missingSigningKeyText());
        return nullptr;
    }
    const FormFields fields = {
        {QStringLiteral("userName"), userName},
        {QStringLiteral("vcode"), vcode},
        {QStringLiteral("password"), hashPassword(password)},
        {QStringLiteral("surePassword"), hashPassword(confirmPassword)},
    };
    QNetworkReply *reply = postForm(QStringLiteral("home/account/forgetPwd"), fields);
    if (!reply) {
        emit passwordResetFailed(-1, QString());
        return nullptr;
    }
    answerWith(reply, &AccountApi::handleForgetPasswordResponse);
    return reply;
}

// Shared by both login handlers, which pass in their own failure signal as fail. The response is
// filled before its token is checked, so callers may use it only when this returns true. A token
// that isn't usable is reported as -1 and leaves the stored one in place.
template <typename Fail>
bool AccountApi::readLogin(LoginResponse *response, Fail fail)
{
    ApiResult result;
    if (!acceptReply(&result, fail))
        return false;
    *response = LoginResponse::fromJson(result.data.toObject());
    if (!LoginResponse::isUsableToken(response->token)) {
        fail(-1, QString());
        return false;
    }
    token = response->token;
    return true;
}

void AccountApi::handleLoginResponse()
{
    LoginResponse response;
    if (readLogin(&response, [this](int c, const QString &m) { emit loginFailed(c, m); }))
        emit loginSuccess(response);
}

void AccountApi::handleThirdPartyLoginResponse()
{
    LoginResponse response;
    if (readLogin(&response, [this](int c, const QString &m) { emit thirdPartyLoginFailed(c, m); })) {
        // Both signals are emitted, the specific one first, so code listening for loginSuccess
        // hears of either kind of login.
        emit thirdPartyLoginSuccess(response);
        emit loginSuccess(response);
    }
}

void AccountApi::handleRegisterResponse()
{
    ApiResult result;
    if (!acceptReply(&result, [this](int c, const QString &m) { emit registerFailed(c, m); }))
        return;
    // Data that isn't a JSON object becomes an empty object here, so the lookups below find
    // nothing instead of failing.
    const QJsonObject data = result.data.toObject();
    const QJsonValue user = data.value(QStringLiteral("userInfo"));
    // The user's fields may sit in a nested userInfo object or directly in data; both forms are
    // read.
    const UserInfo info = UserInfo::fromJson(user.isObject() ? user.toObject() : data);
    const QJsonValue tokenValue = data.value(QStringLiteral("token"));
    const QString newToken = tokenValue.isString() ? tokenValue.toString().trimmed() : QString();
    // A registration that brings a usable token also counts as a login, and loginSuccess comes
    // before registerSuccess. Without such a token only registerSuccess is emitted and token stays
    // as it was.
    if (data.contains(QStringLiteral("token")) && LoginResponse::isUsableToken(newToken)) {
        token = newToken;
        emit loginSuccess(LoginResponse{newToken, info});
    }
    emit registerSuccess(info);
}

void AccountApi::handleVerificationCodeResponse()
{
    ApiResult result;
    if (acceptReply(&result, [this](int c, const QString &m) { emit verificationCodeSendFailed(c, m); }))
        emit verificationCodeSent();
}

// Reports only the outcome: a reset stores no token and emits no login signal.
void AccountApi::handleForgetPasswordResponse()
{
    ApiResult result;
    if (acceptReply(&result, [this](int c, const QString &m) { emit passwordResetFailed(c, m); }))
        emit passwordResetSuccess();
}

} // namespace EarphoneApi
