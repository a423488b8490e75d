// The paged cloud list against the stand-in service: paging, tabs, search,
// the weak-network retry, stale replies and optimistic card operations.

#include "CloudTestSupport.h"

#include "cloud/list/EQCloudListController.h"
#include "cloud/list/EQCloudListModel.h"

#include <QElapsedTimer>
#include <QtTest>

using EarphoneApi::CloudEQItem;
using Standin::Fault;

class TestCloudListController : public QObject
{
    Q_OBJECT

private:
    // Faults to queue so that exactly one controller attempt fails; the request counts and the
    // index of the failed attempt are derived from it too.
    static constexpr int kDropsPerAttempt = 2;
    // Declared before m_c, so that implicit destruction also ends the controller before the client
    // and login it was given.
    std::unique_ptr<CloudTest::Session> m_session;
    std::unique_ptr<EQCloudListController> m_c;

    // Requires a loadingChanged as well as the idle state: a refresh() that did nothing would
    // leave isLoading() false and pass the wait at once. The spy must exist before refresh(),
    // because the signal may come inside the call.
    bool loadFirstPage()
    {
        QSignalSpy loading(m_c.get(), &EQCloudListController::loadingChanged);
        m_c->refresh();
        return QTest::qWaitFor([&] { return !m_c->isLoading(); }, 5000) && !loading.isEmpty();
    }
    // Returns true immediately when nothing is loading, so it does not prove that a request was
    // made. Callers check rows or request counts as well.
    bool waitIdle() { return QTest::qWaitFor([&] { return !m_c->isLoading(); }, 5000); }
    int rows() const { return m_c->model()->rowCount(); }

private slots:
    void init()
    {
        m_session = std::make_unique<CloudTest::Session>();
        QVERIFY(m_session->start(40));
        m_c = std::make_unique<EQCloudListController>();
        m_c->setEqApi(m_session->eqApi());
        m_c->setLoginController(m_session->login.get());
    }
    void cleanup()
    {
        // The controller works with raw pointers to the session's client and login, so it has to
        // go before the session.
        m_c.reset();
        m_session.reset();
    }

    // With 40 presets and 15 per page the rows grow 15, 30, 40 over three requests. The fourth
    // loadMore() finds rows equal to the total and sends nothing.
    void pagesUntilTheTotalThenStops()
    {
        QVERIFY(loadFirstPage());
        QCOMPARE(rows(), 15);
        QCOMPARE(m_c->total(), 40);
        QVERIFY(m_c->canLoadMore());
        const auto first = m_session->service.lastRequest("home/cloud/cloudList");
        QCOMPARE(first.field("pageIndex"), QString("1"));
        QCOMPARE(first.field("pageSize"), QString("15"));
        QCOMPARE(first.field("order_by"), QString("download_num"));
        QCOMPARE(first.field("listType"), QString("1"));
        // An unused filter is left out of the request altogether, not sent as an empty value.
        QVERIFY(!first.hasField("share"));
        QVERIFY(!first.hasField("keyword"));
        m_c->loadMore();
        QVERIFY(waitIdle());
        m_c->loadMore();
        QVERIFY(waitIdle());
        QCOMPARE(rows(), 40);
        QCOMPARE(m_session->service.lastRequest("home/cloud/cloudList").field("pageIndex"), QString("3"));
        QVERIFY(!m_c->canLoadMore());
        m_c->loadMore();
        QCOMPARE(m_session->listRequests(), 3);
        // Rows arrive in the service's order: page 2 follows page 1.
        QCOMPARE(m_c->model()->itemAt(15)->name, QString("预设 16"));
    }

    // Two full pages and a total of 30: the end is the total, not a short page.
    void twoFullPagesOfThirtyAskForNoThird()
    {
        // The session from init() holds 40 presets, so it is replaced. The controller goes first
        // because it still points into the old session.
        m_c.reset();
        m_session = std::make_unique<CloudTest::Session>();
        QVERIFY(m_session->start(30));
        m_c = std::make_unique<EQCloudListController>();
        m_c->setEqApi(m_session->eqApi());
        m_c->setLoginController(m_session->login.get());
        QVERIFY(loadFirstPage());
        QVERIFY(m_c->canLoadMore());
        m_c->loadMore();
        QVERIFY(waitIdle());
        QCOMPARE(rows(), 30);
        QVERIFY(!m_c->canLoadMore());
        m_c->loadMore();
        // Leaves time for an unwanted third request to reach the service before the count is
        // taken.
        QTest::qWait(200);
        QCOMPARE(m_session->listRequests(), 2);
        QCOMPARE(rows(), 30);
    }

    void emptyPidAndSameBlankPidRequestNothing()
    {
        QSignalSpy loading(m_c.get(), &EQCloudListController::loadingChanged);
        // The padded value is trimmed and equals the pid already in use, so nothing changes and no
        // signal is sent.
        m_c->setPid(" 1 ");
        QCOMPARE(loading.size(), 0);
        m_c->setPid("");
        // Clearing the pid does emit once, although no request was running. The spy is emptied so
        // that the next count covers refresh() alone.
        QCOMPARE(loading.size(), 1);
        loading.clear();
        m_c->refresh();
        QVERIFY(!m_c->canLoadMore());
        QTest::qWait(50);
        QCOMPARE(loading.size(), 0);
        QCOMPARE(m_session->listRequests(), 0);
    }

    // The keyword is matched as a piece of the name: "预设 1" finds 1 and 10 to 19, but not "预设 21",
    // where another digit follows the space. A search ends after its first page, whatever the
    // total.
    void searchIsTrimmedAndOnePageOnly()
    {
        m_c->setKeyword("  预设 1 ");
        QVERIFY(loadFirstPage());
        const auto r = m_session->service.lastRequest("home/cloud/cloudList");
        QCOMPARE(r.field("keyword"), QString("预设 1"));
        QCOMPARE(r.field("pageIndex"), QString("1"));
        QCOMPARE(rows(), 11); // 1, 10..19
        QVERIFY(!m_c->canLoadMore());
        m_c->loadMore();
        QCOMPARE(m_session->listRequests(), 1);
    }

    void tabsSendTheirListTypeAndDropAnotherTabsReply()
    {
        m_c->setTabMode(EQCloudListController::MySharing);
        // The 300 ms delay keeps the first tab's reply on its way while the test changes tabs.
        m_session->service.setFault("home/cloud/cloudList", Fault::delay(300), 1);
        QSignalSpy errors(m_c.get(), &EQCloudListController::errorOccurred);
        m_c->refresh();
        QVERIFY(m_c->isLoading());
        const auto r = m_session->service.requestCount() ? m_session->service.lastRequest("home/cloud/cloudList")
                                                         : Standin::RecordedRequest();
        // The tab may change only after the request has reached the service; otherwise there would
        // be no late reply to drop.
        QTRY_VERIFY(m_session->service.requestCount("home/cloud/cloudList") == 1);
        QCOMPARE(m_session->service.lastRequest("home/cloud/cloudList").field("share"), QString("2"));
        Q_UNUSED(r)
        m_c->setTabMode(EQCloudListController::CloudSharing);
        QVERIFY(waitIdle());
        // The MySharing reply belongs to a tab that is no longer shown, so it adds no rows, and
        // dropping it counts as no error.
        QCOMPARE(rows(), 0);
        QCOMPARE(errors.size(), 0);
        m_c->setTabMode(EQCloudListController::Collected);
        QVERIFY(loadFirstPage());
        QCOMPARE(m_session->service.lastRequest("home/cloud/cloudList").field("listType"), QString("2"));
    }

    // A tab that was never loaded starts empty, while going back to a loaded one restores its rows
    // inside setTabMode(), with no wait. The total is restored with them: 15 of 40 rows still
    // allows loadMore().
    void tabCacheShowsTheLastListAtOnce()
    {
        QVERIFY(loadFirstPage());
        m_c->setTabMode(EQCloudListController::MySharing);
        QCOMPARE(rows(), 0);
        m_c->setTabMode(EQCloudListController::CloudSharing);
        QCOMPARE(rows(), 15);
        QVERIFY(m_c->canLoadMore());
    }

    // The network stack itself resends a request whose connection closed
    // before any answer, so one dropped attempt costs the stand-in two
    // dropped connections.
    void weakNetworkFirstPageIsRetriedOnceQuietly()
    {
        m_session->service.setFault("home/cloud/cloudList", Fault::dropConnection(), kDropsPerAttempt);
        QSignalSpy errors(m_c.get(), &EQCloudListController::errorOccurred);
        m_c->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 15, 5000);
        QCOMPARE(errors.size(), 0);
        // Two dropped connections belong to the first attempt and one answered request to the
        // retry, 3 in all.
        QCOMPARE(m_session->listRequests(), kDropsPerAttempt + 1);
        // The whole pause, from the attempt that failed to the one after it.
        const QList<Standin::RecordedRequest> asks = m_session->service.requestsTo("home/cloud/cloudList");
        // Entries 0 and 1 are the dropped connections and entry 2 is the retry. Measuring from
        // entry 1 leaves the network stack's own resend out of the pause.
        const qint64 pause = asks.last().receivedMs - asks.at(kDropsPerAttempt - 1).receivedMs;
        QVERIFY2(pause >= EQCloudListController::kWeakNetRetryMs, qPrintable(QString::number(pause)));
    }

    void weakNetworkTwiceIsReported()
    {
        // Given without a count, so that the retry fails as well as the first attempt.
        m_session->service.setFault("home/cloud/cloudList", Fault::dropConnection());
        QSignalSpy errors(m_c.get(), &EQCloudListController::errorOccurred);
        m_c->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        // A failure with no answer from the service is reported as -1; a refusal carries the
        // service's own code, such as 3006 in the like tests.
        QCOMPARE(errors.at(0).at(0).toInt(), -1);
        const int requests = m_session->listRequests();
        // Gives a further retry time to show up: neither the request count nor the error count may
        // grow after the report.
        QTest::qWait(1100);
        QCOMPARE(m_session->listRequests(), requests);
        QCOMPARE(errors.size(), 1);
    }

    // Only a dropped first page earns the quiet retry. The two rows are the nearest cases that do
    // not: a first page ended by the client's timeout, and a dropped connection on a later page.
    void cancelledAndLaterPagesAreReportedAtOnce_data()
    {
        QTest::addColumn<bool>("secondPage");
        QTest::newRow("watchdog cancel of page 1") << false;
        QTest::newRow("dropped page 2") << true;
    }
    void cancelledAndLaterPagesAreReportedAtOnce()
    {
        QFETCH(bool, secondPage);
        if (secondPage)
            QVERIFY(loadFirstPage());
        // Shortened only after the first page has loaded, so that load keeps its normal limit. The
        // silent service is then cancelled after 300 ms.
        m_session->eqApi()->timings.cloudListTimeoutMs = 300;
        if (secondPage)
            m_session->service.setFault("home/cloud/cloudList", Fault::dropConnection(), kDropsPerAttempt);
        else
            m_session->service.setFault("home/cloud/cloudList", Fault::silence(), 1);
        QSignalSpy errors(m_c.get(), &EQCloudListController::errorOccurred);
        const int before = m_session->listRequests();
        if (secondPage)
            m_c->loadMore();
        else
            m_c->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        if (!secondPage)
            QVERIFY(errors.at(0).at(1).toString().contains("Operation canceled", Qt::CaseInsensitive));
        QTest::qWait(1100);
        // Without a retry the first case goes from 0 to 1 request. The second goes from 1 to 3,
        // since its single attempt costs two connections.
        QCOMPARE(m_session->listRequests(), before + (secondPage ? kDropsPerAttempt : 1));
    }

    void repliesThatAreNotTheControllersOwnAreIgnored()
    {
        QVERIFY(loadFirstPage());
        // Another user of the same client asks for a first page: the
        // controller neither replaces its rows nor ends its own request.
        m_session->service.setFault("home/cloud/cloudList", Fault::delay(400), 1);
        m_c->loadMore();
        QVERIFY(m_c->isLoading());
        // The delay was used up by loadMore(), so this foreign request is answered first, while
        // the controller's own is still waiting.
        m_session->eqApi()->requestCloudEQList("1", 1, -1, "like_num", "", 1, 15);
        // 200 ms is enough for the foreign answer but less than the 400 ms delay, so still loading
        // with 15 rows means that the answer was ignored.
        QTest::qWait(200);
        QVERIFY(m_c->isLoading());
        QCOMPARE(rows(), 15);
        QVERIFY(waitIdle());
        QCOMPARE(rows(), 30);
        m_session->eqApi()->requestCloudEQList("1", 1, -1, "like_num", "", 1, 15);
        QTRY_COMPARE(m_session->listRequests(), 3);
        QTest::qWait(300);
        QCOMPARE(rows(), 30);
    }

    void likeIsOptimisticAndARefusalRevertsIt()
    {
        QVERIFY(loadFirstPage());
        const QString likesBefore = m_c->model()->itemAt(0)->like_num;
        m_session->service.setFault("home/cloud/cloudOperate", Fault::serviceError(3006, "refused"), 1);
        QSignalSpy errors(m_c.get(), &EQCloudListController::errorOccurred);
        // The arguments are the row and the operation: 1 works on the download fields, 2 on the
        // like fields and 3 on the collect fields. The call toggles, so the row's current flag
        // decides the status sent.
        QVERIFY(m_c->requestOperate(0, 2));
        // Read before the event loop runs again, so the new count can only be the local change and
        // not the service's answer.
        QCOMPARE(m_c->model()->itemAt(0)->like_num, QString::number(likesBefore.toInt() + 1));
        QCOMPARE(m_c->model()->itemAt(0)->isLike, QString("1"));
        QVERIFY(!m_c->requestOperate(0, 2)); // the second click while unanswered sends nothing
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toInt(), 3006);
        // The refusal takes back the count and the flag together; leaving either would make the
        // next click toggle from a wrong state.
        QCOMPARE(m_c->model()->itemAt(0)->like_num, likesBefore);
        QCOMPARE(m_c->model()->itemAt(0)->isLike, QString("0"));
        QCOMPARE(m_session->service.requestCount("home/cloud/cloudOperate"), 1);
    }

    // Two cards with one id: the clicked one changes and is the one reverted.
    void theClickedRowOfADuplicateIdIsTheOneChanged()
    {
        QVERIFY(loadFirstPage());
        EQCloudListModel *model = m_c->model();
        // Copied by value, because setItems() below replaces the rows that itemAt() points into.
        CloudEQItem liked = *model->itemAt(0);
        liked.isLike = "1";
        liked.like_num = "5";
        CloudEQItem twin = liked;
        twin.isLike = "0";
        twin.like_num = "9";
        model->setItems({liked, *model->itemAt(1), twin}, 3);
        m_session->service.setFault("home/cloud/cloudOperate", Fault::serviceError(3006, "refused"), 1);
        QSignalSpy errors(m_c.get(), &EQCloudListController::errorOccurred);
        // Row 2 is not liked yet. A lookup by id would stop at row 0, which is, and send an unlike
        // instead; status 1 below shows that the clicked row was used. Its count goes 9, 10, 9.
        QVERIFY(m_c->requestOperate(2, 2));
        QCOMPARE(model->itemAt(2)->like_num, QString("10"));
        QCOMPARE(model->itemAt(2)->isLike, QString("1"));
        QCOMPARE(model->itemAt(0)->like_num, QString("5"));
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(m_session->service.lastRequest("home/cloud/cloudOperate").field("status"), QString("1"));
        QCOMPARE(model->itemAt(2)->like_num, QString("9"));
        QCOMPARE(model->itemAt(2)->isLike, QString("0"));
        QCOMPARE(model->itemAt(0)->like_num, QString("5"));
        QCOMPARE(model->itemAt(0)->isLike, QString("1"));
    }

    // An operation stays pending until it is answered, and a pending one makes requestOperate()
    // return false. The answer must clear that entry even when the controller is inactive, or the
    // card would stay blocked.
    void anAnswerWhileInactiveLeavesNoPendingEntry()
    {
        QVERIFY(loadFirstPage());
        QVERIFY(m_c->requestOperate(0, 2));
        m_c->setActive(false);
        QTRY_COMPARE(m_session->service.requestCount("home/cloud/cloudOperate"), 1);
        // The count above only shows that the service got the request; this lets the answer travel
        // back before the controller is active again.
        QTest::qWait(200);
        m_c->setActive(true);
        QVERIFY(m_c->requestOperate(0, 2)); // unlike goes out at once
        QTRY_COMPARE(m_session->service.requestCount("home/cloud/cloudOperate"), 2);
        QCOMPARE(m_session->service.lastRequest("home/cloud/cloudOperate").field("status"), QString("0"));
    }

    void nothingSentIsReported()
    {
        QVERIFY(loadFirstPage());
        QSignalSpy errors(m_c.get(), &EQCloudListController::errorOccurred);
        QVERIFY(m_c->requestOperate(0, 1));
        QTRY_COMPARE(m_c->model()->itemAt(0)->isDownload, QString("1"));
        // Lets the first download be answered, so that the next call is refused because the preset
        // is downloaded and not because an operation is pending.
        QTest::qWait(100);
        QVERIFY(!m_c->requestOperate(0, 1));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(1).toString(), QString("已下载"));
        // A client that cannot create the request refuses inside the call.
        m_session->eqApi()->setBaseUrl(QString());
        // The refusal comes before the call returns, and by then the collect flag reads "0" again.
        QVERIFY(!m_c->requestOperate(1, 3));
        QCOMPARE(m_c->model()->itemAt(1)->isColl, QString("0"));
    }

    void uncollectingOnTheCollectedTabReloads()
    {
        // Sent through the client, not the controller, to prepare one collected preset. The wait
        // below makes sure the service has it before the list is asked for.
        m_session->eqApi()->operateCloudEQ(m_session->ids.at(3), 3, 1);
        QTRY_COMPARE(m_session->service.requestCount("home/cloud/cloudOperate"), 1);
        m_c->setTabMode(EQCloudListController::Collected);
        m_c->setKeyword("预设");
        QVERIFY(loadFirstPage());
        QCOMPARE(rows(), 1);
        QVERIFY(m_c->requestOperate(0, 3));
        QTRY_COMPARE(m_session->listRequests(), 2);
        // The reload after uncollecting drops the keyword that was set above, so it asks for the
        // whole tab.
        QVERIFY(!m_session->service.lastRequest("home/cloud/cloudList").hasField("keyword"));
        QVERIFY(waitIdle());
        QCOMPARE(rows(), 0);
    }

    void notLoggedInAsksForALogin()
    {
        m_session->login->logout();
        // The refresh must not run while the login still counts as valid, or it would send a
        // request instead of asking for a login.
        QTRY_VERIFY(!m_session->login->isLoggedIn());
        QSignalSpy login(m_c.get(), &EQCloudListController::requireLogin);
        m_c->refresh();
        QCOMPARE(login.size(), 1);
    }
};

// No widgets are involved, so a core application is enough; it still supplies the event loop that
// network replies and timers need.
QTEST_GUILESS_MAIN(TestCloudListController)
#include "tst_CloudListController.moc"
