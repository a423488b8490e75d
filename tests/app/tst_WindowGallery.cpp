// Pictures of every page and every dialog of the running window, over the
// simulated headset and the stand-in service, for a person to look at in
// <build>/gallery/window. Each dialog is drawn over the window at its place;
// sample pixels check that the dim is on behind it, that it is centred and
// that it painted itself.
// The simulated receiver comes before any Qt header (it has a member named emit).
#include "ota/OtaRig.h"

#include "UpdateTestKeys.h"
#include "account/dialogs/EditAvatarDialog.h"
#include "account/login/CustomLoginWindow.h"
#include "account/login/widgetForgotpassMoudle.h"
#include "account/login/widgetLoginMoudle.h"
#include "account/login/widgetRegisterMoudle.h"
#include "account/profile/UserAccountMenuPopup.h"
#include "api/LoginController.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/preferences/StartupPreferences.h"
#include "ui/scaling/UiScale.h"
#include "app/screens/CustomDeviceConnection.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/settings/SettingsLanguageComboBox.h"
#include "app/titlebar/CustomTitleBar.h"
#include "ui/updates/UpdateAvailableDialog.h"
#include "ui/updates/UpdateDialogCloseButton.h"
#include "ui/updates/UpdateDownloadProgressDialog.h"
#include "app/window/HeadphonesDevice.h"
#include "cloud/list/EQCloudListModel.h"
#include "cloud/cards/EQCloudGameCardDelegate.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "eq/ui/share/EQCloudShareController.h"
#include "eq/ui/share/CloudSharePopupDialog.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"
#include "pages/guide/InstructionGuideDialog.h"
#include "pages/more/MoreSettingsActionButton.h"
#include "pages/more/MoreSettingsContent.h"
#include "platform/MonotonicClock.h"
#include "protocol/HidProtocolService.h"
#include "protocol/ProtocolTypes.h"
#include "simwindow/SimulatedKavro.h"
#include "standin/CloudSeed.h"
#include "standin/GuideSite.h"
#include "update/InstallReceiptReader.h"
#include "update/UpdateInfo.h"
#include "update/UpdateManifestFixture.h"
#include "app/WindowTestSetUp.h"
#include "standin/AvatarPictures.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The folder comes in as a string-literal macro joined at compile time. Pictures lie flat in one
// folder, so two shots with the same name would overwrite each other.
QString galleryPath(const QString &name)
{
    return QStringLiteral(KAVRO_GALLERY_DIR "/window/%1.png").arg(name);
}

// The share of the sample points outside `popup` (in window pixels) whose
// brightness the dim has at least nearly halved; -1 when no sample point
// is bright enough to tell.
double dimmedShare(const QImage &before, const QImage &after, const QRect &popup)
{
    // The samples form an inner grid of 15 by 9 points, the image edges left out. In an image of
    // 1200 by 800 the first point is (75, 80). Both images must have the same size, since
    // positions worked out from `before` are read from `after` too.
    int bright = 0;
    int dimmed = 0;
    for (int gy = 1; gy < 10; ++gy) {
        for (int gx = 1; gx < 16; ++gx) {
            const QPoint p(before.width() * gx / 16, before.height() * gy / 10);
            // The margin of 8 pixels keeps the popup's own edge out of the count.
            if (popup.adjusted(-8, -8, 8, 8).contains(p))
                continue;
            // Points darker than 40 are skipped because dimming hardly changes them. From there on
            // a point counts as dimmed at 65% of its old grey plus 4: 200 must fall to 134 or
            // less, 40 to 30 or less.
            const int b = qGray(before.pixel(p));
            if (b < 40)
                continue;
            ++bright;
            if (qGray(after.pixel(p)) <= b * 0.65 + 4)
                ++dimmed;
        }
    }
    // With no bright sample the result of -1 also lies below the limit in `take`, so a window too
    // dark to judge fails the shot instead of passing it.
    return bright ? double(dimmed) / bright : -1.0;
}

} // namespace

// Whole pages go straight through `savePage`. Popups go through a Shot: `arm` starts its timer,
// `take` pictures and closes the popup from that timer, and `expectTaken` reports afterwards. The
// split is needed because a modal popup blocks the call that opens it, so only a timer running in
// its event loop can reach it.
class TestWindowGallery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pages();
    void loginDialog();
    void accountDialogs();
    void equalizerDialogs();
    void cloudDialogs();
    void deviceDialogs();
    void firmwareUpdateDialogs();
    void selfUpdateDialogs();
    void lastUpdateResult();
    void legalDialogs();

private:
    // Bit flags, joined in `Shot::expect`. Zero asks for no placement or dim check, as for the
    // account menu; the picture must still be saved and the popup's middle painted.
    enum Expect { Dimmed = 1, Centred = 2 };
    // One popup to picture: watched from when it is armed (the window is
    // pictured then, without the popup) until `find` gives it shown; then
    // the window is saved with it drawn in place, checked, and `close` ends
    // it. Popups run modally are armed before the call that runs them.
    struct Shot
    {
        // Serves both as the picture's file name and as the start of a failure message.
        QString name;
        // Asked on each timer turn; null means not yet. It may also act on the popup: the login
        // shots switch the page from here.
        std::function<QWidget *()> find;
        int expect = 0;
        // Called once, as the last step of `take`. It must hold a callable even when the popup is
        // to stay open, hence the empty lambdas.
        std::function<void(QWidget *)> close;
        // The window as it looked when the shot was armed, which is the reference for the dim
        // check.
        QImage before;
        // Being a member, the timer ends with the Shot, so its callback cannot run on a Shot that
        // has been destroyed.
        QTimer poll;
        // Counts the turns on which the popup was found visible, not the turns since arming.
        int seen = 0;
        // Set before `close` runs. The login shots read it to know that the page before theirs has
        // been pictured.
        bool taken = false;
        // Collects what `take` finds wrong. A failing test macro there would return before the
        // popup is closed and leave its modal loop running, so the verdict waits for
        // `expectTaken`.
        QString problem;
    };
    void makeWindow();
    void addOfficialPresets();
    void openDevicePage();
    void signIn();
    void savePage(const QString &name);
    void dismissToasts();
    std::unique_ptr<Shot> arm(const QString &name, std::function<QWidget *()> find, int expect,
                              std::function<void(QWidget *)> close);
    void take(Shot &shot);
    void expectTaken(const Shot &shot);
    void shoot(const QString &name, const std::function<void()> &open, std::function<QWidget *()> find, int expect,
               std::function<void(QWidget *)> close);
    // The active modal popup, ended with reject.
    void shootModal(const QString &name, const std::function<void()> &open, int expect = Dimmed | Centred);
    // Null while no modal popup is up, which a Shot reads as not yet.
    static QWidget *activeModal() { return QApplication::activeModalWidget(); }
    static void reject(QWidget *popup);

    // One home folder serves all tests of the class, so what one test saves there can still be
    // found by the next unless it is cleared or put back.
    QTemporaryDir m_home;
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
    // Handed to each window by address.
    Platform::ManualClock m_clock;
    // Started with each window and checked in `cleanup`. Grabbing and saving pictures is done
    // under a Pause so that the test's own work is not counted as a stall.
    GuiStallDetector m_stalls;
};

// Runs once, before any window exists. The version matters to `selfUpdateDialogs`: 1.1.10 lies
// between the lowest supported 1.0.0 and the offered 9.0.0, so an update is offered.
void TestWindowGallery::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.10"));
    QVERIFY(QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR "/window")));
}

void TestWindowGallery::init()
{
    m_sim = WindowTestSetUp::freshSimulation();
    // Set before any window is made. `firmwareUpdateDialogs` files its firmware under this model,
    // and `addOfficialPresets` reads the model back for its presets.
    m_sim->headset().setIdentity(HeadsetProtocol::kCompanyIdentifier, 1, 1); // a model with picture and guide
}

// Runs after a failed test as well. The window goes before the simulation it was built on.
void TestWindowGallery::cleanup()
{
    WindowTestSetUp::checkNoStall(m_stalls);
    m_window.reset();
    m_sim.reset();
    // Checked once the window is gone, so a dialog that kept its hold on the dim fails the test
    // that opened it and not a later one.
    QCOMPARE(modalDimUsers(), 0);
}

// What the window is to find from the start, such as presets, manifest routes or a receipt, has to
// be in place before this call.
void TestWindowGallery::makeWindow()
{
    m_window = WindowTestSetUp::makeWindow(*m_sim, &m_clock);
    QVERIFY(WindowTestSetUp::showAndWatch(*m_window, m_stalls));
}

// Makes the window itself, so a test calls either this or `makeWindow`, not both.
void TestWindowGallery::openDevicePage()
{
    makeWindow();
    QVERIFY(WindowTestSetUp::openDevicePage(*m_sim, *m_window));
}

// Needs a window. The sign-in counts as complete only when the title bar shows the account's name.
void TestWindowGallery::signIn()
{
    QVERIFY(WindowTestSetUp::signInAsAna(*m_sim, *m_window));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->titleBar()->loginText(), QStringLiteral("Ana"), 5000);
}

// Toasts are found by object name and only hidden, not deleted, so the page that owns them can go
// on using them.
void TestWindowGallery::dismissToasts()
{
    for (QFrame *toast : m_window->findChildren<QFrame *>(QStringLiteral("cloudToastFrame")))
        toast->hide();
}

// Saves whatever the window shows at the moment, so the caller has to have reached the page first.
void TestWindowGallery::savePage(const QString &name)
{
    QTest::qWait(80); // pictures and late layouts settle
    // Begins after the wait, so a stall while the page settles is still noticed; only the grab and
    // the writing of the file are left out.
    GuiStallDetector::Pause pause;
    const QImage image = m_window->grab().toImage();
    // Holds only when one image pixel is one window pixel. `dimmedShare` relies on the same, as it
    // compares image points with a popup rectangle in window coordinates.
    QCOMPARE(image.size(), m_window->size());
    QVERIFY(image.save(galleryPath(name)));
}

// Has to be called while the popup is still closed, as the reference picture is taken here.
// Several shots may be armed at once; each polls on its own.
std::unique_ptr<TestWindowGallery::Shot> TestWindowGallery::arm(const QString &name, std::function<QWidget *()> find,
                                                               int expect, std::function<void(QWidget *)> close)
{
    auto shot = std::make_unique<Shot>();
    shot->name = name;
    shot->find = std::move(find);
    shot->expect = expect;
    shot->close = std::move(close);
    // Without a window there is nothing to compare with, so the dim check is dropped.
    if (m_window) {
        GuiStallDetector::Pause pause;
        shot->before = m_window->grab().toImage();
    }
    else
        shot->expect &= ~Dimmed;
    shot->poll.setInterval(25);
    // The Shot lives on the heap, so this pointer stays right when the owning pointer is returned
    // or moved into a vector.
    Shot *raw = shot.get();
    connect(&shot->poll, &QTimer::timeout, this, [this, raw] { take(*raw); });
    // The timer also fires inside the event loop of a modal dialog, which is how a popup is
    // reached while the call that opened it is still blocked.
    shot->poll.start();
    return shot;
}

void TestWindowGallery::take(Shot &shot)
{
    // The count rises only when the popup is found and visible, because the conditions before it
    // cut the test short. The picture is thus taken on the fourth such turn, about 75 ms after the
    // first at 25 ms a turn.
    QWidget *popup = m_window ? shot.find() : nullptr;
    if (!popup || !popup->isVisible() || ++shot.seen < 4) // a few turns to lay out and paint
        return;
    // Stopped and marked first, so that no further turn can picture or close the same popup again.
    shot.poll.stop();
    shot.taken = true;
    // Lasts to the end of the method and so covers the closing of the popup too.
    GuiStallDetector::Pause pause;
    // Going through global positions gives the place within the window both for a child widget and
    // for a popup that is a window of its own.
    const QPoint offset = popup->mapToGlobal(QPoint()) - m_window->mapToGlobal(QPoint());
    const QRect place(offset, popup->size());
    const QImage window = m_window->grab().toImage();
    // The popup is drawn on this copy; `window` stays without it for the dim check below.
    QImage picture = window.convertToFormat(QImage::Format_ARGB32);
    const QImage own = popup->grab().toImage();
    // A popup that is a child of the main window is already in the grab and must not be drawn a
    // second time.
    if (popup->window() != m_window.get()) {
        QPainter painter(&picture);
        if (!popup->mask().isEmpty()) // rounded corners are a mask, which a grab does not apply
            painter.setClipRegion(popup->mask().translated(offset));
        // The mask is in the popup's coordinates, so it was moved by the same offset as the image.
        painter.drawImage(offset, own);
    }
    if (!picture.save(galleryPath(shot.name)))
        shot.problem += QStringLiteral(" not saved;");
    // A popup that painted nothing on a translucent background leaves its middle pixel less than
    // opaque.
    if (qAlpha(own.pixel(own.rect().center())) != 255)
        shot.problem += QStringLiteral(" the popup did not paint its middle;");
    if (shot.expect & Dimmed) {
        // Three quarters of the bright samples must have darkened: 90 of 120 passes, 89 does not.
        // The rest allows for spots that changed for other reasons.
        const double share = dimmedShare(shot.before, window, place);
        if (share < 0.75)
            shot.problem += QStringLiteral(" no dim behind it (%1 of the samples dimmed);").arg(share);
    }
    if (shot.expect & Centred) {
        // Both centres are in window coordinates. The two distances are added, so being off by 2
        // and 2 passes and by 3 and 2 fails; this leaves room for rounding with odd sizes.
        const QPoint off = place.center() - m_window->rect().center();
        if (off.manhattanLength() > 4)
            shot.problem += QStringLiteral(" off the window's centre by %1,%2;").arg(off.x()).arg(off.y());
    }
    // Must stay last, since the popup may not be used once it has been closed.
    shot.close(popup);
}

void TestWindowGallery::expectTaken(const Shot &shot)
{
    // Processes events while it waits, so popups that do not block are pictured during this call.
    // For a modal one the shot is normally complete already.
    QTRY_VERIFY2_WITH_TIMEOUT(shot.taken, qPrintable(shot.name + QStringLiteral(" never showed")), 15000);
    QVERIFY2(shot.problem.isEmpty(), qPrintable(shot.name + QLatin1Char(':') + shot.problem));
}

void TestWindowGallery::shoot(const QString &name, const std::function<void()> &open, std::function<QWidget *()> find,
                              int expect, std::function<void(QWidget *)> close)
{
    // Armed before `open`, because `open` may return only after the popup has been closed, and it
    // is this shot that closes it.
    const std::unique_ptr<Shot> shot = arm(name, std::move(find), expect, std::move(close));
    open();
    expectTaken(*shot);
}

// A dialog is ended with reject, so its caller gets the answer of a cancelled question; other
// widgets have no such result and are just closed.
void TestWindowGallery::reject(QWidget *popup)
{
    if (auto *dialog = qobject_cast<QDialog *>(popup))
        dialog->reject();
    else
        popup->close();
}

// Takes whichever modal popup is active, so no other one may be open when it is called.
void TestWindowGallery::shootModal(const QString &name, const std::function<void()> &open, int expect)
{
    shoot(name, open, &TestWindowGallery::activeModal, expect, &TestWindowGallery::reject);
}

// The gallery's own official presets: four music presets and three game
// presets with pictures, for the headset's model.
void TestWindowGallery::addOfficialPresets()
{
    // Presets are filed under the model number as text. Called before the window is made, so that
    // its first request already finds them.
    const QString pid = QString::number(m_sim->headset().model());
    // The ten band frequencies; the loop below gives each one a gain, a Q and a filter type.
    const QList<int> hz{32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    const struct
    {
        int index;
        const char *name;
        // Zero means no picture, as for the four music presets.
        quint32 colour;
    } presets[] = {{1, "流行", 0}, {2, "摇滚", 0}, {3, "古典", 0}, {4, "人声", 0},
                   {11, "FPS 脚步", 0xE2474B}, {12, "MOBA 团战", 0x2D9CDB}, {13, "竞速引擎", 0x27AE60}};
    // Counts down through the array, giving the first preset 20 and the last 14.
    int sort = 20;
    for (const auto &p : presets) {
        QJsonArray freq, sound, q, type;
        for (int i = 0; i < hz.size(); ++i) {
            freq.append(hz[i]);
            // Gives a sawtooth between -3 and 3 that starts at a different point for neighbouring
            // presets. Preset 1 begins at -2, reaches 3 in its sixth band and drops to -3 in the
            // seventh. Indexes seven apart, such as 4 and 11, give the same curve.
            sound.append(((i + p.index) % 7) - 3.0);
            q.append(0.7);
            type.append(QStringLiteral("Peaking"));
        }
        QJsonObject effect{{"id", QString::number(500 + p.index)}, {"gain", QString::number(p.index)},
                           {"name", QString::fromUtf8(p.name)}, {"enname", QString::fromUtf8(p.name)},
                           {"sort", sort--}, {"freq", freq}, {"sound", sound}, {"q", q}, {"type", type},
                           {"main_gain", -3}};
        if (p.colour) {
            // The service hands back the address under which it serves the picture, and the preset
            // carries that address, so the window has to load it as it would from the real
            // service.
            const QUrl picture = m_sim->service().serveBytes(QStringLiteral("/gallery/preset%1.png").arg(p.index),
                                                             Standin::avatarPng(240, 135, p.colour), "image/png");
            effect.insert(QStringLiteral("image"), picture.toString());
        }
        m_sim->service().backend().addOfficialPreset(pid, effect);
    }
}

// One walk through a single window, where each step starts from the page the last one left. Moving
// a step can therefore change what a later picture shows.
void TestWindowGallery::pages()
{
    addOfficialPresets();
    makeWindow();
    // Taken before the receiver is plugged in, while the window still shows its first page.
    savePage(QStringLiteral("page_boot"));
    m_sim->plugReceiver();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::ConnectionPage), 10000);
    // The name arrives after the page has changed, so it is awaited separately; otherwise the
    // picture could show the screen without it.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->connectionScreen()->headsetName(), QStringLiteral("KAVRO Pro"), 5000);
    savePage(QStringLiteral("page_connection_linked"));
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    EquipmentContentsBar *bar = m_window->contentsBar();
    m_window->onAudioSubItemClicked(0);
    savePage(QStringLiteral("page_device_headphone"));
    m_window->onAudioSubItemClicked(1);
    // Must hold a name for each of the `kTabCount` tabs, in tab order, as the loop indexes it by
    // tab.
    const char *tabs[] = {"page_eq_music", "page_eq_game", "page_eq_cloud", "page_eq_custom"};
    for (int tab = 0; tab < EquipmentContentsBar::kTabCount; ++tab) {
        bar->showEqTab(tab);
        QCOMPARE(bar->eqStack()->currentIndex(), tab);
        savePage(QString::fromLatin1(tabs[tab]));
        // The cloud tab's sign-in hint would otherwise sit over the next
        // pictures for its two seconds.
        dismissToasts();
    }
    m_window->onAudioSubItemClicked(2);
    savePage(QStringLiteral("page_device_surround"));
    m_window->onMicrophoneSubItemClicked(0);
    savePage(QStringLiteral("page_device_microphone"));
    m_window->settingsBar()->onLightingClicked();
    QCOMPARE(bar->pageStack()->currentIndex(), int(EquipmentContentsBar::LightingPage));
    savePage(QStringLiteral("page_device_lighting"));
    m_window->onMoreSettingsClicked();
    savePage(QStringLiteral("page_device_more"));

    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    savePage(QStringLiteral("page_settings_zh_CN"));
    m_window->settingsPage()->languageComboBox()->setCurrentIndex(1);
    // The title in the new language shows that the switch has reached the window, so the picture
    // is not taken in the old one.
    QTRY_COMPARE(m_window->titleBar()->titleLabel()->text(), QStringLiteral("Settings"));
    savePage(QStringLiteral("page_settings_en_US"));
    m_window->on_returnClicked();
    savePage(QStringLiteral("page_device_more_en_US"));
    // The choice of language is saved, so Chinese is put back, and its saving awaited, before the
    // walk goes on.
    m_window->settingsPage()->languageComboBox()->setCurrentIndex(0);
    QTRY_COMPARE(loadSavedLocale(), QStringLiteral("zh_CN"));

    // The headset switched off: the connection screen without name and battery.
    m_sim->headset().setLinked(false);
    // Losing the link takes the window from whatever page it is on back to the connection page.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::ConnectionPage), 5000);
    QVERIFY(!m_window->connectionScreen()->isConnected());
    savePage(QStringLiteral("page_connection_unlinked"));
}

// The login window's three pages, each over the dim.
void TestWindowGallery::loginDialog()
{
    makeWindow();
    using Login = CustomLoginWindow;
    // In the order they are to be pictured, matching `names` below.
    const std::function<QWidget *(Login *)> pages[] = {[](Login *l) -> QWidget * { return l->loginPage; },
                                                       [](Login *l) -> QWidget * { return l->registerPage; },
                                                       [](Login *l) -> QWidget * { return l->forgotPage; }};
    const char *names[] = {"dialog_login", "dialog_login_register", "dialog_login_forgot_password"};
    std::vector<std::unique_ptr<Shot>> shots;
    // All three shots are armed before the login window opens, so each has an undimmed reference
    // picture. They then poll side by side, but only one at a time finds something.
    for (int i = 0; i < 3; ++i) {
        // Points into the heap object, not the vector, so it stays right as the vector grows.
        Shot *previous = i ? shots.back().get() : nullptr;
        shots.push_back(arm(
            QString::fromLatin1(names[i]),
            [previous, page = pages[i]]() -> QWidget * {
                auto *login = qobject_cast<Login *>(QApplication::activeModalWidget());
                // Holds each shot back until the one before it is taken; without this the three
                // would keep switching the page under one another.
                if (!login || (previous && !previous->taken))
                    return nullptr;
                // Switches the page from within the search. The visible turns are counted from
                // here on, so the new page gets its own time to lay out before it is pictured.
                login->pageStack->setCurrentWidget(page(login));
                return login;
            },
            Dimmed | Centred, i == 2 ? &TestWindowGallery::reject : [](QWidget *) {}));
    }
    // Only the third shot rejects the window. The first two leave it open, since closing it would
    // end this call before the other pages were seen.
    m_window->on_loginClicked(); // returns when the login window has closed
    for (const auto &shot : shots)
        expectTaken(*shot);
    QVERIFY(!m_window->loginWindow());
}

void TestWindowGallery::accountDialogs()
{
    openDevicePage();
    signIn();
    // With an account signed in the same click handler leads to the account menu. The menu is
    // neither centred nor over a dim, so no placement is expected of it.
    shoot(
        QStringLiteral("popup_account_menu"), [this] { m_window->on_loginClicked(); },
        [this]() -> QWidget * { return m_window->accountMenu(); }, 0,
        [](QWidget *menu) { static_cast<UserAccountMenuPopup *>(menu)->dismiss(); });
    shootModal(QStringLiteral("dialog_edit_nickname"), [this] { m_window->onEditNicknameRequested(); });
    shootModal(QStringLiteral("dialog_change_password"), [this] { m_window->onModifyPasswordRequested(); });
    shootModal(QStringLiteral("dialog_edit_email"), [this] { m_window->onModifyEmailRequested(); });
    shootModal(QStringLiteral("dialog_edit_phone"), [this] { m_window->onModifyPhoneRequested(); });

    // The avatar: the file chooser is answered with a picture, then the
    // avatar dialog shows it.
    const QString picture = m_home.filePath(QStringLiteral("avatar.png"));
    QVERIFY(Standin::CloudSeed::solidPng(256, 256, 30, 140, 220).size() > 0);
    {
        // The inner scope closes the file, so all its bytes are written before the chooser offers
        // it.
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Standin::CloudSeed::solidPng(256, 256, 30, 140, 220));
    }
    QTimer chooser;
    // A separate timer answers the file chooser, as the avatar request runs the chooser first and
    // the avatar dialog only after it. The shot below ignores the chooser, because its cast gives
    // null for it.
    chooser.setInterval(25);
    connect(&chooser, &QTimer::timeout, this, [&] {
        // The path typed into the name field, as a user would; asked again on
        // each turn until the chooser has taken it.
        if (auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            // This is the object name inside Qt's own file dialog; a native chooser would have no
            // such field.
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(picture);
            // Called by name because `QFileDialog` declares its accept as protected.
            QMetaObject::invokeMethod(files, "accept");
        } else if (qobject_cast<EditAvatarDialog *>(QApplication::activeModalWidget())) {
            // The avatar dialog being up means the chooser has taken the picture.
            chooser.stop();
        }
    });
    chooser.start();
    shoot(
        QStringLiteral("dialog_edit_avatar"), [this] { m_window->onEditAvatarRequested(); },
        [] { return qobject_cast<EditAvatarDialog *>(QApplication::activeModalWidget()); }, Dimmed | Centred,
        &TestWindowGallery::reject);

    // The profile page: built and wired, though no path of the program shows it.
    m_window->pageStack()->setCurrentIndex(HeadphonesDevice::ProfilePage);
    savePage(QStringLiteral("page_profile"));
}

void TestWindowGallery::equalizerDialogs()
{
    openDevicePage();
    signIn();
    m_window->onAudioSubItemClicked(1);
    EquipmentContentsBar *bar = m_window->contentsBar();
    bar->showEqTab(3);
    EQCustomContent *custom = bar->headsetEqualizer();
    QJsonObject preset;
    // The slot's preset has to be there before the slot is selected; the object filled in here is
    // not used further.
    QTRY_VERIFY_WITH_TIMEOUT(custom->slotPreset(1, preset), 5000);
    // The rename and reset below act on the current slot, so it is selected first.
    custom->selectSlot(1, true);
    shootModal(QStringLiteral("dialog_eq_rename"), [custom] { custom->renameCurrentSlot(); });
    shootModal(QStringLiteral("dialog_eq_reset_confirm"), [custom] { custom->resetCurrentSlot(); });
    shootModal(QStringLiteral("dialog_eq_tuning_instruction"), [custom] { custom->onTuningGuideClicked(); });
    EQCloudShareController *share = custom->shareController();
    // The share dialog is found through its controller, not as the active modal popup.
    shoot(
        QStringLiteral("dialog_eq_share"), [custom] { custom->openShareDialog(); },
        [share]() -> QWidget * { return share->dialog(); }, Dimmed | Centred,
        [](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
}

void TestWindowGallery::cloudDialogs()
{
    Standin::CloudSeed seed(m_sim->service());
    // The owners are there before the window opens; the presets have to wait, because they are
    // filed under the product id that the connected headset reports.
    seed.addOwners();
    openDevicePage();
    signIn();
    seed.addPresets(QString::number(m_window->hidService()->validatedProductId()), 12);
    m_window->onAudioSubItemClicked(1);
    EquipmentContentsBar *bar = m_window->contentsBar();
    bar->showEqTab(2);
    EQCloudSharingContent *cloud = bar->cloudPage();
    // Both dialogs below are asked for row 0, so the list must have at least one row.
    QTRY_VERIFY_WITH_TIMEOUT(cloud->model()->rowCount() > 0, 10000);
    savePage(QStringLiteral("page_cloud_list"));
    // Sends the delegate's own signal for the first card in place of a click on the card.
    shootModal(QStringLiteral("dialog_cloud_preview"),
               [cloud] { emit cloud->delegate()->cardActionRequested(EQCloudGameCardDelegate::Preview, 0); });
    shootModal(QStringLiteral("dialog_cloud_download_mode"),
               [cloud] { emit cloud->delegate()->cardActionRequested(EQCloudGameCardDelegate::Download, 0); });
}

void TestWindowGallery::deviceDialogs()
{
    Standin::GuideSite site(m_sim->service());
    // Serves a guide page with just two pictures, set before the window opens.
    m_sim->service().setRoute("GET", QStringLiteral("/index.php/home/web/instructionsPage"),
                              [](const Standin::HttpRequest &) {
        return Standin::HttpResponse::bytes("<html><body><img src=\"/guide/img/a.ppm\">"
                                            "<img src=\"/guide/img/d.ppm\"></body></html>",
                                            "text/html; charset=utf-8");
    });
    openDevicePage();
    m_window->onMoreSettingsClicked();
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    shootModal(QStringLiteral("dialog_factory_reset_confirm"), [more] { WindowInput::click(more->restoreButton()); });
    // The address of the guide arrives on its own time, and the guide button is clicked only once
    // it is valid.
    QTRY_VERIFY(more->instructionGuideUrl().isValid());
    shoot(
        QStringLiteral("dialog_usage_guide"), [more] { WindowInput::click(more->guideButton()); },
        [more]() -> QWidget * {
            // The guide counts as found only when its content is shown and no picture is still
            // pending, so it is not caught half loaded.
            InstructionGuideDialog *guide = more->guideDialog();
            return guide && guide->content()->state() == InstructionGuideContent::State::Shown
                           && guide->content()->pendingCount() == 0
                       ? guide
                       : nullptr;
        },
        Dimmed | Centred, [](QWidget *guide) { guide->close(); });
    QTRY_COMPARE(modalDimUsers(), 0);
}

// The offered headset firmware: the offer, then the update running through
// the real libcorant to the simulated receiver, and its result.
void TestWindowGallery::firmwareUpdateDialogs()
{
    // Declared first because the receiver below works on its backend and must be gone before it.
    CorantTest::SimEnvironment corant;
    const std::vector<std::uint8_t> image = OtaTest::makeImage(4000, 7);
    SimReceiver::Config config = OtaTest::receiverConfig(image.size(), {OtaTest::headset(1, "Alpha")});
    config.pacing = std::chrono::microseconds(3000); // long enough to be seen running
    SimReceiver::SimReceiver receiver(corant.backend, config);
    // Older than the 1.2.0 put on the service below, so the window has an update to offer.
    m_sim->headset().setFirmware(QStringLiteral("1.0.0"), QStringLiteral("1.0.0"));
    const QUrl file = m_sim->service().serveBytes(
        QStringLiteral("/files/fw.ufw"), QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())),
        "application/octet-stream");
    m_sim->service().backend().setFirmwareInfo(
        QStringLiteral("1"), // the model set up in init
        QJsonObject{{QStringLiteral("firmware1"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.2.0")},
                                                              {QStringLiteral("url"), file.toString()}}}});
    openDevicePage();
    // Set before the update is started, so the whole run uses the short timings.
    m_window->otaCoordinator()->setTimings(OtaTest::fastOtaTimings());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isHeadsetUpdateAvailable(), 5000);
    m_window->onMoreSettingsClicked();
    savePage(QStringLiteral("page_device_more_update_offered"));
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();

    using Progress = UpdateDownloadProgressDialog;
    // One progress dialog passes through several states, so the search is bound to the state
    // wanted. While running it also waits for more than 0 percent, so the picture shows a bar that
    // has moved.
    auto progressIn = [this](Progress::State state) {
        return [this, state]() -> QWidget * {
            Progress *d = m_window->otaCoordinator()->progressDialog();
            return d && d->state() == state && (state != Progress::State::Running || d->lastPercent() > 0) ? d
                                                                                                         : nullptr;
        };
    };
    // Set up before the request, so the end of the update cannot be missed.
    QSignalSpy finished(m_window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished);
    // Accepting the offer is what starts the update. The two shots after it are armed already, as
    // the update may move on while nothing here is waiting.
    const std::unique_ptr<Shot> offer = arm(
        QStringLiteral("dialog_firmware_offer"),
        [] { return qobject_cast<UpdateAvailableDialog *>(QApplication::activeModalWidget()); }, Dimmed | Centred,
        [](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
    const std::unique_ptr<Shot> running = arm(QStringLiteral("dialog_firmware_progress"),
                                              progressIn(Progress::State::Running), Centred, [](QWidget *) {});
    // Ends the dialog through its own button, as a user would.
    const std::unique_ptr<Shot> done = arm(QStringLiteral("dialog_firmware_done"), progressIn(Progress::State::Success),
                                           Centred,
                                           [](QWidget *d) { WindowInput::click(static_cast<Progress *>(d)->actionButton()); });
    emit more->headphoneOtaUpgradeRequested(); // the offer follows the service's answer
    expectTaken(*offer);
    expectTaken(*running);
    expectTaken(*done);
    // The pictures prove only what was shown; the signal shows that the update ended once, and its
    // first argument that it succeeded.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
}

// The program's own update: the offer, the download's progress and a
// download that fails its check; a manual check the service refuses.
void TestWindowGallery::selfUpdateDialogs()
{
    QTemporaryDir keysDir;
    UpdateTestKeys keys(keysDir.path());
    QVERIFY2(!keys.generate(QStringLiteral("release")).isEmpty(), qPrintable(keys.lastError()));
    // Has to be set before the window is made, and is taken away right after so that it does not
    // reach later tests.
    qputenv("REMOTEUPDATE_PUBLIC_PEM_PATH", keys.publicKeyPath(QStringLiteral("release")).toUtf8());
    const QString installerPath = QStringLiteral("/files/KAVRO_Setup_9.0.0.exe");
    RemoteUpdate::UpdateInfo info;
    info.latestVersion = QStringLiteral("9.0.0");
    info.downloadUrl = m_sim->service().serveBytes(installerPath, QByteArray(64 * 1024, 'k')).toString();
    info.sha256 = UpdateManifestFixture::sha256Hex("another installer"); // the download fails its check
    info.releaseNotes = QStringLiteral("新版本");
    info.minSupportedVersion = QStringLiteral("1.0.0");
    // Signed after all fields are filled in, as a later change would no longer match the
    // signature.
    keys.signManifest(QStringLiteral("release"), info);
    const QJsonObject manifest = UpdateManifestFixture::manifestJson(info);
    // The manifest is captured by value, so the route can go on serving it after this test
    // function has returned.
    m_sim->service().setRoute("POST", UpdateManifestFixture::kManifestPath,
                              [manifest](const Standin::HttpRequest &) { return Standin::HttpResponse::ok(manifest); });
    // Holds back the first download by 1.5 s. The running state then lasts well beyond the four
    // turns its picture needs.
    m_sim->service().setFault(installerPath, Standin::Fault::delay(1500), 1);
    makeWindow();
    qunsetenv("REMOTEUPDATE_PUBLIC_PEM_PATH");
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));

    auto progress = [this](UpdateDownloadProgressDialog::State state) {
        return [this, state]() -> QWidget * {
            UpdateDownloadProgressDialog *d = m_window->updateProgressDialog();
            return d && d->state() == state ? d : nullptr;
        };
    };
    const std::unique_ptr<Shot> offer = arm(
        QStringLiteral("dialog_update_offer"),
        [] { return qobject_cast<UpdateAvailableDialog *>(QApplication::activeModalWidget()); }, Dimmed | Centred,
        [](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
    // Leaves the dialog open, so the download goes on to the check it is meant to fail.
    const std::unique_ptr<Shot> running = arm(QStringLiteral("dialog_update_progress"),
                                              progress(UpdateDownloadProgressDialog::State::Running), Centred,
                                              [](QWidget *) {});
    const std::unique_ptr<Shot> failed = arm(
        QStringLiteral("dialog_update_failed"), progress(UpdateDownloadProgressDialog::State::Failure), Centred,
        [](QWidget *d) { WindowInput::click(static_cast<UpdateDownloadProgressDialog *>(d)->closeButton()); });
    emit m_window->settingsPage()->checkForUpdates();
    expectTaken(*offer);
    expectTaken(*running);
    expectTaken(*failed);
    // The dialog of the failed download must be gone before the second check starts.
    QTRY_VERIFY(!m_window->updateProgressDialog());

    // Set only now and for one request, so the first check above could succeed and just the next
    // one is refused.
    m_sim->service().setFault(QStringLiteral("home/common/pcUpdate"), Standin::Fault::serviceError(1001), 1);
    shootModal(QStringLiteral("dialog_update_check_failed"), [this] { emit m_window->settingsPage()->checkForUpdates(); },
               Centred);
}

// The runner's receipt of a failed installation, shown after the next start.
void TestWindowGallery::lastUpdateResult()
{
    // The receipt is written where the reader looks for it, and before the window is made, because
    // the window looks for it on starting.
    const QString path = RemoteUpdate::InstallReceiptReader::defaultPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile receipt(path);
    QVERIFY(receipt.open(QIODevice::WriteOnly));
    receipt.write(R"({"status":"error","code":3,"installer":"/tmp/KAVRO_Setup.run"})");
    // Closed so that the whole text is in the file before it is read.
    receipt.close();
    makeWindow();
    // There is nothing to open here: the dialog comes by itself, and the shot only has to be armed
    // before it does.
    shootModal(QStringLiteral("dialog_last_update_result"), [] {}); // shown shortly after the first show
}

void TestWindowGallery::legalDialogs()
{
    // Only these two texts are served by a route set here. The address is built from the page's
    // name, and the name is also put in the heading so the pictures can be told apart.
    for (const char *page : {"privacy", "serviceAgree"}) {
        m_sim->service().setRoute("GET", QStringLiteral("/index.php/home/web/%1").arg(QLatin1String(page)),
                                  [page](const Standin::HttpRequest &) {
            return Standin::HttpResponse::bytes(QByteArray("<html><body><h1>") + page
                                                    + "</h1><p>第一条。</p><p>第二条。</p></body></html>",
                                                "text/html; charset=utf-8");
        });
    }
    makeWindow();
    QVERIFY(WindowTestSetUp::clickSettings(*m_window));
    CustomSettingsForm *settings = m_window->settingsPage();
    // The slots are called directly and each is expected to bring up a modal dialog, which the
    // shot rejects before the next one is asked for.
    shootModal(QStringLiteral("dialog_legal_privacy"), [settings] { settings->onPrivacyPolicyButtonClicked(); });
    shootModal(QStringLiteral("dialog_legal_agreement"), [settings] { settings->onUserAgreementButtonClicked(); });
    shootModal(QStringLiteral("dialog_legal_copyright"), [settings] { settings->onCopyrightInfoButtonClicked(); });
}

// Runs the private slots in the order they are declared, with `init` and `cleanup` around each
// test.
QTEST_MAIN(TestWindowGallery)
#include "tst_WindowGallery.moc"
