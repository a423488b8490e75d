// The cloud sharing page end to end: the real service client and login
// controller over HTTP to the stand-in service, the real grid and dialogs.

#include "CloudTestSupport.h"

#include "../ui/PixelCheck.h"
#include "../ui/ScaledWindow.h"

#include "ui/widgets/CloudToast.h"
#include "cloud/cards/CloudAvatarStore.h"
#include "cloud/cards/EQCloudCardListView.h"
#include "cloud/cards/EQCloudGameCardDelegate.h"
#include "cloud/cards/GameCard.h"
#include "cloud/list/EQCloudListController.h"
#include "cloud/list/EQCloudListModel.h"
#include "cloud/page/CloudSortComboBox.h"
#include "cloud/page/DownloadModeDialog.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "ui/widgets/ClickableLabel.h"
#include "ui/widgets/TabItem.h"
#include "eq/EQActiveProfileCoordinator.h"
#include "eq/EQPayloadMapper.h"
#include "eq/ui/ConfirmDialog.h"
#include "resources/KavroI18n.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

using Standin::Fault;

namespace {

constexpr int kDropsPerAttempt = 2; // the network stack resends once after a dropped connection

// Creates the folder on demand, because QImage::save() does not create missing folders.
QString grabDir()
{
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR "/cloud");
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// The page is not made in init(): each test calls openPage() itself, so it can queue faults or
// change the service's data before the first request goes out.
class TestCloudPageE2E : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CloudTest::Session> m_session;
    std::unique_ptr<ScaledWindow> m_window;
    std::unique_ptr<EQActiveProfileCoordinator> m_coordinator;
    std::unique_ptr<EQCloudSharingContent> m_page;
    // Every toast text in the order shown, so tests can check the order, the number and the
    // absence of messages.
    QStringList m_toasts;

    // These helpers go through m_page, so they need openPage() to have run.
    EQCloudListModel *model() const { return m_page->model(); }
    int rows() const { return model()->rowCount(); }
    int listRequests() const { return m_session->listRequests(); }

    // A page tall enough for five rows of cards: a first page fills it
    // without scrolling.
    void openPage(int height = 1030)
    {
        m_page = std::make_unique<EQCloudSharingContent>();
        // Connected before the page gets its client and login, so that no early toast is missed.
        connect(m_page->toast(), &CloudToast::toastShown, this, [this](const QString &t) { m_toasts << t; });
        m_page->setActiveProfileCoordinator(m_coordinator.get());
        m_page->setEqApi(m_session->eqApi());
        m_page->setLoginController(m_session->login.get());
        m_page->resize(1104, height);
        m_page->setStyleSheet(QStringLiteral("EQCloudSharingContent { background: #141523; }"));
        // A plain QWidget subclass paints a style sheet background only with this attribute. The
        // pixel checks rely on that background colour.
        m_page->setAttribute(Qt::WA_StyledBackground);
        m_page->show();
        // A failed check here leaves only this helper, not the calling test, and the tab is then
        // never activated.
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        // Comes last, when the client, login and size are in place, so the first list request has
        // all it needs.
        m_page->activateCloudSharingTab();
    }

    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!m_page->controller()->isLoading(), 5000); }

    // Clicks the centre of a card part, as the delegate lays the card out.
    void clickPart(int row, std::function<QWidget *(GameCard *)> part)
    {
        EQCloudCardListView *view = m_page->view();
        // Must come before visualRect(), whose result depends on the scroll position.
        view->scrollTo(model()->index(row));
        const QRect cell = view->visualRect(model()->index(row));
        // A press on the card body first lays the hidden card out for this row.
        GameCard *card = m_page->delegate()->hiddenCard();
        QVERIFY(card);
        // The hidden card is shared by all rows and still has the layout of the last one painted,
        // so a part's place could be wrong without this.
        fillForRow(row);
        QWidget *w = part(card);
        const QPoint at = cell.topLeft() + w->mapTo(card, w->rect().center());
        // Item views take mouse input on their viewport, and the cell rectangle is in viewport
        // coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    void fillForRow(int row)
    {
        // Paint once so the hidden card shows this row.
        QImage scratch(400, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&scratch);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 352, 178);
        // With a cached picture the delegate could paint the row without touching the hidden card,
        // which would then keep another row's content.
        m_page->delegate()->invalidateCardCache();
        m_page->delegate()->paint(&p, option, model()->index(row));
    }

    void waitForAvatars()
    {
        // The store is shared by the whole process; init() empties it, so the count covers this
        // test's pictures only.
        QTRY_VERIFY_WITH_TIMEOUT(CloudAvatarStore::instance().cachedCount() >= 3, 10000);
        QTest::qWait(100);
        m_page->view()->viewport()->repaint();
    }

    QImage grabPage(const QString &name)
    {
        // Brings the cards up to date first, so the picture shows the current rows.
        m_page->view()->viewport()->repaint();
        const QImage image = m_page->grab().toImage();
        image.save(grabDir() + "/" + name + ".png");
        return image;
    }

    // Adds the point to the cell's corner and maps it from the viewport to the page: a cell at (0,
    // 178) and the point (60, 30) give (60, 208) in the viewport. Page coordinates are used
    // directly as image pixels, which holds at a device pixel ratio of 1.
    QColor cardPixel(const QImage &page, int row, QPoint inCard)
    {
        const QRect cell = m_page->view()->visualRect(model()->index(row));
        return page.pixelColor(m_page->view()->viewport()->mapTo(m_page.get(), cell.topLeft() + inCard));
    }

private slots:
    void init()
    {
        // The store outlives the page, so pictures from the test before would otherwise satisfy
        // waitForAvatars() too early.
        CloudAvatarStore::instance().clear();
        m_toasts.clear();
        m_session = std::make_unique<CloudTest::Session>();
        QVERIFY(m_session->start(40));
        m_window = std::make_unique<ScaledWindow>(QSize(1280, 720));
        m_coordinator = std::make_unique<EQActiveProfileCoordinator>();
        m_coordinator->clearActiveSelection();
    }
    void cleanup()
    {
        // The page holds raw pointers to the coordinator and to the session's client and login, so
        // it is destroyed before them.
        m_page.reset();
        m_coordinator.reset();
        m_window.reset();
        m_session.reset();
    }

    // 1
    void pagesFollowTheViewAndStopAtTheEnd()
    {
        openPage();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 30, 5000); // page 1 fits without scrolling: page 2 follows
        QCOMPARE(m_session->service.lastRequest("home/cloud/cloudList").field("pageIndex"), QString("2"));
        waitIdle();
        QScrollBar *bar = m_page->view()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // The grid holds back its hint for a moment after it was resized.
        QTRY_VERIFY(!m_page->view()->isResizePending());
        // A scroll bar signals only a changed value. Stepping to one before the end makes sure
        // that the move to the end is a change, even if the bar was there already.
        bar->setValue(bar->maximum() - 1);
        bar->setValue(bar->maximum());
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 40, 5000);
        waitIdle();
        bar->setValue(bar->maximum());
        QTest::qWait(400);
        // 40 presets at 15 a page take three requests; being at the bottom again adds none.
        QCOMPARE(listRequests(), 3);
        QVERIFY(m_toasts.isEmpty());
    }

    // Two full pages hold all 30: the bottom of the grid asks for no third.
    void thirtyPresetsStopAfterTwoFullPages()
    {
        // No page exists yet, so nothing points to the session that is replaced here.
        m_session = std::make_unique<CloudTest::Session>();
        QVERIFY(m_session->start(30));
        openPage();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 30, 5000);
        waitIdle();
        QScrollBar *bar = m_page->view()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_VERIFY(!m_page->view()->isResizePending());
        bar->setValue(bar->maximum() - 1);
        bar->setValue(bar->maximum());
        QTest::qWait(400);
        QCOMPARE(listRequests(), 2);
        QCOMPARE(rows(), 30);
        QVERIFY(m_toasts.isEmpty());
    }

    // 2
    void droppedFirstPageIsRetriedQuietly()
    {
        // Queued before the page opens, because opening it sends the first request.
        m_session->service.setFault("home/cloud/cloudList", Fault::dropConnection(), kDropsPerAttempt);
        QElapsedTimer clock;
        clock.start();
        // At this lower height one page of 15 more than fills the view, so no second page follows
        // and the row count stays put.
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        // The time shows that the rows came from the delayed retry and not from the first attempt.
        QVERIFY(clock.elapsed() >= 900);
        QVERIFY(m_toasts.isEmpty());
    }
    void droppedTwiceShowsTheFailure()
    {
        // With no count the retry is dropped too, and only then may the page show the failure.
        m_session->service.setFault("home/cloud/cloudList", Fault::dropConnection());
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(m_toasts.size(), 1, 5000);
        QVERIFY(m_page->toast()->frame()->isVisible());
        QImage shot = m_page->grab().toImage();
        shot.save(grabDir() + "/toast.png");
        const QFrame *frame = m_page->toast()->frame();
        // The toast must really be painted: a point 20 pixels above its centre has to differ from
        // the page's background colour.
        QVERIFY(!near(shot.pixelColor(frame->geometry().center() + QPoint(0, -20)), QColor(0x14, 0x15, 0x23), 2));
        QCOMPARE(rows(), 0);
    }

    // 3
    void likeRefusedComesBackWithAToast()
    {
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        const QString before = model()->itemAt(0)->like_num;
        m_session->service.setFault("home/cloud/cloudOperate", Fault::delay(300), 1);
        m_session->service.setFault("home/cloud/cloudOperate", Fault::serviceError(3006, "点赞被拒绝"), 1);
        clickPart(0, [](GameCard *c) { return c->likeIcon(); });
        // Checked straight after the click: the card changes before the service has answered.
        QCOMPARE(model()->itemAt(0)->like_num, QString::number(before.toInt() + 1));
        clickPart(0, [](GameCard *c) { return c->likeIcon(); }); // a second click while unanswered
        QTRY_COMPARE(model()->itemAt(0)->like_num, before);
        QCOMPARE(model()->itemAt(0)->isLike, QString("0"));
        QTRY_VERIFY(m_toasts.contains("点赞被拒绝"));
        // The second click found the like still unanswered and sent nothing, so one request was
        // enough for the change and its return.
        QCOMPARE(m_session->service.requestCount("home/cloud/cloudOperate"), 1);
    }

    // 4
    void downloadAndApply()
    {
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        const QString id = model()->itemAt(1)->id;
        // Queued before the click so that it can run while the question is open; code placed after
        // the click would come too late to answer it.
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(currentDownloadModeDialog());
            QTest::mouseClick(currentDownloadModeDialog()->findChild<QRadioButton *>("downloadAndApply"),
                              Qt::LeftButton);
            QTest::mouseClick(currentDownloadModeDialog()->findChild<QPushButton *>("confirm"), Qt::LeftButton);
        });
        clickPart(1, [](GameCard *c) { return c->downloadIcon(); });
        QTRY_VERIFY(m_toasts.contains("下载成功！"));
        // The whole list is compared, so the order counts: the preset is applied first and the
        // download reported after that.
        QCOMPARE(m_toasts, (QStringList{"已应用", "下载成功！"}));
        QCOMPARE(m_coordinator->source(), EQActiveProfileCoordinator::CloudDownload);
        QCOMPARE(m_coordinator->activeId(), id);
        QCOMPARE(m_page->appliedCloudId(), id);
        EarphoneApi::CloudEQItem item;
        QVERIFY(m_page->findCloudItemById(id, item));
        QString error;
        const auto payload = EQPayloadMapper::mapCloudPresetToEqData(item, &error);
        QVERIFY2(payload, qPrintable(error));
        QCOMPARE(int(payload->index), 255);
        // Looks at the service's own records, since the toast alone would not show that the
        // download was stored for this user.
        QVERIFY(m_session->service.backend().downloadRecorded(m_session->uid, id.toInt()));
        // A tab switch and a new first page leave the preset findable.
        m_page->tab(2)->setSelected(true);
        waitIdle();
        QVERIFY(m_page->findCloudItemById(id, item));
        // Another product forgets it: it was made for this one.
        m_page->setDevicePid("2");
        QVERIFY(!m_page->findCloudItemById(id, item));
    }

    // 5
    void downloadsTabKeepsThisPidAndDeletingTheAppliedRecordClearsIt()
    {
        // Two presets of another pid. One of them is downloaded below, so the service has three
        // records while the tab may show only two.
        const QList<int> other = m_session->seed.addPresets("2", 2, QString(), "其他");
        for (int id : {m_session->ids.at(0), m_session->ids.at(1), other.at(0)}) {
            // A new spy for each request, made before it is sent, so every wait belongs to its own
            // answer. The downloads go through the client and open no dialog.
            QSignalSpy done(m_session->eqApi(), &EarphoneApi::EqApi::cloudEQOperated);
            m_session->eqApi()->operateCloudEQ(id, 1, 1);
            QVERIFY(done.wait());
        }
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        m_page->tab(3)->setSelected(true);
        QTRY_COMPARE(m_session->service.requestCount("home/cloud/downloadList"), 1);
        QTRY_COMPARE(rows(), 2);
        const QString applied = model()->itemAt(0)->id;
        clickPart(0, [](GameCard *c) { return c->applyButton(); });
        // Applying a downloaded preset needs no request, so the selection is right as soon as the
        // click returns.
        QCOMPARE(m_coordinator->activeId(), applied);
        waitForAvatars();
        const QImage shot = grabPage("grid_downloads");
        // The point lies on the body of the card; its colour, within 6 per channel, shows that the
        // card was painted there.
        QVERIFY(near(cardPixel(shot, 0, QPoint(60, 30)), QColor(0x25, 0x26, 0x38), 6));
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(currentConfirmDialog());
            QTest::mouseClick(currentConfirmDialog()->findChild<QPushButton *>("confirmDialogConfirm"), Qt::LeftButton);
        });
        clickPart(0, [](GameCard *c) { return c->downloadedDeleteIcon(); });
        QTRY_VERIFY(m_toasts.contains("删除成功"));
        // The deleted record was the applied one, so the coordinator must not go on naming it as
        // active.
        QCOMPARE(m_coordinator->source(), EQActiveProfileCoordinator::None);
        // Deleting asks for the list again: requests go from 1 to 2 and rows from 2 to 1.
        QTRY_COMPARE(m_session->service.requestCount("home/cloud/downloadList"), 2);
        QTRY_COMPARE(rows(), 1);
        QVERIFY(model()->itemAt(0)->id != applied);
    }

    // 6
    void logoutEmptiesThePage()
    {
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        m_coordinator->setActiveSelection(EQActiveProfileCoordinator::CloudDownload, model()->itemAt(0)->id);
        // Created after the selection is set, so it counts only the signal that comes from
        // clearing it.
        QSignalSpy cleared(m_coordinator.get(), &EQActiveProfileCoordinator::activeSelectionChanged);
        m_session->login->logout();
        QTRY_VERIFY(m_toasts.contains("账号已退出，云端数据已清空"));
        // Logout must be handled once: a second pass would repeat the toast and the clearing.
        QCOMPARE(m_toasts.count("账号已退出，云端数据已清空"), 1);
        QCOMPARE(rows(), 0);
        QCOMPARE(m_coordinator->source(), EQActiveProfileCoordinator::None);
        QCOMPARE(cleared.size(), 1);
    }

    // A download and the Downloads list on their way at logout: their late
    // answers fill neither the signed-out page nor the next account's tab,
    // and toast nothing.
    void answersOfASignedOutAccountStayOut()
    {
        // Gives the account two downloaded presets, so that its late list would show rows if it
        // were let in.
        for (int id : {m_session->ids.at(0), m_session->ids.at(1)}) {
            QSignalSpy done(m_session->eqApi(), &EarphoneApi::EqApi::cloudEQOperated);
            m_session->eqApi()->operateCloudEQ(id, 1, 1);
            QVERIFY(done.wait());
        }
        Standin::StandinService &service = m_session->service;
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        service.setFault("home/cloud/cloudOperate", Fault::hold(), 1);
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(currentDownloadModeDialog());
            QTest::mouseClick(currentDownloadModeDialog()->findChild<QPushButton *>("confirm"), Qt::LeftButton);
        });
        clickPart(2, [](GameCard *c) { return c->downloadIcon(); });
        // Each wait makes sure that the request has arrived and is being held; logging out sooner
        // might leave nothing to answer late.
        QTRY_COMPARE(service.heldCount(), 1);
        service.setFault("home/cloud/downloadList", Fault::hold(), 1);
        m_page->tab(3)->setSelected(true);
        QTRY_COMPARE(service.heldCount(), 2);
        m_session->login->logout();
        QTRY_VERIFY(!m_session->login->isLoggedIn());
        // Released only after the logout has taken effect. The sum of 2 shows that both held
        // answers went out.
        QCOMPARE(service.release("home/cloud/cloudOperate") + service.release("home/cloud/downloadList"), 2);
        // Time for the late answers to arrive, since the checks that follow look for something
        // that must not happen.
        QTest::qWait(400);
        QVERIFY(!m_toasts.contains("下载成功！"));
        QCOMPARE(rows(), 0);

        service.backend().addUser("next@example.com", "pw", "86", "下一位");
        m_session->window.visible = true;
        // Made before the login is requested, so the success signal cannot slip past.
        QSignalSpy ui(m_session->login.get(), &LoginController::loginSucceededUpdateUI);
        emit m_session->window.loginRequested(LoginController::Email, "next@example.com", "pw");
        QVERIFY(ui.wait(5000));
        // The next account's own list fails: what it sees is not the earlier one's.
        const int asked = service.requestCount("home/cloud/downloadList");
        service.setFault("home/cloud/downloadList", Fault::serviceError(5000, "列表暂不可用"), 1);
        // The Downloads tab is still selected from before, so the test leaves it first; selecting
        // it again would be no change.
        m_page->tab(0)->setSelected(true);
        waitIdle();
        m_page->tab(3)->setSelected(true);
        // Checked before the new answer can arrive: rows kept from the earlier account would
        // appear at this moment.
        QCOMPARE(rows(), 0);
        QTRY_VERIFY(service.requestCount("home/cloud/downloadList") > asked);
        QTest::qWait(300);
        // The request failed, so any row now could come only from the account before.
        QCOMPARE(rows(), 0);
        QVERIFY(!m_toasts.contains("下载成功！"));
    }

    // The Collected list asked for at logout is answered, or refused, after
    // it: the signed-out page shows none of it, keeps none of it for the next
    // account, and toasts nothing.
    void aListOfASignedOutAccountIsNotShown_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("answered") << false;
        QTest::newRow("refused") << true;
    }
    void aListOfASignedOutAccountIsNotShown()
    {
        QFETCH(bool, refused);
        // Operation 3 with status 1 collects two presets, so the held list has content that could
        // wrongly appear.
        for (int id : {m_session->ids.at(0), m_session->ids.at(1)}) {
            QSignalSpy done(m_session->eqApi(), &EarphoneApi::EqApi::cloudEQOperated);
            m_session->eqApi()->operateCloudEQ(id, 3, 1);
            QVERIFY(done.wait());
        }
        Standin::StandinService &service = m_session->service;
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        // Both kinds wait at the service until release(), so the answer and the refusal alike come
        // after the logout.
        service.setFault("home/cloud/cloudList",
                         refused ? Fault::serviceError(5000, "列表暂不可用").heldBack() : Fault::hold(), 1);
        m_page->tab(1)->setSelected(true);
        QTRY_COMPARE(service.heldCount(), 1);
        m_session->login->logout();
        QTRY_VERIFY(!m_session->login->isLoggedIn());
        const int shown = rows();
        QCOMPARE(service.release("home/cloud/cloudList"), 1);
        QTest::qWait(400);
        QCOMPARE(rows(), shown);
        QCOMPARE(shown, 0);
        EarphoneApi::CloudEQItem item;
        // Finding this collected preset would mean that the late list had been kept, even if the
        // grid did not show it.
        QVERIFY(!m_page->findCloudItemById(QString::number(m_session->ids.at(1)), item));
        QVERIFY(!m_toasts.contains("列表暂不可用"));
    }

    // A like refused after its account signed out tells the signed-out page
    // nothing.
    void aLikeRefusedAfterLogoutToastsNothing()
    {
        Standin::StandinService &service = m_session->service;
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        service.setFault("home/cloud/cloudOperate", Fault::serviceError(3006, "点赞被拒绝").heldBack(), 1);
        clickPart(0, [](GameCard *c) { return c->likeIcon(); });
        // The like must be at the service before the logout, so that its refusal really belongs to
        // an account already signed out.
        QTRY_COMPARE(service.heldCount(), 1);
        m_session->login->logout();
        QTRY_VERIFY(!m_session->login->isLoggedIn());
        QCOMPARE(service.release("home/cloud/cloudOperate"), 1);
        QTest::qWait(400);
        QVERIFY(!m_toasts.contains("点赞被拒绝"));
    }

    // 7
    void aRefreshDuringTheQuestionStillDownloadsTheClickedPreset()
    {
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        // Remembered by id, because the row number will stand for another preset once the list is
        // sorted again.
        const QString clicked = model()->itemAt(2)->id;
        QTimer::singleShot(0, [this, clicked] {
            QTRY_VERIFY(currentDownloadModeDialog());
            // Most liked first: the rows are now in another order.
            m_page->sortBox()->setCurrentIndex(2);
            // Confirming waits until the newly sorted page has arrived and another preset stands
            // in row 2; before that the test would prove nothing.
            QTRY_VERIFY(model()->rowCount() == 15 && model()->itemAt(2)->id != clicked);
            QTest::mouseClick(currentDownloadModeDialog()->findChild<QPushButton *>("confirm"), Qt::LeftButton);
        });
        clickPart(2, [](GameCard *c) { return c->downloadIcon(); });
        QTRY_COMPARE(m_session->service.requestCount("home/cloud/cloudOperate"), 1);
        // Had the page kept the row number instead of the preset, this would be the id that moved
        // into row 2.
        QCOMPARE(m_session->service.lastRequest("home/cloud/cloudOperate").field("cloud_id"), clicked);
        QTRY_VERIFY(m_toasts.contains("下载成功！"));
    }
    void aPresetGoneDuringTheQuestionIsNotDownloaded()
    {
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        // The click starts on a preset that exists, and the pid changes while the question is
        // open. Confirming must then find nothing to download.
        QTimer::singleShot(0, [this] {
            QTRY_VERIFY(currentDownloadModeDialog());
            m_page->setDevicePid("2"); // everything goes
            QTest::mouseClick(currentDownloadModeDialog()->findChild<QPushButton *>("confirm"), Qt::LeftButton);
        });
        clickPart(0, [](GameCard *c) { return c->downloadIcon(); });
        QTest::qWait(200);
        QCOMPARE(m_session->service.requestCount("home/cloud/cloudOperate"), 0);
    }

    // 8
    void languageSwitchRetranslatesWithoutARequest()
    {
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        // Fills the delegate's cache with cards in the old language, so there is something to
        // throw away after the switch.
        m_page->view()->viewport()->repaint();
        QVERIFY(m_page->delegate()->cachedImageCount() > 0);
        const int requests = listRequests();
        const int drawn = m_page->delegate()->renderCount();
        QTranslator english;
        QVERIFY(KavroI18n::loadCatalogue(english, "en_US"));
        QCoreApplication::installTranslator(&english);
        // Lets the language change events reach the widgets before their texts are read.
        QCoreApplication::processEvents();
        QCOMPARE(m_page->sortBox()->textLabel()->text(), QString("Popular"));
        QCOMPARE(m_page->sortBox()->itemText(3), QString("Latest"));
        QCOMPARE(m_page->tab(0)->text(), QString("Cloud Share"));
        m_page->view()->viewport()->repaint();
        // A higher count means that the cards were drawn anew; pictures from the cache would still
        // show the old language.
        QVERIFY(m_page->delegate()->renderCount() > drawn);
        fillForRow(0);
        QCOMPARE(m_page->delegate()->hiddenCard()->findChildren<QLabel *>().size() > 0, true);
        const QImage shot = grabPage("grid_cloud_en_US");
        Q_UNUSED(shot)
        QCoreApplication::removeTranslator(&english);
        QCoreApplication::processEvents();
        QTest::qWait(200);
        // Taken after the translator was installed and removed again, so it covers a switch in
        // each direction.
        QCOMPARE(listRequests(), requests);
    }

    void loggedOutListTabAsksForALogin()
    {
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        m_session->login->logout();
        QTRY_VERIFY(!m_session->login->isLoggedIn());
        // Drops the logout message, so that the exact comparison below sees only the login prompt.
        m_toasts.clear();
        const int requests = listRequests();
        m_page->tab(1)->setSelected(true);
        QCOMPARE(m_toasts, QStringList{"该功能需要登录，请先登录。"});
        QCOMPARE(rows(), 0);
        // The tab does change although nothing could be loaded, and the controller stays active.
        QCOMPARE(m_page->controller()->tabMode(), EQCloudListController::Collected);
        QVERIFY(m_page->controller()->isActive());
        // Clicking the current tab again keeps it and asks for nothing.
        QTest::mouseClick(m_page->tab(1), Qt::LeftButton);
        QVERIFY(m_page->tab(1)->isSelected());
        QCOMPARE(m_page->currentTabIndex(), 1);
        QCOMPARE(listRequests(), requests);
    }

    // Pids are compared as numbers: "12" and "012" both fit 12, while "0" and "abc" are left out.
    // The four entries get the ids 500 to 503, so two rows remain.
    void downloadListKeepsOnlyThisPid()
    {
        QByteArray body = R"({"errorCode":0,"message":"ok","data":[)";
        QStringList parts;
        int id = 500;
        for (const char *pid : {"12", "012", "0", "abc"})
            parts << QStringLiteral(R"({"id":"%1","name":"p%2","pid":"%2"})").arg(id++).arg(QString::fromLatin1(pid));
        body += parts.join(",").toUtf8() + "]}";
        m_session->service.setFault("home/cloud/downloadList", Fault::rawBody(body));
        openPage(600);
        // The blanks are cut off before sending, as the recorded "12" shows. Waiting for that
        // request also makes sure the new pid is in use before the tab changes.
        m_page->setDevicePid(" 12 ");
        QTRY_COMPARE_WITH_TIMEOUT(m_session->service.lastRequest("home/cloud/cloudList").field("pid"), QString("12"), 5000);
        m_page->tab(3)->setSelected(true);
        QTRY_COMPARE(rows(), 2);
        QCOMPARE(model()->itemAt(0)->pid, QString("12"));
        QCOMPARE(model()->itemAt(1)->pid, QString("012"));
        m_page->setDevicePid("");
        EarphoneApi::CloudEQItem item;
        // Entry 500 was in the list a moment ago; clearing the pid makes the page forget it.
        QVERIFY(!m_page->findCloudItemById("500", item));
    }

    void gridGrabsInEveryMode()
    {
        // Prepares the other two tabs: four presets owned by this user for one, and a single
        // collected preset for the other.
        const QList<int> mine = m_session->seed.addPresets("1", 4, m_session->uid, "我的预设");
        m_session->eqApi()->operateCloudEQ(m_session->ids.at(0), 3, 1);
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        m_coordinator->setActiveSelection(EQActiveProfileCoordinator::CloudDownload, model()->itemAt(1)->id);
        waitForAvatars();
        QImage shot = grabPage("grid_cloud");
        QVERIFY(near(cardPixel(shot, 0, QPoint(60, 30)), QColor(0x25, 0x26, 0x38), 6));
        // The cell is wider than the card, so near its right edge, at x = 340, the page background
        // has to show.
        QVERIFY(near(cardPixel(shot, 0, QPoint(340, 60)), QColor(0x14, 0x15, 0x23), 6)); // the gap
        // The first owner's avatar is orange, not the default picture.
        const QRect cell = m_page->view()->visualRect(model()->index(0));
        GameCard *card = m_page->delegate()->hiddenCard();
        // Needed before the avatar's position is read, as the hidden card may last have been laid
        // out for another row.
        fillForRow(0);
        QLabel *avatar = card->avatarLabel();
        const QPoint avatarCentre = avatar->mapTo(card, avatar->rect().center());
        // Taken again because the fill threw the cached cards away; it replaces the earlier
        // picture of the same name.
        shot = grabPage("grid_cloud");
        QVERIFY(near(shot.pixelColor(m_page->view()->viewport()->mapTo(m_page.get(), cell.topLeft() + avatarCentre)),
                     QColor(230, 120, 40), 12));

        m_page->tab(1)->setSelected(true);
        QTRY_COMPARE(rows(), 1);
        waitIdle();
        grabPage("grid_collected");
        m_page->tab(2)->setSelected(true);
        QTRY_COMPARE(rows(), mine.size());
        waitIdle();
        shot = grabPage("grid_mine");
        // The delegate has to follow the tab, since it paints cards in the user's own list in a
        // separate mode.
        QVERIFY(m_page->delegate()->mySharingMode());
        QVERIFY(near(cardPixel(shot, 0, QPoint(60, 30)), QColor(0x25, 0x26, 0x38), 6));
    }

    void previewPopup()
    {
        openPage(600);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        waitIdle();
        QTimer::singleShot(0, [this] {
            QTRY_VERIFY(m_page->previewPopup() && m_page->previewPopup()->isVisible());
            QDialog *d = qobject_cast<QDialog *>(m_page->previewPopup());
            // Gives the popup time to finish drawing before its picture is taken.
            QTest::qWait(200);
            const QImage shot = d->grab().toImage();
            shot.save(grabDir() + "/preview.png");
            QVERIFY(near(shot.pixelColor(60, 120), QColor(0x25, 0x26, 0x38), 6));
            // The background is dimmed only while the popup is open; after it closes the number of
            // users has to be back at 0, or the window would stay dark.
            QVERIFY(modalDimUsers() > 0);
            QTest::mouseClick(d->findChild<QPushButton *>(), Qt::LeftButton);
        });
        const QRect cell = m_page->view()->visualRect(model()->index(0));
        // The point (100, 40) lies on the card body, where a click opens the preview.
        QTest::mouseClick(m_page->view()->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(100, 40));
        QTRY_VERIFY(!m_page->previewPopup()->isVisible());
        QCOMPARE(modalDimUsers(), 0);
    }
};

// Widgets, painting and dialogs need a full application object, so the variant without a GUI used
// by the list tests would not do.
QTEST_MAIN(TestCloudPageE2E)
#include "tst_CloudPageE2E.moc"
