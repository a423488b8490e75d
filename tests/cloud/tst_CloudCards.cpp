// The preset card, its avatars, the card delegate and the card grid.

#include "cloud/cards/CloudAvatarStore.h"
#include "cloud/cards/CloudCardContent.h"
#include "cloud/cards/EQCloudCardListView.h"
#include "ui/text/ServiceText.h"
#include "cloud/cards/EQCloudGameCardDelegate.h"
#include "cloud/cards/GameCard.h"
#include "cloud/list/EQCloudListModel.h"
#include "standin/CloudSeed.h"
#include "standin/StandinService.h"

#include "ui/widgets/ClickableLabel.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using EarphoneApi::CloudEQItem;

namespace {

// Builds a preset whose name carries its id, so row(3) is named "预设 3". Counts and flags are text
// here, as the card code takes them, and the three flags start off.
CloudEQItem row(int id, const QString &icon = QString())
{
    CloudEQItem i;
    i.id = QString::number(id);
    i.name = QStringLiteral("预设 %1").arg(id);
    i.nickName = QStringLiteral("作者");
    i.desc = QStringLiteral("说明");
    i.sc1_name = "FPS";
    i.download_num = "10";
    i.like_num = "5";
    i.coll_num = "2";
    i.isDownload = "0";
    i.isLike = "0";
    i.isColl = "0";
    i.share_code = "SC";
    i.iconUrl = icon;
    return i;
}

// Ids start at 1 while model rows start at 0: the card at index 1 is the preset with id "2".
QList<CloudEQItem> rows(int n)
{
    QList<CloudEQItem> out;
    for (int i = 1; i <= n; ++i)
        out << row(i);
    return out;
}

// Centre of a card part in the card's own coordinates.
QPoint centreIn(GameCard &card, QWidget *w)
{
    return w->mapTo(&card, w->rect().center());
}

// Gives the parts of a card that is never shown their real positions, which the hit tests below
// depend on. The card's own layout runs last in a pass and may resize its children, so a second
// pass arranges the inner layouts again within their final sizes.
void layOut(GameCard &card)
{
    card.ensurePolished();
    for (int pass = 0; pass < 2; ++pass) {
        for (QWidget *w : card.findChildren<QWidget *>())
            if (w->layout()) {
                w->layout()->invalidate();
                w->layout()->activate();
            }
        card.layout()->invalidate();
        card.layout()->activate();
    }
}

} // namespace

class TestCloudCards : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each of its data rows. The avatar store is one instance
    // shared by the whole process, so limits lowered by one test, such as 3 entries or a 300 ms
    // time-out, and pictures it left behind would otherwise change the counts the next test
    // checks.
    void init() { CloudAvatarStore::instance().setLimits({}); CloudAvatarStore::instance().clear(); }

    void descriptionWrapsToTwoLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString e = QString(QChar(0x2026));
        // A dropped third line leaves its mark as an ellipsis on the second. A newline at the very
        // end starts no third line, so it is cut without one.
        QTest::newRow("three lines") << "one\ntwo\nthree" << "one\ntwo" + e;
        QTest::newRow("two lines and a final newline") << "one\ntwo\n" << "one\ntwo";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one line") << "short" << "short";
    }
    void descriptionWrapsToTwoLines()
    {
        QFETCH(QString, text);
        QFont f;
        f.setPixelSize(10);
        // At 10 px these short words stay far below 288 px, so the lines break at the newlines
        // alone and the result does not depend on the font.
        QTEST(GameCard::wrapTextToTwoLines(text, f, 288), "expected");
    }

    // Covers text with no newline or space to break at, where the width alone decides. 200 letters
    // cannot fit in two lines of 100 px, so the second line has to end in an ellipsis.
    void longDescriptionBreaksWhereTheNextCharacterOverflows()
    {
        QFont f;
        f.setPixelSize(10);
        const QString text = QString(200, QLatin1Char('w'));
        const QString out = GameCard::wrapTextToTwoLines(text, f, 100);
        const QStringList lines = out.split('\n');
        QCOMPARE(lines.size(), 2);
        const QFontMetrics fm(f);
        // The two checks pin the break to one character. If a "w" were 7 px wide, 14 of them would
        // take 98 px and pass, and the fifteenth would reach 105 px.
        QVERIFY(fm.horizontalAdvance(lines.at(0)) <= 100);
        QVERIFY(fm.horizontalAdvance(lines.at(0) + "w") > 100);
        QVERIFY(lines.at(1).endsWith(QChar(0x2026)));
        // The ellipsis is part of the measured line, so room for it has to be kept before the
        // second line is cut.
        QVERIFY(fm.horizontalAdvance(lines.at(1)) <= 100);
    }

    // A long name ends in an ellipsis before the author's; a short one stays
    // whole. Read where the labels are drawn, at both scales.
    void longTitleEndsBeforeTheAuthor_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("elided");
        // Twelve characters six times over make 72, too wide for the card at either scale. The
        // Latin row repeats one wide letter, which offers no word boundary to cut at.
        const QString long_ = QStringLiteral("一个非常非常长的预设名称").repeated(6);
        QTest::newRow("long") << long_ << 1.0 << true;
        QTest::newRow("long, scaled") << long_ << 1.5 << true;
        QTest::newRow("long Latin") << QStringLiteral("W").repeated(120) << 1.0 << true;
        QTest::newRow("short") << QStringLiteral("预设") << 1.0 << false;
    }
    void longTitleEndsBeforeTheAuthor()
    {
        QFETCH(QString, title);
        QFETCH(double, scale);
        QFETCH(bool, elided);
        GameCard card;
        card.setUiScale(scale);
        CloudEQItem item = row(1);
        item.name = title;
        item.nickName = QStringLiteral("作者的名字");
        fillGameCard(&card, item, 1, QString());
        card.show();
        card.grab(); // lays the card out
        QLabel *name = card.titleLabel();
        QLabel *author = card.authorLabel();
        QCOMPARE(author->text(), QStringLiteral("作者的名字"));
        // QRect::right() is the last pixel inside the label, so a strict comparison is enough to
        // rule out overlap: a name at x 40 that is 100 px wide ends at 139, and an author starting
        // at 140 passes.
        QVERIFY2(name->geometry().right() < author->geometry().left(),
                 qPrintable(QStringLiteral("name ends at %1, author starts at %2")
                                .arg(name->geometry().right())
                                .arg(author->geometry().left())));
        // A label clips text that is too wide without any sign of it, so correct geometry alone
        // would not show that the name was shortened to fit.
        QVERIFY(QFontMetrics(name->font()).horizontalAdvance(name->text()) <= name->width());
        QCOMPARE(name->text().endsWith(QChar(0x2026)), elided);
        if (!elided)
            QCOMPARE(name->text(), title);
    }

    // Zero-width and combining characters never fill a line; only a bounded
    // prefix of them is wrapped, so the rest is left out with an ellipsis.
    void endlessInvisibleTextWrapsAPrefixOnly_data()
    {
        // The marks get an "a" as the base character to combine with. The last row puts the filler
        // on the second line, so the bound has to hold there as well as on the first.
        QTest::addColumn<QString>("filler");
        QTest::addColumn<QString>("before");
        QTest::newRow("zero-width spaces") << QString(QChar(0x200B)) << QString();
        QTest::newRow("combining marks") << QString(QChar(0x0301)) << QString("a");
        QTest::newRow("after a line") << QString(QChar(0x200B)) << QString("first line\n");
    }
    void endlessInvisibleTextWrapsAPrefixOnly()
    {
        QFETCH(QString, filler);
        QFETCH(QString, before);
        QFont f;
        f.setPixelSize(12);
        // "tail" stands behind 20000 characters of no width. Measuring alone would never find a
        // full line before it, so its absence shows that the text was cut by length.
        const QString shorter = GameCard::wrapTextToTwoLines(before + filler.repeated(20000) + "tail", f, 288);
        QVERIFY(!shorter.contains("tail"));
        QVERIFY(shorter.endsWith(QChar(0x2026)));
        // The two extra characters leave room for a line break and the ellipsis on top of the
        // prefix.
        QVERIFY(shorter.size() <= ServiceText::kPrefixLength + 2);
        // Twice the filler has to give the identical result, which shows that nothing behind the
        // prefix has any influence on it.
        QCOMPARE(GameCard::wrapTextToTwoLines(before + filler.repeated(40000) + "tail", f, 288), shorter);
    }

    // Names, tags and codes are the service's text: shown as text, never read
    // as markup (an <img> in a name would be loaded from its path).
    void serviceTextsAreShownAsPlainText()
    {
        const QString markup = QStringLiteral("<img src=\"/dev/zero\">");
        GameCard card;
        card.setTitle(markup);
        card.setAuthor(markup);
        card.setPrimaryTag(markup);
        card.setShareCodeText(markup);
        int shown = 0;
        // Finds the labels by what they show, so the test needs no accessor for the four texts.
        // Labels showing something else are skipped; for an elided one, chopped(1) takes off the
        // ellipsis and the rest must be the beginning of the markup.
        for (QLabel *label : card.findChildren<QLabel *>()) {
            // The name may end elided before the author's.
            const QString text = label->text();
            if (text != markup && !(text.endsWith(QChar(0x2026)) && markup.startsWith(text.chopped(1))))
                continue;
            ++shown;
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        // One label for each of the four setters. Without this count the loop would also pass if
        // no label matched at all.
        QCOMPARE(shown, 4);
    }

    void blankChipsAreHiddenAndScaleNeverBelowOne()
    {
        GameCard card;
        card.setPrimaryTag("  ");
        card.setSecondaryTag(" MOBA ");
        // isHidden() reads the chip's own hidden flag. The card is not shown in this test, so
        // isVisible() would be false for both chips and tell nothing.
        QVERIFY(card.primaryChip()->isHidden());
        QVERIFY(!card.secondaryChip()->isHidden());
        QCOMPARE(card.secondaryChip()->text(), QString("MOBA"));
        // A scale under 1 is raised to 1, so a length of 16 stays 16 and does not shrink to about
        // 13.
        card.setUiScale(0.8);
        QCOMPARE(card.uiScale(), 1.0);
        QCOMPARE(card.scaled(16), 16);
    }

    void stateFlagsAndCounts_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("set");
        QTest::newRow("1") << "1" << true;
        // Spaces around a flag and capital letters do not matter, so " 1 " and "TRUE" both count
        // as set. Other words do not: "yes" leaves the state off, just as an empty flag does.
        QTest::newRow("spaced 1") << " 1 " << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("yes") << "yes" << false;
    }
    void stateFlagsAndCounts()
    {
        QFETCH(QString, flag);
        CloudEQItem i = row(1);
        i.isDownload = flag;
        // A count that arrives empty is shown as "0", so the card has no blank place beside its
        // icon.
        i.like_num = "";
        const CloudCardTexts t = cloudCardTexts(i);
        QTEST(t.downloaded, "set");
        QCOMPARE(t.likeCount, QString("0"));
    }

    // Only http(s) is fetched and only resources are read locally: a card
    // never opens a file or another scheme named by the service.
    void avatarSources_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("kind");
        using K = CloudAvatarStore::SourceKind;
        // URL schemes are not case-sensitive, so a comparison with lower-case "https" alone would
        // reject a valid address.
        QTest::newRow("capital scheme") << "HTTPS://example.com/a.png" << int(K::Network);
        QTest::newRow("http") << "http://example.com/a.png" << int(K::Network);
        QTest::newRow("resource") << ":/images/headCard.png" << int(K::Resource);
        QTest::newRow("qrc resource") << "qrc:/images/headCard.png" << int(K::Resource);
        // A URL parser can read the drive letter as a scheme named "c". It has to end up as
        // unsupported, like ftp, and not be taken for a local path.
        QTest::newRow("drive letter") << "C:/Users/a.png" << int(K::Unsupported);
        QTest::newRow("absolute path") << "/etc/passwd" << int(K::Unsupported);
        QTest::newRow("file url") << "file:///etc/passwd" << int(K::Unsupported);
        QTest::newRow("ftp") << "ftp://example.com/a.png" << int(K::Unsupported);
        QTest::newRow("blank") << "   " << int(K::Empty);
    }
    void avatarSources()
    {
        QFETCH(QString, address);
        QTEST(int(CloudAvatarStore::classify(address)), "kind");
        GameCard card;
        // Taken before any source is set, so it holds the default picture that an unsupported
        // address must leave in place.
        const QImage fallback = card.avatarLabel()->pixmap().toImage();
        card.setAvatarSource(address);
        // Adding 0 turns the bool into an int, so both sides of QCOMPARE have the same type. A
        // network address gives 1 pending download at once and the other kinds give 0.
        QCOMPARE(CloudAvatarStore::instance().pendingCount(), 0 + (CloudAvatarStore::classify(address)
                                                                    == CloudAvatarStore::SourceKind::Network));
        if (CloudAvatarStore::classify(address) == CloudAvatarStore::SourceKind::Unsupported)
            QCOMPARE(card.avatarLabel()->pixmap().toImage(), fallback);
        // Withdraws the card's request, since the network rows name hosts that this test does not
        // serve. Waiting for 0 keeps a download still under way from being counted in the next
        // row.
        CloudAvatarStore::instance().release(&card);
        QTRY_COMPARE(CloudAvatarStore::instance().pendingCount(), 0);
    }

    // Two cards ask for the same address while nothing is cached yet, so the second has to join
    // the download already pending. The single request counted by the service proves it.
    void avatarsDownloadOnceAndAreStoredSmall()
    {
        Standin::StandinService service;
        QVERIFY(service.start());
        Standin::CloudSeed seed(service);
        seed.addOwners();
        const QString huge = seed.avatarUrl(Standin::CloudSeed::Huge).toString();
        GameCard a, b;
        QSignalSpy updated(&a, &GameCard::avatarCacheUpdated);
        a.setAvatarSource(huge);
        b.setAvatarSource(huge);
        QTRY_COMPARE(updated.size(), 1);
        QCOMPARE(service.requestCount("/avatars/huge.png"), 1);
        const QPixmap stored = CloudAvatarStore::instance().cached(huge, false);
        // The picture is scaled down before it is kept: the longer edge decides, whatever the
        // shape, so one huge avatar cannot fill the cache's memory.
        QVERIFY(qMax(stored.width(), stored.height()) <= CloudAvatarStore::instance().limits().maxEdge);
        QCOMPARE(a.avatarLabel()->pixmap().size(), QSize(24, 24));
        // Purple where the avatar is, not the default picture.
        QCOMPARE(a.avatarLabel()->pixmap().toImage().pixelColor(12, 12), QColor(200, 60, 200));
        // There is no separate wait for b, only for a. The one finished download therefore has to
        // reach both cards in the same go.
        QCOMPARE(b.avatarLabel()->pixmap().toImage().pixelColor(12, 12), QColor(200, 60, 200));
    }

    void badAvatarsShowTheDefaultAndFreeTheirEntry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("404") << int(Standin::CloudSeed::Missing);
        QTest::newRow("not an image") << int(Standin::CloudSeed::NotAnImage);
        QTest::newRow("never ends") << int(Standin::CloudSeed::Endless);
    }
    void badAvatarsShowTheDefaultAndFreeTheirEntry()
    {
        QFETCH(int, kind);
        Standin::StandinService service;
        QVERIFY(service.start());
        Standin::CloudSeed seed(service);
        seed.addOwners();
        // auto makes a copy of the limits, so a change to it has no effect until it is handed back
        // through setLimits().
        auto limits = CloudAvatarStore::instance().limits();
        // Cut short for the avatar that never ends, so that its row finishes well within the 5
        // seconds waited below.
        limits.transferTimeoutMs = 300;
        CloudAvatarStore::instance().setLimits(limits);
        GameCard card;
        const QImage fallback = card.avatarLabel()->pixmap().toImage();
        card.setAvatarSource(seed.avatarUrl(Standin::CloudSeed::AvatarKind(kind)).toString());
        // The entry exists as soon as the source is set, before the event loop runs. Checking it
        // here makes sure that the later 0 means a download ended and not that none began.
        QCOMPARE(CloudAvatarStore::instance().pendingCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(CloudAvatarStore::instance().pendingCount(), 0, 5000);
        QCOMPARE(card.avatarLabel()->pixmap().toImage(), fallback);
        // A failure must not leave an entry in the cache, where it would take a place from a real
        // picture and be returned as one.
        QCOMPARE(CloudAvatarStore::instance().cachedCount(), 0);
        // Redraws refill the card: a failed address is not asked for again at once.
        const QString path = seed.avatarUrl(Standin::CloudSeed::AvatarKind(kind)).path();
        const int asked = service.requestCount(path);
        card.setAvatarSource(seed.avatarUrl(Standin::CloudSeed::AvatarKind(kind)).toString());
        QCOMPARE(CloudAvatarStore::instance().pendingCount(), 0);
        // A request sent by mistake would need the event loop to reach the service, so the count
        // is compared only after the loop has had time to run.
        QTest::qWait(100);
        QCOMPARE(service.requestCount(path), asked);
    }

    // Data that keeps flowing never meets the transfer time-out: the size
    // cap ends it.
    void anEndlessAvatarEndsAtTheSizeCap()
    {
        Standin::StandinService service;
        QVERIFY(service.start());
        const QUrl flood = service.serveBytes("/avatars/flood.png", QByteArray(), "image/png");
        // Registering the path gives the address to ask for; the fault set on it then replaces the
        // empty body with one that keeps flowing.
        service.setFault("/avatars/flood.png", Standin::Fault::endlessBody());
        GameCard card;
        QSignalSpy failed(&CloudAvatarStore::instance(), &CloudAvatarStore::avatarFailed);
        card.setAvatarSource(flood.toString());
        QCOMPARE(CloudAvatarStore::instance().pendingCount(), 1);
        // The wait is long because all the data up to the cap has to be transferred first, which
        // may take a while on a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(CloudAvatarStore::instance().pendingCount(), 0, 30000);
        QCOMPARE(failed.size(), 1);
        // Ending at the cap counts as a failure like the others: it is signalled once, remembered
        // for the address, and nothing is cached.
        QVERIFY(CloudAvatarStore::instance().hasFailedRecently(flood.toString()));
        QCOMPARE(CloudAvatarStore::instance().cachedCount(), 0);
    }

    // The inner braces destroy the card while its download is pending. The test makes no release()
    // call, so the store has to learn from the card's end that nobody wants the picture any more.
    void aCardGoneGivesUpItsDownload()
    {
        Standin::StandinService service;
        QVERIFY(service.start());
        Standin::CloudSeed seed(service);
        seed.addOwners();
        {
            GameCard card;
            card.setAvatarSource(seed.avatarUrl(Standin::CloudSeed::Endless).toString());
            QCOMPARE(CloudAvatarStore::instance().pendingCount(), 1);
        }
        QTRY_COMPARE(CloudAvatarStore::instance().pendingCount(), 0);
    }

    void leastRecentlyUsedAvatarGoesFirst()
    {
        Standin::StandinService service;
        QVERIFY(service.start());
        Standin::CloudSeed seed(service);
        auto limits = CloudAvatarStore::instance().limits();
        limits.maxEntries = 3;
        CloudAvatarStore::instance().setLimits(limits);
        QStringList urls;
        for (int i = 0; i < 4; ++i)
            urls << seed.serveAvatar(QStringLiteral("a%1").arg(i), 32).toString();
        GameCard card;
        for (int i = 0; i < 3; ++i) {
            // Loads one picture at a time. Otherwise the next source could make the card give up
            // the download before it, and the order of arrival, which sets the age of the entries,
            // would be left to chance.
            card.setAvatarSource(urls.at(i));
            QTRY_VERIFY(!CloudAvatarStore::instance().cached(urls.at(i), false).isNull());
        }
        // From oldest to newest the entries go from 0, 1, 2 to 1, 2, 0 and then 2, 0, 1, which the
        // reload leaves alone. Address 3 is a fourth entry against a limit of 3, so 2 is dropped
        // and 0, 1, 3 remain.
        card.setAvatarSource(urls.at(0)); // shown again: most recent
        card.setAvatarSource(urls.at(1));
        card.reloadAvatar();              // shown by reload: order unchanged
        card.setAvatarSource(urls.at(3));
        QTRY_VERIFY(!CloudAvatarStore::instance().cached(urls.at(3), false).isNull());
        QCOMPARE(CloudAvatarStore::instance().cachedCount(), 3);
        QVERIFY(CloudAvatarStore::instance().cached(urls.at(2), false).isNull());
        QVERIFY(!CloudAvatarStore::instance().cached(urls.at(0), false).isNull());
    }

    // The mode decides which parts of the card exist as targets, so the layouts are run again
    // after a change of mode, before positions are read.
    void hitTestByDisplayMode()
    {
        GameCard card;
        card.setDisplayMode(2);
        layOut(card);
        // The cast gives both sides the same pointer type for QCOMPARE, as shareText() returns a
        // more specific class than QWidget.
        QCOMPARE(card.actionWidgetAt(centreIn(card, card.shareText())), static_cast<QWidget *>(card.shareText()));
        QWidget *previewGroup = card.previewIcon()->parentWidget();
        // A point on the group's last pixel column, halfway down. A click there has to count for
        // the preview as well, so the space around the icon and text is part of the target.
        const QPoint empty = previewGroup->mapTo(&card, QPoint(previewGroup->width() - 1, previewGroup->height() / 2));
        QWidget *hit = card.actionWidgetAt(empty);
        QVERIFY(hit == card.previewIcon() || hit == card.previewText());
        // A place without an action gives a null pointer, which callers have to expect.
        QVERIFY(!card.actionWidgetAt(QPoint(50, 20)));
        card.setDisplayMode(5);
        layOut(card);
        QVERIFY(card.downloadIcon() != nullptr);
        QCOMPARE(card.actionWidgetAt(centreIn(card, card.downloadIcon())), card.downloadIcon());
        card.setDisplayMode(1);
        layOut(card);
        QCOMPARE(card.actionWidgetAt(centreIn(card, card.myDeleteText())), static_cast<QWidget *>(card.myDeleteText()));
        // The download icon belongs to its mode: after a change downloadIcon() returns another
        // widget. A pointer kept from before the change must not be used for the new mode.
        QWidget *icon2 = card.downloadIcon();
        card.setDisplayMode(0);
        QVERIFY(card.downloadIcon() != icon2);
    }

    void cacheKeyAndImageSize()
    {
        // The arguments are packed into one number: the row in bits 0 to 23, then two factors in
        // hundredths with 12 bits each, so 1.25 is stored as 125. Twelve bits end at 4095, a
        // factor of 40.95. The second of the three flags is bit 53. Changing a field's place means
        // changing these shifts too.
        const quint64 k = EQCloudGameCardDelegate::cacheKey(7, 1.0, 1.25, false, true, false);
        QCOMPARE(int(k & 0xFFFFFF), 7);
        QCOMPARE(int((k >> 24) & 0xFFF), 100);
        QCOMPARE(int((k >> 36) & 0xFFF), 125);
        QCOMPARE(int((k >> 53) & 1), 1);
        EQCloudListModel model;
        model.setItems({row(1)}, 1);
        EQCloudGameCardDelegate delegate;
        QImage target(400, 200, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(1.5);
        QPainter p(&target);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 352, 178);
        delegate.paint(&p, option, model.index(0));
        p.end();
        // The cached image covers the card and not the whole cell. The 352 by 178 cell has a 24 px
        // gap on both axes, which leaves 328 by 154, and at a device pixel ratio of 1.5 that makes
        // 492 by 231 real pixels. The key starts with row 0, not with the preset's id "1".
        QCOMPARE(delegate.cachedImage(EQCloudGameCardDelegate::cacheKey(0, 1.5, 1.0, false, false, false)).size(),
                 QSize(492, 231));
    }

    void gridClicks()
    {
        EQCloudListModel model;
        model.setItems(rows(6), 6);
        EQCloudCardListView view;
        auto *delegate = new EQCloudGameCardDelegate(&view);
        view.setModel(&model);
        view.setItemDelegate(delegate);
        delegate->setView(&view);
        // Three cells of 352 px make 1056, and 24 px are added beside them, so the six cards form
        // two lines of three.
        view.resize(1056 + 24, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy actions(delegate, &EQCloudGameCardDelegate::cardActionRequested);
        // Read only after the window is exposed, because the cells have no dependable positions
        // before the view has laid them out.
        const QRect second = view.visualRect(model.index(1));
        auto press = [&](QPoint at, Qt::MouseButton b = Qt::LeftButton) {
            QTest::mousePress(view.viewport(), b, {}, at);
            QTest::mouseRelease(view.viewport(), b, {}, at);
        };
        press(second.topLeft() + QPoint(100, 40));
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.at(0).at(0).value<EQCloudGameCardDelegate::Action>(), EQCloudGameCardDelegate::Preview);
        QCOMPARE(actions.at(0).at(1).toInt(), 1);
        // The card ends 328 px into its cell, so x 340 lies in the gap. Neither this click nor the
        // right-button one may add an action, so the count stays at 1.
        press(second.topLeft() + QPoint(340, 40)); // the gap beside the card
        press(second.topLeft() + QPoint(100, 40), Qt::RightButton);
        QCOMPARE(actions.size(), 1);
        // Downloads: the body is not an action; the apply button's edge is.
        delegate->setDownloadedMode(true);
        press(second.topLeft() + QPoint(100, 40));
        QCOMPARE(actions.size(), 1);
        GameCard *card = delegate->hiddenCard();
        const QRect apply(card->applyButton()->mapTo(card, QPoint(0, 0)), card->applyButton()->size());
        // The delegate's hidden card supplies positions relative to the card, so the cell's corner
        // is added to get a point in the view. Five pixels left of the button still trigger it:
        // the target is wider than what is drawn.
        press(second.topLeft() + QPoint(apply.left() - 5, apply.center().y()));
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions.at(1).at(0).value<EQCloudGameCardDelegate::Action>(), EQCloudGameCardDelegate::DlApply);
    }

    // A change redraws only the card it touches, an append none of the
    // cards drawn so far; a language change redraws them all.
    void onlyChangedCardsAreDrawnAgain()
    {
        EQCloudListModel model;
        model.setItems(rows(6), 40);
        EQCloudCardListView view;
        auto *delegate = new EQCloudGameCardDelegate(&view);
        view.setModel(&model);
        view.setItemDelegate(delegate);
        delegate->setView(&view);
        view.resize(1056 + 24, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Waits until all six cards have been drawn and cached. Otherwise a first drawing still to
        // come would be counted below as a redraw.
        QTRY_COMPARE(delegate->cachedImageCount(), 6);
        const int drawn = delegate->renderCount();
        model.updateItem(3, 2, 1);
        // repaint() draws before it returns, while update() would only queue the drawing, so the
        // count can be compared on the next line.
        view.viewport()->repaint();
        QCOMPARE(delegate->renderCount(), drawn + 1);
        model.appendItems({row(7), row(8)}, 40);
        view.viewport()->repaint();
        // The appended cards may or may not lie in the visible part, so only a lower bound is
        // certain: the six images drawn before have to be kept.
        QVERIFY(delegate->cachedImageCount() >= 6);
        // A blank id names no card, so setting it gives no reason to throw images away.
        delegate->setAppliedCloudId("  ");
        QVERIFY(delegate->cachedImageCount() >= 6);
        QEvent change(QEvent::LanguageChange);
        // sendEvent() delivers at once and nothing is painted in between. The event goes to the
        // view, yet the delegate's cache has to be empty right after it.
        QCoreApplication::sendEvent(&view, &change);
        QCOMPARE(delegate->cachedImageCount(), 0);
    }

    void viewKeepsWholeRowsAndAsksForMore()
    {
        EQCloudListModel model;
        EQCloudCardListView view;
        view.setModel(&model);
        view.setItemDelegate(new EQCloudGameCardDelegate(&view));
        QSignalSpy under(&view, &EQCloudCardListView::viewportUnderfilled);
        QSignalSpy near(&view, &EQCloudCardListView::nearBottom);
        view.resize(1080, 600 - 24);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A height of 576 holds two full cells of 178 and one more card of 154 without its gap,
        // 510 px in all. The remaining 66 px are trimmed, so no card is cut off at the lower edge.
        QTRY_COMPARE(view.bottomTrim(), 66);
        view.checkViewportUnderfilled();
        QCOMPARE(under.size(), 0); // empty model
        model.setItems(rows(3), 3);
        view.checkViewportUnderfilled();
        // The hint comes although all 3 rows of the total are loaded. The view reports only that
        // there is space left, so the receiver has to decide whether more rows exist.
        QCOMPARE(under.size(), 1);
        model.setItems(rows(15), 40);
        QTRY_VERIFY(!view.isResizePending());
        QTRY_VERIFY(view.verticalScrollBar()->maximum() > 0);
        QScrollBar *bar = view.verticalScrollBar();
        bar->setValue(bar->maximum() - 100);
        QCOMPARE(near.size(), 1);
        bar->setValue(bar->maximum());
        // The signal is repeated for a further scroll within the zone near the bottom, so the
        // receiver must cope with a second request while the first is running.
        QCOMPARE(near.size(), 2);
        view.resize(1080, 500);
        // No events are handled between the resize and this scroll, so the new size has not
        // settled yet. Scroll positions in that state ask for no page, which keeps the count at 2.
        bar->setValue(bar->maximum() - 50);
        QCOMPARE(near.size(), 2);
    }

    // A page of rows that overflows the grid asks for no further page, even
    // when the hint is read before the view has laid the rows out.
    void rowsJustInsertedCountForTheUnderfillHint_data()
    {
        QTest::addColumn<bool>("hintAlreadyDue");
        QTest::newRow("checked at once") << false;
        QTest::newRow("resize hint due as the rows land") << true;
    }
    void rowsJustInsertedCountForTheUnderfillHint()
    {
        QFETCH(bool, hintAlreadyDue);
        EQCloudListModel model;
        EQCloudCardListView view;
        view.setModel(&model);
        view.setItemDelegate(new EQCloudGameCardDelegate(&view));
        view.resize(1080, 600 - 24);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.bottomTrim(), 66);
        model.setItems(rows(3), 40);
        QTRY_VERIFY(!view.isResizePending());
        QCOMPARE(view.verticalScrollBar()->maximum(), 0);
        // Created only after the first three rows have settled, because the hints they rightly
        // cause would otherwise be counted too.
        QSignalSpy under(&view, &EQCloudCardListView::viewportUnderfilled);
        if (hintAlreadyDue) {
            // One row taller keeps the trim, so only the resize hint runs late.
            view.resize(1080, 600 - 24 + EQCloudCardListView::kRowHeight);
            // Long enough for the delayed relayout to run, so the view is trimmed for its new
            // height before the next page arrives.
            QTest::qWait(EQCloudCardListView::kRelayoutDelayMs + 50);
            QCOMPARE(view.bottomTrim(), 66);
            // A busy machine: the hint falls due before the next page lands.
            QThread::msleep(EQCloudCardListView::kUnderfillDelayMs + 50);
            // Unlike qWait(), msleep() handles no events, so the hint is overdue but not yet
            // delivered. It runs in the loop below, after these rows were added, and has to take
            // them into account even if the view has not laid them out.
            model.appendItems(rows(27), 40);
            QTRY_VERIFY(!view.isResizePending());
        } else {
            model.appendItems(rows(27), 40);
            view.checkViewportUnderfilled();
        }
        // The 27 rows alone make nine lines of 178 px, about 1600 px, which is more than the view
        // holds at either height, so a request for another page would be wrong.
        QCOMPARE(under.size(), 0);
        QTRY_VERIFY(view.verticalScrollBar()->maximum() > 0);
    }
};

// With the widgets module in use this main() creates a QApplication, which the cards and views
// need before they are constructed.
QTEST_MAIN(TestCloudCards)
#include "tst_CloudCards.moc"
