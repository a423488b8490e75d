// KAVRO-simulated as a person meets it: built as the program builds itself,
// with the data set its stand-in starts with, every page shows something
// (the headset picture, the device card, music and game presets with their
// pictures, cloud cards after signing in with the printed account, the
// usage guide), and the firmware offer runs to its end. The program's
// command line is read as its help says.
// The simulated receiver comes before any Qt header (it has a member named emit).
#include "ota/OtaRig.h"
#include "platform/SettingsStore.h"

#include "DialogDriver.h"
#include "TryItProgram.h"
#include "account/login/CustomLoginWindow.h"
#include "api/LoginController.h"
#include "app/devicepage/EquipmentContentsBar.h"
#include "app/devicepage/EquipmentSettingsBar.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/screens/CustomDeviceConnection.h"
#include "app/sidebar/AudioSettingsMenuItem.h"
#include "app/sidebar/DeviceInfoItem.h"
#include "app/sidebar/EQSubMenuItem.h"
#include "app/sidebar/MoreSettingsMenuItem.h"
#include "ui/updates/UpdateAvailableDialog.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "app/window/HeadphonesDevice.h"
#include "cloud/list/EQCloudListModel.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "eq/ui/official/EqPresetCard.h"
#include "eq/ui/official/EqPresetCardPanel.h"
#include "pages/guide/InstructionGuideContent.h"
#include "pages/guide/InstructionGuideDialog.h"
#include "pages/more/MoreSettingsActionButton.h"
#include "pages/more/MoreSettingsContent.h"
#include "protocol/HidProtocolService.h"
#include "app/UpdateOfferAccepter.h"
#include "app/WindowTestSetUp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QUrlQuery>

#include <cmath>
#include <memory>

namespace {

// The headset pictures of the window, by model.
const QMap<int, QString> kModelPictures{{1, QStringLiteral(":/images/tessal-red.png")},
                                        {2, QStringLiteral(":/images/earphones.png")},
                                        {3, QStringLiteral(":/images/hx7.png")}};

// How far `shown` is from the picture at `path` brought to its size: the
// mean difference of the colour channels.
double distance(const QImage &shown, const QString &path)
{
    // The other picture is stretched to exactly the size of the shown one, ignoring its
    // proportions, so each x and y of the loop is valid in both images.
    const QImage a = shown.convertToFormat(QImage::Format_ARGB32);
    const QImage b = QImage(path).scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    // Every second row and column is read, a quarter of the pixels: at 100 by 60 that is 50 times
    // 30, or 1500 samples, and the divisor below is 6000 / 4 = 1500. With even sides the result
    // runs from 0 for equal pictures to 1020, four channels each 255 apart. An empty image would
    // divide zero by zero, so callers rule it out first.
    for (int y = 0; y < a.height(); y += 2) {
        for (int x = 0; x < a.width(); x += 2) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                   + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (double(a.width()) * a.height() / 4.0);
}

} // namespace

// Each test that needs a window builds the program and window through start() and leaves them in
// the members, where the helpers find them; cleanup() drops them again. The command line tests use
// neither.
class TestTryIt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandLine_data();
    void commandLine();
    void pagesAreFilled();
    void chosenModelReachesHeadsetAndPictures_data();
    void chosenModelReachesHeadsetAndPictures();
    void firmwareOfferRunsToTheEnd();

private:
    void start(const TryItProgram::Options &options);
    void openDevicePage();
    void signIn();

    QTemporaryDir m_home;
    std::unique_ptr<TryItProgram> m_program;
    // Made by the program but owned here. It is declared after the program, so even without
    // cleanup() it would be destroyed first.
    std::unique_ptr<HeadphonesDevice> m_window;
    GuiStallDetector m_stalls;
};

void TestTryIt::initTestCase()
{
    QVERIFY(m_home.isValid());
    WindowTestSetUp::useXdgFoldersIn(m_home);
    WindowTestSetUp::useTestIdentity();
}

void TestTryIt::init()
{
    // The settings store is global to the process, so what one test or data row saved would
    // otherwise reach the next. The language is set after the clearing and before a test builds
    // its window.
    Platform::SettingsStore::global().clear();
    AppLanguageManager::apply(QStringLiteral("zh_CN"));
}

void TestTryIt::cleanup()
{
    // Stalls are judged while the watched window still exists; then the window goes before the
    // program that made it. This also runs after each command line row, where both pointers are
    // null and the resets do nothing.
    WindowTestSetUp::checkNoStall(m_stalls);
    m_window.reset();
    m_program.reset();
}

// Builds program and window for one test. A failed check in here leaves only this helper, not the
// test that called it, so callers look at currentTestFailed() before they touch the window.
void TestTryIt::start(const TryItProgram::Options &options)
{
    m_program = std::make_unique<TryItProgram>(options);
    // The fast timings are in place before the window exists, so nothing the window does runs on
    // the slower ones.
    m_program->sim().useFastTimings();
    m_window.reset(m_program->makeWindow());
    QVERIFY(WindowTestSetUp::showAndWatch(*m_window, m_stalls));
}

void TestTryIt::openDevicePage()
{
    // Two separate waits: the connection page can be current while the headset's name is still
    // awaited, and the picture is clicked only after both are settled. The enumerator is cast
    // because QCOMPARE wants the same type on both sides.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::ConnectionPage), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->connectionScreen()->isWaitingForName(), 5000);
    QVERIFY(WindowTestSetUp::clickHeadsetPicture(*m_window));
    QTRY_COMPARE(m_window->pageStack()->currentIndex(), int(HeadphonesDevice::DevicePage));
}

// With the account the program prints, through the login window.
void TestTryIt::signIn()
{
    const TryItSeed::Account account = TryItSeed::account();
    QVERIFY(m_program->greeting().contains(account.userName));
    QVERIFY(m_program->greeting().contains(account.password));
    bool loginShown = false;
    // Set up before the login is opened, because on_loginClicked() blocks until the login window
    // closes; the timer fires inside that window's own event loop. With no visible login window in
    // front, it does nothing and loginShown stays false.
    QTimer::singleShot(200, m_window.get(), [&] {
        auto *login = qobject_cast<CustomLoginWindow *>(QApplication::activeModalWidget());
        if (!login || !login->isVisible())
            return;
        loginShown = true;
        // The request is raised directly as the login window's signal, so typing into its fields
        // and pressing its button are not covered here.
        emit login->loginRequested(1, account.userName, account.password);
    });
    m_window->on_loginClicked(); // returns when the login window has closed
    // Separates a login window that was never found from a login that was refused.
    QVERIFY(loginShown);
    QVERIFY(m_window->loginController()->isLoggedIn());
}

void TestTryIt::commandLine_data()
{
    // In the rejected rows the model and direct columns are fillers that commandLine() doesn't
    // compare.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("direct");
    const QString program = QStringLiteral("KAVRO-simulated");
    QTest::newRow("defaults") << QStringList{program} << true << 1 << false;
    QTest::newRow("model 2") << QStringList{program, "--model", "2"} << true << 2 << false;
    QTest::newRow("model 3, direct") << QStringList{program, "--direct", "--model", "3"} << true << 3 << true;
    // The parser checks the number's range, not whether such a model is known, so 77 passes.
    QTest::newRow("an unknown model") << QStringList{program, "--model", "77"} << true << 77 << false;
    QTest::newRow("Qt's own options left alone") << QStringList{program, "-platform", "offscreen", "--startup-minimized"}
                                                  << true << 1 << false;
    QTest::newRow("model 0") << QStringList{program, "--model", "0"} << false << 0 << false;
    // 65536 is one more than 16 bits can hold; cut down to 16 bits it would turn into 0.
    QTest::newRow("model too large") << QStringList{program, "--model", "65536"} << false << 0 << false;
    QTest::newRow("model not a number") << QStringList{program, "--model", "pro"} << false << 0 << false;
    QTest::newRow("model missing") << QStringList{program, "--model"} << false << 0 << false;
    QTest::newRow("port not a number") << QStringList{program, "--port", "http"} << false << 0 << false;
}

void TestTryIt::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(int, model);
    QFETCH(bool, direct);
    TryItProgram::Options options;
    // 9 is neither the default nor a value in any row, so both outcomes show. The "defaults" row
    // expects 1, which proves that parse() writes the default over it, and a rejected row must
    // still find 9.
    options.model = 9;
    QString error;
    QCOMPARE(TryItProgram::parse(arguments, &options, &error), accepted);
    if (accepted) {
        QCOMPARE(int(options.model), model);
        QCOMPARE(options.direct, direct);
        QVERIFY(error.isEmpty());
    } else {
        QCOMPARE(int(options.model), 9); // left as it was
        // Every rejected row has the faulty option right after the program name, so the message
        // must name it, such as "--model" or "--port".
        QVERIFY2(error.contains(arguments.at(1)), qPrintable(error));
    }
}

void TestTryIt::pagesAreFilled()
{
    start(TryItProgram::Options());
    if (QTest::currentTestFailed())
        return;
    Standin::StandinService &service = m_program->sim().service();
    openDevicePage();
    QVERIFY(!m_window->connectionScreen()->pictureLabel()->pixmap().isNull());
    QVERIFY(!m_window->settingsBar()->deviceCard()->imageLabel()->pixmap().isNull());

    // Music and game presets of the service, not the placeholders.
    m_window->settingsBar()->onAudioSubItemClicked(1);
    EquipmentContentsBar *bar = m_window->contentsBar();
    // Collects the ids afresh on every call, which lets the retrying checks below see cards that
    // arrive later.
    auto cardIds = [](AudioUi::EqPresetCardPanel *panel) {
        QStringList ids;
        for (AudioUi::EqPresetCard *card : panel->cards())
            ids << card->id();
        return ids;
    };
    QTRY_COMPARE_WITH_TIMEOUT(cardIds(bar->officialPresets()->musicPanel()).size(), 8, 5000);
    // Ids are built from the model number: the first music preset is 1 * 100 + 1 = 101, and the
    // game presets start at 1 * 100 + 11 = 111.
    QCOMPARE(cardIds(bar->officialPresets()->musicPanel()).first(), QStringLiteral("101"));
    bar->showEqTab(1);
    QTRY_COMPARE(cardIds(bar->officialPresets()->gamePanel()),
                 (QStringList{"111", "112", "113", "114", "115", "116"}));
    // The cards can be there before their pictures are asked for, so the request for the first
    // game picture is awaited on its own.
    QTRY_VERIFY_WITH_TIMEOUT(service.requestCount(QStringLiteral("/presets/1/111.png")) > 0, 5000);

    // The cloud page after signing in: a first page of cards from owners
    // with avatars, and more pages behind it.
    signIn();
    if (QTest::currentTestFailed())
        return;
    bar->showEqTab(2);
    EQCloudSharingContent *cloud = bar->cloudPage();
    QTRY_VERIFY_WITH_TIMEOUT(cloud->model()->rowCount() >= 15, 10000);
    // Shows that the list doesn't end with its first page: at 15 cards a page, more than 30
    // presets need at least three pages.
    QVERIFY(m_program->seed().cloudPresetCount(1) > 30);
    // Asks for status 200, because a recorded request alone would also count an avatar the service
    // failed to deliver.
    auto avatarFetched = [&service] {
        for (const Standin::RecordedRequest &r : service.requests())
            if (r.path.startsWith(QLatin1String("/avatars/owner-")) && r.responseStatus == 200)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(avatarFetched(), 5000);

    // The model's usage guide, with its pictures.
    QWidget *moreItem = m_window->settingsBar()->moreSettingsItem();
    QVERIFY(WindowInput::click(moreItem, QPoint(moreItem->width() / 2, 20)));
    MoreSettingsContent *more = bar->moreSettingsPage();
    QTRY_VERIFY(more->isVisible());
    // The guide button is clicked only once the page has a valid address for the guide.
    QTRY_VERIFY(more->instructionGuideUrl().isValid());
    QVERIFY(WindowInput::click(more->guideButton()));
    // The dialog pointer may be null until the click has taken effect, so it is tested before use
    // on each retry.
    QTRY_VERIFY(more->guideDialog() && more->guideDialog()->isVisible());
    InstructionGuideContent *guide = more->guideDialog()->content();
    // Being shown is not enough, as pictures may still be pending; the labels are checked when
    // none is left.
    QTRY_VERIFY_WITH_TIMEOUT(guide->state() == InstructionGuideContent::State::Shown && guide->pendingCount() == 0,
                             10000);
    // The count comes first, since the loop would pass over an empty list without checking
    // anything.
    QCOMPARE(guide->pictureLabels().size(), 4);
    for (QLabel *picture : guide->pictureLabels())
        QVERIFY(!picture->pixmap().isNull());
    more->guideDialog()->close();
}

// The model asked for on the command line is the one the headset reports,
// the window validates, and whose pictures, presets and guide it shows.
void TestTryIt::chosenModelReachesHeadsetAndPictures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("model");
    const QString program = QStringLiteral("KAVRO-simulated");
    // Both rows avoid model 1, the default, so an option that was parsed but never passed on would
    // be noticed.
    QTest::newRow("model 2") << QStringList{program, "--model", "2"} << 2;
    QTest::newRow("model 3, direct") << QStringList{program, "--direct", "--model", "3"} << 3;
}

void TestTryIt::chosenModelReachesHeadsetAndPictures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, model);
    TryItProgram::Options options;
    QString error;
    QVERIFY2(TryItProgram::parse(arguments, &options, &error), qPrintable(error));
    start(options);
    if (QTest::currentTestFailed())
        return;
    // Checked at both ends: here what the simulated headset was given, and after the device page
    // opens what the window has validated.
    QCOMPARE(int(m_program->sim().headset().model()), model);
    openDevicePage();
    QCOMPARE(int(m_window->hidService()->validatedProductId()), model);

    // The headset picture on the connection screen and the device card is
    // this model's, not another's.
    const QList<QImage> shown{m_window->connectionScreen()->pictureLabel()->pixmap().toImage(),
                              m_window->settingsBar()->deviceCard()->imageLabel()->pixmap().toImage()};
    // No fixed limit is used, because scaling alone can make even the right picture differ a
    // little. It only has to be strictly nearer than the others: for model 2, earphones.png must
    // beat both tessal-red.png and hx7.png.
    for (const QImage &picture : shown) {
        QVERIFY(!picture.isNull());
        const double own = distance(picture, kModelPictures.value(model));
        for (auto other = kModelPictures.cbegin(); other != kModelPictures.cend(); ++other) {
            if (other.key() != model)
                QVERIFY2(own < distance(picture, other.value()), qPrintable(other.value()));
        }
    }

    // The presets of this model, the game ones with the pictures made for it.
    Standin::StandinService &service = m_program->sim().service();
    // Goes through real clicks on the sidebar and the tab, where pagesAreFilled() calls the
    // handlers directly.
    QVERIFY(WindowInput::click(m_window->settingsBar()->audioItem()->subItem(1)));
    EquipmentContentsBar *bar = m_window->contentsBar();
    AudioUi::EqPresetCardPanel *music = bar->officialPresets()->musicPanel();
    QTRY_COMPARE_WITH_TIMEOUT(music->cards().size(), 8, 5000);
    QCOMPARE(music->cards().first()->id(), QString::number(model * 100 + 1));
    QVERIFY(WindowInput::click(bar->tabGroup()->button(1)));
    AudioUi::EqPresetCardPanel *game = bar->officialPresets()->gamePanel();
    QTRY_COMPARE(game->cards().size(), 6);
    // For model 2 this is 2 * 100 + 11 = 211, so the picture awaited below is /presets/2/211.png.
    const QString first = QString::number(model * 100 + 11);
    QCOMPARE(game->cards().first()->id(), first);
    QTRY_VERIFY_WITH_TIMEOUT(service.requestCount(QStringLiteral("/presets/%1/%2.png").arg(model).arg(first)) > 0, 5000);
    // Runs after the wait above, so at least one preset picture is among the requests. The slash
    // after the model number matters: without it, a path for model 21 would pass for model 2.
    for (const Standin::RecordedRequest &r : service.requests()) {
        if (r.path.startsWith(QLatin1String("/presets/")))
            QVERIFY2(r.path.startsWith(QStringLiteral("/presets/%1/").arg(model)), qPrintable(r.path));
    }

    // The usage guide of this model.
    QWidget *moreItem = m_window->settingsBar()->moreSettingsItem();
    QVERIFY(WindowInput::click(moreItem, QPoint(moreItem->width() / 2, 20)));
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    QTRY_VERIFY(more->instructionGuideUrl().isValid());
    // The guide is recognised by the id in its address, without opening it.
    QCOMPARE(QUrlQuery(more->instructionGuideUrl()).queryItemValue(QStringLiteral("id")),
             QString::number(TryItSeed::guideId(quint16(model))));
}

// The offer shows where the window has a firmware section (the headset
// plugged in directly), and the update runs through the update library to
// the simulated receiver, which takes the offered image whole.
void TestTryIt::firmwareOfferRunsToTheEnd()
{
    TryItProgram::Options options;
    options.direct = true;
    start(options);
    if (QTest::currentTestFailed())
        return;
    OtaModule::OtaTimings timings = OtaTest::fastOtaTimings();
    timings.headsetRestartWaitMs = 300;
    // The shortened timings must be set before the click on the check button starts the update.
    m_window->otaCoordinator()->setTimings(timings);
    openDevicePage();
    m_window->onMoreSettingsClicked();
    MoreSettingsContent *more = m_window->contentsBar()->moreSettingsPage();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isHeadsetUpdateAvailable(), 5000);
    // isVisibleTo() asks whether the button or a parent below the window is hidden, whatever the
    // state of the window itself.
    QVERIFY(more->headsetCheckButton()->isVisibleTo(m_window.get()));

    // The accepter, the signal spy and the dialog driver all exist before the click, so neither
    // the offer nor an early end of the update can be missed.
    UpdateOfferAccepter offer;
    QSignalSpy finished(m_window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished);
    DialogDriver driver(*m_window->otaCoordinator(), 60000);
    // Once the progress dialog reports success, its action button is clicked.
    driver.then(&DialogDriver::succeeded, [](UpdateDownloadProgressDialog &d) { DialogDriver::clickAction(d); });
    QVERIFY(WindowInput::click(more->headsetCheckButton()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QVERIFY(!driver.timedOut);
    // The first argument of the signal tells whether the upgrade succeeded; that it was sent once
    // only shows that it ended.
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(m_program->receiver().headsetImage(), TryItSeed::firmwareImage());
    // Both conditions must hold at the same moment. An offer that is gone while no headset is
    // validated, with product id 0, doesn't count as a finished update.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isHeadsetUpdateAvailable() && m_window->hidService()->validatedProductId() != 0,
                             10000);
}

QTEST_MAIN(TestTryIt)
#include "tst_TryIt.moc"
