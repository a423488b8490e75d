#include "api/ApiFactory.h"
#include "platform/SettingsStore.h"
#include "app/legal/LegalText.h"
#include "app/legal/SettingsLegalDialog.h"
#include "net/TransferLimits.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/settings/CustomSettingsForm.h"
#include "app/settings/SettingsGradientButton.h"
#include "app/settings/SettingsLanguageComboBox.h"
#include "app/settings/SettingsSquareRadio.h"
#include "standin/StandinService.h"

#include "GuiStallDetector.h"
#include "ui/PixelCheck.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Closes the next legal dialog as soon as it runs and keeps what it showed.
struct DialogCloser
{
    // Both lists grow by one entry per dialog closed, so the same index in each belongs to the
    // same dialog: 0 is the first one this closer met.
    QStringList texts;
    QStringList titles;
    // One call handles one dialog. It must come before the click, since the click blocks in the
    // dialog's own event loop and this timer is what ends it. The closer has to live until its
    // dialog has been closed: the timer holds a pointer to it, and context guards only against the
    // end of the test object.
    void arm(QObject *context)
    {
        QTimer::singleShot(20, context, [this, context] {
            auto *dialog = qobject_cast<SettingsLegalDialog *>(QApplication::activeModalWidget());
            // No legal dialog is up yet, for example while a delayed fetch is still running, so
            // look again in 20 ms. The cast also gives null when another kind of modal widget is
            // active.
            if (!dialog) {
                arm(context);
                return;
            }
            dialog->grab(); // lays out what it shows
            texts << dialog->shownText();
            titles << dialog->titleLabel()->text();
            dialog->accept();
        });
    }
};

} // namespace

class TestSettingsPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void startupOptions();
    void closeOptionsEmitOnce();
    void languageChoiceWaitsTwoTurns();
    void updateButtonText_data();
    void updateButtonText();
    void versionText();
    void panelSizes();
    void htmlToPlainText();
    void scriptAndStyleBlocks_data();
    void scriptAndStyleBlocks();
    void unclosedTagsConvertInOnePass();
    void aPageNestedBeyondAnyTextShowsNoContent_data();
    void aPageNestedBeyondAnyTextShowsNoContent();
    void hostileLegalPages_data();
    void hostileLegalPages();
    void bodyPastTheReplyLimitShowsNoContent();
    void legalPagesFetchOnceAndPerLanguage();
    void legalButtonsWaitForRunningFetch();
    void grabs();
    void legalDialogLook();

private:
    QTemporaryDir m_home;
    Standin::StandinService m_service;
    // Counts requests for the privacy page only. The serviceAgree route answers with the same body
    // but leaves this and m_langs alone.
    int m_privacyRequests = 0;
    QStringList m_langs;
    // The page both routes serve. It packs the cases of the conversion into one text: style and
    // script blocks to drop, a &nbsp;, blanks before a closing tag and four line breaks in a row.
    QByteArray m_privacyBody = "<html><head><style>p{color:red}</style><script>alert(1)</script></head>"
                               "<body><p>Privacy&nbsp;text   </p><br><br><br><br><p>second</p></body></html>";
};

// The order matters: the configuration folder and the application's identity are set before the
// settings store is first used here, and the service runs before its address is put in the
// environment for the API factory. Otherwise the first clear() could reach the settings of whoever
// runs the test.
void TestSettingsPage::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("KavroTest"));
    QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.10"));
    QVERIFY(m_service.start());
    qputenv("KAVRO_API_BASE_URL", m_service.baseUrl().toString().toUtf8());
    Platform::SettingsStore::global().clear();
    EarphoneApi::ApiFactory::instance(qApp);
    for (const QString page : {QStringLiteral("privacy"), QStringLiteral("serviceAgree")}) {
        // page is captured by value because the handler is called long after this turn of the loop
        // has ended. The body is read through this at each request, so assigning m_privacyBody is
        // enough to change what the service sends.
        m_service.setRoute("GET", QStringLiteral("/index.php/home/web/") + page, [this, page](const Standin::HttpRequest &r) {
            if (page == QLatin1String("privacy")) {
                ++m_privacyRequests;
                m_langs << r.query.queryItemValue(QStringLiteral("lang"));
            }
            return Standin::HttpResponse::bytes(m_privacyBody, "text/html");
        });
    }
}

void TestSettingsPage::init()
{
    Platform::SettingsStore::global().clear();
    m_privacyRequests = 0;
    m_langs.clear();
    AppLanguageManager::apply(QStringLiteral("zh_CN"));
}

// With auto-start and start-minimized both stored as true, the page reports both, although the
// option for the second is hidden. Switching auto-start off must take the hidden one with it.
void TestSettingsPage::startupOptions()
{
    Platform::SettingsStore::global().setValue(QStringLiteral("startup/autoRunEnabled"), true);
    Platform::SettingsStore::global().setValue(QStringLiteral("startup/startMinimized"), true);
    CustomSettingsForm page;
    QVERIFY(page.autoStartOption()->isChecked());
    QVERIFY(page.startMinimizedOption()->isHidden());
    QVERIFY(page.isStartMinimized());
    QVERIFY(page.isAutoStartEnabled());

    QList<QString> order;
    connect(&page, &CustomSettingsForm::autoStartChanged, this,
            [&order](bool on) { order << QStringLiteral("auto=%1").arg(on); });
    connect(&page, &CustomSettingsForm::minimizeOnStartChanged, this,
            [&order](bool on) { order << QStringLiteral("min=%1").arg(on); });
    QTest::mouseClick(page.autoStartOption(), Qt::LeftButton);
    // One click gives two signals, auto-start first. %1 of a bool prints as a number, so off reads
    // "auto=0".
    QCOMPARE(order, (QList<QString>{QStringLiteral("auto=0"), QStringLiteral("min=0")}));
    QVERIFY(!page.isStartMinimized());
    QTest::mouseClick(page.autoStartOption(), Qt::RightButton);
    // Still the two entries from the left click: the right button changes nothing.
    QCOMPARE(order.size(), 2);
}

// The two close options exclude each other, so one click changes two buttons. The signal must
// still come once, not once per button.
void TestSettingsPage::closeOptionsEmitOnce()
{
    Platform::SettingsStore::global().setValue(QStringLiteral("close/exitOnClose"), false);
    CustomSettingsForm page;
    QVERIFY(!page.isExitOnClose());
    QVERIFY(page.minimizeToTrayOption()->isChecked());
    QSignalSpy spy(&page, &CustomSettingsForm::closeBehaviorPreferenceChanged);
    QTest::mouseClick(page.exitOnCloseOption(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QVERIFY(page.isExitOnClose());
    QVERIFY(!page.minimizeToTrayOption()->isChecked());
}

void TestSettingsPage::languageChoiceWaitsTwoTurns()
{
    CustomSettingsForm page;
    QSignalSpy spy(&page, &CustomSettingsForm::languageChanged);
    page.languageComboBox()->setCurrentIndex(1);
    // The choice is announced from the event loop, not from inside setCurrentIndex, so nothing has
    // arrived yet on this line. QTRY_COMPARE then turns the loop until it does.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("en_US"));
    // The page keeps its texts until the language actually changes.
    QCOMPARE(page.checkUpdateButton()->text(), QStringLiteral("检测更新"));

    // Going 0, 1, 0 without returning to the event loop ends on the stored language, so the choice
    // of 1 in between must not be announced. The first part of the test only announced en_US and
    // stored nothing, which is why index 0 still counts as stored.
    spy.clear();
    page.languageComboBox()->setCurrentIndex(0); // the stored language
    page.languageComboBox()->setCurrentIndex(1);
    page.languageComboBox()->setCurrentIndex(0);
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
}

// The flags have a rank: too low beats forced, and forced beats the plain text. An optional update
// alone leaves the button's text as it is without one.
void TestSettingsPage::updateButtonText_data()
{
    QTest::addColumn<bool>("tooLow");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("has");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << false << false << false << "检测更新";
    QTest::newRow("too low wins") << true << true << true << "版本过低";
    QTest::newRow("forced") << false << true << true << "需立即更新";
    QTest::newRow("optional") << false << false << true << "检测更新";
}

void TestSettingsPage::updateButtonText()
{
    QFETCH(bool, tooLow);
    QFETCH(bool, force);
    QFETCH(bool, has);
    QFETCH(QString, text);
    CustomSettingsForm page;
    page.setVersionTooLow(tooLow);
    page.setForceUpdate(force);
    page.setHasUpdate(has);
    QCOMPARE(page.checkUpdateButton()->text(), text);
    QSignalSpy spy(&page, &CustomSettingsForm::checkForUpdates);
    QTest::mouseClick(page.checkUpdateButton(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

// A number gets a "v" in front, a version that starts with "V" stays as it is rather than becoming
// "vV2.0", and an empty one falls back to a built-in version. The last line puts the version of
// initTestCase back for the tests that follow.
void TestSettingsPage::versionText()
{
    QCOMPARE(CustomSettingsForm::versionText(), QStringLiteral("v1.1.10"));
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(CustomSettingsForm::versionText(), QStringLiteral("v1.0.0.3"));
    QCoreApplication::setApplicationVersion(QStringLiteral("V2.0"));
    QCOMPARE(CustomSettingsForm::versionText(), QStringLiteral("V2.0"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.10"));
}

void TestSettingsPage::panelSizes()
{
    // As a child the page takes the width it is given, like in the page stack.
    QWidget holder;
    auto *page = new CustomSettingsForm(&holder);
    holder.resize(1280, 720);
    holder.show();
    page->setGeometry(0, 0, 400, 700);
    // The content is 48 narrower than the page, 400 - 48 = 352, and the startup panel is half of
    // what remains after 24 more: (352 - 24) / 2 = 164.
    QCOMPARE(page->contentContainer()->size(), QSize(352, 560));
    QCOMPARE(page->startupPanel()->size(), QSize(164, 152));
    QCOMPARE(page->languagePanel()->size(), QSize(352, 108));
    // 40 - 48 would be negative. The widths must stop at 0 instead of passing a negative size on
    // to the widgets.
    page->setGeometry(0, 0, 40, 700);
    QCOMPARE(page->startupPanel()->width(), 0);
    QCOMPARE(page->contentContainer()->width(), 0);
}

void TestSettingsPage::htmlToPlainText()
{
    // The style and script blocks vanish with their contents, the &nbsp; becomes a space, the
    // blanks before the closing tag go, and the paragraph end with its four breaks shrinks to one
    // empty line.
    QCOMPARE(LegalText::htmlToPlainText(m_privacyBody), QStringLiteral("Privacy text\n\nsecond"));
    QVERIFY(LegalText::fetchLegalText(QStringLiteral("not a url")).isEmpty());
}

void TestSettingsPage::scriptAndStyleBlocks_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("any case, attributes over lines")
        << QByteArray("<SCRIPT type=x\n async>alert(1)</Script><p>kept</p><style\nmedia=all>p{}</STYLE>") << "kept";
    // A match that ran on to the last closing tag would swallow "mid" between the two blocks.
    QTest::newRow("each block ends at its first closing tag")
        << QByteArray("<script>a</script>mid<script>b</script><p>end</p>") << "mid\nend";
    // A block ends only at the closing tag of its own name, so both "one" and "two" belong to the
    // script and only "three" is text.
    QTest::newRow("a style closing tag inside a script")
        << QByteArray("<script>one</style>two</script><p>three</p>") << "three";
    QTest::newRow("a longer tag name is no script") << QByteArray("<scripts>shown</scripts>") << "shown";
    // The style block is closed and goes alone. The script is not, so it takes everything after
    // it, the later style block included, and "a" and "b" remain.
    QTest::newRow("an unclosed script takes the rest")
        << QByteArray("<p>a</p><style>p{}</style><p>b<script>x</p>hidden<style>y</style>") << "a\nb";
    QTest::newRow("an unfinished tag takes the rest") << QByteArray("<p>a</p><style media=all") << "a";
}

void TestSettingsPage::scriptAndStyleBlocks()
{
    QFETCH(QByteArray, html);
    QTEST(LegalText::htmlToPlainText(html), "text");
}

// A few MB of tags that are never closed: a pattern match would go back over
// the rest of the page once per tag.
void TestSettingsPage::unclosedTagsConvertInOnePass()
{
    // 2,000,000 bytes of script tags and 1,750,000 of style tags. The first script is never closed
    // and takes the rest, so only the paragraph before it is left.
    const QByteArray unclosed = "<p>kept</p>" + QByteArray("<script>").repeated(250000)
                              + QByteArray("<style>").repeated(250000);
    QCOMPARE(LegalText::htmlToPlainText(unclosed), QStringLiteral("kept"));
}

// The HTML reader takes time by the depth each element opens at, however
// the tags are written.
void TestSettingsPage::aPageNestedBeyondAnyTextShowsNoContent_data()
{
    // Each row is one opening tag that the test repeats 100,000 times. The spellings differ so
    // that a depth check which knows only the plain "<b>" would miss the others.
    QTest::addColumn<QByteArray>("tag");
    QTest::newRow("<b>") << QByteArray("<b>");
    QTest::newRow("a blank after <") << QByteArray("< b>");
    QTest::newRow("a tab and a line after <") << QByteArray("<\t\nb>");
    QTest::newRow("no > at all") << QByteArray("<b");
    QTest::newRow("upper case, attributes") << QByteArray("< B class=x>");
}

void TestSettingsPage::aPageNestedBeyondAnyTextShowsNoContent()
{
    QFETCH(QByteArray, tag);
    // Too deep a page gives an empty string, not the "kept" that comes before the nesting.
    QCOMPARE(LegalText::htmlToPlainText("<p>kept</p>" + tag.repeated(100000)), QString());
    // Loose lists and paragraphs of a real page stay well inside.
    const QByteArray loose = "<ul>" + QByteArray("<li>item").repeated(300) + "</ul>"
                           + QByteArray("<p>paragraph<br>").repeated(20000) + "<div><p>end</div>";
    QVERIFY(LegalText::htmlToPlainText(loose).endsWith(QStringLiteral("end")));
}

// Pages the service might send, through the page's button to the dialog:
// the window keeps answering and the dialog shows a bounded text.
void TestSettingsPage::hostileLegalPages_data()
{
    QTest::addColumn<QByteArray>("body");
    // True where the text is shown shortened with an ellipsis, false where the page is refused and
    // the dialog says there is no content.
    QTest::addColumn<bool>("cut");
    QTest::newRow("< b> 100,000 times") << "<p>kept</p>" + QByteArray("< b>").repeated(100000) << false;
    QTest::newRow("200,000 paragraphs") << QByteArray("<p>段落</p>").repeated(200000) << true;
    QTest::newRow("4 MB of Chinese in one paragraph")
        << "<p>" + QString(1390000, QChar(0x4E2D)).toUtf8() + "</p>" << true;
    QTest::newRow("800,000 lines") << QByteArray("a<br>").repeated(800000) << true;
    // Within every bound but one line's: its breaks take the place of its
    // last few marks.
    QTest::newRow("a and 99,999 combining marks")
        << "<p>a" + QString(99999, QChar(0x0301)).toUtf8() + "</p>" << true;
}

void TestSettingsPage::hostileLegalPages()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, cut);
    // The body must be below the transfer limit, or the fetch itself would refuse it and the row
    // would never reach the conversion. The largest here is 1,390,000 characters of three bytes
    // each, about 4.17 MB.
    QVERIFY(body.size() < kMaxReplyBytes);
    const QByteArray kept = m_privacyBody;
    m_privacyBody = body;
    CustomSettingsForm page;
    page.resize(1280, 656);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    DialogCloser closer;
    closer.arm(this);
    // Started just before the click, so that the time it measures covers the fetch, the conversion
    // and the dialog's layout, which all happen inside the click.
    GuiStallDetector detector;
    detector.start();
    QTest::mouseClick(page.privacyButton(), Qt::LeftButton);
    QTest::qWait(20);
    // The usual body goes back before the checks below, because a failing check leaves the method
    // at once and would hand this row's page to the next test.
    m_privacyBody = kept;
    QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(), qPrintable(QString::number(detector.longestGapMs())));
    QCOMPARE(closer.texts.size(), 1);
    const QString shown = closer.texts.first();
    if (cut) {
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // The extra 1 is the ellipsis. Lines are counted by their breaks, and a text of n lines
        // has n - 1 of them, hence the strict comparison below.
        QVERIFY(shown.size() <= LegalText::kMaxShownLength + 1);
        QVERIFY(shown.count(QLatin1Char('\n')) < LegalText::kMaxShownLines);
        for (const QStringView line : QStringView(shown).split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= LegalText::kMaxShownLineLength + 1, qPrintable(QString::number(line.size())));
    } else {
        QCOMPARE(shown, LegalText::noContentText());
    }
}

void TestSettingsPage::bodyPastTheReplyLimitShowsNoContent()
{
    const QByteArray kept = m_privacyBody;
    // The paragraph is 15 bytes, so the body passes the limit by that much. The whole reply is
    // dropped rather than cut to what fitted, and the count of 1 shows that it is not asked for
    // again by itself.
    m_privacyBody = "<p>too long</p>" + QByteArray(kMaxReplyBytes, ' ');
    QCOMPARE(LegalText::fetchLegalText(LegalText::legalPageUrl(QStringLiteral("privacy"))), QString());
    QCOMPARE(m_privacyRequests, 1);
    m_privacyBody = kept;
    QCOMPARE(LegalText::fetchLegalText(LegalText::legalPageUrl(QStringLiteral("privacy"))),
             QStringLiteral("Privacy text\n\nsecond"));
}

void TestSettingsPage::legalPagesFetchOnceAndPerLanguage()
{
    CustomSettingsForm page;
    page.resize(1280, 656);
    page.show();
    DialogCloser closer;
    QSignalSpy privacy(&page, &CustomSettingsForm::privacyPolicy);

    closer.arm(this);
    QTest::mouseClick(page.privacyButton(), Qt::LeftButton);
    QCOMPARE(privacy.count(), 1);
    QCOMPARE(m_privacyRequests, 1);
    QCOMPARE(m_langs, QStringList{QStringLiteral("zh")});
    // value() gives an empty string when the entry is missing, so a dialog that never opened fails
    // the comparison instead of ending the program.
    QCOMPARE(closer.texts.value(0), QStringLiteral("Privacy text\n\nsecond"));
    QCOMPARE(closer.titles.value(0), QStringLiteral("隐私政策"));

    closer.arm(this);
    QTest::mouseClick(page.privacyButton(), Qt::LeftButton);
    QCOMPARE(m_privacyRequests, 1); // cached

    saveLocale(QStringLiteral("en_US"));
    AppLanguageManager::apply(QStringLiteral("en_US"));
    closer.arm(this);
    QTest::mouseClick(page.privacyButton(), Qt::LeftButton);
    QCOMPARE(m_langs, (QStringList{QStringLiteral("zh"), QStringLiteral("en")}));
    QCOMPARE(closer.titles.value(2), QStringLiteral("Privacy Policy"));

    closer.arm(this);
    QTest::mouseClick(page.copyrightButton(), Qt::LeftButton);
    QCOMPARE(closer.texts.value(3), LegalText::noContentText());

    // An empty answer is not kept: the next opening asks again.
    m_privacyBody.clear();
    saveLocale(QStringLiteral("zh_CN"));
    AppLanguageManager::apply(QStringLiteral("zh_CN"));
    closer.arm(this);
    QTest::mouseClick(page.privacyButton(), Qt::LeftButton);
    QCOMPARE(closer.texts.value(4), QStringLiteral("暂无内容"));
    closer.arm(this);
    QTest::mouseClick(page.privacyButton(), Qt::LeftButton);
    // The requests are zh, en, then zh twice with an empty answer. The third one shows that the zh
    // text from the start is not reused after the language went to en and back.
    QCOMPARE(m_privacyRequests, 4);
    // Later tests see this short text, not the one the class starts with. A test that expects
    // "Privacy text" has to be declared before this one.
    m_privacyBody = "<p>back</p>";
}

// The fetch runs an event loop of its own, so a second press can arrive while the first is still
// waiting. It must neither send a request nor open a dialog.
void TestSettingsPage::legalButtonsWaitForRunningFetch()
{
    CustomSettingsForm page;
    page.show();
    m_service.setFault(QStringLiteral("/index.php/home/web/privacy"), Standin::Fault::delay(300), 1);
    DialogCloser closer;
    int dialogs = 0;
    // 100 ms falls inside the 300 ms by which the service delays its one slow answer, so this runs
    // within the call to onPrivacyPolicyButtonClicked below. The closer finds no dialog until then
    // and keeps re-arming itself.
    QTimer::singleShot(100, this, [&] {
        QVERIFY(page.isLegalBusy());
        page.onPrivacyPolicyButtonClicked();   // ignored while the fetch runs
        page.onCopyrightInfoButtonClicked();
    });
    closer.arm(this);
    page.onPrivacyPolicyButtonClicked();
    dialogs = closer.texts.size();
    QCOMPARE(m_privacyRequests, 1);
    QCOMPARE(dialogs, 1);
    QVERIFY(!page.isLegalBusy());
    m_service.clearFaults();
}

// The dialog as the user sees it: title, close button, the text in grey on
// the dark panel, scrolled from the top.
void TestSettingsPage::legalDialogLook()
{
    QString text;
    // The one arg() fills both places of %1. Thirty sections are far more than the view can show,
    // so a scroll position of 0 at the end of the test means something.
    for (int i = 1; i <= 30; ++i)
        text += QStringLiteral("第%1条 本隐私政策说明我们如何收集、使用和保护您的个人信息。"
                               "Section %1 explains how we collect and use personal data.\n\n")
                    .arg(i);
    SettingsLegalDialog dialog(QStringLiteral("隐私政策"), text.trimmed());
    dialog.resize(772, 377);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR));
    const QImage image = dialog.grab().toImage();
    QVERIFY(image.save(QStringLiteral(KAVRO_GALLERY_DIR "/legal_dialog.png")));
    // The view keeps the panel's colour behind grey text, from the top.
    const QRect view(dialog.textView()->mapTo(&dialog, QPoint(0, 0)), dialog.textView()->viewport()->size());
    int panel = 0, grey = 0;
    // Every second pixel in both directions is looked at, about a quarter of the view, and near()
    // adds 1 for each match. The total is worked out below with the same step of 2.
    for (int y = view.top(); y < view.bottom(); y += 2)
        for (int x = view.left(); x < view.right(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            panel += near(c, QColor(20, 21, 35), 4);
            grey += near(c, QColor(0x88, 0x8A, 0x9E), 12);
        }
    const int all = (view.width() / 2) * (view.height() / 2);
    // The panel's colour has to cover over half of the samples. The text needs only some 50 grey
    // ones, since smoothed letters have few pixels of the full colour.
    QVERIFY2(panel > all / 2, qPrintable(QStringLiteral("%1 of %2").arg(panel).arg(all)));
    QVERIFY(grey > 50);
    QCOMPARE(dialog.textView()->verticalScrollBar()->value(), 0);
    QVERIFY(dialog.textView()->isReadOnly());
}

// One picture per language, such as settings_en_US.png. The page is built after the language is
// applied, so its texts are in that language from the start.
void TestSettingsPage::grabs()
{
    QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR));
    for (const QString locale : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        AppLanguageManager::apply(locale);
        CustomSettingsForm page;
        page.setUpdateBadgeVisible(true);
        page.resize(1280, 656);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QImage image = page.grab().toImage();
        QVERIFY(image.save(QStringLiteral(KAVRO_GALLERY_DIR "/settings_%1.png").arg(locale)));
        // Panel colour inside the language panel, page colour between panels.
        const QPoint inPanel = page.languagePanel()->mapTo(&page, QPoint(8, 54));
        QVERIFY(near(image.pixelColor(inPanel), QColor(0x25, 0x26, 0x38), 6));
        QVERIFY(near(image.pixelColor(QPoint(5, 5)), QColor(0x14, 0x15, 0x23), 6));
    }
}

QTEST_MAIN(TestSettingsPage)
#include "tst_SettingsPage.moc"
