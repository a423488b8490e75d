// Sharing a curve: the share dialog driven through its public members, signed
// in through the real login controller against the stand-in service; the
// category box with its own popup; grabs of both modes.

#include "../api/ApiTestSupport.h"
#include "platform/SettingsStore.h"
#include "../api/FakeLoginWindow.h"
#include "ui/PixelCheck.h"
#include "ui/ScaledWindow.h"

#include "api/EqApi.h"
#include "api/ApiErrorText.h"
#include "api/LoginController.h"
#include "ui/widgets/CloudToast.h"
#include "eq/EQActiveProfileCoordinator.h"
#include "eq/ui/custom/EQCustomContent.h"
#include "eq/ui/share/CloudShareCategoryComboBox.h"
#include "ui/text/ServiceText.h"
#include "GuiStallDetector.h"
#include "eq/ui/share/CloudSharePopupDialog.h"
#include "eq/ui/share/CloudShareUploadButton.h"
#include "eq/ui/share/EQCloudShareController.h"
#include "platform/FileKeyDataProtection.h"

#include <QAbstractItemView>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using Standin::Fault;

namespace {

// The path is built by joining string literals at compile time, so KAVRO_GALLERY_DIR must be a
// quoted literal. The directory exists only once initTestCase has run.
QString galleryPath(const QString &name) { return QStringLiteral(KAVRO_GALLERY_DIR "/") + name; }

// The curve of slot 0: a low shelf, a cut, one empty slot, the rest flat.
QList<EQBandSlot> curve()
{
    // The values are picked so that the upload test can see rounding and type mapping: 62.5 goes
    // out as "62.50", 1.414 as "1.41", and the empty band as "0.00" at its own index. Changing a
    // band means changing the expected lists in shareInGameModeUploadsTheCurve.
    QList<EQBandSlot> bands;
    bands.append({31.0, 4.0, 0.7, "Low Shelf"});
    bands.append({62.5, -3.5, 1.414, "Peaking"});
    bands.append({0.0, 0.0, 0.7, "Peaking"}); // empty
    // Starts at 3 because three bands are already there, which makes ten in all: 3000, 4000 and so
    // on up to 9000, the last one a High Pass.
    for (int i = 3; i < 10; ++i)
        bands.append({1000.0 * i, 0.0, 0.7, i == 9 ? "High Pass" : "Peaking"});
    return bands;
}

// Runs `body` once the dialog is showing in its own event loop, and closes
// the dialog afterwards if the body left it open, so a failing check never
// hangs the test.
void whileOpen(EQCloudShareController &share, std::function<void()> body)
{
    // A zero timer fires only when an event loop runs, and that is the one inside openShareDialog,
    // so whileOpen must be called before it. `body` is copied because this function returns first.
    // What the body captures by reference must still be alive when the dialog runs, so both calls
    // belong in the same scope.
    QTimer::singleShot(0, &share, [&share, body] {
        // A dialog that never shows skips the body without a failure of its own. Tests that must
        // know the body ran set a flag in it and check the flag after openShareDialog returns.
        if (!QTest::qWaitFor([&] { return share.dialog()->isVisible(); }, 5000))
            return;
        // A failing QVERIFY in the body returns from the body alone, so the closing step below
        // still runs and the test's own function goes on.
        body();
        if (share.dialog()->isVisible())
            share.dialog()->reject();
    });
}

void clickUpload(EQCloudShareController &share) { QTest::mouseClick(share.uploadButton(), Qt::LeftButton); }

QColor pixel(const QImage &image, QPoint p) { return image.pixelColor(p); }

} // namespace

class TestCloudShare : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The account and the categories of model "7" made here are shared
    // by them, and logIn relies on exactly this mail address and password.
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR)));
        QVERIFY(m_service.start());
        m_uid = m_service.backend().addUser("share@example.com", "pw", "86", "分享者");
        // The third name is a single blank on purpose: the category box must then show the id "9".
        // Models "7" and "11" are the ones given categories in these tests, so "8" serves as the
        // model without any.
        for (const auto &[id, name] : {std::pair{"5", "三角洲行动"}, {"6", "无畏契约"}, {"9", " "}})
            m_service.backend().addGameType("7", QJsonObject{{"id", id}, {"name", name}, {"pid", "7"}});
    }
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the login, slot or curve state of the row before it.
    void init()
    {
        m_store = std::make_unique<ApiTest::IsolatedStore>();
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        // The address and key are stored before the login controller is built, so a client that
        // reads them at construction already finds the local service.
        s.setValue("api/baseUrl", m_service.baseUrl().toString());
        s.setValue("api/secretKey", m_service.signing().key);
        // The service outlives the tests. A fault left by one that stopped early would otherwise
        // hit the next one, and old requests would spoil lastRequest and the counts.
        m_service.clearFaults();
        m_service.clearRequests();
        m_protection = std::make_unique<Platform::FileKeyDataProtection>(m_store->path() + "/keys/user.key");
        // The controller gets a plain pointer to the key protection, so the protection has to
        // outlive it. Replacing m_protection just above is possible because cleanup has already
        // destroyed the previous controller.
        m_login = std::make_unique<LoginController>(nullptr, m_protection.get());
        m_window = std::make_unique<ScaledWindow>(QSize(1280, 720));
        // Owned by the design canvas as its Qt child. The pointer is stale once cleanup has reset
        // the window, until this line runs for the next test.
        m_page = new QWidget(m_window->host->designCanvas());
        m_slot = 0;
        m_slotName.clear();
        m_hasCurve = true;
    }
    // Tears down in reverse order of use: the window with m_page, then the login controller, then
    // the store. Share controllers and pages are locals of the test functions and are gone by now.
    void cleanup()
    {
        m_window.reset();
        m_login.reset();
        m_store.reset();
    }

    // Qt Test runs these slots in the order of declaration and pairs a slot with the one of the
    // same name ending in _data, which supplies its rows. A renamed test needs its data slot
    // renamed too.
    void openingGates_data();
    void openingGates();
    void shareInGameModeUploadsTheCurve();
    void uploadRefusals_data();
    void uploadRefusals();
    void uploadFailureShowsTheTextAndReenables();
    void eachUploadHearsOnlyItsOwnAnswer();
    void uploadOfAnEndedSessionTellsTheNextOneNothing();
    void fallbackCategories();
    void aHostileCategoryNameIsCut();
    void categoryChosenBeforeALanguageChangeComesBack();
    void descriptionCap_data();
    void descriptionCap();
    void musicModeLook();
    void customPageSharesItsSelectedSlot();
    void theDialogOfASlotLeftCloses();

    void categoryPopupHeights_data();
    void categoryPopupHeights();
    void categoryPopupClosing();

private:
    // Signs in by emitting the signal a real login window would send, then waits for the
    // controller's success signal. The spy has to exist before the emit. A failure here ends only
    // this helper, and the calling test continues signed out.
    void logIn()
    {
        FakeLoginWindow window;
        m_login->attachLoginWindow(&window);
        QSignalSpy ui(m_login.get(), &LoginController::loginSucceededUpdateUI);
        emit window.loginRequested(LoginController::Email, "share@example.com", "pw");
        QVERIFY(ui.wait());
        QVERIFY(m_login->isLoggedIn());
        // Stored, so that a test may sign out by the stored flag alone.
        QTRY_VERIFY(m_login->isSessionRemembered());
    }
    // A share controller as the custom EQ page sets it up.
    std::unique_ptr<EQCloudShareController> makeShare(bool withApi = true)
    {
        auto share = std::make_unique<EQCloudShareController>(m_page);
        // Without a client the controller still has its login, slot and curve, so an upload gets
        // as far as the check for the client and is refused there.
        if (withApi)
            share->setEqApi(m_login->eqApi());
        share->setLoginController(m_login.get());
        // The blanks are deliberate: requests are later checked to carry plain "7", which holds
        // only if the controller trims the id.
        share->setDevicePid(" 7 ");
        // The callbacks read the fixture's members at the time of the call, not now. A test can
        // therefore change m_slot or m_hasCurve while the dialog is open and the upload will see
        // it. An empty optional stands for a page without a curve editor.
        share->setShareSource({[this] { return m_slot; }, [this](int) { return m_slotName; },
                               [this]() -> std::optional<QList<EQBandSlot>> {
                                   if (!m_hasCurve)
                                       return std::nullopt;
                                   return curve();
                               }});
        return share;
    }
    // A custom EQ page as the window wires it, on `coordinator`.
    void wirePage(EQCustomContent &page, EQActiveProfileCoordinator &coordinator)
    {
        // The page is handed the coordinator's address. Callers declare the coordinator before the
        // page, so that it is destroyed after it.
        page.setActiveProfileCoordinator(&coordinator);
        page.setEqApi(m_login->eqApi());
        page.setLoginController(m_login.get());
        page.setDevicePid("7");
    }
    // The headset page shown, its first slot selected.
    static bool showWithFirstSlot(EQCustomContent &page)
    {
        // Reports success as a bool because a QVERIFY in a helper would not stop the caller. The
        // click waits until the window is exposed, and the last wait gives the page time to take
        // over the selection.
        page.resize(1080, 534);
        page.show();
        if (!QTest::qWaitForWindowExposed(&page))
            return false;
        QTest::mouseClick(page.slotButton(0), Qt::LeftButton);
        return QTest::qWaitFor([&] { return page.currentSlot() == 0; });
    }
    void chooseGame(EQCloudShareController &share)
    {
        // Clicks 8 pixels from the left edge at half height instead of in the centre, which on a
        // button wider than its label may lie outside the part that reacts to a click.
        QTest::mouseClick(share.gameButton(), Qt::LeftButton, {}, QPoint(8, share.gameButton()->height() / 2));
        QVERIFY(share.gameButton()->isChecked());
    }

    // Declared first and so destroyed last, after the controllers that talk to it.
    Standin::StandinService m_service;
    QString m_uid;
    // The order of these members matters: they are destroyed from the bottom up, so the login
    // controller goes before the protection it points to, and the store goes after both.
    std::unique_ptr<ApiTest::IsolatedStore> m_store;
    std::unique_ptr<Platform::FileKeyDataProtection> m_protection;
    std::unique_ptr<LoginController> m_login;
    std::unique_ptr<ScaledWindow> m_window;
    QWidget *m_page = nullptr;
    // These three feed the callbacks set in makeShare: the selected slot, its caption and whether
    // there is a curve. An empty caption leads to the default title "EQCustomization".
    int m_slot = 0;
    QString m_slotName;
    bool m_hasCurve = true;
};

void TestCloudShare::openingGates_data()
{
    // Each row breaks one condition and keeps the others valid, so the text tells which check
    // refused. The slots -1 and 10 lie just outside the range on either side. Kind 0 goes with the
    // hints, kind 2 with the missing login.
    QTest::addColumn<QString>("pid");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("no product id") << "" << 0 << true << "正在识别设备" << 0;
    QTest::newRow("no slot") << "7" << -1 << true << "请先选择一个自定义按钮" << 0;
    QTest::newRow("slot out of range") << "7" << 10 << true << "请先选择一个自定义按钮" << 0;
    QTest::newRow("signed out") << "7" << 0 << false << "请先登录" << 2;
}

void TestCloudShare::openingGates()
{
    QFETCH(QString, pid);
    QFETCH(int, slot);
    QFETCH(bool, loggedIn);
    QFETCH(QString, text);
    QFETCH(int, kind);
    // init has just built a new controller on a new store, so leaving out the login is enough to
    // be signed out.
    if (loggedIn)
        logIn();
    auto share = makeShare();
    // Replaces the " 7 " from makeShare, while the slot is changed through the member that the
    // source callback reads.
    share->setDevicePid(pid);
    m_slot = slot;
    QSignalSpy toast(share.get(), &EQCloudShareController::toastRequested);
    share->openShareDialog(); // returns at once: no dialog to wait for
    QVERIFY(!share->dialog()->isVisible());
    QCOMPARE(toast.size(), 1);
    QCOMPARE(toast.at(0).at(0).toString(), text);
    QCOMPARE(toast.at(0).at(1).toInt(), kind);
    QCOMPARE(toast.at(0).at(2).toInt(), 1000);
    // A refused opening must not leave the window dimmed: the count of users of the dim overlay is
    // back at, or still at, zero.
    QCOMPARE(modalDimUsers(), 0);
}

void TestCloudShare::shareInGameModeUploadsTheCurve()
{
    logIn();
    auto share = makeShare();
    QSignalSpy toast(share.get(), &EQCloudShareController::toastRequested);
    QSignalSpy uploaded(m_login->eqApi(), &EarphoneApi::EqApi::cloudEQUploaded);
    // Set by the body and checked after the dialog closes, because whileOpen returns quietly if
    // the dialog never became visible.
    bool ran = false;
    whileOpen(*share, [&] {
        ran = true;
        QVERIFY(modalDimOverlay() && modalDimOverlay()->isVisible());
        QCOMPARE(share->titleEditor()->text(), QString("EQCustomization"));
        QVERIFY(share->musicButton()->isChecked());
        QCOMPARE(share->dialog()->size(), QSize(772, 542));
        chooseGame(*share);
        // Game mode makes the dialog 60 pixels taller than the 542 of music mode, and the check
        // comes right after the click, so the resize may not wait for the categories to arrive.
        QCOMPARE(share->dialog()->size(), QSize(772, 602));
        QCOMPARE(share->modePanel()->height(), 116);
        // The categories of this model, in the service's order; a blank name shows the id.
        QTRY_VERIFY(share->categoryBox()->isEnabled());
        QCOMPARE(share->categoryBox()->count(), 3);
        QCOMPARE(share->categoryBox()->itemText(2), QString("9"));
        const Standin::RecordedRequest types = m_service.lastRequest("home/cloud/gameType");
        QCOMPARE(types.field("pid"), QString("7"));
        QCOMPARE(types.tokenStatus, Standin::TokenStatus::Valid);

        share->categoryBox()->showPopup();
        QVERIFY(share->categoryBox()->isPopupOpen());
        QCoreApplication::processEvents();
        QImage image(share->dialog()->size(), QImage::Format_ARGB32);
        // The dialog is drawn over black, so pixels it leaves transparent, such as the rounded
        // corners, come out black and not undefined.
        image.fill(Qt::black);
        share->dialog()->render(&image);
        const QImage popup = share->categoryBox()->popupWindow()->grab().toImage();
        // The popup is a window of its own, so rendering the dialog leaves it out. Both positions
        // are global, and their difference is where the popup belongs in the dialog's picture.
        const QPoint at = share->categoryBox()->popupWindow()->pos() - share->dialog()->pos();
        {
            QPainter p(&image);
            p.drawImage(at, popup);
        }
        image.save(galleryPath("eq_share_game_popup.png"));
        // The popup: a dark panel in a gradient ring, as wide as the box and 8 below it.
        QCOMPARE(popup.size(), QSize(676, 120));
        // The point is 4 pixels in from the right edge at half of the 120 pixel height, past the
        // ring and in the plain panel. The ring itself is sampled at column 0 with a wide
        // tolerance of 80, since its thin edge blends with what lies around it.
        QVERIFY2(near(pixel(popup.convertToFormat(QImage::Format_ARGB32), QPoint(popup.width() - 4, 60)),
                      QColor(0x14, 0x15, 0x23), 8),
                 "popup panel");
        QVERIFY2(near(popup.pixelColor(0, 60), QColor(0x16, 0x5D, 0xFF), 80), qPrintable(popup.pixelColor(0, 60).name()));

        // A row click selects and closes.
        QAbstractItemView *view = share->categoryBox()->view();
        // visualRect gives viewport coordinates, so the click must go to the viewport and not to
        // the view.
        const QRect row1 = view->visualRect(view->model()->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row1.center());
        QTRY_VERIFY(!share->categoryBox()->isPopupOpen());
        QCOMPARE(share->categoryBox()->currentData().toString(), QString("6"));

        // The blanks around the text must be gone in the request, where the description is
        // compared without them.
        share->descriptionEditor()->setPlainText("  低频更足  ");
        clickUpload(*share);
        // The click only starts the upload. No answer can be handled before the event loop turns
        // again, so the busy state can be checked here without a race. The wait below then lets
        // the answer in.
        QVERIFY(!share->uploadButton()->isEnabled());
        QCOMPARE(share->uploadButton()->text(), QString("上传中..."));
        QTRY_VERIFY_WITH_TIMEOUT(!share->dialog()->isVisible(), 10000);
    });
    // Blocks until the dialog closes, with the body above running inside it. The checks after this
    // line therefore see the finished upload.
    share->openShareDialog();
    QVERIFY(ran);
    QCOMPARE(share->dialog()->result(), int(QDialog::Accepted));
    QCOMPARE(uploaded.size(), 1);
    QCOMPARE(modalDimUsers(), 0);
    QCOMPARE(toast.size(), 1);
    QCOMPARE(toast.at(0).at(0).toString(), QString("上传成功"));
    QCOMPARE(toast.at(0).at(1).toInt(), 1);

    // What the service received, read from the raw request body.
    const Standin::RecordedRequest r = m_service.lastRequest("home/cloud/saveCloud");
    QCOMPARE(r.tokenStatus, Standin::TokenStatus::Valid);
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    QCOMPARE(body.value("name").toString(), QString("EQCustomization"));
    QCOMPARE(body.value("desc").toString(), QString("低频更足"));
    QCOMPARE(body.value("uid").toString(), m_uid);
    QCOMPARE(body.value("pid").toString(), QString("7"));
    QCOMPARE(body.value("cate_id").toString(), QString("6"));
    // The type is checked first because toInt also gives 0 for an absent value or a string, so the
    // comparison alone would prove nothing.
    QVERIFY(body.value("main_gain").isDouble());
    QCOMPARE(body.value("main_gain").toInt(), 0);
    // Reads one array of the body as text. An element of another JSON type yields a marker list
    // that matches no expected value, so a number sent in place of a string fails the comparison.
    auto strings = [&](const char *key) {
        QStringList out;
        for (const QJsonValue &v : body.value(key).toArray()) {
            if (!v.isString())
                return QStringList{"not a string"};
            out << v.toString();
        }
        return out;
    };
    // The third band is empty and is still sent as "0.00". Dropping it would shift the later bands
    // against the other three arrays, which are matched by index.
    QCOMPARE(strings("freq"), (QStringList{"31.00", "62.50", "0.00", "3000.00", "4000.00", "5000.00", "6000.00",
                                           "7000.00", "8000.00", "9000.00"}));
    QCOMPARE(strings("q"), (QStringList{"0.70", "1.41", "0.70", "0.70", "0.70", "0.70", "0.70", "0.70", "0.70", "0.70"}));
    QCOMPARE(strings("sound"), (QStringList{"4.00", "-3.50", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00",
                                            "0.00"}));
    // The filter names become numbers sent as strings: Low Shelf is "4", Peaking "1" and High Pass
    // "3". With curve() that gives 4, then eight times 1, then 3.
    QCOMPARE(strings("type"), (QStringList{"4", "1", "1", "1", "1", "1", "1", "1", "1", "3"}));
}

void TestCloudShare::uploadRefusals_data()
{
    // The first column is a keyword that uploadRefusals turns into one broken condition. A new row
    // needs a branch there, or its upload would simply go through.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::newRow("title of blanks") << "blankTitle" << "请输入标题";
    QTest::newRow("no curve editor") << "noCurve" << "EQ 未就绪";
    QTest::newRow("slot gone") << "noSlot" << "请先选择一个自定义按钮";
    QTest::newRow("no client") << "noApi" << "云端服务未就绪";
    QTest::newRow("game without categories") << "gameFailed" << "请选择分类";
    QTest::newRow("signed out meanwhile") << "logout" << "请先登录";
}

void TestCloudShare::uploadRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, text);
    logIn();
    // A client is left out from the start, while the other conditions are broken with the dialog
    // already open. A lost slot or login would otherwise be refused by openShareDialog itself, and
    // the upload's own check would not be reached.
    auto share = makeShare(setup != "noApi");
    m_slotName = "  低音  ";
    whileOpen(*share, [&] {
        QCOMPARE(share->titleEditor()->text(), QString("低音"));
        if (setup == "blankTitle")
            share->titleEditor()->setText("   ");
        else if (setup == "noCurve")
            m_hasCurve = false;
        else if (setup == "noSlot")
            m_slot = -1;
        else if (setup == "logout")
            Platform::SettingsStore::global().setValue("Login/loggedIn", false);
        else if (setup == "gameFailed") {
            // Set with no count, unlike the one-time faults elsewhere, and cleared by the next
            // init. It must be in place before game mode is chosen, because that choice is what
            // asks for the categories.
            m_service.setFault("home/cloud/gameType", Fault::serviceError(2052, "pid不能为空"));
            chooseGame(*share);
            // The failure shows while game mode is chosen; the box stays empty.
            QTRY_COMPARE(share->statusLabel()->text(), apiErrorMessage(2052));
            QVERIFY(!share->categoryBox()->isEnabled());
        }
        // Taken after the setup and compared after a short wait, so a request sent in spite of the
        // refusal has time to reach the service and be counted.
        const int before = m_service.requestCount("home/cloud/saveCloud");
        clickUpload(*share);
        QCOMPARE(share->statusLabel()->text(), text);
        QVERIFY(share->statusLabel()->isVisible());
        // A refusal leaves the button enabled, so the user can correct the input and try again in
        // the same dialog.
        QVERIFY(share->uploadButton()->isEnabled());
        QTest::qWait(50);
        QCOMPARE(m_service.requestCount("home/cloud/saveCloud"), before);
        // An edit clears the refusal.
        share->titleEditor()->setText("新标题");
        QVERIFY(share->statusLabel()->text().isEmpty());
        QVERIFY(!share->statusLabel()->isVisible());
    });
    share->openShareDialog();
}

void TestCloudShare::uploadFailureShowsTheTextAndReenables()
{
    logIn();
    auto share = makeShare();
    m_service.setFault("home/cloud/saveCloud", Fault::delay(600), 1);
    m_service.setFault("home/cloud/saveCloud", Fault::dropConnection());
    QSignalSpy failed(m_login->eqApi(), &EarphoneApi::EqApi::cloudEQUploadFailed);
    whileOpen(*share, [&] {
        // This mode needs no category from the user: it sends the fixed id "2", which is checked
        // below.
        share->otherButton()->click();
        clickUpload(*share);
        // Edits while the upload runs neither clear nor re-enable.
        share->titleEditor()->setText("改名");
        QVERIFY(!share->uploadButton()->isEnabled());
        QCOMPARE(share->uploadButton()->text(), QString("上传中..."));
        // The client's signal is awaited first, and the dialog is then expected to have handled
        // the same failure already: text shown, button back to its normal caption, dialog still
        // open.
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.at(0).at(0).toInt(), -1);
        QCOMPARE(share->statusLabel()->text(), QString("网络异常，请重试"));
        QVERIFY(share->statusLabel()->isVisible());
        QVERIFY(share->uploadButton()->isEnabled());
        QCOMPARE(share->uploadButton()->text(), QString("上传"));
        QVERIFY(share->dialog()->isVisible());
    });
    share->openShareDialog();
    // The field lookup is expected to find nothing, because the upload carries its values in a
    // JSON body. The next check reads that body, and comparing QJsonValue objects also requires
    // the id to be a string and not the number 2.
    QCOMPARE(m_service.lastRequest("home/cloud/saveCloud").field("cate_id"), QString());
    QCOMPARE(QJsonDocument::fromJson(m_service.lastRequest("home/cloud/saveCloud").body).object().value("cate_id"),
             QJsonValue("2"));

    // A failure after the dialog closed arrives as a failure toast.
    QSignalSpy toast(share.get(), &EQCloudShareController::toastRequested);
    // Called directly with the dialog closed. The same failure that goes to the status label of an
    // open dialog must now become a toast of kind 2.
    share->showUploadError(1003);
    QCOMPARE(toast.size(), 1);
    QCOMPARE(toast.at(0).at(1).toInt(), 2);
}

// A category name of one letter and 100,000 combining marks: the list
// shows a bounded prefix and the window keeps answering.
void TestCloudShare::aHostileCategoryNameIsCut()
{
    const QString hostile = QStringLiteral("a") + QString(100000, QChar(0x0301));
    // A model id of its own keeps this entry out of the lists for "7" and "8", since the service
    // holds on to it after the test.
    m_service.backend().addGameType("11", QJsonObject{{"id", "1"}, {"name", hostile}, {"pid", "11"}});
    logIn();
    auto share = makeShare();
    share->setDevicePid("11");
    bool ran = false;
    whileOpen(*share, [&] {
        ran = true;
        // Started before game mode is chosen, so the measured time covers filling the box, opening
        // the popup and drawing it.
        GuiStallDetector detector;
        detector.start();
        chooseGame(*share);
        QTRY_VERIFY(share->categoryBox()->isEnabled());
        QCOMPARE(share->categoryBox()->count(), 1);
        share->categoryBox()->showPopup();
        QTRY_VERIFY(share->categoryBox()->isPopupOpen());
        // The picture is thrown away. Grabbing forces the popup to lay out and paint its text, the
        // step where so many combining marks would cost the most.
        share->categoryBox()->popupWindow()->grab();
        QTest::qWait(20);
        QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(),
                 qPrintable(QString::number(detector.longestGapMs())));
        const QString shown = share->categoryBox()->itemText(0);
        // The one extra character is the ellipsis U+2026 that marks the cut. Taking it off with
        // chopped(1) must leave a true beginning of the full name.
        QVERIFY(shown.size() <= ServiceText::kPrefixLength + 1);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(hostile.startsWith(shown.chopped(1)));
        share->categoryBox()->hidePopup();
    });
    share->openShareDialog();
    QVERIFY(ran);
}

// Uploads in flight at once, of two pages and of one page's dialog opened
// again: each answer reaches the upload it belongs to, and only that one.
void TestCloudShare::eachUploadHearsOnlyItsOwnAnswer()
{
    logIn();
    // Shortened so that the upload that is never answered fails within the 5 seconds waited for
    // it. It must stay above the longest delay used below, 1200 ms, or that upload would time out
    // instead of succeeding.
    m_login->eqApi()->defaultTimeoutMs = 1500;
    auto a = makeShare();
    auto b = makeShare();
    QSignalSpy toastA(a.get(), &EQCloudShareController::toastRequested);
    QSignalSpy toastB(b.get(), &EQCloudShareController::toastRequested);
    // Leaves an upload in flight: it closes the dialog only once the service has counted the
    // request. That also ensures a fault set for one request is used up by this upload and not by
    // the next.
    const auto uploadAndClose = [this](EQCloudShareController &share) {
        const int before = m_service.requestCount("home/cloud/saveCloud");
        whileOpen(share, [&] {
            clickUpload(share);
            QTRY_COMPARE(m_service.requestCount("home/cloud/saveCloud"), before + 1);
            share.dialog()->reject();
        });
        share.openShareDialog();
    };

    // A is never answered; B is, at once.
    m_service.setFault("home/cloud/saveCloud", Fault::silence(), 1);
    uploadAndClose(*a);
    whileOpen(*b, [&] {
        clickUpload(*b);
        QTRY_VERIFY_WITH_TIMEOUT(!b->dialog()->isVisible(), 5000);
    });
    b->openShareDialog();
    QCOMPARE(toastB.size(), 1);
    QCOMPARE(toastB.at(0).at(0).toString(), QString("上传成功"));
    // Both controllers use the same client and hear the same signals. A toast here would mean that
    // A took B's answer for its own.
    QCOMPARE(toastA.size(), 0);
    // A's time-out is A's to tell.
    QTRY_COMPARE_WITH_TIMEOUT(toastA.size(), 1, 5000);
    QCOMPARE(toastA.at(0).at(1).toInt(), 2);
    QVERIFY(!toastA.at(0).at(0).toString().isEmpty());
    QCOMPARE(toastB.size(), 1);

    // One page: the first upload answers while the reopened dialog's own
    // upload still runs. That dialog waits for its own answer.
    toastA.clear();
    m_service.setFault("home/cloud/saveCloud", Fault::delay(300), 1);
    uploadAndClose(*a);
    // Set after the first request has reached the service, so it applies to the second. The first
    // answer is due about 300 ms after its sending and the second no sooner than 1200 ms after its
    // own, so the first arrives while the reopened dialog is still waiting.
    m_service.setFault("home/cloud/saveCloud", Fault::delay(1200), 1);
    whileOpen(*a, [&] {
        clickUpload(*a);
        QTRY_COMPARE(toastA.size(), 1);
        QCOMPARE(toastA.at(0).at(0).toString(), QString("上传成功"));
        QVERIFY(a->dialog()->isVisible());
        QVERIFY(a->isUploadInProgress());
        QCOMPARE(a->uploadButton()->text(), QString("上传中..."));
        QTRY_VERIFY_WITH_TIMEOUT(!a->dialog()->isVisible(), 5000);
    });
    a->openShareDialog();
    // One toast for each of A's two uploads: the first came while the second dialog was open, the
    // second when that dialog closed.
    QCOMPARE(toastA.size(), 2);
    QCOMPARE(toastA.at(1).at(0).toString(), QString("上传成功"));
    QCOMPARE(toastB.size(), 1);

    // An upload that cannot be sent fails inside the call: its own dialog
    // says so and takes a new try.
    const QString base = m_login->eqApi()->baseUrl();
    // The send now fails before the click returns, so the label and button are read with no
    // waiting. The client is shared by both controllers, which is why the address is put back
    // afterwards.
    m_login->eqApi()->setBaseUrl(QString());
    whileOpen(*b, [&] {
        clickUpload(*b);
        QCOMPARE(b->statusLabel()->text(), apiErrorMessage(-1));
        QVERIFY(b->uploadButton()->isEnabled());
        QVERIFY(!b->isUploadInProgress());
    });
    b->openShareDialog();
    m_login->eqApi()->setBaseUrl(base);
    // The counts are unchanged: a failure shown in an open dialog is not repeated as a toast.
    QCOMPARE(toastA.size(), 2);
    QCOMPARE(toastB.size(), 1);
}

// The upload's session ends while it waits (a logout, then another
// login): the dialog, which needs a login, closes, and the late answer
// toasts nothing for the next session.
void TestCloudShare::uploadOfAnEndedSessionTellsTheNextOneNothing()
{
    logIn();
    auto share = makeShare();
    QSignalSpy toast(share.get(), &EQCloudShareController::toastRequested);
    m_service.setFault("home/cloud/saveCloud", Fault::hold(), 1);
    bool closed = false;
    whileOpen(*share, [&] {
        clickUpload(*share);
        // The logout has to wait until the service holds the request. Otherwise the session could
        // end before there was an upload to answer late.
        QTRY_COMPARE(m_service.heldCount(), 1);
        m_login->logout();
        // Kept in a variable and checked outside, after openShareDialog has returned, since a
        // check in here could not end the test itself.
        closed = QTest::qWaitFor([&] { return !share->dialog()->isVisible(); }, 3000);
    });
    share->openShareDialog();
    QVERIFY(closed);
    QTRY_VERIFY(!m_login->isLoggedIn());
    logIn();
    // The returned count shows that the answer was still being held and is let go only now, with
    // the new session signed in.
    QCOMPARE(m_service.release("home/cloud/saveCloud"), 1);
    // That no toast comes can only be shown by waiting. The event loop runs meanwhile, so a late
    // answer would be handled.
    QTest::qWait(400);
    QCOMPARE(toast.size(), 0);
}

void TestCloudShare::fallbackCategories()
{
    logIn();
    // No client at all: the fallback list, but the upload stops early.
    {
        auto share = makeShare(false);
        whileOpen(*share, [&] {
            chooseGame(*share);
            // Checked without waiting: with no client there is no request, so the fallback list is
            // there as soon as game mode is chosen.
            QCOMPARE(share->categoryBox()->count(), 7);
            QCOMPARE(share->categoryBox()->currentData().toString(), QString("demo_delta"));
            QCOMPARE(share->categoryBox()->itemText(6), QString("其他"));
            clickUpload(*share);
            QCOMPARE(share->statusLabel()->text(), QString("云端服务未就绪"));
        });
        share->openShareDialog();
    }
    // The service lists nothing for this model: the fallback ids are sent.
    {
        auto share = makeShare();
        share->setDevicePid("8");
        m_slotName = "流行";
        whileOpen(*share, [&] {
            chooseGame(*share);
            // With a client the fallback comes only after the service has answered with an empty
            // list, so both the count and the enabled state are awaited.
            QTRY_COMPARE(share->categoryBox()->count(), 7);
            QTRY_VERIFY(share->categoryBox()->isEnabled());
            // The upload must send the id stored with the entry, not its text or row: index 4 goes
            // out as "demo_cf".
            share->categoryBox()->setCurrentIndex(4);
            clickUpload(*share);
            QTRY_VERIFY_WITH_TIMEOUT(!share->dialog()->isVisible(), 10000);
        });
        share->openShareDialog();
        const QJsonObject body = QJsonDocument::fromJson(m_service.lastRequest("home/cloud/saveCloud").body).object();
        QCOMPARE(body.value("cate_id").toString(), QString("demo_cf"));
        QCOMPARE(body.value("pid").toString(), QString("8"));
        QCOMPARE(body.value("name").toString(), QString("流行"));
    }
}

void TestCloudShare::categoryChosenBeforeALanguageChangeComesBack()
{
    logIn();
    auto share = makeShare();
    whileOpen(*share, [&] {
        chooseGame(*share);
        QTRY_COMPARE(share->categoryBox()->count(), 3);
        share->categoryBox()->setCurrentIndex(1);
        const int requests = m_service.requestCount("home/cloud/gameType");
        // Changing the language does not reload by itself here, so the reload is asked for on the
        // next line. The box stays disabled until the new list has arrived.
        m_login->eqApi()->language = "en";
        share->reloadShareCategories();
        QVERIFY(!share->categoryBox()->isEnabled());
        QTRY_COMPARE(m_service.requestCount("home/cloud/gameType"), requests + 1);
        QCOMPARE(m_service.lastRequest("home/cloud/gameType").header("lang"), QByteArray("en"));
        QTRY_VERIFY(share->categoryBox()->isEnabled());
        // The choice is found again by its id. Falling back to the first entry would give "5".
        QCOMPARE(share->categoryBox()->currentData().toString(), QString("6"));
    });
    share->openShareDialog();
}

void TestCloudShare::descriptionCap_data()
{
    // The cap is 350 UTF-16 units, and text is cut from the end of the whole, not from the pasted
    // part. Pasting 60 at position 10 into 340 makes 400, cut to 350, with the cursor at 10 + 60 =
    // 70. A surrogate pair at units 349 and 350 would be split by the cut, so it is dropped whole
    // and 349 remain.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("cursorAfter");
    QTest::newRow("paste at the end") << QString() << 0 << QString(400, 'a') << 350 << 350;
    QTest::newRow("paste inside") << QString(340, 'b') << 10 << QString(60, 'a') << 350 << 70;
    QTest::newRow("pair across the cut") << QString() << 0 << QString(349, 'a') + QString::fromUtf8("😀") + "bc"
                                         << 349 << 349;
    QTest::newRow("pair before the cut") << QString() << 0 << QString(348, 'a') + QString::fromUtf8("😀") + "bc"
                                         << 350 << 350;
}

void TestCloudShare::descriptionCap()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(QString, pasted);
    QFETCH(int, length);
    QFETCH(int, cursorAfter);
    // The dialog is never opened and no login is needed, as the cap belongs to the text field
    // itself.
    auto share = makeShare();
    QPlainTextEdit *edit = share->descriptionEditor();
    edit->setPlainText(before);
    QTextCursor c = edit->textCursor();
    c.setPosition(cursor);
    edit->setTextCursor(c);
    // Inserts at the cursor as a paste would, whereas setPlainText would replace everything and
    // leave the cursor rule untested.
    edit->insertPlainText(pasted);
    const QString now = edit->toPlainText();
    QCOMPARE(now.size(), length);
    QVERIFY(!now.back().isHighSurrogate());
    QCOMPARE(edit->textCursor().position(), cursorAfter);
}

void TestCloudShare::musicModeLook()
{
    logIn();
    auto share = makeShare();
    whileOpen(*share, [&] {
        QCoreApplication::processEvents();
        QCOMPARE(share->dialog()->size(), QSize(772, 542));
        QImage image(share->dialog()->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        share->dialog()->render(&image);
        image.save(galleryPath("eq_share_music.png"));
        // Gradient ring: blue at the left edge, red at the right; dark panel inside.
        // (The one-pixel ring straddles two pixel columns: its hue is what shows.)
        const QColor leftRing = pixel(image, QPoint(1, 271)), rightRing = pixel(image, QPoint(770, 271));
        QVERIFY2(leftRing.blue() > leftRing.red() + 60, qPrintable(leftRing.name()));
        QVERIFY2(rightRing.red() > rightRing.blue() + 60, qPrintable(rightRing.name()));
        QVERIFY(near(pixel(image, QPoint(14, 271)), QColor(0x14, 0x15, 0x23), 4));
        // Corners cut round.
        QVERIFY(near(pixel(image, QPoint(1, 1)), Qt::black, 30));
        // The title field and the mode panel are #252638.
        const QPoint field = share->titleEditor()->mapTo(share->dialog(), QPoint(700, 6));
        QVERIFY2(near(pixel(image, field), QColor(0x25, 0x26, 0x38), 4), qPrintable(pixel(image, field).name()));
        const QPoint panel = share->modePanel()->mapTo(share->dialog(), QPoint(700, 28));
        QVERIFY(near(pixel(image, panel), QColor(0x25, 0x26, 0x38), 4));
        // The upload pill: gradient, blue on the left, red on the right.
        CloudShareUploadButton *up = share->uploadButton();
        QCOMPARE(up->size(), QSize(243, 44));
        // Columns 24 and 218 mirror each other on the 243 pixel button (242 - 24 = 218), near the
        // ends of the gradient and clear of a caption in the middle.
        const QColor l = pixel(image, up->mapTo(share->dialog(), QPoint(24, 22)));
        const QColor r = pixel(image, up->mapTo(share->dialog(), QPoint(218, 22)));
        QVERIFY2(near(l, QColor(0x16, 0x5D, 0xFF), 60), qPrintable(l.name()));
        QVERIFY2(near(r, QColor(0xF5, 0x3F, 0x3F), 60), qPrintable(r.name()));
        // Checked mode box: the accent red.
        const QPoint box = share->musicButton()->mapTo(share->dialog(), QPoint(1, share->musicButton()->height() / 2));
        QVERIFY2(near(pixel(image, box), QColor(0xEA, 0x19, 0x39), 30), qPrintable(pixel(image, box).name()));
    });
    share->openShareDialog();
}

void TestCloudShare::customPageSharesItsSelectedSlot()
{
    logIn();
    EQActiveProfileCoordinator coordinator;
    EQCustomContent page;
    wirePage(page, coordinator);
    // The microphone page hears the same client but never uploads.
    EQCustomContent mic(nullptr, 1);
    wirePage(mic, coordinator);
    QVERIFY(showWithFirstSlot(page));
    // Trimmed because the dialog trims the slot's name for its title, and this text is compared
    // with both the title and the uploaded name.
    const QString caption = page.slotButton(0)->text().trimmed();
    QVERIFY(!caption.isEmpty());
    EQCloudShareController *share = page.shareController();
    whileOpen(*share, [&] {
        QCOMPARE(share->titleEditor()->text(), caption);
        clickUpload(*share);
        QTRY_VERIFY_WITH_TIMEOUT(!share->dialog()->isVisible(), 10000);
    });
    // Goes through the page and not the controller, so the page's own wiring of slot, curve and
    // toast is tested as well.
    page.openShareDialog();
    QCOMPARE(page.toast()->lastText(), QString("上传成功"));
    QCOMPARE(mic.toast()->lastText(), QString());
    const QJsonObject body = QJsonDocument::fromJson(m_service.lastRequest("home/cloud/saveCloud").body).object();
    QCOMPARE(body.value("name").toString(), caption);
    // The dialog stays in the music mode it opens with, which sends the fixed id "1". The third
    // mode sends "2", and game mode the id of the chosen category.
    QCOMPARE(body.value("cate_id").toString(), QString("1"));
    QCOMPARE(body.value("pid").toString(), QString("7"));
    // The page's default curve: flat Peaking points at the standard frequencies.
    QCOMPARE(body.value("freq").toArray().first().toString(), QString("31.00"));
    QCOMPARE(body.value("freq").toArray().last().toString(), QString("16000.00"));
    for (const QJsonValue &v : body.value("q").toArray())
        QCOMPARE(v.toString(), QString("0.70"));
    for (const QJsonValue &v : body.value("type").toArray())
        QCOMPARE(v.toString(), QString("1"));

    // A failed upload, reported after the dialog closed, also reaches only
    // the page that sent it.
    m_service.setFault("home/cloud/saveCloud", Fault::delay(400), 1);
    m_service.setFault("home/cloud/saveCloud", Fault::dropConnection());
    // Created before the dialog opens, so it is already listening when the upload fails.
    QSignalSpy failed(m_login->eqApi(), &EarphoneApi::EqApi::cloudEQUploadFailed);
    whileOpen(*share, [&] {
        clickUpload(*share);
        // Closed in the same turn as the click, before any answer can be handled, so the failure
        // has to come back as a toast on the page.
        share->dialog()->reject();
    });
    page.openShareDialog();
    QVERIFY(failed.wait(10000));
    QCOMPARE(page.toast()->lastText(), QString("网络异常，请重试"));
    QCOMPARE(mic.toast()->lastText(), QString());

    // The page hands a new device model on to its share dialog.
    page.setDevicePid("8");
    QCOMPARE(share->devicePid(), QString("8"));
}

// The dialog is asked for the slot in view; when the selection moves under
// it (a refused send puts the last confirmed one back), it closes unsent.
void TestCloudShare::theDialogOfASlotLeftCloses()
{
    logIn();
    EQActiveProfileCoordinator coordinator;
    EQCustomContent page;
    wirePage(page, coordinator);
    QVERIFY(showWithFirstSlot(page));
    EQCloudShareController *share = page.shareController();
    const int before = m_service.requestCount("home/cloud/saveCloud");
    bool closed = false;
    whileOpen(*share, [&] {
        // Moves the selection through the coordinator and not by a click on the page, which the
        // open modal dialog would block.
        coordinator.setActiveSelection(EQActiveProfileCoordinator::Custom, "1");
        closed = QTest::qWaitFor([&] { return !share->dialog()->isVisible(); }, 500);
        // If the dialog wrongly stays open, this tries the upload, so the request count at the end
        // would also show whether a curve of the wrong slot can be sent.
        if (!closed)
            clickUpload(*share);
    });
    page.openShareDialog();
    QVERIFY(closed);
    QCOMPARE(page.currentSlot(), 1);
    QTest::qWait(100);
    QCOMPARE(m_service.requestCount("home/cloud/saveCloud"), before);
}

void TestCloudShare::categoryPopupHeights_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("height");
    // One row takes 37 pixels and the frame around the rows 9: 9 + 37 = 46 for one, and 9 + 3 * 37
    // = 120 for three.
    QTest::newRow("one") << 1 << 46;
    QTest::newRow("three") << 3 << 120;
}

void TestCloudShare::categoryPopupHeights()
{
    QFETCH(int, items);
    QFETCH(int, height);
    QWidget host(m_window->host->designCanvas());
    auto *box = new CloudShareCategoryComboBox(&host);
    box->setFixedSize(676, 44);
    box->move(20, 20);
    host.resize(720, 300);
    host.show();
    // Three calls that differ in one condition: no entries, entries in a disabled box, then
    // entries in an enabled one. Only the last may open the popup.
    box->showPopup(); // empty: nothing
    QVERIFY(!box->isPopupOpen());
    for (int i = 0; i < items; ++i)
        box->addItem(QStringLiteral("类别%1").arg(i), QString::number(i));
    box->setEnabled(false);
    box->showPopup();
    QVERIFY(!box->isPopupOpen());
    box->setEnabled(true);
    box->showPopup();
    QVERIFY(box->isPopupOpen());
    QWidget *popup = box->popupWindow();
    QCOMPARE(popup->size(), QSize(676, height));
    // The popup is a window placed in global coordinates: 8 pixels below the lower edge of the 44
    // pixel high box and flush with its left side.
    QCOMPARE(popup->pos(), box->mapToGlobal(QPoint(0, 44 + 8)));
    QCoreApplication::processEvents();
    if (items == 3) {
        const QImage image = popup->grab().toImage();
        image.save(galleryPath("eq_share_category_popup.png"));
        // Separators under the first two rows, none under the last.
        // (The one-pixel line falls between two pixel rows, so it shows as a
        // lighter band over the dark panel.)
        const QColor panel(0x14, 0x15, 0x23);
        // The rows start 37 pixels apart, at 12, 49 and 86 below the one-pixel ring, and the line
        // is looked for 28 pixels into each: rows 41, 78 and 115. Under the last row two pixel
        // rows are checked, as the line could spread over both.
        QVERIFY2(!near(image.pixelColor(300, 1 + 12 + 28), panel, 20), qPrintable(image.pixelColor(300, 41).name()));
        QVERIFY(!near(image.pixelColor(300, 1 + 49 + 28), panel, 20));
        QVERIFY(near(image.pixelColor(300, 1 + 86 + 28), panel, 6));
        QVERIFY(near(image.pixelColor(300, 1 + 86 + 29), panel, 6));
    }
    box->showPopup(); // a second call closes
    QVERIFY(!box->isPopupOpen());
    // Closing hides the popup window without deleting it, so the pointer taken above can still be
    // used.
    QVERIFY(!popup->isVisible());
}

void TestCloudShare::categoryPopupClosing()
{
    QWidget host(m_window->host->designCanvas());
    auto *box = new CloudShareCategoryComboBox(&host);
    box->setFixedSize(676, 44);
    auto *elsewhere = new QPushButton("别处", &host);
    // The box fills rows 0 to 44 of the host and the popup about 52 to 172, so a button at 200 is
    // clear of both.
    elsewhere->move(0, 200);
    host.resize(720, 300);
    host.show();
    for (const char *name : {"甲", "乙", "丙"})
        box->addItem(QString::fromUtf8(name), QString::fromUtf8(name));
    // Listens for the press and not for a click, because the test sends no release and a click
    // would never be reported.
    QSignalSpy pressed(elsewhere, &QPushButton::pressed);

    // A press inside the popup leaves it open.
    box->showPopup();
    QWidget *popup = box->popupWindow();
    QMouseEvent inside(QEvent::MouseButtonPress, QPointF(5, 60), popup->mapToGlobal(QPointF(5, 60)), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and passes the application's event filters, as a real press does,
    // so the result can be checked on the next line.
    QApplication::sendEvent(popup, &inside);
    QVERIFY(box->isPopupOpen());

    // Outside: closes, and the press still reaches its target.
    const QPointF local(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, local, elsewhere->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(elsewhere, &press);
    QVERIFY(!box->isPopupOpen());
    // Exactly one press: the popup must neither swallow the event that closes it nor pass it on a
    // second time.
    QCOMPARE(pressed.size(), 1);

    // A row click selects it and closes.
    box->showPopup();
    QAbstractItemView *view = box->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 0)).center());
    QTRY_VERIFY(!box->isPopupOpen());
    QCOMPARE(box->currentIndex(), 2);
    // Once closed, the list view has to be a child of the box again and not of the popup. The cast
    // is there because QCOMPARE wants both sides of the same type.
    QCOMPARE(view->parentWidget(), static_cast<QWidget *>(box));
}

// Provides main with a QApplication, which the widgets need. The include after it brings in the
// generated meta-object code, required because the Q_OBJECT class is declared in this source file
// and not in a header.
QTEST_MAIN(TestCloudShare)
#include "tst_EQCloudShare.moc"
