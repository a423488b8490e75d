// The account through the whole window: every answer of the stand-in
// service reaches the dialog, the page or the session that asked for it,
// and nothing else.
#include "account/ConfirmButton.h"
#include "account/dialogs/ChangePasswordDialog.h"
#include "account/dialogs/EditAvatarDialog.h"
#include "platform/SettingsStore.h"
#include "account/dialogs/EditEmailDialog.h"
#include "account/dialogs/EditNicknameDialog.h"
#include "account/login/CustomLoginWindow.h"
#include "account/login/LoginAgreementCheck.h"
#include "account/login/LoginGradientButton.h"
#include "account/login/LoginTabButton.h"
#include "account/login/widgetForgotpassMoudle.h"
#include "account/login/widgetLoginMoudle.h"
#include "account/login/widgetRegisterMoudle.h"
#include "account/profile/CustomUserProfilePage.h"
#include "account/profile/UserAccountMenuPopup.h"
#include "api/AccountApi.h"
#include "api/EqApi.h"
#include "api/FirmwareApi.h"
#include "api/UserApi.h"
#include "api/LoginController.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/titlebar/CustomTitleBar.h"
#include "app/window/HeadphonesDevice.h"
#include "ui/widgets/CloudToast.h"
#include "cloud/list/EQCloudListModel.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "standin/CloudSeed.h"
#include "ui/widgets/TabItem.h"
#include "platform/MonotonicClock.h"
#include "simwindow/SimulatedKavro.h"

#include "GuiStallDetector.h"
#include "app/WindowInput.h"
#include "app/WindowTestSetUp.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using Standin::Fault;

// Lets a Fault travel in a QVariant, as the test tables with an "answer" column need for addColumn
// and QFETCH. It has to stand at global scope, ahead of the first such use.
Q_DECLARE_METATYPE(Standin::Fault)

namespace {

// Delays in milliseconds for answers meant to come late. The waits below are built from them plus
// a margin, so changing one moves both the answer and the check.
constexpr int kSlowMs = 600;
// Has to stay well above kSlowMs: some tests look at a moment between the two. With 600 and 1300,
// a check at 600 + 300 = 900 ms falls after the first answer and before the second.
constexpr int kSlowerMs = 1300;

// Runs `inside` on the first shown modal dialog of type T from within its
// own loop, once armed; a dialog `inside` left open is closed.
template <typename T>
class ModalHandler
{
public:
    // Armed as soon as it is built. The click that opens a modal dialog does not return until the
    // dialog closes, so the work is done from a timer that fires inside the dialog's own loop.
    explicit ModalHandler(std::function<void(T &)> inside)
        : m_poll(new QTimer(qApp))
    {
        m_poll->setInterval(20);
        // The lambda keeps `this`, so the timer must not outlive the handler. The destructor
        // deletes it, and copying is ruled out for the same reason.
        QObject::connect(m_poll, &QTimer::timeout, qApp, [this, inside] {
            // The cast gives null for a modal dialog of another type, so two handlers can be armed
            // together and each waits for its own. The QPointer turns null if `inside` leads to
            // the dialog being destroyed, which the check afterwards relies on.
            QPointer<T> dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || reached)
                return;
            // Stopped and marked before `inside` runs, because `inside` may wait in an event loop
            // of its own, where a running timer would fire again and enter it a second time.
            m_poll->stop();
            reached = true;
            inside(*dialog);
            if (dialog && dialog->isVisible())
                dialog->reject();
        });
        // Starts polling at once, so the handler has to exist before the click that opens the
        // dialog.
        m_poll->start();
    }
    // The timer's parent is qApp, so it may already be gone; the QPointer is then null and the
    // delete does nothing.
    ~ModalHandler() { delete m_poll.data(); }
    ModalHandler(const ModalHandler &) = delete;
    ModalHandler &operator=(const ModalHandler &) = delete;

    // Tells that the dialog was found. It is set before `inside` runs, so it says nothing about
    // how the checks in there went.
    bool reached = false;

private:
    QPointer<QTimer> m_poll;
};

// `inside` for the dialog that `open` (the click that opens it) shows.
template <typename T>
bool whileModal(const std::function<bool()> &open, const std::function<void(T &)> &inside)
{
    // Built before open() is called, since open() may come back only after the dialog has closed
    // again.
    ModalHandler<T> handler(inside);
    // The order matters: `reached` is read after open() returns. A QVERIFY that fails within
    // `inside` leaves just that lambda, so the result here can still be true while the test is
    // already recorded as failed.
    return open() && handler.reached;
}

// Replaces what the field holds: the click gives it the focus, and the selected old text is
// overwritten by the first typed character.
void typeInto(QLineEdit *edit, const QString &text)
{
    WindowInput::click(edit);
    edit->selectAll();
    WindowInput::type(edit, text);
}

// A small picture of the user's own to upload as an avatar.
bool saveFacePicture(const QString &path)
{
    QImage face(64, 64, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    face.fill(Qt::darkCyan);
    // The file format follows from the suffix of `path`, for example PNG for face.png. False means
    // that nothing usable was written.
    return face.save(path);
}

// The file chooser takes `path` as a person types it, then Return.
void pickInChooser(QFileDialog &dialog, const QString &path)
{
    // This is the object name of the name field in Qt's own file dialog. A native chooser has no
    // such child, and the check then leaves this helper with the dialog still open, for
    // ModalHandler to reject.
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    typeInto(name, path);
    WindowInput::key(name, Qt::Key_Return);
}

// The login page on its e-mail tab with the agreement ticked.
void prepareEmailLogin(CustomLoginWindow &login)
{
    // Comes first so that the fields submitLogin() types into are the e-mail tab's. The window has
    // to be on its login page here.
    WindowInput::click(login.loginPage->emailTab);
    // A click toggles the box, so it is clicked only when unticked. openPage() followed by
    // submitLogin() runs this twice, and a blind second click would take the agreement back.
    if (!login.loginPage->agreementCheck->isChecked())
        WindowInput::click(login.loginPage->agreementCheck);
}

// Returns right after the click, with the answer still to come. The caller waits for whatever it
// needs, be it the request's arrival or the window closing.
void submitLogin(CustomLoginWindow &login, const QString &account, const QString &password)
{
    prepareEmailLogin(login);
    typeInto(login.loginPage->accountEdit, account);
    typeInto(login.loginPage->passwordEdit, password);
    WindowInput::click(login.loginPage->loginButton);
}

// A link label's text starts at its left edge.
bool clickLink(QLabel *link) { return WindowInput::click(link, QPoint(6, link->height() / 2)); }

// The values double as the indexes in the window's pageStack, which openPage() compares with, and
// they go through the test table as plain ints.
enum Page { LoginPage = 0, RegisterPage = 1, ForgotPage = 2 };

// The other two pages are reached by links on the login page, so the window must start there. For
// LoginPage no link is clicked and the result just confirms index 0.
bool openPage(CustomLoginWindow &login, int page)
{
    prepareEmailLogin(login);
    if (page == RegisterPage)
        clickLink(login.loginPage->registerLink);
    else if (page == ForgotPage)
        clickLink(login.loginPage->forgotLink);
    return login.pageStack->currentIndex() == page;
}

// A value other than LoginPage or RegisterPage counts as the forgotten-password page, here and in
// submitOf().
QLabel *errorOf(CustomLoginWindow &login, int page)
{
    return page == LoginPage ? login.loginPage->errorLabel
           : page == RegisterPage ? login.registerPage->errorLabel
                                  : login.forgotPage->errorLabel;
}

QPushButton *submitOf(CustomLoginWindow &login, int page)
{
    // The casts give all the branches one common pointer type, which the conditional operator
    // needs.
    return page == LoginPage ? static_cast<QPushButton *>(login.loginPage->loginButton)
           : page == RegisterPage ? static_cast<QPushButton *>(login.registerPage->registerButton)
                                  : static_cast<QPushButton *>(login.forgotPage->confirmButton);
}

// Fills and submits the page with `account`; the service refuses the code.
void submitPage(CustomLoginWindow &login, int page, const QString &account, const QString &password)
{
    if (page == LoginPage) {
        // On this page no code is typed, so whether the service accepts depends on the password:
        // secret12 is right for the users of init(), wrong123 is not.
        submitLogin(login, account, password);
    } else if (page == RegisterPage) {
        widgetRegisterMoudle *p = login.registerPage;
        typeInto(p->accountEdit, account);
        typeInto(p->codeEdit, QStringLiteral("000000"));
        typeInto(p->passwordEdit, password);
        typeInto(p->confirmEdit, password);
        // The register page has an agreement box of its own, apart from the login page's, and it
        // gets the same guard against unticking.
        if (!p->agreementCheck->isChecked())
            WindowInput::click(p->agreementCheck);
        WindowInput::click(p->registerButton);
    } else {
        widgetForgotpassMoudle *p = login.forgotPage;
        typeInto(p->accountEdit, account);
        typeInto(p->codeEdit, QStringLiteral("000000"));
        typeInto(p->newPasswordEdit, password);
        typeInto(p->confirmEdit, password);
        WindowInput::click(p->confirmButton);
    }
}

// Needs both: a label that is visible but empty is no error, and neither is a text left in a label
// that is hidden or sits on a hidden page.
bool errorShown(QLabel *label) { return label->isVisible() && !label->text().isEmpty(); }

} // namespace

class TestWindowAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void closedLoginWindowTakesNoAnswer_data();
    void closedLoginWindowTakesNoAnswer();
    void loginAnswerOfAnEarlierWindowIsDropped_data();
    void loginAnswerOfAnEarlierWindowIsDropped();
    void profileAnswerAfterLogoutKeepsTheUserOut_data();
    void profileAnswerAfterLogoutKeepsTheUserOut();
    void codeAnswerReachesOnlyTheRequestThatAsked_data();
    void codeAnswerReachesOnlyTheRequestThatAsked();
    void unsentCodeRequestShowsItsErrorInTheDialog();
    void nicknameAnswersStayWithTheirEdit_data();
    void nicknameAnswersStayWithTheirEdit();
    void avatarAndNicknameSavesTakeTheirOwnAnswers();
    void serviceTextsAreShownAsPlainText();
    void editDialogEndsWithItsSession_data();
    void editDialogEndsWithItsSession();
    void lateLogoutOfAnEndedSessionKeepsTheNextUser_data();
    void lateLogoutOfAnEndedSessionKeepsTheNextUser();
    void profileOfAnotherUserIsNoRecord();
    void profileAnswerOfAnEarlierUserIsDropped_data();
    void profileAnswerOfAnEarlierUserIsDropped();
    void downloadsOfASignedOutAccountAreNotShown();
    void pictureChosenAfterTheSessionEndedIsNotSaved();

private:
    void makeWindow();
    QString addUser(const QString &name, const QString &nick);
    // The same title bar button serves both states: signed out it opens the modal login window,
    // signed in it opens the account menu.
    bool clickLogin() { return WindowInput::click(m_window->titleBar()->loginButton()); }
    bool signIn(const QString &account, const QString &password);
    UserAccountMenuPopup *openAccountMenu();
    bool clickMenuRow(int row);
    bool logOutThroughTheMenu();
    bool editNickname(const QString &nickname);
    // Ends Ana's session by the service's token-invalid verdict on a
    // nickname save of hers.
    bool endSessionByTokenInvalid();
    QStringList toasts() const;

    // Holds the settings folders and the test picture for the whole run, and is removed with the
    // test object.
    QTemporaryDir m_home;
    // The service side outlives the window within a test, so a window can be closed and made again
    // against the same users and request counts.
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
    // Watches the toast of the current window, so it is dropped before that window and made anew
    // with the next.
    std::unique_ptr<QSignalSpy> m_toasts;
    // Handed to the window by address. No test here moves it; the waits for answers run on real
    // time.
    Platform::ManualClock m_clock;
    // Measures how long the GUI thread goes without serving its event loop. makeWindow() starts it
    // and cleanup() judges the longest gap.
    GuiStallDetector m_detector;
};

void TestWindowAccount::initTestCase()
{
    // A failure here makes Qt Test skip all the tests, so none runs without its own settings
    // folders.
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
}

void TestWindowAccount::init()
{
    // Request counts, faults and users start over for each row, which is what lets the tests
    // compare requestCount() with fixed numbers such as 1. The two users therefore have to be
    // added again each time.
    m_sim = WindowTestSetUp::freshSimulation();
    addUser(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    addUser(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
}

void TestWindowAccount::cleanup()
{
    // A test that stopped before makeWindow() has no window and no measurement, so there is
    // nothing to judge.
    if (m_window)
        QVERIFY2(m_detector.longestGapMs() < GuiStallDetector::bound(),
                 qPrintable(QString::number(m_detector.longestGapMs())));
    // From the dependent to what it depends on: the spy watches a widget of the window, and the
    // window was built on the simulation.
    m_toasts.reset();
    m_window.reset();
    m_sim.reset();
}

// Every user gets the password secret12, so signIn() with that word succeeds for each of them and
// wrong123 is refused.
QString TestWindowAccount::addUser(const QString &name, const QString &nick)
{
    return m_sim->service().backend().addUser(name, QStringLiteral("secret12"), QStringLiteral("86"), nick);
}

void TestWindowAccount::makeWindow()
{
    m_window = WindowTestSetUp::makeWindow(*m_sim, &m_clock);
    m_window->show();
    // On a failure this returns from makeWindow() alone, before the toast spy exists; the test
    // that called goes on.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    CloudToast *toast = m_window->contentsBar()->cloudPage()->toast();
    m_toasts = std::make_unique<QSignalSpy>(toast, &CloudToast::toastShown);
    // Begun after the window is exposed, so the time spent building and showing it does not count
    // as a stall.
    m_detector.start();
    m_detector.reset();
}

// The texts in the order they appeared, since the window was made or the spy was last cleared.
// Tests compare whole lists, so the order is part of the check.
QStringList TestWindowAccount::toasts() const
{
    QStringList texts;
    for (const QList<QVariant> &shown : *m_toasts)
        texts << shown.at(0).toString();
    return texts;
}

bool TestWindowAccount::signIn(const QString &account, const QString &password)
{
    const bool shown = whileModal<CustomLoginWindow>([this] { return clickLogin(); }, [&](CustomLoginWindow &login) {
        submitLogin(login, account, password);
        // A good answer hides the window by itself. A refused one leaves it open, the wait runs
        // out after 5 seconds, ModalHandler rejects the window, and isLoggedIn() below then makes
        // the result false.
        QTest::qWaitFor([&] { return !login.isVisible(); }, 5000);
    });
    LoginController *controller = m_window->loginController();
    // Stored as well, for a test that starts the window again.
    return shown && controller->isLoggedIn()
           && QTest::qWaitFor([controller] { return controller->isSessionRemembered(); }, 5000);
}

// For a signed-in window. Signed out, the same click would open the login window, whose modal loop
// would hold this call with no handler armed to close it.
UserAccountMenuPopup *TestWindowAccount::openAccountMenu()
{
    UserAccountMenuPopup *menu = m_window->accountMenu();
    // An open menu is left alone, since a further click on the button need not keep it open.
    if (!menu || !menu->isVisible())
        clickLogin();
    // Asked for again because the menu may not exist before the first click; the pointer read
    // above can be null.
    menu = m_window->accountMenu();
    return menu && QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000) ? menu : nullptr;
}

bool TestWindowAccount::clickMenuRow(int row)
{
    UserAccountMenuPopup *menu = openAccountMenu();
    // The click is aimed at the middle of the row's band within the menu widget. For a row that
    // opens a modal dialog it does not return until that dialog has closed, so a handler must be
    // armed beforehand.
    return menu && WindowInput::click(menu, menu->rowBand(row).center());
}

bool TestWindowAccount::logOutThroughTheMenu()
{
    // The click just sends the request. The session stays signed in until the logout is dealt
    // with, hence the wait; with a held logout answer this would time out and give false.
    return clickMenuRow(UserAccountMenuPopup::Logout)
           && QTest::qWaitFor([this] { return !m_window->loginController()->isLoggedIn(); }, 5000);
}

// True means that the dialog came up and its button was clicked, not that the name was saved. The
// save is still on its way when this returns, and the tests use that to act before its answer.
bool TestWindowAccount::editNickname(const QString &nickname)
{
    return whileModal<EditNicknameDialog>([this] { return clickMenuRow(UserAccountMenuPopup::EditNickname); },
                                          [&](EditNicknameDialog &dialog) {
                                              typeInto(dialog.nicknameEdit, nickname);
                                              WindowInput::click(dialog.confirmButton);
                                          });
}

bool TestWindowAccount::endSessionByTokenInvalid()
{
    // Set for one request, so a later nickname save in the same test is answered in the normal
    // way.
    m_sim->service().setFault(QStringLiteral("home/user/editUserinfo"),
                              Fault::serviceError(1003, QStringLiteral("token无效，请重新登录")), 1);
    return editNickname(QStringLiteral("Ana B"))
           && QTest::qWaitFor([this] { return !m_window->loginController()->isLoggedIn(); }, 5000);
}

// A slow answer for a login window the user closed reaches neither the
// window opened next nor the session.
void TestWindowAccount::closedLoginWindowTakesNoAnswer_data()
{
    // An int rather than Page, since the enum is not declared as a metatype.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    // The right password, so an answer taken by mistake would sign Ana in. The refused rows would
    // show up as an error text in the second window instead.
    QTest::newRow("login answered") << int(LoginPage) << "home/account/login" << "ana@example.com" << "secret12";
    QTest::newRow("login refused") << int(LoginPage) << "home/account/login" << "ana@example.com" << "wrong123";
    // The address belongs to no user that init() adds, so it is not refused as already registered.
    QTest::newRow("register refused") << int(RegisterPage) << "home/account/register" << "new@example.com"
                                      << "Secret123";
    QTest::newRow("reset refused") << int(ForgotPage) << "home/account/forgetPwd" << "ana@example.com" << "Secret123";
}

void TestWindowAccount::closedLoginWindowTakesNoAnswer()
{
    QFETCH(int, page);
    QFETCH(QString, endpoint);
    QFETCH(QString, account);
    QFETCH(QString, password);
    makeWindow();
    m_sim->service().setFault(endpoint, Fault::delay(kSlowMs), 1);
    QVERIFY(whileModal<CustomLoginWindow>([this] { return clickLogin(); }, [&](CustomLoginWindow &login) {
        QVERIFY(openPage(login, page));
        submitPage(login, page, account, password);
        // Closing is held off until the request has reached the service. Closed earlier, the
        // window might never have sent it and there would be no late answer to test.
        QVERIFY(QTest::qWaitFor([&] { return m_sim->service().requestCount(endpoint) == 1; }, 3000));
        WindowInput::click(login.closeButton);
    }));

    // Each value starts as the failing one, so if the lambda stops early at a failed check the
    // verdicts below cannot pass by accident.
    bool stillOpen = false, errorSeen = true, buttonIdle = false;
    QVERIFY(whileModal<CustomLoginWindow>([this] { return clickLogin(); }, [&](CustomLoginWindow &login) {
        // Goes to the same page as before, since that is where a stray answer would leave its
        // error or change the button.
        QVERIFY(openPage(login, page));
        // The old request was sent before this window opened, so after 600 + 400 = 1000 ms its
        // answer is overdue by at least 400 ms.
        QTest::qWait(kSlowMs + 400);
        stillOpen = login.isVisible();
        errorSeen = errorShown(errorOf(login, page));
        buttonIdle = submitOf(login, page)->isEnabled();
        WindowInput::click(login.closeButton);
    }));
    QVERIFY(stillOpen);
    QVERIFY(!errorSeen);
    QVERIFY(buttonIdle);
    QVERIFY(!m_window->loginController()->isLoggedIn());
    // An accepted late login would also have been stored, so the settings must hold no key with
    // "Login/" in it.
    QVERIFY(Platform::SettingsStore::global().allKeys().filter(QStringLiteral("Login/")).isEmpty());
    // The title bar's text while nobody is signed in.
    QCOMPARE(m_window->titleBar()->loginText(), QStringLiteral("点击登录"));
}

// The first window's slow answer comes while the second window's own
// request runs: the second window waits for its own, and its user is the
// one signed in.
void TestWindowAccount::loginAnswerOfAnEarlierWindowIsDropped_data()
{
    QTest::addColumn<QString>("firstAccount");
    QTest::addColumn<QString>("firstPassword");
    QTest::addColumn<QString>("secondAccount");
    QTest::addColumn<QString>("nickname");
    QTest::newRow("answered, then another user") << "ana@example.com" << "secret12" << "bob@example.com" << "Bob";
    // The same account on both sides: here the windows' requests differ only in their password, so
    // an answer cannot be told apart by user name.
    QTest::newRow("refused, then the right password") << "ana@example.com" << "wrong123" << "ana@example.com"
                                                      << "Ana";
}

void TestWindowAccount::loginAnswerOfAnEarlierWindowIsDropped()
{
    QFETCH(QString, firstAccount);
    QFETCH(QString, firstPassword);
    QFETCH(QString, secondAccount);
    QFETCH(QString, nickname);
    makeWindow();
    Standin::StandinService &service = m_sim->service();
    const QString login = QStringLiteral("home/account/login");
    // Matched on the userName field, so the delay applies to this account's request and not to
    // just any login.
    service.setFaultFor(login, QStringLiteral("userName"), firstAccount, Fault::delay(kSlowMs), 1);
    QVERIFY(whileModal<CustomLoginWindow>([this] { return clickLogin(); }, [&](CustomLoginWindow &window) {
        submitLogin(window, firstAccount, firstPassword);
        QVERIFY(QTest::qWaitFor([&] { return service.requestCount(login) == 1; }, 3000));
        WindowInput::click(window.closeButton);
    }));

    bool waitingForItsOwn = false;
    // Set only now that the first request has arrived. In the second row both accounts are the
    // same, and a fault set earlier could have been used up by the first window's request.
    service.setFaultFor(login, QStringLiteral("userName"), secondAccount, Fault::delay(kSlowerMs), 1);
    QVERIFY(whileModal<CustomLoginWindow>([this] { return clickLogin(); }, [&](CustomLoginWindow &window) {
        submitLogin(window, secondAccount, QStringLiteral("secret12"));
        // Looks at 900 ms after the second submit: the first answer, due by 600 ms, is in, and the
        // second, due at 1300 ms, is not.
        QTest::qWait(kSlowMs + 300);
        // A disabled button means that the request still runs. A mistaken success would have
        // closed the window, and a mistaken refusal would have shown an error.
        waitingForItsOwn = window.isVisible() && !window.loginPage->loginButton->isEnabled()
                           && !errorShown(window.loginPage->errorLabel);
        QTest::qWaitFor([&] { return !window.isVisible(); }, 5000);
    }));
    QVERIFY(waitingForItsOwn);
    QVERIFY(m_window->loginController()->isLoggedIn());
    QCOMPARE(m_window->loginController()->loadStoredUserInfo().nickName, nickname);
    QTRY_COMPARE(m_window->titleBar()->loginText(), nickname);
}

// A profile request in flight at logout: its answer brings nobody back.
void TestWindowAccount::profileAnswerAfterLogoutKeepsTheUserOut_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::newRow("start-up sync") << true;
    QTest::newRow("refresh after an edit") << false;
}

void TestWindowAccount::profileAnswerAfterLogoutKeepsTheUserOut()
{
    QFETCH(bool, atStart);
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    Standin::StandinService &service = m_sim->service();
    const QString profile = QStringLiteral("home/user/getOtherinfo");
    // Set after signing in. The count of 1 awaited below runs from the start of the simulation, so
    // it also relies on signing in without a profile request.
    service.setFault(profile, Fault::delay(kSlowMs), 1);
    if (atStart) {
        // Spy first, then the window it watches. The simulation stays, and signIn() has waited
        // until the session was stored, so the next window can start signed in.
        m_toasts.reset();
        m_window.reset();
        makeWindow(); // restores the session and asks for the profile
        // Already the stored name: the profile answer is delayed by 600 ms and has not supplied
        // it.
        QCOMPARE(m_window->titleBar()->loginText(), QStringLiteral("Ana"));
    } else {
        // A nickname save that succeeds makes the window ask for the profile again, which brings
        // the same request about without a restart.
        QVERIFY(editNickname(QStringLiteral("Ana B")));
    }
    // The logout must meet a request that is really under way, so its arrival is awaited first.
    QVERIFY(QTest::qWaitFor([&] { return service.requestCount(profile) == 1; }, 3000));
    QVERIFY(logOutThroughTheMenu());
    QTest::qWait(kSlowMs + 300);
    QCOMPARE(m_window->titleBar()->loginText(), QStringLiteral("点击登录"));
    QVERIFY(!m_window->loginController()->isLoggedIn());
    // A late profile answer that was taken would write this key again after the logout removed it.
    QVERIFY(!Platform::SettingsStore::global().contains(QStringLiteral("Login/userInfo")));
}

// The e-mail dialog's code requests: a cancelled dialog's answer, or an
// earlier click's, never stands for the answer this request waits for. The
// newest request asks for a taken address, answered after the other one.
void TestWindowAccount::codeAnswerReachesOnlyTheRequestThatAsked_data()
{
    QTest::addColumn<bool>("sameDialog");
    QTest::newRow("cancelled dialog's answer") << false;
    QTest::newRow("earlier click's answer") << true;
}

void TestWindowAccount::codeAnswerReachesOnlyTheRequestThatAsked()
{
    QFETCH(bool, sameDialog);
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    Standin::StandinService &service = m_sim->service();
    const QString code = QStringLiteral("home/account/sendVerify");
    const QString free = QStringLiteral("free@example.com");
    const QString taken = QStringLiteral("bob@example.com");
    // The free address succeeds at 600 ms and the taken one is refused at 1300 ms. The success
    // therefore comes while the newest request is still waiting, and would start the countdown if
    // it were mistaken for that one's answer.
    service.setFaultFor(code, QStringLiteral("userName"), free, Fault::delay(kSlowMs), 1);
    service.setFaultFor(code, QStringLiteral("userName"), taken, Fault::delay(kSlowerMs), 1);
    auto askFor = [&](EditEmailDialog &dialog, const QString &address) {
        // Counted from the present number, so the same helper serves the first and the second
        // request of a test.
        const int before = service.requestCount(code);
        typeInto(dialog.emailEdit, address);
        WindowInput::click(dialog.getCodeButton);
        QVERIFY(QTest::qWaitFor([&] { return service.requestCount(code) == before + 1; }, 3000));
    };
    auto openEmail = [this] { return clickMenuRow(UserAccountMenuPopup::EditEmail); };

    // Both start as the failing outcome, so a dialog that never got this far cannot pass.
    bool counting = true, refusalShown = false;
    auto lastAsk = [&](EditEmailDialog &dialog) {
        askFor(dialog, taken);
        // 1300 + 300 = 1600 ms outlasts both delays, so what the dialog shows now is its final
        // state.
        QTest::qWait(kSlowerMs + 300);
        // A running countdown would mean that a sent code was reported, which is the other
        // request's answer.
        counting = dialog.countdownTimer->isActive();
        // The exact text is compared, so an error from some other cause does not count as the
        // refusal of the taken address.
        refusalShown = errorShown(dialog.errorLabel)
                       && dialog.errorLabel->text() == QStringLiteral("账号已经存在，不可修改");
        WindowInput::click(dialog.cancelButton);
    };
    if (sameDialog) {
        QVERIFY(whileModal<EditEmailDialog>(openEmail, [&](EditEmailDialog &dialog) {
            // askFor() returns once the request has arrived, with its answer still delayed. The
            // second click thus goes out before the first success could start the countdown.
            askFor(dialog, free);
            lastAsk(dialog);
        }));
    } else {
        QVERIFY(whileModal<EditEmailDialog>(openEmail, [&](EditEmailDialog &dialog) {
            askFor(dialog, free);
            // Cancelled with the answer still to come, so that it falls due while the next dialog
            // is open.
            WindowInput::click(dialog.cancelButton);
        }));
        QVERIFY(whileModal<EditEmailDialog>(openEmail, lastAsk));
    }
    // Both requests really went out; without this the test could pass with just one sent.
    QCOMPARE(service.requestCount(code), 2);
    QVERIFY(!counting);
    QVERIFY(refusalShown);
}

// A code request that cannot be sent (no service configured) answers
// within the call, in the dialog that asked.
void TestWindowAccount::unsentCodeRequestShowsItsErrorInTheDialog()
{
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    // Cleared after signing in, which itself needs the service.
    m_window->loginController()->accountApi()->setBaseUrl(QString());
    QString error;
    bool counting = true;
    QVERIFY(whileModal<EditEmailDialog>([this] { return clickMenuRow(UserAccountMenuPopup::EditEmail); },
                                        [&](EditEmailDialog &dialog) {
                                            typeInto(dialog.emailEdit, QStringLiteral("free@example.com"));
                                            WindowInput::click(dialog.getCodeButton);
                                            // Read straight after the click with no wait in
                                            // between, so the error is seen only if the answer
                                            // came within the call itself.
                                            error = dialog.errorLabel->isVisible() ? dialog.errorLabel->text() : QString();
                                            counting = dialog.countdownTimer->isActive();
                                            WindowInput::click(dialog.cancelButton);
                                        }));
    QCOMPARE(error, QStringLiteral("网络异常，请重试"));
    QVERIFY(!counting);
    // The error came from the client: the service saw no request for a code.
    QCOMPARE(m_sim->service().requestCount(QStringLiteral("home/account/sendVerify")), 0);
}

// Two nickname saves in flight, or one answered after logout: each answer
// acts for its own save, and a save of an ended session does nothing.
void TestWindowAccount::nicknameAnswersStayWithTheirEdit_data()
{
    QTest::addColumn<bool>("logOut");
    QTest::newRow("a newer save") << false;
    QTest::newRow("answered after logout") << true;
}

void TestWindowAccount::nicknameAnswersStayWithTheirEdit()
{
    QFETCH(bool, logOut);
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    Standin::StandinService &service = m_sim->service();
    const QString edit = QStringLiteral("home/user/editUserinfo");
    const QString profile = QStringLiteral("home/user/getOtherinfo");
    // Told apart by the nickName field: "Ana B" succeeds at 600 ms, "Ana C" is refused at 1300 ms.
    // With opposite outcomes, an answer credited to the wrong save gives the wrong toasts.
    service.setFaultFor(edit, QStringLiteral("nickName"), QStringLiteral("Ana B"), Fault::delay(kSlowMs), 1);
    service.setFaultFor(edit, QStringLiteral("nickName"), QStringLiteral("Ana C"),
                        Fault::serviceError(2032, QStringLiteral("修改用户信息失败")).after(kSlowerMs), 1);
    // Request counts and toasts start from here, so what signing in caused does not enter the
    // totals below.
    service.clearRequests();
    m_toasts->clear();
    // Returns with the save still unanswered, so the logout or the second save starts within its
    // 600 ms delay.
    QVERIFY(editNickname(QStringLiteral("Ana B")));
    if (logOut)
        QVERIFY(logOutThroughTheMenu());
    else
        QVERIFY(editNickname(QStringLiteral("Ana C")));
    // 1300 + 400 = 1700 ms lets both answers arrive, the delayed success and the later refusal.
    QTest::qWait(kSlowerMs + 400);

    if (logOut) {
        QVERIFY(!toasts().contains(QStringLiteral("昵称已更新")));
        // A save that counted would have asked for the profile again, so the count shows that the
        // late success was dropped and not merely kept quiet.
        QCOMPARE(service.requestCount(profile), 0);
        QCOMPARE(m_window->titleBar()->loginText(), QStringLiteral("点击登录"));
    } else {
        // The whole list in order: the success of "Ana B" at 600 ms, then the refusal of "Ana C"
        // at 1300 ms, each once.
        QCOMPARE(toasts(), QStringList({QStringLiteral("昵称已更新"), QStringLiteral("修改用户信息失败")}));
        QCOMPARE(service.requestCount(profile), 1); // the refresh of the save that took
    }
}

// A picture saved while a nickname save is on its way: each save's toast
// comes with its own answer.
void TestWindowAccount::avatarAndNicknameSavesTakeTheirOwnAnswers()
{
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    const QString picture = m_home.filePath(QStringLiteral("face.png"));
    QVERIFY(saveFacePicture(picture));
    Standin::StandinService &service = m_sim->service();
    const QString edit = QStringLiteral("home/user/editUserinfo");
    // Long enough for the chooser, the preview and the avatar save to finish first. The match on
    // nickName leaves the avatar save undelayed, though both go to the same endpoint.
    service.setFaultFor(edit, QStringLiteral("nickName"), QStringLiteral("Ana B"), Fault::delay(3000), 1);
    m_toasts->clear();
    QVERIFY(editNickname(QStringLiteral("Ana B")));

    // Both handlers are armed before the click, because the click leads through the chooser and
    // the preview before it returns. Each polls for its own dialog type, so they do not disturb
    // each other.
    ModalHandler<QFileDialog> chooser([&](QFileDialog &dialog) {
        pickInChooser(dialog, picture);
    });
    ModalHandler<EditAvatarDialog> preview([](EditAvatarDialog &dialog) { WindowInput::click(dialog.confirmButton); });
    QVERIFY(clickMenuRow(UserAccountMenuPopup::EditAvatar));
    QVERIFY(chooser.reached && preview.reached);
    // Two requests to the one endpoint, the nickname's and the avatar's, which is why their
    // answers could be confused at all.
    QTRY_COMPARE_WITH_TIMEOUT(service.requestCount(edit), 2, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(toasts().size(), 2, 5000);
    // The picture comes first although the nickname was saved earlier, since the toasts follow the
    // answers and not the clicks.
    QCOMPARE(toasts(), QStringList({QStringLiteral("头像已更新"), QStringLiteral("昵称已更新")}));
}

// Names and addresses from the service are text, never markup, wherever the
// window shows them.
void TestWindowAccount::serviceTextsAreShownAsPlainText()
{
    // A QLabel in its default format would take this for rich text and show an italic Ana without
    // the tags.
    const QString markup = QStringLiteral("<i>Ana</i>");
    addUser(QStringLiteral("mark@example.com"), markup);
    makeWindow();
    QVERIFY(signIn(QStringLiteral("mark@example.com"), QStringLiteral("secret12")));
    QCOMPARE(m_window->titleBar()->loginText(), markup);
    QVERIFY(openAccountMenu()); // fills the profile page
    CustomUserProfilePage *page = m_window->profilePage();
    QCOMPARE(page->nicknameValueLabel->text(), markup);
    // Found by what they show rather than by name, so a label added to the page later is covered
    // as well.
    QList<QLabel *> shown;
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->text().contains(markup) || label->text().contains(QStringLiteral("mark@example.com")))
            shown << label;
    // Keeps the loop below from passing on an empty list: at least the nickname and the address
    // have to be found.
    QVERIFY(shown.size() >= 2);
    // text() returns the source string whatever the format, so comparing texts would not reveal a
    // label that renders markup. The format itself has to be checked.
    for (QLabel *label : shown)
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

// An edit dialog belongs to the session it was opened in. The service's
// token-invalid verdict on the dialog's own request, or on another request
// while the dialog is open, ends the session: the dialog closes, the window
// says why, and nothing more is sent.
void TestWindowAccount::editDialogEndsWithItsSession_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("ownRequest");
    QTest::addColumn<int>("sent"); // requests to `endpoint` in all
    // The dialog's own request is the one that gets the verdict, so exactly that one is counted.
    QTest::newRow("password, its own answer") << int(UserAccountMenuPopup::EditPassword) << "home/user/editPassword"
                                              << true << 1;
    QTest::newRow("e-mail, its own answer") << int(UserAccountMenuPopup::EditEmail) << "home/user/editAccount"
                                            << true << 1;
    // Here the verdict belongs to a nickname save, so the dialog's endpoint must see no request at
    // all.
    QTest::newRow("password, another request's answer")
        << int(UserAccountMenuPopup::EditPassword) << "home/user/editPassword" << false << 0;
    QTest::newRow("e-mail, another request's answer") << int(UserAccountMenuPopup::EditEmail)
                                                      << "home/user/editAccount" << false << 0;
    // The dialog shares its endpoint with the nickname save that gets the verdict. The 1 is that
    // earlier save; a request from the dialog would make it 2.
    QTest::newRow("nickname, another request's answer")
        << int(UserAccountMenuPopup::EditNickname) << "home/user/editUserinfo" << false << 1;
}

void TestWindowAccount::editDialogEndsWithItsSession()
{
    QFETCH(int, row);
    QFETCH(QString, endpoint);
    QFETCH(bool, ownRequest);
    QFETCH(int, sent);
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    Standin::StandinService &service = m_sim->service();
    const QString edit = QStringLiteral("home/user/editUserinfo");
    const Fault invalid = Fault::serviceError(1003, QStringLiteral("token无效，请重新登录"));
    if (ownRequest) {
        service.setFault(endpoint, invalid, 1);
    } else {
        // A nickname save on its way while the dialog opens.
        service.setFault(edit, invalid.heldBack(), 1);
        QVERIFY(editNickname(QStringLiteral("Ana B")));
        // The save now waits at the service, so its verdict can be let out at a chosen moment,
        // while the dialog is open.
        QTRY_COMPARE(service.heldCount(), 1);
    }
    m_toasts->clear();

    bool closed = false;
    // One course for the three dialog types: bring on the verdict, then wait for the dialog to
    // close. `submit` fills in and confirms the particular dialog, and is run from within that
    // dialog's modal loop.
    auto end = [&](QDialog &dialog, const std::function<void()> &submit) {
        if (ownRequest)
            submit();
        else
            QCOMPARE(service.release(edit), 1);
        closed = QTest::qWaitFor([&] { return !dialog.isVisible(); }, 3000);
        // Makes the extra request show in the count further down, besides the failure of `closed`.
        if (!closed && dialog.isVisible())
            submit(); // the dialog left open: its submit must not go out
    };
    const auto open = [this, row] { return clickMenuRow(row); };
    // ModalHandler finds a dialog by its class, so each row needs its own branch with the concrete
    // type.
    if (row == UserAccountMenuPopup::EditPassword) {
        QVERIFY(whileModal<ChangePasswordDialog>(open, [&](ChangePasswordDialog &dialog) {
            end(dialog, [&] {
                typeInto(dialog.oldPasswordEdit, QStringLiteral("secret12"));
                typeInto(dialog.newPasswordEdit, QStringLiteral("Secret123"));
                WindowInput::click(dialog.confirmButton);
            });
        }));
    } else if (row == UserAccountMenuPopup::EditNickname) {
        QVERIFY(whileModal<EditNicknameDialog>(open, [&](EditNicknameDialog &dialog) {
            end(dialog, [&] {
                typeInto(dialog.nicknameEdit, QStringLiteral("Ana C"));
                WindowInput::click(dialog.confirmButton);
            });
        }));
    } else {
        QVERIFY(whileModal<EditEmailDialog>(open, [&](EditEmailDialog &dialog) {
            end(dialog, [&] {
                typeInto(dialog.emailEdit, QStringLiteral("free@example.com"));
                typeInto(dialog.codeEdit, QStringLiteral("123456"));
                WindowInput::click(dialog.confirmButton);
            });
        }));
    }
    QVERIFY(closed);
    QVERIFY(!m_window->loginController()->isLoggedIn());
    QTRY_VERIFY(toasts().contains(QStringLiteral("登录已失效，请重新登录")));
    QCOMPARE(m_window->titleBar()->loginText(), QStringLiteral("点击登录"));
    // Gives a stray request time to arrive before the requests are counted.
    QTest::qWait(100);
    QCOMPARE(service.requestCount(endpoint), sent);
    // Catches a request sent after the session had lost its token: for an endpoint that requires
    // one, an empty token header fails the test and names the endpoint.
    for (const Standin::RecordedRequest &r : service.requests())
        QVERIFY2(!r.header("token").isEmpty() || !Standin::StandinBackend::requiresToken(r.endpoint),
                 qPrintable(r.endpoint));
}

// Ana's logout is slow; meanwhile another request's token-invalid verdict
// ends her session and Bob signs in. Her logout's late answer, or its
// failure, leaves Bob signed in with his token in every client.
void TestWindowAccount::lateLogoutOfAnEndedSessionKeepsTheNextUser_data()
{
    QTest::addColumn<Fault>("answer");
    // Both answers wait for release(), so they arrive after Bob has signed in, however long that
    // takes.
    QTest::newRow("answered") << Fault::hold();
    QTest::newRow("503") << Fault::httpStatus(503).heldBack();
}

void TestWindowAccount::lateLogoutOfAnEndedSessionKeepsTheNextUser()
{
    QFETCH(Fault, answer);
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    Standin::StandinService &service = m_sim->service();
    const QString logout = QStringLiteral("home/user/logout");
    service.setFault(logout, answer, 1);
    QVERIFY(clickMenuRow(UserAccountMenuPopup::Logout));
    // Ana's logout is at the service but unanswered, so she still counts as signed in and can send
    // the nickname save that ends her session.
    QTRY_COMPARE(service.heldCount(), 1);
    QVERIFY(m_window->loginController()->isLoggedIn());
    QVERIFY(endSessionByTokenInvalid());
    QVERIFY(signIn(QStringLiteral("bob@example.com"), QStringLiteral("secret12")));
    LoginController *login = m_window->loginController();
    const QString token = login->userApi()->token;
    // Without this, the comparisons at the end could succeed on empty tokens.
    QVERIFY(!token.isEmpty());

    // Made after Ana's session has ended, so it counts just the signals that her late logout
    // answer would cause.
    QSignalSpy ended(login, &LoginController::loggedOut);
    QCOMPARE(service.release(logout), 1);
    // Nothing is expected to happen, so there is no condition to wait for; a fixed time is given
    // to the released answer instead.
    QTest::qWait(500);
    QCOMPARE(ended.count(), 0);
    QVERIFY(login->isLoggedIn());
    QCOMPARE(login->loadStoredUserInfo().nickName, QStringLiteral("Bob"));
    QCOMPARE(m_window->titleBar()->loginText(), QStringLiteral("Bob"));
    // Each client has a token of its own, and a late logout could clear some and leave others, so
    // they are compared one by one.
    QCOMPARE(login->userApi()->token, token);
    QCOMPARE(login->accountApi()->token, token);
    QCOMPARE(login->eqApi()->token, token);
    QCOMPARE(login->firmwareApi()->token, token);
}

// The profile answer names another user: it is not taken as this
// session's user.
void TestWindowAccount::profileOfAnotherUserIsNoRecord()
{
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    // Taken before the false answer arrives, to have something to compare with.
    const QString anaUid = m_window->loginController()->loadStoredUserInfo().uid;
    QVERIFY(!anaUid.isEmpty());
    // A well-formed success apart from the uid, so it cannot be turned down as an error or as
    // unreadable. The two literals are joined into one body.
    const QByteArray other = R"({"errorCode":0,"message":"ok","data":{"userInfo":)"
                             R"({"uid":"99999","nickName":"Mallory","userName":"m@example.com"}}})";
    Standin::StandinService &service = m_sim->service();
    const QString profile = QStringLiteral("home/user/getOtherinfo");
    // Given no count, unlike the other faults here, so it does not depend on how many times the
    // profile is asked for.
    service.setFault(profile, Fault::rawBody(other));
    QVERIFY(editNickname(QStringLiteral("Ana B"))); // refreshes the profile
    QTRY_VERIFY(service.requestCount(profile) >= 1);
    QTest::qWait(300);
    const EarphoneApi::UserInfo held = m_window->loginController()->loadStoredUserInfo();
    QCOMPARE(held.uid, anaUid);
    // Rules out the foreign name without demanding a particular one, so it does not matter whether
    // the record still says Ana or already Ana B.
    QVERIFY(held.nickName != QStringLiteral("Mallory"));
    QVERIFY(m_window->titleBar()->loginText() != QStringLiteral("Mallory"));
}

// Ana's profile request is answered, or fails, after she signed out and
// Bob signed in: Bob's record and title stay his, and he hears nothing of it.
void TestWindowAccount::profileAnswerOfAnEarlierUserIsDropped_data()
{
    QTest::addColumn<Fault>("answer");
    QTest::newRow("answered") << Fault::hold();
    // A failure could surface as a toast in Bob's session, which the empty list at the end would
    // reveal.
    QTest::newRow("failed") << Fault::serviceError(5000, QStringLiteral("服务繁忙")).heldBack();
}

void TestWindowAccount::profileAnswerOfAnEarlierUserIsDropped()
{
    QFETCH(Fault, answer);
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    Standin::StandinService &service = m_sim->service();
    const QString profile = QStringLiteral("home/user/getOtherinfo");
    service.setFault(profile, answer, 1);
    QVERIFY(editNickname(QStringLiteral("Ana B")));
    // The nickname save has gone through and its profile refresh is the request now held, so the
    // logout happens with that refresh still open.
    QTRY_COMPARE(service.heldCount(), 1);
    QVERIFY(logOutThroughTheMenu());
    QVERIFY(signIn(QStringLiteral("bob@example.com"), QStringLiteral("secret12")));
    // Drops what Ana's save and Bob's sign-in showed, so the list at the end holds nothing but the
    // effect of the released answer.
    m_toasts->clear();
    QCOMPARE(service.release(profile), 1);
    QTest::qWait(500);
    QCOMPARE(m_window->loginController()->loadStoredUserInfo().nickName, QStringLiteral("Bob"));
    QCOMPARE(m_window->titleBar()->loginText(), QStringLiteral("Bob"));
    QCOMPARE(toasts(), QStringList());
}

// Ana's Downloads list is answered after she signed out: the signed-out
// page stays empty, and Bob's Downloads tab, whose own list fails, never
// shows hers.
void TestWindowAccount::downloadsOfASignedOutAccountAreNotShown()
{
    makeWindow();
    QVERIFY(WindowTestSetUp::openDevicePage(*m_sim, *m_window));
    // The cloud page is worked with from here on, so the pages that are built later have to be
    // there first.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->deferredPagesReady(), 10000);
    Standin::StandinService &service = m_sim->service();
    EQCloudSharingContent *cloud = m_window->contentsBar()->cloudPage();
    Standin::CloudSeed seed(service);
    seed.addOwners();
    const QList<int> ids = seed.addPresets(cloud->devicePid(), 3);
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    EarphoneApi::EqApi *api = m_window->loginController()->eqApi();
    // Done under Ana's sign-in and one at a time, each waiting for its signal before the next. The
    // spy is made before the call so that the signal cannot be missed.
    for (int id : {ids.at(0), ids.at(1)}) {
        QSignalSpy done(api, &EarphoneApi::EqApi::cloudEQOperated);
        api->operateCloudEQ(id, 1, 1);
        QVERIFY(done.wait());
    }
    m_window->settingsBar()->onAudioSubItemClicked(1);
    m_window->contentsBar()->showEqTab(2);
    QTRY_VERIFY(cloud->isVisible());
    // The cloud page's first showing is the set-up's, not the session's.
    QTest::qWait(200);
    m_detector.reset();
    const QString list = QStringLiteral("home/cloud/downloadList");
    service.setFault(list, Fault::hold(), 1);
    QVERIFY(WindowInput::click(cloud->tab(3)));
    // The list request is at the service and stays unanswered until after the logout.
    QTRY_COMPARE(service.heldCount(), 1);
    QVERIFY(logOutThroughTheMenu());
    QCOMPARE(service.release(list), 1);
    QTest::qWait(400);
    // Ana's answer has had 400 ms to arrive, and the signed-out page must not have taken its rows.
    QCOMPARE(cloud->model()->rowCount(), 0);

    QVERIFY(signIn(QStringLiteral("bob@example.com"), QStringLiteral("secret12")));
    // The login window over the device page is set-up here too.
    m_detector.reset();
    // Ana's request is already counted for this endpoint, so Bob's is recognised by the number
    // going up.
    const int asked = service.requestCount(list);
    // Bob's list fails, so it brings no rows of its own; a row in the model would have to come
    // from elsewhere.
    service.setFault(list, Fault::serviceError(5000, QStringLiteral("列表暂不可用")), 1);
    // Leaves the Downloads tab and comes back, so that entering it asks for the list again.
    QVERIFY(WindowInput::click(cloud->tab(0)));
    QVERIFY(WindowInput::click(cloud->tab(3)));
    // Checked at once, before waiting for Bob's answer, to catch rows left over from the earlier
    // account; the check at the end covers the time after it.
    QCOMPARE(cloud->model()->rowCount(), 0);
    QTRY_VERIFY(service.requestCount(list) > asked);
    QTest::qWait(300);
    QCOMPARE(cloud->model()->rowCount(), 0);
}

// The session ends while the picture is being chosen: no preview opens over
// the signed-out window and nothing is uploaded.
void TestWindowAccount::pictureChosenAfterTheSessionEndedIsNotSaved()
{
    makeWindow();
    QVERIFY(signIn(QStringLiteral("ana@example.com"), QStringLiteral("secret12")));
    const QString picture = m_home.filePath(QStringLiteral("face.png"));
    QVERIFY(saveFacePicture(picture));
    Standin::StandinService &service = m_sim->service();
    const QString edit = QStringLiteral("home/user/editUserinfo");
    // The save is held with its verdict, so the session can be ended at the moment the file
    // chooser is open.
    service.setFault(edit, Fault::serviceError(1003, QStringLiteral("token无效，请重新登录")).heldBack(), 1);
    QVERIFY(editNickname(QStringLiteral("Ana B")));
    QTRY_COMPARE(service.heldCount(), 1);

    // Runs inside the chooser's own loop: first the verdict is let out and the sign-out awaited,
    // then the picture is picked, so the choice is made by a session that no longer exists.
    ModalHandler<QFileDialog> chooser([&](QFileDialog &dialog) {
        QCOMPARE(service.release(edit), 1);
        QVERIFY(QTest::qWaitFor([this] { return !m_window->loginController()->isLoggedIn(); }, 3000));
        pickInChooser(dialog, picture);
    });
    // Armed although it must not be reached. If a preview did open, it would be confirmed and
    // closed, so the test would fail on the checks below rather than hang in the dialog.
    ModalHandler<EditAvatarDialog> preview([](EditAvatarDialog &dialog) { WindowInput::click(dialog.confirmButton); });
    QVERIFY(clickMenuRow(UserAccountMenuPopup::EditAvatar));
    QVERIFY(chooser.reached);
    // Time for a preview or an upload that starts with a delay to show itself before their absence
    // is checked.
    QTest::qWait(300);
    QVERIFY(!preview.reached);
    QCOMPARE(service.requestCount(QStringLiteral("home/system/picUpload")), 0);
}

// Supplies main() with an application object and runs the slots. The .moc include after it is
// needed because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestWindowAccount)
#include "tst_WindowAccount.moc"
