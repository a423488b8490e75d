/*
 * Holds the login, register and forgot-password pages in one frameless window and moves between
 * them. The pages' signals are either passed on as the window's own or lead to a page change; the
 * window sends no request itself, and results come back through the error setters and
 * onVerifyCodeSendSuccess(). Each page change resets what the pages should not keep, sets the new
 * index and then calls updateDefaultButton(), so that Enter belongs to the visible page.
 */
#include "account/login/CustomLoginWindow.h"

#include "account/login/AuthGradientCapsuleButton.h"
#include "account/login/LoginGradientButton.h"
#include "account/login/LoginTabButton.h"
#include "account/login/RegisterTabButton.h"
#include "account/login/widgetForgotpassMoudle.h"
#include "account/login/widgetLoginMoudle.h"
#include "account/login/widgetRegisterMoudle.h"

#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

CustomLoginWindow::CustomLoginWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The window itself is transparent, so the corners outside the panel's 24 px radius show what
    // lies behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(388, 494);
    setStyleSheet(QStringLiteral("CustomLoginWindow { background: transparent; }"));
    // Painting is held back until the pages are built and wired, so no half-built state appears.
    setUpdatesEnabled(false);
    buildUi();
    wirePages();
    setUpdatesEnabled(true);
}

void CustomLoginWindow::buildUi()
{
    contentPanel = new QFrame(this);
    contentPanel->setObjectName(QStringLiteral("CustomLoginContentPanel"));
    contentPanel->setFrameShape(QFrame::NoFrame);
    contentPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    contentPanel->setStyleSheet(
        QStringLiteral("QFrame#CustomLoginContentPanel { background-color: #141523; border: none; border-radius: 24px; }"
                       " QFrame#CustomLoginContentPanel > QStackedWidget { background: transparent; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(contentPanel, 1);
    auto *panelLayout = new QVBoxLayout(contentPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    pageStack = new QStackedWidget(contentPanel);
    loginPage = new widgetLoginMoudle(pageStack);
    registerPage = new widgetRegisterMoudle(pageStack);
    forgotPage = new widgetForgotpassMoudle(pageStack);
    // The order of these three calls fixes the page numbers used throughout: 0 is login, 1
    // register and 2 forgot password.
    pageStack->addWidget(loginPage);
    pageStack->addWidget(registerPage);
    pageStack->addWidget(forgotPage);
    panelLayout->addWidget(pageStack, 1);
    pageStack->setCurrentIndex(0);

    // The button is in no layout: it floats over the page stack, which is why it is raised below
    // and placed by resizeEvent().
    closeButton = new QToolButton(contentPanel);
    const QString closePath = QStringLiteral(":/images/shareClose.png");
    const QPixmap picture(closePath);
    // If the picture cannot be loaded, a 22 x 22 size keeps the button clickable.
    const QSize size = picture.isNull() ? QSize(22, 22) : picture.size();
    closeButton->setIcon(picture.isNull() ? QIcon(closePath) : QIcon(picture));
    closeButton->setIconSize(size);
    closeButton->setFixedSize(size);
    closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"
                                              "QToolButton::menu-indicator { image: none; }"));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->raise();
}

// Connects the pages, which buildUi() must have created before. A request for a code gets its
// VerifyCodeType here, because the pages share one outgoing signal.
void CustomLoginWindow::wirePages()
{
    connect(loginPage, &widgetLoginMoudle::loginRequested, this, &CustomLoginWindow::loginRequested);
    connect(loginPage, &widgetLoginMoudle::onRegisterLink, this, &CustomLoginWindow::showRegisterPage);
    connect(loginPage, &widgetLoginMoudle::onForgotPasswordLink, this, &CustomLoginWindow::showForgotPage);
    connect(forgotPage, &widgetForgotpassMoudle::backToLogin, this, &CustomLoginWindow::leaveForgotPage);
    connect(registerPage, &widgetRegisterMoudle::onLoginLink, this, &CustomLoginWindow::leaveRegisterPage);
    loginPage->loginButton->setAutoDefault(true);
    registerPage->registerButton->setAutoDefault(true);
    forgotPage->confirmButton->setAutoDefault(true);
    updateDefaultButton();
    connect(registerPage, &widgetRegisterMoudle::registerRequested, this, &CustomLoginWindow::registerRequested);
    connect(registerPage, &widgetRegisterMoudle::getVerifyCodeRequested, this,
            [this](const QString &userName, const QString &areaCode) {
                emit getVerifyCodeRequested(userName, int(VerifyCodeType::Register), areaCode);
            });
    connect(forgotPage, &widgetForgotpassMoudle::forgetPasswordRequested, this,
            &CustomLoginWindow::forgetPasswordRequested);
    connect(forgotPage, &widgetForgotpassMoudle::getVerifyCodeRequested, this, [this](const QString &userName) {
        // This page's signal has no area code, so an empty one fills the third argument.
        emit getVerifyCodeRequested(userName, int(VerifyCodeType::ForgotPassword), QString());
    });
    connect(closeButton, &QToolButton::clicked, this, &QDialog::reject);
}

// Opens the register page on the account type chosen before: 0 checks the phone tab, 1 the e-mail
// tab, and a larger index falls back to 0. The login inputs are reset and a countdown on the
// forgot page is stopped.
void CustomLoginWindow::showRegisterPage(int index)
{
    loginPage->resetInputs();
    forgotPage->stopGetCodeCountdown();
    const int t = index <= 1 ? index : 0;
    if (t == 0)
        registerPage->phoneTab->setChecked(true);
    else
        registerPage->emailTab->setChecked(true);
    // The type is set explicitly as well as the tab, so the page gets it even if that tab was
    // already checked.
    registerPage->setAccountType(t);
    pageStack->setCurrentIndex(1);
    updateDefaultButton();
}

// Empties the forgot page before showing it, so that no input, error or countdown from an earlier
// visit remains. An index above 1 becomes 0, so 2 opens type 0.
void CustomLoginWindow::showForgotPage(int index)
{
    loginPage->resetInputs();
    registerPage->stopGetCodeCountdown();
    forgotPage->resetInputs();
    forgotPage->setForgetPasswordError(QString());
    forgotPage->stopGetCodeCountdown();
    forgotPage->setAccountType(index <= 1 ? index : 0);
    pageStack->setCurrentIndex(2);
    updateDefaultButton();
}

void CustomLoginWindow::leaveForgotPage()
{
    forgotPage->resetInputs();
    forgotPage->setForgetPasswordError(QString());
    forgotPage->stopGetCodeCountdown();
    pageStack->setCurrentIndex(0);
    updateDefaultButton();
}

// Returns to login and clears the register form on the way. The account type goes with the user:
// index 1 checks the e-mail tab on the login page, and an index above 1 falls back to the phone
// tab.
void CustomLoginWindow::leaveRegisterPage(int index)
{
    for (QLineEdit *edit : {registerPage->accountEdit, registerPage->passwordEdit, registerPage->confirmEdit,
                            registerPage->codeEdit})
        edit->clear();
    // Puts both fields back to hidden text, in case they were showing their passwords, so the next
    // entry starts masked.
    registerPage->passwordEdit->setEchoMode(QLineEdit::Password);
    registerPage->confirmEdit->setEchoMode(QLineEdit::Password);
    registerPage->errorLabel->clear();
    registerPage->stopGetCodeCountdown();
    forgotPage->stopGetCodeCountdown();
    const int t = index <= 1 ? index : 0;
    if (t == 0)
        loginPage->phoneTab->setChecked(true);
    else
        loginPage->emailTab->setChecked(true);
    loginPage->setLoginType(t);
    pageStack->setCurrentIndex(0);
    updateDefaultButton();
}

// Must follow every setCurrentIndex(). All three buttons live in the same QDialog, and Enter
// presses its default button; on page 1, for example, only registerButton is made the default.
void CustomLoginWindow::updateDefaultButton()
{
    if (!pageStack || !loginPage || !registerPage || !forgotPage)
        return;
    const int page = pageStack->currentIndex();
    loginPage->loginButton->setDefault(page == 0);
    registerPage->registerButton->setDefault(page == 1);
    forgotPage->confirmButton->setDefault(page == 2);
}

void CustomLoginWindow::setLoginError(const QString &msg)
{
    if (loginPage)
        loginPage->setLoginError(msg);
}

void CustomLoginWindow::setRegisterError(const QString &msg)
{
    if (registerPage)
        registerPage->setRegisterError(msg);
}

void CustomLoginWindow::setForgetPasswordError(const QString &msg)
{
    if (forgotPage)
        forgotPage->setForgetPasswordError(msg);
}

// Takes back the type that went out with getVerifyCodeRequested and starts the countdown on the
// matching page. Other values are ignored.
void CustomLoginWindow::onVerifyCodeSendSuccess(int vcodeType)
{
    if (vcodeType == int(VerifyCodeType::Register) && registerPage)
        registerPage->startGetCodeCountdown();
    else if (vcodeType == int(VerifyCodeType::ForgotPassword) && forgotPage)
        forgotPage->startGetCodeCountdown();
}

// Shows the login page while leaving the register fields and the current login tab as they are,
// unlike leaveRegisterPage(). The forgot page is emptied and both countdowns are stopped.
void CustomLoginWindow::switchToLoginPage()
{
    if (!pageStack)
        return;
    if (forgotPage) {
        forgotPage->resetInputs();
        forgotPage->setForgetPasswordError(QString());
        forgotPage->stopGetCodeCountdown();
    }
    if (registerPage)
        registerPage->stopGetCodeCountdown();
    pageStack->setCurrentIndex(0);
    updateDefaultButton();
}

// Keeps what was typed on the login page and clears only its error, whereas showForgotPage()
// resets the login inputs.
void CustomLoginWindow::switchToForgotPasswordPage()
{
    if (!pageStack)
        return;
    if (loginPage)
        loginPage->setLoginError(QString());
    if (registerPage) {
        registerPage->setRegisterError(QString());
        registerPage->stopGetCodeCountdown();
    }
    if (forgotPage) {
        forgotPage->resetInputs();
        forgotPage->setForgetPasswordError(QString());
        forgotPage->stopGetCodeCountdown();
        if (loginPage)
            forgotPage->setAccountType(qMin(loginPage->loginType, 1));
    }
    pageStack->setCurrentIndex(2);
    updateDefaultButton();
}

void CustomLoginWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the same way out as the close button. The event is accepted so that it goes no
    // further.
    if (event->key() == Qt::Key_Escape) {
        reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CustomLoginWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Keeps the button 12 px from the top and right edges: with a panel 388 px wide and a 22 px
    // button, x is 388 - 22 - 12 = 354. The check covers a resize that arrives before buildUi()
    // has made both widgets.
    if (closeButton && contentPanel)
        closeButton->move(contentPanel->width() - closeButton->width() - 12, 12);
}
