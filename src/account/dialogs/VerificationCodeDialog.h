#pragma once

#include "account/dialogs/AccountRequestDialog.h"

class QLineEdit;
class QPushButton;
class QTimer;

// The e-mail and phone dialogs: an address, a verification code asked for
// by the get-code button and a 60 s countdown once the code was sent.
class VerificationCodeDialog : public AccountRequestDialog
{
    Q_OBJECT
public:
    explicit VerificationCodeDialog(QWidget *parent = nullptr);

    QString codeText() const;

    QLineEdit *codeEdit = nullptr;
    QPushButton *getCodeButton = nullptr;
    QTimer *countdownTimer = nullptr;
    int countdownRemaining = 0;

public slots:
    void onSendCodeSucceeded();
    void onSendCodeFailed(int errorCode, const QString &message);
    void reject() override;

protected:
    virtual bool addressValid() const = 0;
    virtual QLineEdit *addressEdit() const = 0;
    // Emits the dialog's own code request and submit signals.
    virtual void requestCode() = 0;
    virtual void submit() = 0;

    // The code row: a 204 px box with the code edit and the get-code button.
    QWidget *buildCodeRow();
    // Connects the address edit, the code edit, the get-code button and the
    // timer; run once both edits exist.
    void wireCodeControls();
    void onSubmitClicked();
    void refreshCodeButton();
    void resetCountdown();
    QString countdownText(int seconds) const;
    QString idleCodeText() const;
    QString ownText(const char *source) const;

private:
    void onCodeClicked();
    void onTick();
};

// The transparent edit inside the dialogs' filled boxes.
QString transparentFieldStyle();
