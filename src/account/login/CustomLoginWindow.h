#pragma once

#include <QDialog>

class QFrame;
class QStackedWidget;
class QToolButton;
class widgetForgotpassMoudle;
class widgetLoginMoudle;
class widgetRegisterMoudle;

// How the user signs in; carried by loginRequested.
enum class LoginType : int { Phone = 0, Email = 1, Guest = 2 };
// Which page asked for a code; carried by getVerifyCodeRequested. The
// profile dialogs' ChangeAccount never comes from the login dialog.
enum class VerifyCodeType : int { Register = 1, ForgotPassword = 2, ChangeAccount = 3 };

// The frameless login dialog: the login, register and forgot-password pages
// in a stack. It sends nothing and checks nothing itself: it passes the
// pages' requests on and takes the login controller's answers through its
// slots.
class CustomLoginWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CustomLoginWindow(QWidget *parent = nullptr);

    QStackedWidget *pageStack = nullptr;
    QFrame *contentPanel = nullptr;
    QToolButton *closeButton = nullptr;
    widgetLoginMoudle *loginPage = nullptr;
    widgetRegisterMoudle *registerPage = nullptr;
    widgetForgotpassMoudle *forgotPage = nullptr;

signals:
    void loginRequested(int loginType, const QString &account, const QString &password);
    void registerRequested(const QString &userName, const QString &vcode, const QString &password);
    void forgetPasswordRequested(const QString &userName, const QString &vcode, const QString &newPassword,
                                 const QString &confirmPassword);
    void getVerifyCodeRequested(const QString &userName, int vcodeType, const QString &areaCode);

public slots:
    void setLoginError(const QString &msg);
    void setRegisterError(const QString &msg);
    void setForgetPasswordError(const QString &msg);
    void onVerifyCodeSendSuccess(int vcodeType);
    void switchToLoginPage();
    void switchToForgotPasswordPage();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    void wirePages();
    void updateDefaultButton();
    void showRegisterPage(int index);
    void showForgotPage(int index);
    void leaveForgotPage();
    void leaveRegisterPage(int index);
};
