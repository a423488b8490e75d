/*
 * Exposes the page's widgets, account type and countdown state as public members, with the widget
 * pointers filled in by the constructor. Checked requests leave as signals, and the result comes
 * back through the slots for the error text and the countdown.
 */
#pragma once

#include <QWidget>

class AuthGradientCapsuleButton;
class LoginGradientButton;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// Page 2 of the login dialog: a new password for an existing account, with
// a verification code. It checks what was typed and emits; it sends nothing.
class widgetForgotpassMoudle : public QWidget
{
    Q_OBJECT
public:
    explicit widgetForgotpassMoudle(QWidget *parent = nullptr);

    void setAccountType(int type);
    void resetInputs();
    void retranslateUi();

    QLabel *areaCodeLabel = nullptr;
    QLineEdit *accountEdit = nullptr;
    QLineEdit *codeEdit = nullptr;
    AuthGradientCapsuleButton *getCodeButton = nullptr;
    QLineEdit *newPasswordEdit = nullptr;
    QLineEdit *confirmEdit = nullptr;
    QToolButton *newPasswordToggle = nullptr;
    QToolButton *confirmToggle = nullptr;
    LoginGradientButton *confirmButton = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *backLink = nullptr;
    QLabel *errorLabel = nullptr;
    // 0 is phone, other values e-mail. Change it through setAccountType, or the area code and
    // placeholder no longer match the rule applied.
    int accountType = 0;
    QTimer *countdownTimer = nullptr;
    // Seconds left for the code button, read together with countdownTimer's active state.
    int countdownSeconds = 0;

signals:
    // Carries trimmed, non-empty values; the two passwords match and pass the policy. The confirm
    // button is already disabled when this is emitted.
    void forgetPasswordRequested(const QString &userName, const QString &vcode, const QString &newPassword,
                                 const QString &confirmPassword);
    // userName is trimmed and has passed the rule for the current account type.
    void getVerifyCodeRequested(const QString &userName);
    void backToLogin();

public slots:
    void setForgetPasswordError(const QString &msg);
    void startGetCodeCountdown();
    void stopGetCodeCountdown();
    void onConfirmClicked();
    void onGetCodeClicked();
    void onVerifyCodeCountdown();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    QWidget *buildColumn();
    QLineEdit *addPasswordField(QWidget *column, const QString &placeholder, QToolButton **toggle);
    void connectUi();
    QString accountRuleMessage(const QString &account) const;
};
