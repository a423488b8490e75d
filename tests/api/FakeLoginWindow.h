/*
 * Plays the dialog's part without any widgets. A test emits a request signal as the user's click
 * would, the controller answers through a slot, and the slot appends one text to `calls`, so the
 * list shows which calls came and in what order. Slots with an argument put it behind a colon.
 */
#pragma once

#include <QObject>
#include <QStringList>

// Stands in for the login dialog: the signals the controller listens to, the
// slots it calls (recorded in `calls`), and a "visible" property.
class FakeLoginWindow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible MEMBER visible)

public:
    bool visible = true;
    bool accepted = false;
    QStringList calls;

signals:
    void loginRequested(int loginType, const QString &account, const QString &password);
    void registerRequested(const QString &userName, const QString &vcode, const QString &password);
    void forgetPasswordRequested(const QString &userName, const QString &vcode, const QString &newPassword,
                                 const QString &confirmPassword);
    void getVerifyCodeRequested(const QString &userName, int vcodeType, const QString &areaCode);

public slots:
    void setLoginError(const QString &message) { calls << "setLoginError:" + message; }
    void setRegisterError(const QString &message) { calls << "setRegisterError:" + message; }
    void setForgetPasswordError(const QString &message) { calls << "setForgetPasswordError:" + message; }
    // Keeps the code type in the text: type 1 gives "codeSent:1".
    void onVerifyCodeSendSuccess(int vcodeType) { calls << QStringLiteral("codeSent:%1").arg(vcodeType); }
    void switchToLoginPage() { calls << "switchToLoginPage"; }
    void accept()
    {
        // Nothing here sets these two back, so a test that logs in again sets `visible` to true
        // itself.
        accepted = true;
        visible = false;
        calls << "accept";
    }
};
