/*
 * Keeps the sign-in page's widgets and current login type as public members, with the type shared
 * by the tabs, the checks and the button caption. Input leaves through loginRequested, and
 * setLoginError brings the page back to a usable state afterwards.
 */
#pragma once

#include <QWidget>

class LoginAgreementCheck;
class LoginGradientButton;
class LoginTabButton;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

// Page 0 of the login dialog: phone, e-mail or guest sign-in. It checks what
// was typed and emits loginRequested; it sends nothing itself.
class widgetLoginMoudle : public QWidget
{
    Q_OBJECT
public:
    explicit widgetLoginMoudle(QWidget *parent = nullptr);

    void setLoginType(int type);
    void resetInputs();
    // Has no effect while the login button is disabled.
    void refreshLoginButtonText();
    void retranslateUi();

    QButtonGroup *typeGroup = nullptr;
    LoginTabButton *phoneTab = nullptr;
    LoginTabButton *emailTab = nullptr;
    LoginTabButton *guestTab = nullptr;
    QWidget *formHolder = nullptr;
    QStackedWidget *formStack = nullptr;
    QWidget *guestPanel = nullptr;
    QWidget *accountPanel = nullptr;
    QLabel *guestHintLabel = nullptr;
    QWidget *bottomSpacer = nullptr;
    QLabel *areaCodeLabel = nullptr;
    QLineEdit *accountEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QToolButton *passwordToggle = nullptr;
    QLabel *noAccountLabel = nullptr;
    QLabel *registerLink = nullptr;
    QLabel *forgotLink = nullptr;
    LoginGradientButton *loginButton = nullptr;
    QLabel *errorLabel = nullptr;
    LoginAgreementCheck *agreementCheck = nullptr;
    QLabel *agreementLabel = nullptr;
    QWidget *agreementRow = nullptr;
    // 0 phone, 1 e-mail, 2 guest, the same numbers as the ids in typeGroup. Set it through
    // setLoginType, which also updates the panel and the agreement row.
    int loginType = 0;

signals:
    // For types 0 and 1 both strings are trimmed and non-empty, and the account fits its type; for
    // type 2 both are empty.
    void loginRequested(int loginType, const QString &account, const QString &password);
    // Index is 0 or 1, the account type to register with.
    void onRegisterLink(int Index);
    void onForgotPasswordLink(int Index);

public slots:
    // Enables the login button on each call, even for an empty msg.
    void setLoginError(const QString &msg);
    void onLoginTypeChanged(QAbstractButton *button);
    void onLoginClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    void buildAccountPanel();
    void buildGuestPanel();
    void connectUi();
    void repaintTabs();
};
