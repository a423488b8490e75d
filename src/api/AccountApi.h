/*
 * Declares the account calls as asynchronous pairs: a request method hands back the QNetworkReply,
 * and the outcome is reported later through a success or a failure signal. The handler slots take
 * no arguments, so which reply they work on must come from the connection or the object's state.
 * Failures carry an error code and a message.
 */
#pragma once

#include "api/ApiManager.h"
#include "api/LoginResponse.h"
#include "api/UserInfo.h"

namespace EarphoneApi {

// The "vcodeType" of a verification-code request.
enum class VerifyCodeType : int {
    // The numbers are explicit because they are sent to the service. sendVerificationCode takes a
    // plain int and a scoped enum does not convert by itself, so a caller casts: ForgotPassword
    // becomes 2.
    Register = 1,
    ForgotPassword = 2,
    ChangeAccount = 3,
};

// Account operations that need no session: login, registration,
// verification codes and password reset.
class AccountApi : public ApiManager
{
    Q_OBJECT

public:
    explicit AccountApi(QObject *parent = nullptr);

    QNetworkReply *login(const QString &account, const QString &password, const QString &areaCode);
    QNetworkReply *registerAccount(const QString &userName, const QString &vcode, const QString &password);
    QNetworkReply *sendVerificationCode(const QString &userName, int vcodeType, const QString &areaCode);
    QNetworkReply *forgetPassword(const QString &userName, const QString &vcode, const QString &password,
                                  const QString &confirmPassword);

signals:
    // Payload types are written with their namespace because Qt matches string-based connections
    // by the spelled type name.
    void loginSuccess(const EarphoneApi::LoginResponse &response);
    void loginFailed(int errorCode, const QString &message);
    void registerSuccess(const EarphoneApi::UserInfo &userInfo);
    void registerFailed(int errorCode, const QString &message);
    void verificationCodeSent();
    void verificationCodeSendFailed(int errorCode, const QString &message);
    void passwordResetSuccess();
    void passwordResetFailed(int errorCode, const QString &message);
    void thirdPartyLoginSuccess(const EarphoneApi::LoginResponse &response);
    void thirdPartyLoginFailed(int errorCode, const QString &message);

public slots:
    void handleLoginResponse();
    void handleRegisterResponse();
    void handleVerificationCodeResponse();
    void handleForgetPasswordResponse();
    void handleThirdPartyLoginResponse();

private:
    // Reads a login reply; false with the failure emitted through `fail`.
    template <typename Fail>
    bool readLogin(LoginResponse *response, Fail fail);
};

} // namespace EarphoneApi
