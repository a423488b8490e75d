#pragma once

#include <QWidget>

class AuthGradientCapsuleButton;
class LoginAgreementCheck;
class LoginGradientButton;
class RegisterGuestTabLabel;
class RegisterTabButton;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QTimer;

// Page 1 of the login dialog: a new account by phone or e-mail with a
// verification code. It checks what was typed and emits; it sends nothing.
class widgetRegisterMoudle : public QWidget
{
    Q_OBJECT
public:
    explicit widgetRegisterMoudle(QWidget *parent = nullptr);

    void setAccountType(int type);
    void retranslateUi();

    QButtonGroup *typeGroup = nullptr;
    RegisterTabButton *phoneTab = nullptr;
    RegisterTabButton *emailTab = nullptr;
    RegisterGuestTabLabel *guestTab = nullptr;
    QLabel *areaCodeLabel = nullptr;
    QLineEdit *accountEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLineEdit *confirmEdit = nullptr;
    QLineEdit *codeEdit = nullptr;
    AuthGradientCapsuleButton *getCodeButton = nullptr;
    QLabel *haveAccountLabel = nullptr;
    QLabel *loginLink = nullptr;
    LoginGradientButton *registerButton = nullptr;
    QLabel *errorLabel = nullptr;
    LoginAgreementCheck *agreementCheck = nullptr;
    QLabel *agreementLabel = nullptr;
    QWidget *agreementRow = nullptr;
    int accountType = 0;
    QTimer *countdownTimer = nullptr;
    int countdownSeconds = 0;

signals:
    void registerRequested(const QString &userName, const QString &vcode, const QString &password);
    void getVerifyCodeRequested(const QString &userName, const QString &areaCode);
    void onLoginLink(int Index);

public slots:
    void setRegisterError(const QString &msg);
    void startGetCodeCountdown();
    void stopGetCodeCountdown();
    void onRegisterTypeChanged(QAbstractButton *button);
    void onGetVerificationCode();
    void onVerifyCodeCountdown();
    void onRegisterClicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    QWidget *buildColumn();
    void connectUi();
    void repaintTabs();
    // The message of the account rule for the current type; empty when valid.
    QString accountRuleMessage(const QString &account) const;
};
