/*
 * Tests the usage guide from its HTML up to its window: finding picture addresses, decoding
 * pictures within limits, loading a page into InstructionGuideContent, and the dialog around it.
 * Extraction and decoding are called directly; the loading tests fetch pages over HTTP from a test
 * server and wait on the event loop until the content is shown or has failed. One server lives for
 * the whole run and keeps counting requests, so tests that check counts clear them first, use
 * paths of their own or compare with an earlier count.
 */
#include "pages/guide/GuideLimits.h"
#include "pages/guide/GuidePictures.h"
#include "pages/guide/InstructionGuideContent.h"
#include "pages/guide/InstructionGuideDialog.h"

#include "ui/PixelCheck.h"
#include "ui/ScaledWindow.h"
#include "ui/widgets/CustomizeWindowIconButton.h"
#include "pages/PageGallery.h"
#include "standin/GuideSite.h"
#include "standin/StandinService.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

using Standin::GuideSite;

namespace {

QStringList texts(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &u : urls)
        out.append(u.toString());
    return out;
}

// Sizes as laid out, not as downloaded: pictures are scaled to a width of 716, so the heights show
// whether the proportions were kept.
QList<QSize> labelSizes(const InstructionGuideContent &content)
{
    QList<QSize> out;
    for (QLabel *l : content.pictureLabels())
        out.append(l->size());
    return out;
}

// Pictures go up as they arrive: the whole page is there once none is pending.
bool allShown(const InstructionGuideContent &content)
{
    // Both halves are needed. A pending count of 0 also occurs while the page itself is loading,
    // as right after a retry, and Shown is reached while later pictures are still on their way.
    return content.state() == InstructionGuideContent::State::Shown && content.pendingCount() == 0;
}

} // namespace

class TestUsageGuide : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void extraction_data();
    void extraction();
    void extractionStopsAtTheCap();
    void boundedPictureDecoding();

    void vectorPicturesAreRefused();
    void picturesInDocumentOrderWithoutDuplicates();
    void tallPicturesAndThePageBudget_data();
    void tallPicturesAndThePageBudget();
    void budgetGoesInDocumentOrder();
    void picturesHeldAtOnceAreBounded();
    void relativeAddressesAfterRedirect();
    void failures_data();
    void failures();
    void localFileSourceIsNeverRead();
    void endlessBodyAbortedAtTheCap();
    void retryDuringDownloadsStartsClean();
    void shortPicturesStillFillTheBody();
    void maximizeRestoreAndMinimize();
    void grabs();

private:
    Standin::StandinService m_service;
    // Built from m_service once that is running, hence the pointer. Declared after it, so it is
    // destroyed first.
    std::unique_ptr<GuideSite> m_site;
};

void TestUsageGuide::initTestCase()
{
    QVERIFY(m_service.start());
    m_site = std::make_unique<GuideSite>(m_service);
}

void TestUsageGuide::extraction_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("expected");
    // The folder of the page address used in extraction(). A plain a.png in the page therefore
    // becomes this prefix plus a.png.
    const QString b = QStringLiteral("http://h.example/guide/p/");
    QTest::newRow("quote forms and upper case, in order")
        << QByteArray("<IMG SRC=\"a.png\"><img alt='x' src='b.png'><img src=c.png width=3><Img\nsrc = \"d.png\">")
        << QStringList{b + "a.png", b + "b.png", b + "c.png", b + "d.png"};
    // The third source is spelled differently but resolves to the same address, so duplicates are
    // judged after resolving and not by their text.
    QTest::newRow("duplicates once")
        << QByteArray("<img src=\"a.png\"><img src='a.png'><img src=/guide/p/a.png><img src=\"b.png\">")
        << QStringList{b + "a.png", b + "b.png"};
    QTest::newRow("blank src skipped") << QByteArray("<img src=\"  \"><img src='a.png'>") << QStringList{b + "a.png"};
    QTest::newRow("&amp; becomes &")
        << QByteArray("<img src=\"pic?x=1&amp;y=2\">") << QStringList{b + "pic?x=1&y=2"};
    // The scheme decides, not the host: the https picture on another host stays, while file, qrc,
    // data, javascript and ftp are dropped.
    QTest::newRow("only web addresses")
        << QByteArray("<img src=\"file:///etc/passwd\"><img src='qrc:/images/earphones.png'>"
                      "<img src=\"data:image/png;base64,AAAA\"><img src=javascript:alert(1)>"
                      "<img src=\"ftp://h.example/x.png\"><img src='https://cdn.example/ok.png'>")
        << QStringList{QStringLiteral("https://cdn.example/ok.png")};
    // A source starting with // takes the page's scheme, here http. The .. climbs from /guide/p/
    // to /guide/.
    QTest::newRow("absolute and scheme-relative")
        << QByteArray("<img src=\"/top.png\"><img src=\"//cdn.example/z.png\"><img src=\"../up.png\">")
        << QStringList{QStringLiteral("http://h.example/top.png"), QStringLiteral("http://cdn.example/z.png"),
                       QStringLiteral("http://h.example/guide/up.png")};
    // The tag name has to be exactly img; a prefix match would let imgx through.
    QTest::newRow("not an img element") << QByteArray("<image src=\"a.png\"><imgx src=\"b.png\"><p src=c.png>")
                                        << QStringList{};
}

void TestUsageGuide::extraction()
{
    QFETCH(QByteArray, html);
    QFETCH(QStringList, expected);
    QCOMPARE(texts(extractGuidePictureUrls(html, QUrl("http://h.example/guide/p/index.html"))), expected);
}

void TestUsageGuide::extractionStopsAtTheCap()
{
    QByteArray html;
    for (int i = 0; i < GuideLimits::kMaxPictures + 40; ++i)
        html += "<img src=\"p" + QByteArray::number(i) + ".png\">";
    const QList<QUrl> urls = extractGuidePictureUrls(html, QUrl("http://h.example/"));
    QCOMPARE(urls.size(), GuideLimits::kMaxPictures);
    // Numbering starts at 0, so with the first pictures kept the last one is the cap minus 1. Any
    // other number would mean that pictures were skipped or taken from the end.
    QCOMPARE(urls.last().path(), QStringLiteral("/p%1.png").arg(GuideLimits::kMaxPictures - 1));
}

void TestUsageGuide::boundedPictureDecoding()
{
    QCOMPARE(readGuidePicture(GuideSite::ppm(QSize(40, 20), 0x102030)).size(), QSize(40, 20));
    // Headers that promise too much are refused before anything is decoded.
    QVERIFY(readGuidePicture("P6\n60000 60000\n255\n" + QByteArray(64, '\0')).isNull());
    // Only 90,000 pixels in all, but very long on one side, so a check on the area alone would not
    // catch it. The next header has shorter sides and comes to 67,108,864 pixels.
    QVERIFY(readGuidePicture("P6\n9000 10\n255\n" + QByteArray(64, '\0')).isNull());
    QVERIFY(readGuidePicture("P6\n8192 8192\n255\n").isNull());
    QVERIFY(readGuidePicture("not a picture at all").isNull());
    // A null image is the one sign of failure, for empty input as for unreadable or oversized
    // data.
    QVERIFY(readGuidePicture(QByteArray()).isNull());
}

void TestUsageGuide::vectorPicturesAreRefused()
{
    // Drawing it would read the file the picture names.
    QTemporaryDir dir;
    const QString file = dir.filePath("local.ppm");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(GuideSite::ppm(QSize(20, 20), 0xFF0000));
    f.close();
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                           "width='40' height='20'><image width='20' height='20' xlink:href='"
                         + QUrl::fromLocalFile(file).toEncoded() + "'/></svg>";
    // Without this check the next one could pass merely because Qt has no SVG support installed,
    // which would prove nothing about readGuidePicture().
    QVERIFY(!QImage::fromData(svg).isNull()); // the renderer is there
    QVERIFY(readGuidePicture(svg).isNull());
}

void TestUsageGuide::picturesInDocumentOrderWithoutDuplicates()
{
    // The server is shared with the other tests, and the counts of exactly 1 below hold only from
    // a clean start.
    m_service.clearRequests();
    InstructionGuideContent content(m_site->mixedPage(), nullptr);
    QCOMPARE(content.state(), InstructionGuideContent::State::Loading);
    QTRY_VERIFY_WITH_TIMEOUT(allShown(content), 10000);
    // a 1432x1000, b 358x100, (c missing), d 716x300; the duplicate of a once.
    QCOMPARE(labelSizes(content), (QList<QSize>{QSize(716, 500), QSize(716, 200), QSize(716, 300)}));
    QCOMPARE(m_site->pictureRequests("a"), 1);
    QCOMPARE(m_site->pictureRequests("b"), 1);
    QCOMPARE(m_site->pictureRequests("c"), 1);
    // The query of b's address has to reach the server along with the path.
    QCOMPARE(m_service.lastRequest("/guide/img/b.ppm").query.queryItemValue("h"), QStringLiteral("200"));
    const QList<QLabel *> labels = content.pictureLabels();
    // Red for a and blue for d: the colours prove the order, which sizes alone would not tie to
    // particular pictures.
    QVERIFY(near(labels.at(0)->pixmap().toImage().pixelColor(300, 200), QColor(0xDC, 0x1E, 0x1E), 3));
    QVERIFY(near(labels.at(2)->pixmap().toImage().pixelColor(10, 10), QColor(0x1E, 0x3C, 0xDC), 3));
    // 500 + 200 + 300, so the pictures are stacked without spacing.
    QCOMPARE(content.picturesBox()->height(), 1000);
    // Only the pictures as shown are kept.
    QCOMPARE(content.heldPixels(), qint64(716) * (500 + 200 + 300));
    // The content is not on screen in this test. isVisibleTo() tells whether a child would be
    // visible if its parent were, where isVisible() would be false for both.
    QVERIFY(!content.statusPanel()->isVisibleTo(&content));
    QVERIFY(content.scrollArea()->isVisibleTo(&content));
}

void TestUsageGuide::tallPicturesAndThePageBudget_data()
{
    QTest::addColumn<QList<QSize>>("pictures");
    QTest::addColumn<int>("shown");
    // 716 x 91648 when shown.
    QTest::newRow("a thin picture") << QList<QSize>{QSize(16, 2048), QSize(716, 300)} << 1;
    // 716 x 16000 each: three fill the page's budget.
    QTest::newRow("past the budget") << QList<QSize>(4, QSize(179, 4000)) << 3;
}

void TestUsageGuide::tallPicturesAndThePageBudget()
{
    QFETCH(QList<QSize>, pictures);
    QFETCH(int, shown);
    // Each row gets its own folder, such as /guide/a_thin_picture/, so the rows don't overwrite
    // each other's pictures on the shared server.
    const QString folder = QStringLiteral("/guide/%1/").arg(QTest::currentDataTag()).replace(' ', '_');
    QByteArray page;
    for (int i = 0; i < pictures.size(); ++i) {
        const QString path = folder + QString::number(i) + ".ppm";
        m_service.serveBytes(path, GuideSite::ppm(pictures.at(i), 0x1E3CDC), "image/x-portable-pixmap");
        page += "<img src=\"" + path.toUtf8() + "\">";
    }
    InstructionGuideContent content(m_service.serveBytes(folder + "index.html", page, "text/html"), nullptr);
    // Pictures left out for their size must also stop counting as pending, or this wait would time
    // out.
    QTRY_VERIFY_WITH_TIMEOUT(allShown(content), 20000);
    QCOMPARE(content.pictureLabels().size(), shown);
    QVERIFY(content.heldPixels() <= GuideLimits::kMaxShownPixels);
    for (QLabel *label : content.pictureLabels())
        QVERIFY(label->height() <= GuideLimits::kMaxShownPictureHeight);
}

// The first picture arrives last, and still takes its share of the budget
// before the ones below it.
void TestUsageGuide::budgetGoesInDocumentOrder()
{
    const QString folder = QStringLiteral("/guide/order/");
    QByteArray page;
    for (int i = 0; i < 4; ++i) {
        const QString path = folder + QString::number(i) + ".ppm";
        // 716 x 16000 each when shown: three fill the budget.
        m_service.serveBytes(path, GuideSite::ppm(QSize(179, 4000), i == 0 ? 0xDC1E1E : 0x1E3CDC),
                             "image/x-portable-pixmap");
        page += "<img src=\"" + path.toUtf8() + "\">";
    }
    // Set before the content is created, because the page starts loading at once. Pictures 1 to 3
    // then arrive well ahead of picture 0.
    m_service.setFault(folder + "0.ppm", Standin::Fault::delay(800));
    InstructionGuideContent content(m_service.serveBytes(folder + "index.html", page, "text/html"), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(allShown(content), 20000);
    const QList<QLabel *> labels = content.pictureLabels();
    QCOMPARE(labels.size(), 3);
    // Picture 0 is the only red one. Had the budget gone by arrival, pictures 1 to 3 would have
    // used it up and the first label would be blue.
    QVERIFY(near(labels.at(0)->pixmap().toImage().pixelColor(10, 10), QColor(0xDC, 0x1E, 0x1E), 3));
}

void TestUsageGuide::picturesHeldAtOnceAreBounded()
{
    const QString folder = QStringLiteral("/guide/many/");
    QByteArray page;
    QStringList paths;
    for (int i = 0; i < 10; ++i) {
        paths << folder + QString::number(i) + ".ppm";
        m_service.serveBytes(paths.last(), GuideSite::ppm(QSize(716, 50), 0x1E3CDC), "image/x-portable-pixmap");
        m_service.setFault(paths.last(), Standin::Fault::delay(500));
        page += "<img src=\"" + paths.last().toUtf8() + "\">";
    }
    // Counts requests that have reached the server, answered or not, over all ten pictures.
    auto asked = [&] {
        int n = 0;
        for (const QString &path : std::as_const(paths))
            n += m_service.requestCount(path);
        return n;
    };
    InstructionGuideContent content(m_service.serveBytes(folder + "index.html", page, "text/html"), nullptr);
    QTRY_VERIFY(asked() > 0);
    // Shorter than the 500 ms delay, so no picture has been answered yet and no slot has come
    // free. What has been asked for by now is the first batch alone, which must equal the cap.
    QTest::qWait(300);
    QCOMPARE(asked(), GuideLimits::kMaxPicturesAtOnce);
    QTRY_VERIFY_WITH_TIMEOUT(allShown(content), 20000);
    // The cap delays pictures but drops none: the remaining ones are requested as earlier ones
    // finish.
    QCOMPARE(content.pictureLabels().size(), 10);
}

void TestUsageGuide::relativeAddressesAfterRedirect()
{
    InstructionGuideContent content(m_site->redirectPage(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(allShown(content), 10000);
    QCOMPARE(labelSizes(content), (QList<QSize>{QSize(716, 400), QSize(716, 179)}));
    // The picture is fetched below /guide/v2/, so relative sources are resolved against the
    // address the redirect ended at and not the one first asked for.
    QCOMPARE(m_service.requestCount("/guide/v2/img/r1.ppm"), 1);
}

void TestUsageGuide::failures_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("every picture missing") << "missing";
    QTest::newRow("no pictures on the page") << "empty";
    QTest::newRow("page never answers") << "silent";
    QTest::newRow("page not found") << "404";
}

void TestUsageGuide::failures()
{
    QFETCH(QString, which);
    QUrl url = which == "missing" ? m_site->allMissingPage()
             : which == "empty"   ? m_site->noPicturesPage()
             : which == "silent"  ? m_site->silentPage()
                                  : m_service.rootUrl().resolved(QUrl("/guide/nowhere.html"));
    InstructionGuideTimings quick;
    // Matters for the page that never answers: it has to fail well within the 10 s wait below.
    quick.transferTimeoutMs = 400;
    InstructionGuideContent content(url, nullptr, quick);
    QVERIFY(!content.retryButton()->isVisibleTo(&content));
    QTRY_COMPARE_WITH_TIMEOUT(content.state(), InstructionGuideContent::State::Failed, 10000);
    // The text means "loading failed" and is the same for all four causes.
    QCOMPARE(content.statusLabel()->text(), QStringLiteral("加载失败"));
    QVERIFY(content.retryButton()->isVisibleTo(&content));
    QCOMPARE(content.retryButton()->text(), QStringLiteral("重试"));
    QVERIFY(content.pictureLabels().isEmpty());

    // Taken after the first failure, because other tests load some of these pages too. The check
    // at the end then shows that one click sends exactly one new page request.
    const int before = m_service.requestCount(url.path());
    content.retryButton()->click();
    // Checked without waiting: the click itself must switch the state and the text and hide the
    // button.
    QCOMPARE(content.state(), InstructionGuideContent::State::Loading);
    QCOMPARE(content.statusLabel()->text(), QStringLiteral("加载中"));
    QVERIFY(!content.retryButton()->isVisibleTo(&content));
    QTRY_COMPARE_WITH_TIMEOUT(content.state(), InstructionGuideContent::State::Failed, 10000);
    QCOMPARE(m_service.requestCount(url.path()), before + 1);
}

void TestUsageGuide::localFileSourceIsNeverRead()
{
    // A readable picture on this machine, named by the page.
    QTemporaryDir dir;
    const QString file = dir.filePath("local.ppm");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(GuideSite::ppm(QSize(20, 20), 0xFF0000));
    f.close();
    const QByteArray page = "<img src=\"" + QUrl::fromLocalFile(file).toEncoded() + "\"><img src='qrc:/images/earphones.png'>";
    const QUrl url = m_service.serveBytes("/guide/local.html", page, "text/html");
    InstructionGuideContent content(url, nullptr);
    // Neither source is a web address, so the page counts as one without pictures. Had the file
    // been read, its red square would have given the state Shown.
    QTRY_COMPARE_WITH_TIMEOUT(content.state(), InstructionGuideContent::State::Failed, 10000);
    QVERIFY(content.pictureLabels().isEmpty());
}

void TestUsageGuide::endlessBodyAbortedAtTheCap()
{
    // Filler keeps flowing and no time-out is near, so only the size cap
    // can end this download.
    InstructionGuideTimings patient;
    // Twice the 60 s wait below, so a time-out can't be what makes the state Failed within that
    // wait.
    patient.transferTimeoutMs = 120000;
    InstructionGuideContent content(m_site->endlessPage(), nullptr, patient);
    QTRY_COMPARE_WITH_TIMEOUT(content.state(), InstructionGuideContent::State::Failed, 60000);
    QCOMPARE(content.statusLabel()->text(), QStringLiteral("加载失败"));
    QCOMPARE(m_service.requestCount("/guide/endless.html"), 1);
}

void TestUsageGuide::retryDuringDownloadsStartsClean()
{
    // The first round's pictures stay pending long after the retry.
    const QUrl page = m_site->slowPicturesPage(8000);
    m_service.clearRequests();
    InstructionGuideContent content(page, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(content.pendingCount(), 2, 10000);
    // Waiting until b has reached the server makes sure the retry interrupts downloads that are
    // really under way.
    QTRY_COMPARE(m_service.requestCount("/guide/slow/b.ppm"), 1);
    // The button is hidden while loading, but click() works on a hidden button, so the retry can
    // be triggered in mid-download.
    content.retryButton()->click();
    // The old round is dropped within the click. The new page has not been read yet, so nothing is
    // pending.
    QCOMPARE(content.pendingCount(), 0);
    QCOMPARE(content.state(), InstructionGuideContent::State::Loading);
    QTRY_VERIFY_WITH_TIMEOUT(allShown(content), 15000);
    QCOMPARE(labelSizes(content), (QList<QSize>{QSize(716, 500), QSize(716, 200)}));
    // Two rounds, each asking once for the page and once for a.
    QCOMPARE(m_service.requestCount(page.path()), 2);
    QCOMPARE(m_service.requestCount("/guide/slow/a.ppm"), 2);
    // The aborted first round adds nothing later.
    QTest::qWait(300);
    QCOMPARE(content.pictureLabels().size(), 2);
}

void TestUsageGuide::shortPicturesStillFillTheBody()
{
    InstructionGuideContent content(m_site->giantPicturePage(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(allShown(content), 10000);
    // The giant is left out; d alone is shorter than the body.
    QCOMPARE(labelSizes(content), (QList<QSize>{QSize(716, 300)}));
    // 522 is the body's height at the dialog's normal size. The box is stretched to it although
    // its one picture is 300 high.
    QCOMPARE(content.picturesBox()->size(), QSize(716, 522));
}

void TestUsageGuide::maximizeRestoreAndMinimize()
{
    ScaledWindow window(QSize(1280, 720));
    InstructionGuideTimings slow;
    auto *dialog = new InstructionGuideDialog(m_site->silentPage(), window.pageStack, slow);
    // The dialog is not deleted by this test. The guard turns null once it has deleted itself
    // after closing.
    QPointer<InstructionGuideDialog> guard(dialog);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The width is the 716 of the pictures plus 56. The height is the 522 of the body plus 24 + 38
    // + 24 + 28, the same parts subtracted for the maximised size below.
    QCOMPARE(dialog->size(), QSize(772, 636));
    QVERIFY(dialog->holdsDim());
    QCOMPARE(modalDimUsers(), 1);
    QVERIFY(!dialog->mask().isEmpty());
    const QRect normal = dialog->geometry();

    QTest::mouseClick(dialog->content()->maximizeButton(), Qt::LeftButton);
    QVERIFY(dialog->isMaximizedByToggle());
    QVERIFY(dialog->content()->maximizeButton()->isHighlighted());
    QCOMPARE(dialog->geometry(), dialog->screen()->availableGeometry());
    QVERIFY(dialog->mask().isEmpty());
    const int body = dialog->content()->bodyFrame()->height();
    // The body takes whatever the fixed 114 pixels leave: a dialog 1040 high would give 926. The
    // lower bound keeps it at 522 on a screen too low for that.
    QCOMPARE(body, qMax(522, dialog->height() - 24 - 38 - 24 - 28));
    QCOMPARE(dialog->content()->statusPanel()->height(), body);

    QTest::mouseClick(dialog->content()->maximizeButton(), Qt::LeftButton);
    QVERIFY(!dialog->isMaximizedByToggle());
    QVERIFY(!dialog->content()->maximizeButton()->isHighlighted());
    // Restoring returns to the position as well as the size, so the geometry has to be remembered
    // before maximising.
    QCOMPARE(dialog->geometry(), normal);
    QCOMPARE(dialog->content()->bodyFrame()->height(), 522);
    QVERIFY(!dialog->mask().isEmpty());

    // Minimising lets go of the dim; coming back takes it again, once.
    QTest::mouseClick(dialog->content()->minimizeButton(), Qt::LeftButton);
    QVERIFY(!dialog->holdsDim());
    QCOMPARE(modalDimUsers(), 0);
    dialog->showNormal();
    // The dim is taken back when the window's state change has been handled, which needs the event
    // loop, hence the wait.
    QTRY_VERIFY(dialog->holdsDim());
    QCOMPARE(modalDimUsers(), 1);

    // Close rejects, stops the download and lets the window go.
    QTest::mouseClick(dialog->content()->closeButton(), Qt::LeftButton);
    QCOMPARE(modalDimUsers(), 0);
    QVERIFY(!modalDimOverlay() || !modalDimOverlay()->isVisible());
    // The dim is released during the click, but the dialog is deleted later from the event loop.
    QTRY_VERIFY(guard.isNull());
}

void TestUsageGuide::grabs()
{
    ScaledWindow window(QSize(1280, 720));
    // One picture of the dialog for each state, with the page that leads to that state.
    struct Case
    {
        QUrl url;
        InstructionGuideContent::State state;
        const char *file;
    };
    const QList<Case> cases{
        {m_site->silentPage(), InstructionGuideContent::State::Loading, "guide_loading.png"},
        {m_site->allMissingPage(), InstructionGuideContent::State::Failed, "guide_failed.png"},
        {m_site->mixedPage(), InstructionGuideContent::State::Shown, "guide_shown.png"},
    };
    for (const Case &c : cases) {
        auto *dialog = new InstructionGuideDialog(c.url, window.pageStack);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTRY_COMPARE_WITH_TIMEOUT(dialog->content()->state(), c.state, 10000);
        // 20 pixels into the body, in the dialog's coordinates. On the shown page this falls on
        // the red first picture, in the other two states on the white background.
        const QPoint bodyPoint = dialog->content()->bodyFrame()->mapTo(dialog, QPoint(20, 20));
        // Pictures go up as they arrive, each shown and laid out on the turn
        // after its decode: the grab is of the whole page.
        if (c.state == InstructionGuideContent::State::Shown) {
            QTRY_COMPARE_WITH_TIMEOUT(dialog->content()->pendingCount(), 0, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(near(dialog->grab().toImage().pixelColor(bodyPoint), QColor(0xDC, 0x1E, 0x1E), 6),
                                     5000);
        }
        const QImage img = grabToGallery(dialog, QString::fromLatin1(c.file));
        // Dark panel inside the gradient ring, white body below the title.
        QVERIFY(near(img.pixelColor(40, 10), QColor(0x14, 0x15, 0x23), 4));
        if (c.state == InstructionGuideContent::State::Shown)
            QVERIFY2(near(img.pixelColor(bodyPoint), QColor(0xDC, 0x1E, 0x1E), 6),
                     qPrintable(img.pixelColor(bodyPoint).name()));
        else
            QVERIFY(near(img.pixelColor(bodyPoint), QColor(Qt::white), 2));
        if (c.state == InstructionGuideContent::State::Failed) {
            QPushButton *retry = dialog->content()->retryButton();
            const QPoint p = retry->mapTo(dialog, QPoint(10, retry->height() / 2));
            QVERIFY(near(img.pixelColor(p), QColor(0xEA, 0x19, 0x39), 10));
        }
        // Gives back the dim before the next dialog opens. The count is shared by all dialogs, so
        // one left open would upset the next round's check.
        dialog->reject();
        QCOMPARE(modalDimUsers(), 0);
    }
}

// Widgets and pixmaps need a full QApplication, unlike the endpoint tests.
QTEST_MAIN(TestUsageGuide)
#include "tst_UsageGuide.moc"
