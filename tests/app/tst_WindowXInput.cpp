// The whole window on a private X display, driven by input that the X server
// itself makes (XTest): each press and key takes the road a person's takes,
// through the server, Qt's xcb platform, the window, the scaling view's
// viewport, the scene and the widget. Each step is checked by what it shows.
#include "GuiStallDetector.h"
#include "app/PrivateDesktopMain.h"
#include "simtray/StandinTray.h"
#include "xinput/XServerInput.h"

#include "account/login/CustomLoginWindow.h"
#include "app/WindowTestSetUp.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/settings/SettingsLanguageComboBox.h"
#include "app/sidebar/AudioSettingsMenuItem.h"
#include "app/sidebar/EQSubMenuItem.h"
#include "app/sidebar/LightingSettingsMenuItem.h"
#include "app/sidebar/MicrophoneSettingsMenuItem.h"
#include "app/sidebar/MoreSettingsMenuItem.h"
#include "app/titlebar/CustomTitleBar.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "eq/ui/curve/EQCurveEditor.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "platform/MonotonicClock.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QToolButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

class TestWindowXInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mainRoad();
    void frameUnderTheServersPointer();
    void secondStartShowsTheHiddenWindow();
    void broughtUpWindowKeepsItsDialogOnTop();

private:
    void makeWindow();
    // Where `local` of `widget` is on the screen.
    QPoint onScreen(QWidget *widget, QPoint local) const;
    QPoint onScreen(QWidget *widget) const { return onScreen(widget, widget->rect().center()); }
    void click(QWidget *widget) { m_input->click(onScreen(widget)); }
    bool waitForPage(int index) const;
    void openSettingsAndComeBack();
    void switchLanguage(int comboIndex, const QString &settingsTitle);
    void openAndCloseLogin();
    // The test's own work on the GUI thread (a picture for the gallery, a
    // drag with its pauses between steps), kept out of the stall count.
    void ownWork(const std::function<void()> &work);
    void saveGrab(QWidget *w, const QString &name);
    void drag(QPoint from, QPoint to)
    {
        ownWork([&] { m_input->drag(from, to); });
    }
    void countStalls();
    qint64 longestStallMs() const;

    QString m_display;
    QTemporaryDir m_home;
    std::unique_ptr<SimX::XServerInput> m_input;
    std::unique_ptr<SimulatedKavro> m_sim;
    std::unique_ptr<HeadphonesDevice> m_window;
    Platform::ManualClock m_clock;
    std::unique_ptr<GuiStallDetector> m_stalls;
    qint64 m_longestBeforeOwnWork = 0;
};

void TestWindowXInput::ownWork(const std::function<void()> &work)
{
    if (m_stalls)
        m_longestBeforeOwnWork = qMax(m_longestBeforeOwnWork, m_stalls->longestGapMs());
    work();
    if (m_stalls)
        m_stalls->reset();
}

void TestWindowXInput::saveGrab(QWidget *w, const QString &name)
{
    ownWork([&] {
        QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR "/xinput"));
        w->grab().toImage().save(QStringLiteral(KAVRO_GALLERY_DIR "/xinput/%1.png").arg(name));
    });
}

// From here on, the longest pause of the GUI thread is kept.
void TestWindowXInput::countStalls()
{
    m_longestBeforeOwnWork = 0;
    m_stalls = std::make_unique<GuiStallDetector>();
    m_stalls->start();
}

qint64 TestWindowXInput::longestStallMs() const
{
    return m_stalls ? qMax(m_longestBeforeOwnWork, m_stalls->longestGapMs()) : 0;
}

void TestWindowXInput::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_display = qEnvironmentVariable("DISPLAY");
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_input = std::make_unique<SimX::XServerInput>(m_display);
    QVERIFY2(m_input->isOpen(), "the X server has no XTest extension");
}

void TestWindowXInput::init() { m_sim = WindowTestSetUp::freshSimulation(); }

void TestWindowXInput::cleanup()
{
    m_stalls.reset();
    m_window.reset();
    m_sim.reset();
    m_input->moveTo(QPoint(5, 5));
}

void TestWindowXInput::makeWindow()
{
    m_window = WindowTestSetUp::makeWindow(*m_sim, &m_clock);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

QPoint TestWindowXInput::onScreen(QWidget *widget, QPoint local) const
{
    const WindowInput::Target t = WindowInput::locate(widget, local);
    return t ? t.window->mapToGlobal(t.point) : QPoint(-1, -1);
}

bool TestWindowXInput::waitForPage(int index) const
{
    return QTest::qWaitFor([this, index] { return m_window->pageStack()->currentIndex() == index; }, 10000);
}

void TestWindowXInput::openSettingsAndComeBack()
{
    click(m_window->titleBar()->settingButton());
    QVERIFY(waitForPage(HeadphonesDevice::SettingsPage));
    QTRY_VERIFY(m_window->titleBar()->returnLabel()->isVisible());
    click(m_window->titleBar()->returnLabel());
    const bool back = waitForPage(HeadphonesDevice::DevicePage);
    QVERIFY2(back, qPrintable(QStringLiteral("page %1").arg(m_window->pageStack()->currentIndex())));
}

// Through the language box's own popup, as a person picks a language.
void TestWindowXInput::switchLanguage(int comboIndex, const QString &settingsTitle)
{
    click(m_window->titleBar()->settingButton());
    QVERIFY(waitForPage(HeadphonesDevice::SettingsPage));
    SettingsLanguageComboBox *box = m_window->settingsPage()->languageComboBox();
    click(box);
    QTRY_VERIFY(box->view()->isVisible());
    QAbstractItemView *list = box->view();
    const QRect item = list->visualRect(list->model()->index(comboIndex, 0));
    QTest::qWait(100);
    m_input->click(onScreen(list->viewport(), item.center()));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->titleBar()->titleLabel()->text(), settingsTitle, 5000);
    // The popup may close after the title has changed, and holds the
    // pointer until the server has let it go: a click before that only
    // reaches the popup.
    QTRY_VERIFY_WITH_TIMEOUT(!list->window()->isVisible() && !QApplication::activePopupWidget(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_input->pointerFree(), 5000);
    QTRY_VERIFY(m_window->titleBar()->returnLabel()->isVisible());
    click(m_window->titleBar()->returnLabel());
    const bool back = waitForPage(HeadphonesDevice::DevicePage);
    QVERIFY2(back, qPrintable(QStringLiteral("page %1").arg(m_window->pageStack()->currentIndex())));
}

// The login dialog is modal: its own loop runs while it is up, so what
// closes it runs from a timer in short steps that never wait themselves.
void TestWindowXInput::openAndCloseLogin()
{
    bool shown = false;
    bool clicked = false;
    bool forced = false;
    int ticks = 0;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *login = qobject_cast<CustomLoginWindow *>(QApplication::activeModalWidget());
        if (!login || !login->isVisible())
            return;
        if (!shown) {
            shown = true;
            QTimer::singleShot(300, login, [&, login] {
                saveGrab(login, QStringLiteral("login_dialog"));
                m_input->click(onScreen(login->closeButton));
                clicked = true;
            });
        } else if (clicked && ++ticks > 60) {
            forced = true; // the close button did nothing: fail, but never hang
            login->reject();
        }
    });
    poll.start();
    click(m_window->titleBar()->loginButton());
    QTRY_VERIFY(shown);
    QTRY_VERIFY_WITH_TIMEOUT(clicked && !QApplication::activeModalWidget(), 10000);
    QVERIFY(!forced);
    QVERIFY(!m_window->loginController()->isLoggedIn());
}

// The main road of a first use: connection screen, device page, every
// sidebar entry and equalizer tab, a curve point dragged, the settings page
// and back, the language there and back, the login dialog, then the close
// button ends the program.
void TestWindowXInput::mainRoad()
{
    makeWindow();
    // Centred on the 1920x1080 screen, every border on it.
    QCOMPARE(m_window->geometry(), QRect(320, 180, 1280, 720));
    countStalls();
    m_sim->plugReceiver();
    QVERIFY(waitForPage(HeadphonesDevice::ConnectionPage));
    QTRY_VERIFY(!m_window->connectionScreen()->isWaitingForName());
    QTest::qWait(300);
    saveGrab(m_window.get(), QStringLiteral("connection"));
    click(m_window->connectionScreen()->pictureLabel());
    QVERIFY(waitForPage(HeadphonesDevice::DevicePage));
    QTRY_VERIFY(m_window->contentsBar());

    EquipmentSettingsBar *bar = m_window->settingsBar();
    QStackedWidget *pages = m_window->contentsBar()->pageStack();
    const auto heading = [](QWidget *item) { return QPoint(item->width() / 2, 20); };
    struct Entry
    {
        QWidget *item;
        int page;
    };
    // The lighting entry is hidden on this model.
    QVERIFY(!bar->lightingItem()->isVisible());
    const QList<Entry> entries{{bar->microphoneItem(), EquipmentContentsBar::MicrophonePage},
                               {bar->moreSettingsItem(), EquipmentContentsBar::MorePage},
                               {bar->audioItem(), EquipmentContentsBar::HeadphonePage}};
    for (const Entry &e : entries) {
        QTest::qWait(400); // the sidebar's fold animation
        m_input->click(onScreen(e.item, heading(e.item)));
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), e.page, 3000);
    }
    const QList<int> audioPages{EquipmentContentsBar::HeadphonePage, EquipmentContentsBar::EqualizerPage,
                                EquipmentContentsBar::SurroundPage};
    for (int i = 0; i < audioPages.size(); ++i) {
        QTRY_VERIFY(bar->audioItem()->subItem(i)->isVisible());
        click(bar->audioItem()->subItem(i));
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), audioPages.at(i), 3000);
    }
    click(bar->audioItem()->subItem(1));
    QTRY_COMPARE(pages->currentIndex(), int(EquipmentContentsBar::EqualizerPage));
    QButtonGroup *tabs = m_window->contentsBar()->tabGroup();
    QStackedWidget *eqStack = m_window->contentsBar()->eqStack();
    for (int tab = EquipmentContentsBar::kTabCount - 1; tab >= 0; --tab) {
        click(tabs->button(tab));
        QTRY_COMPARE_WITH_TIMEOUT(eqStack->currentIndex(), tab, 3000);
    }
    saveGrab(m_window.get(), QStringLiteral("equalizer"));

    // A point of the custom curve dragged up by the server's pointer.
    EQCustomContent *custom = m_window->contentsBar()->headsetEqualizer();
    for (int tab = 0; tab < EquipmentContentsBar::kTabCount && eqStack->currentWidget() != custom; ++tab) {
        click(tabs->button(tab));
        QTest::qWait(100);
    }
    QCOMPARE(eqStack->currentWidget(), custom);
    EQCurveEditor *curve = custom->curveEditor();
    QTRY_VERIFY(curve->isVisible() && curve->pointCount() > 4);
    QTest::qWait(200);
    const double gainBefore = curve->pointFreqGain(4).y();
    const QPoint point = onScreen(curve->viewport(), curve->pointViewportPosition(4).toPoint());
    QSignalSpy edited(curve, &EQCurveEditor::presetEdited);
    drag(point, point - QPoint(0, 60));
    QTRY_VERIFY(!edited.isEmpty());
    QVERIFY2(curve->pointFreqGain(4).y() > gainBefore + 1.0, qPrintable(QString::number(curve->pointFreqGain(4).y())));

    openSettingsAndComeBack();
    switchLanguage(1, QStringLiteral("Settings"));
    switchLanguage(0, QStringLiteral("设置"));
    openAndCloseLogin();

    // The device page is on screen and not a flat fill.
    QTest::qWait(200);
    const QImage shot = m_window->grab().toImage();
    saveGrab(m_window.get(), QStringLiteral("device_page"));
    QSet<QRgb> colours;
    for (int y = 100; y < 600; y += 25)
        for (int x = 300; x < 1200; x += 25)
            colours.insert(shot.pixel(x, y));
    QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
    QVERIFY2(longestStallMs() < GuiStallDetector::bound(), qPrintable(QString::number(longestStallMs())));

    // The title bar's close button with the settings as they come ends the
    // program.
    QVERIFY(WindowTestSetUp::runUntilQuit([this] { click(m_window->titleBar()->closeButton()); }));
    QVERIFY(m_window->isShuttingDown());
}

// No window manager here: the window moves, resizes and maximizes itself.
void TestWindowXInput::frameUnderTheServersPointer()
{
    makeWindow();
    QWindow *handle = m_window->windowHandle();
    const QRect start = m_window->geometry();
    countStalls();

    // Over a widget with a cursor of its own first, then over the edges.
    m_input->moveTo(onScreen(m_window->titleBar()->loginButton()));
    QTRY_COMPARE(handle->cursor().shape(), Qt::PointingHandCursor);
    m_input->moveTo(start.topLeft() + QPoint(640, 300));
    m_input->moveTo(start.topLeft() + QPoint(1276, 300));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeHorCursor);
    m_input->moveTo(start.topLeft() + QPoint(600, 3));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeVerCursor);
    m_input->moveTo(start.topLeft() + QPoint(640, 300));
    QTRY_COMPARE(handle->cursor().shape(), Qt::ArrowCursor);

    // The top edge over the title bar resizes.
    drag(start.topLeft() + QPoint(600, 3), start.topLeft() + QPoint(600, -37));
    QTRY_COMPARE(m_window->geometry().bottom(), start.bottom());
    QTRY_COMPARE(m_window->geometry().top(), start.top() - 40 + 3);
    // Let go on the edge, before any move: the edge's cursor.
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeVerCursor);
    // Still on the edge where it let go, moving along it: the edge's cursor.
    m_input->moveTo(start.topLeft() + QPoint(640, -35));
    QTRY_COMPARE(handle->cursor().shape(), Qt::SizeVerCursor);

    // The blank title bar drags; a click on it changes nothing.
    const QRect resized = m_window->geometry();
    const QPoint title = onScreen(m_window->titleBar(), QPoint(560, 30));
    drag(title, title + QPoint(50, 30));
    QTRY_COMPARE(m_window->geometry(), resized.translated(50, 30));
    const QRect moved = m_window->geometry();
    const QPoint title2 = onScreen(m_window->titleBar(), QPoint(560, 30));
    m_input->doubleClick(title2);
    QTRY_VERIFY(m_window->isFramelessMaximized());
    QTRY_COMPARE(m_window->geometry(), m_window->screen()->availableGeometry());
    QTest::qWait(600);
    m_input->click(onScreen(m_window->titleBar(), QPoint(560, 30)));
    QTest::qWait(300);
    QVERIFY(m_window->isFramelessMaximized());
    QTest::qWait(600);
    m_input->doubleClick(onScreen(m_window->titleBar(), QPoint(560, 30)));
    QTRY_VERIFY(!m_window->isFramelessMaximized());
    QTRY_COMPARE(m_window->geometry(), moved);
    QVERIFY2(longestStallMs() < GuiStallDetector::bound(), qPrintable(QString::number(longestStallMs())));
}

// A later start brings up a window kept in the tray: both programs are real
// processes on this display and bus, with a tray host to hide into.
void TestWindowXInput::secondStartShowsTheHiddenWindow()
{
    SimTray::StandinTray tray;
    QVERIFY(tray.start());
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(KAVRO_SIMULATED_PROGRAM), {QStringLiteral("--startup-minimized")});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(tray.items().size() == 1, 15000); // in the tray
    QTest::qWait(500);
    QCOMPARE(m_input->viewableTopLevels("KAVRO", 1000), 0);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(KAVRO_SIMULATED_PROGRAM));
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_input->viewableTopLevels("KAVRO", 1000), 1, 5000);
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
}

// A later start brings the window up while its login dialog is open: with
// no window manager to keep the dialog over the window it blocks, the
// dialog must still end up on top, or nothing on screen takes input.
void TestWindowXInput::broughtUpWindowKeepsItsDialogOnTop()
{
    makeWindow();
    bool asked = false;
    bool checked = false;
    bool dialogOnTop = false;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *login = qobject_cast<CustomLoginWindow *>(QApplication::activeModalWidget());
        if (!login || !login->isVisible() || asked)
            return;
        asked = true;
        QTimer::singleShot(300, login, [&, login] {
            // What the running instance does when a second start reaches it.
            QMetaObject::invokeMethod(m_window.get(), "raiseMainWindowFromTray", Qt::QueuedConnection);
            QTimer::singleShot(500, login, [&, login] {
                m_input->sync();
                dialogOnTop = m_input->isStackedAbove(login->window()->winId(), m_window->winId());
                checked = true;
                login->reject();
            });
        });
    });
    poll.start();
    click(m_window->titleBar()->loginButton());
    QTRY_VERIFY_WITH_TIMEOUT(checked && !QApplication::activeModalWidget(), 10000);
    QVERIFY(dialogOnTop);
}

KAVRO_PRIVATE_DESKTOP_MAIN(TestWindowXInput)

#include "tst_WindowXInput.moc"
