/*
 * Runs the verification code part of a dialog whose address field comes from a subclass. The
 * subclass constructor creates its address edit, calls buildCodeRow() and then wireCodeControls().
 * A click on the get-code button leads to requestCode(), and the countdown starts only when
 * onSendCodeSucceeded() is called. While countdownTimer is active it owns the button's text and
 * enabled state; at other times addressValid() decides whether the button can be clicked.
 */
#include "account/dialogs/VerificationCodeDialog.h"

#include "account/ProfileEditDialogStyle.h"
#include "ui/widgets/PaintHelpers.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

QString transparentFieldStyle()
{
    return QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; font-family: %1;"
                          " font-size: 14px; color: #FFFFFF; font-weight: 400; }")
               .arg(uiFontFamilyList())
        + ProfileEditDialogStyle::placeholderSizeRule();
}

namespace {

QString codeButtonStyle()
{
    auto gradient = [](const char *a, const char *b, const char *c) {
        return QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:0.55 %2,"
                              " stop:1 %3);")
            .arg(QLatin1String(a), QLatin1String(b), QLatin1String(c));
    };
    // The arg() call with several strings fills all places in one pass, in the order normal
    // gradient, font list, hover gradient, pressed gradient.
    return QStringLiteral("QPushButton { %1 border-radius: 22px; font-family: %2; font-size: 12px; line-height: 17px;"
                          " text-align: center; color: #FFFFFF; font-weight: 400; border: none; outline: none; }"
                          "QPushButton:hover { %3 }QPushButton:pressed { %4 }"
                          "QPushButton:disabled { color: rgba(255, 255, 255, 0.45); background: rgba(255, 255, 255, 0.10); }")
        .arg(gradient("#2E6BFF", "#7A5CFF", "#FF2855"), uiFontFamilyList(), gradient("#3B78FF", "#8A6BFF", "#FF3D67"),
             gradient("#245BDE", "#684BE0", "#E51F49"));
}

} // namespace

VerificationCodeDialog::VerificationCodeDialog(QWidget *parent)
    : AccountRequestDialog(parent)
{
}

QString VerificationCodeDialog::codeText() const
{
    return codeEdit ? codeEdit->text().trimmed() : QString();
}

// The texts are the concrete dialog's, in its own translation context.
QString VerificationCodeDialog::ownText(const char *source) const
{
    // metaObject() is virtual. In a subclass constructor, where buildCodeRow() is called, it
    // already names the subclass; called from this class's own constructor it would name
    // VerificationCodeDialog and look in the wrong context.
    return QCoreApplication::translate(metaObject()->className(), source);
}

QString VerificationCodeDialog::countdownText(int seconds) const
{
    return ownText("%1s").arg(seconds);
}

QString VerificationCodeDialog::idleCodeText() const
{
    return ownText("获取验证码");
}

// Creates codeEdit, getCodeButton and countdownTimer, which stay null until then. The 204 px box,
// the 12 px gap and the 116 px button fill the 332 px of the row exactly.
QWidget *VerificationCodeDialog::buildCodeRow()
{
    auto *row = new QWidget(this);
    row->setFixedSize(332, 44);
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    auto *box = new QWidget(row);
    box->setFixedSize(204, 44);
    box->setStyleSheet(QStringLiteral("background: #252638; border-radius: %1px; border: none;").arg(16));
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(20, 0, 20, 0);
    codeEdit = new QLineEdit(box);
    codeEdit->setFixedHeight(44);
    codeEdit->setEchoMode(QLineEdit::Normal);
    codeEdit->setPlaceholderText(ownText("请输入验证码"));
    ProfileEditDialogStyle::applyLineEditStyle(codeEdit, transparentFieldStyle());
    boxLayout->addWidget(codeEdit);
    getCodeButton = new QPushButton(idleCodeText(), row);
    getCodeButton->setFixedSize(116, 44);
    getCodeButton->setCursor(Qt::PointingHandCursor);
    // A click on the button leaves the keyboard focus in the field the user was typing in.
    getCodeButton->setFocusPolicy(Qt::NoFocus);
    getCodeButton->setStyleSheet(codeButtonStyle());
    rowLayout->addWidget(box, 0, Qt::AlignVCenter);
    rowLayout->addWidget(getCodeButton, 0, Qt::AlignVCenter);
    countdownTimer = new QTimer(this);
    countdownTimer->setInterval(1000);
    return row;
}

void VerificationCodeDialog::wireCodeControls()
{
    hideErrorOnEdit(addressEdit());
    hideErrorOnEdit(codeEdit);
    connect(addressEdit(), &QLineEdit::textChanged, this, &VerificationCodeDialog::refreshCodeButton);
    connect(getCodeButton, &QPushButton::clicked, this, &VerificationCodeDialog::onCodeClicked);
    connect(countdownTimer, &QTimer::timeout, this, &VerificationCodeDialog::onTick);
    // No textChanged has arrived yet, so the first enabled state has to be set here.
    refreshCodeButton();
}

// Does nothing while the countdown runs, so editing the address cannot enable the button early.
void VerificationCodeDialog::refreshCodeButton()
{
    if (getCodeButton && countdownTimer && !countdownTimer->isActive())
        getCodeButton->setEnabled(addressValid());
}

void VerificationCodeDialog::onCodeClicked()
{
    if (!addressValid())
        return;
    hideError();
    requestCode();
}

// Passes on to submit() only with a valid address and a code that is not blank, and not while
// submitting is set. Otherwise the focus goes to the first field that needs attention, the address
// before the code.
void VerificationCodeDialog::onSubmitClicked()
{
    if (submitting)
        return;
    hideError();
    if (addressValid() && !codeText().isEmpty()) {
        submit();
        return;
    }
    if (!addressValid())
        addressEdit()->setFocus();
    else
        codeEdit->setFocus();
}

// Starts the wait at 60. If the timer is already running, start() restarts its interval and the
// count begins at 60 again.
void VerificationCodeDialog::onSendCodeSucceeded()
{
    hideError();
    if (!getCodeButton || !countdownTimer)
        return;
    getCodeButton->setEnabled(false);
    countdownRemaining = 60;
    getCodeButton->setText(countdownText(countdownRemaining));
    countdownTimer->start();
}

// Runs once a second: the first tick turns 60 into 59, and the sixtieth reaches 0, stops the timer
// and brings back the idle text.
void VerificationCodeDialog::onTick()
{
    --countdownRemaining;
    if (countdownRemaining > 0) {
        getCodeButton->setText(countdownText(countdownRemaining));
        return;
    }
    countdownTimer->stop();
    countdownRemaining = 0;
    // The address may have changed during the countdown, when refreshCodeButton() ignored edits,
    // so it is checked afresh.
    getCodeButton->setEnabled(addressValid());
    getCodeButton->setText(idleCodeText());
}

void VerificationCodeDialog::resetCountdown()
{
    if (countdownTimer && countdownTimer->isActive()) {
        countdownTimer->stop();
        countdownRemaining = 0;
    }
    if (getCodeButton)
        getCodeButton->setText(idleCodeText());
    // Has to come after the timer was stopped, since refreshCodeButton() leaves the button alone
    // while it is active.
    refreshCodeButton();
}

void VerificationCodeDialog::onSendCodeFailed(int, const QString &)
{
    // The message is the main window's to show, through setErrorText.
    resetCountdown();
}

// Cancel and the Escape key both end here. Clearing submitting and the countdown lets the same
// dialog object be shown again; with submitting still set, onSubmitClicked() would return at once.
// The typed address and code stay in their fields.
void VerificationCodeDialog::reject()
{
    hideError();
    submitting = false;
    resetCountdown();
    QDialog::reject();
}
