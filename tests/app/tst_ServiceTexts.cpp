// Texts from the service, hostile in length or made of marks that never fill
// a line, at every place that shows one: the window keeps answering and each
// place shows only a bounded prefix.

#include "GuiStallDetector.h"
#include "ui/ScaledWindow.h"

#include "account/profile/CustomUserProfilePage.h"
#include "api/CloudEQItem.h"
#include "api/EQEffect.h"
#include "app/titlebar/CustomTitleBar.h"
#include "cloud/cards/CloudCardContent.h"
#include "cloud/cards/GameCard.h"
#include "cloud/list/EQCloudListController.h"
#include "cloud/page/CloudPreviewPopup.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "eq/official/EQSoundListController.h"
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "eq/ui/official/EqPresetCard.h"
#include "eq/ui/official/EqPresetCardPanel.h"
#include "ui/text/ServiceText.h"
#include "ui/widgets/CloudToast.h"
#include "ui/updates/UpdateAvailableDialog.h"
#include "ui/updates/UpdateDownloadProgressDialog.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using EarphoneApi::CloudEQItem;

namespace {

// The places where a text from the service is shown. A new one needs a row in kPlaces to be tested
// at all and a case in showAt to be filled and read.
enum class Place {
    CardTitle,
    CardAuthor,
    CardTag,
    CardDescription,
    PreviewTitle,
    PreviewTag,
    PreviewDescription,
    OfficialPresetName,
    TitleBarNickname,
    ProfileNickname,
    UpdateOfferMessage,
    UpdateProgressVersion,
    CloudFailureToast,
    UpdateFailureTip,
};

// The names become the first half of a row's tag, before a comma and a space. showAt splits the
// tag at the first such pair to name its picture, so a name here must not contain one.
const std::pair<Place, const char *> kPlaces[] = {
    {Place::CardTitle, "cloud card name"},
    {Place::CardAuthor, "cloud card author"},
    {Place::CardTag, "cloud card tag"},
    {Place::CardDescription, "cloud card description"},
    {Place::PreviewTitle, "preview name"},
    {Place::PreviewTag, "preview tag"},
    {Place::PreviewDescription, "preview description"},
    {Place::OfficialPresetName, "official preset name"},
    {Place::TitleBarNickname, "title bar nickname"},
    {Place::ProfileNickname, "profile nickname"},
    {Place::UpdateOfferMessage, "update offer message"},
    {Place::UpdateProgressVersion, "update version"},
    {Place::CloudFailureToast, "cloud failure toast"},
    {Place::UpdateFailureTip, "update failure tip"},
};

// Puts the text only into the field that the place shows and short ordinary words into the others,
// so a stall or an overlong result can be traced to that one field. Places that show no cloud item
// field get an item of short words throughout.
CloudEQItem cloudItem(Place place, const QString &text)
{
    CloudEQItem item;
    item.id = "7";
    item.name = place == Place::CardTitle || place == Place::PreviewTitle ? text : QStringLiteral("名");
    item.nickName = place == Place::CardAuthor ? text : QStringLiteral("作者");
    item.desc = place == Place::CardDescription || place == Place::PreviewDescription ? text : QStringLiteral("说明");
    item.sc1_name = place == Place::CardTag || place == Place::PreviewTag ? text : QStringLiteral("FPS");
    // The four lists run in parallel, ten entries each, so every frequency has its q, sound and
    // type.
    item.freq = {"31", "62", "125", "250", "500", "1000", "2000", "4000", "8000", "16000"};
    item.q = QStringList(10, "0.7");
    item.sound = QStringList(10, "0");
    item.type = QStringList(10, "1");
    return item;
}

// The longest text among the labels and buttons of a widget tree: the one
// the hostile text went into.
QString longestShownText(QWidget *root)
{
    QString out;
    // Only a strictly longer text replaces the one found, so among equals the first label wins,
    // and labels win over buttons. A tree without texts gives an empty string.
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->text().size() > out.size())
            out = l->text();
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (b->text().size() > out.size())
            out = b->text();
    return out;
}

} // namespace

// Table-driven checks of the prefix rule itself, of every place against every oversized text while
// the stall detector runs, and of network failures in the cloud page's toast. showAt hides how a
// place is built and filled, so one test function serves them all.
class TestServiceTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Moves the standard data, cache and settings locations to test folders, so the widgets
        // built here leave the user's own alone.
        QStandardPaths::setTestModeEnabled(true);
        QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR));
    }

    void prefixNeverSplitsACharacter_data();
    void prefixNeverSplitsACharacter();
    void hostileTextsAtEveryPlace_data();
    void hostileTextsAtEveryPlace();
    void networkFailuresShowInTheWindowsLanguage_data();
    void networkFailuresShowInTheWindowsLanguage();

private:
    // Shows text at a place; returns what the place shows. The detector is
    // reset once the place is built, so only the text's own work counts.
    QString showAt(Place place, const QString &text, GuiStallDetector &detector);
};

void TestServiceTexts::prefixNeverSplitsACharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // One character made of two UTF-16 units. QString counts and cuts by units, so a cut between
    // them would leave half a character.
    const QString face = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("short stays whole") << QString("名字") << QString("名字");
    // A text of exactly kPrefixLength units is not cut and gets no ellipsis.
    QTest::newRow("exactly the bound") << QString(ServiceText::kPrefixLength, 'a')
                                       << QString(ServiceText::kPrefixLength, 'a');
    // The ellipsis comes on top of the prefix: 1025 units in give 1024 and the ellipsis, so
    // shown() can be one unit longer than kPrefixLength.
    QTest::newRow("one over") << QString(ServiceText::kPrefixLength + 1, 'a')
                              << QString(ServiceText::kPrefixLength, 'a') + QChar(0x2026);
    // 1023 units, then a pair across the bound: the pair is left out whole.
    QTest::newRow("pair across the bound") << QString(ServiceText::kPrefixLength - 1, 'a') + face + "b"
                                           << QString(ServiceText::kPrefixLength - 1, 'a') + QChar(0x2026);
}

void TestServiceTexts::prefixNeverSplitsACharacter()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ServiceText::shown(text), shown);
    // prefix() carries no ellipsis, so it must keep to the bound and be a true beginning of the
    // text, also where a pair made it one unit shorter.
    QVERIFY(ServiceText::prefix(text).size() <= ServiceText::kPrefixLength);
    QVERIFY(text.startsWith(ServiceText::prefix(text)));
}

void TestServiceTexts::hostileTextsAtEveryPlace_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("text");
    // Each text strains layout in its own way: the marks all pile onto a single letter, the
    // zero-width spaces never use up a line's width, and the last is sheer length.
    const std::pair<const char *, QString> texts[] = {
        {"a and 100,000 combining marks", QStringLiteral("a") + QString(100000, QChar(0x0301))},
        {"100,000 zero-width spaces", QString(100000, QChar(0x200B)) + QStringLiteral("尾")},
        {"a million characters", QString(1000000, QChar(0x540D))},
    };
    // Crosses 14 places with 3 texts into 42 rows, so a stall is reported with both the place and
    // the text that caused it.
    for (const auto &[place, placeName] : kPlaces)
        for (const auto &[textName, text] : texts)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(placeName, textName))) << int(place) << text;
}

void TestServiceTexts::hostileTextsAtEveryPlace()
{
    QFETCH(int, place);
    QFETCH(QString, text);
    GuiStallDetector detector;
    detector.start();
    // showAt resets the detector when the place is ready, so the gap checked next leaves out the
    // building of most places.
    QString shown = showAt(Place(place), text, detector);
    QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(), qPrintable(QString::number(detector.longestGapMs())));
    // A bounded prefix, an ellipsis where it was cut; the description wraps
    // its prefix onto two lines.
    QVERIFY(!shown.isEmpty());
    // The line break and the ellipsis are added by the display and would make the startsWith check
    // fail. A million characters cut to 1024 and an ellipsis come back as 1025 units, and chopping
    // one leaves the 1024 that the bound allows.
    shown.remove(QLatin1Char('\n'));
    if (shown.endsWith(QChar(0x2026)))
        shown.chop(1);
    QVERIFY2(shown.size() <= ServiceText::kPrefixLength, qPrintable(QString::number(shown.size())));
    QVERIFY(text.startsWith(shown));
}

void TestServiceTexts::networkFailuresShowInTheWindowsLanguage_data()
{
    // The failure text is also the row's name. The last one carries an address and the server's
    // own words, so translating only the sentence around them would not pass the test.
    QTest::addColumn<QString>("failure");
    // The network layer's reader, then Qt's own texts.
    for (const char *failure :
         {"The answer is larger than allowed", "The answer's header is larger than allowed",
          "A line of the answer is longer than allowed", "The answer's chunk size is not valid",
          "The answer's chunks are too small", "The answer's chunk is longer than its size", "The answer is not HTTP",
          "A header line of the answer is not valid", "The answer's length is not valid", "Too many redirects",
          "The redirect leads to an unsupported address", "The redirect is less safe than the request",
          "The connection closed before the answer ended", "Operation canceled", "Response too large",
          "The remote host closed the connection", "Socket operation timed out",
          "Error transferring http://127.0.0.1:9/list - server replied: Bad Gateway"})
        QTest::newRow(failure) << QString::fromLatin1(failure);
}

// A list refused by the network layer: the Chinese window tells it in Chinese.
void TestServiceTexts::networkFailuresShowInTheWindowsLanguage()
{
    QFETCH(QString, failure);
    ScaledWindow window(QSize(1280, 720));
    EQCloudSharingContent page(window.pageStack);
    // Raises the controller's signal directly, so no request is made. The code is -1 for a failure
    // of the network layer; the toast case in showAt sends 1 with the service's own words.
    emit page.controller()->errorOccurred(-1, failure);
    const QString shown = page.toast()->textLabel()->text();
    QVERIFY(!shown.isEmpty());
    // One Latin letter anywhere is a failure; digits and punctuation may stay.
    QVERIFY2(!shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))), qPrintable(shown));
}

// Most cases go the same way: build the place and let it settle with ordinary content, reset the
// detector, put the text in, settle again and read the text back. It has to be read before the
// case ends, because the widgets are locals.
QString TestServiceTexts::showAt(Place place, const QString &text, GuiStallDetector &detector)
{
    auto settle = [](QWidget *w) {
        w->show();
        // Grabbing does the layout and painting at once, without waiting for the window system to
        // ask. The wait after it runs the event loop, so work that was only posted is counted too.
        w->grab(); // lays out and paints every text it shows
        QTest::qWait(20);
    };
    switch (place) {
    case Place::CardTitle:
    case Place::CardAuthor:
    case Place::CardTag:
    case Place::CardDescription: {
        GameCard card;
        settle(&card);
        detector.reset();
        fillGameCard(&card, cloudItem(place, text), 1, QString());
        settle(&card);
        // One picture per text is enough. The part of the tag after the place's name becomes the
        // file name: "cloud card name, a million characters" is saved as
        // servicetext_card_a_million_characters.png.
        if (place == Place::CardTitle)
            card.grab().save(QStringLiteral(KAVRO_GALLERY_DIR "/servicetext_card_%1.png")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()).section(", ", 1).replace(' ', '_')));
        if (place == Place::CardTitle)
            return card.titleText();
        if (place == Place::CardAuthor)
            return card.authorText();
        if (place == Place::CardTag)
            return card.primaryChip()->text();
        return card.descriptionText();
    }
    case Place::PreviewTitle:
    case Place::PreviewTag:
    case Place::PreviewDescription: {
        ScaledWindow window(QSize(1280, 720));
        EQCloudSharingContent page(window.pageStack);
        // The popup is made on demand, so this has to come before preview() is asked for it.
        page.ensurePreviewPopup();
        CloudPreviewPopup *popup = page.preview();
        QString shown;
        // openPreview does not return until the popup is closed, so the reading is queued first
        // and runs while that call is still waiting. The locals it captures by reference stay
        // alive until then.
        QTimer::singleShot(0, this, [&] {
            if (QTest::qWaitFor([&] { return page.previewPopup()->isVisible(); }, 5000)) {
                page.previewPopup()->grab();
                QTest::qWait(20);
                if (place == Place::PreviewTitle)
                    shown = popup->titleLabel()->text();
                else if (place == Place::PreviewTag)
                    shown = popup->primaryTag()->text();
                else if (auto *description = page.previewPopup()->findChild<QPlainTextEdit *>())
                    shown = description->toPlainText();
            }
            // Closes the popup even if it never became visible; otherwise openPreview would keep
            // the test waiting. The empty result then fails in the caller.
            popup->close();
        });
        detector.reset();
        page.openPreview(cloudItem(place, text));
        return shown;
    }
    case Place::OfficialPresetName: {
        EQOfficialPresetContent page;
        page.setPlaceholderMode(false);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The layout makes the window the section's parent. The window is declared after the page,
        // so it is destroyed first and takes the section with it.
        layout->addWidget(page.musicSection());
        window.resize(1080, 400);
        settle(&window);
        EarphoneApi::EQEffect effect;
        effect.id = "1";
        effect.gain = "1";
        effect.name = text;
        detector.reset();
        // Delivers the effect as a finished load would, so the cards are built by the page's own
        // handler and no request is needed.
        emit page.soundListController()->officialSoundsLoaded({effect}, {});
        settle(&window);
        const QList<AudioUi::EqPresetCard *> cards = page.musicPanel()->cards();
        // Without a card the empty string fails the caller's check, where first() on an empty list
        // would stop the whole run.
        return cards.isEmpty() ? QString() : cards.first()->text();
    }
    case Place::TitleBarNickname: {
        CustomTitleBar bar;
        bar.resize(1280, 64);
        settle(&bar);
        detector.reset();
        bar.setLoginButtonText(text);
        settle(&bar);
        return bar.loginButton()->text();
    }
    case Place::ProfileNickname: {
        CustomUserProfilePage page;
        page.resize(1000, 700);
        settle(&page);
        detector.reset();
        page.setNickname(text);
        settle(&page);
        // The nickname is picked out by length, which works as long as the page's own captions are
        // shorter than the cut text.
        return longestShownText(&page);
    }
    case Place::UpdateOfferMessage: {
        UpdateAvailableDialog dialog;
        settle(&dialog);
        detector.reset();
        // Only the message comes from the service; the title and the two button texts are fixed.
        dialog.setContent(QStringLiteral("发现新版本"), text, QStringLiteral("取消"), QStringLiteral("立即升级"));
        settle(&dialog);
        return dialog.messageLabel()->text();
    }
    case Place::CloudFailureToast: {
        // The service refuses the list with its own words.
        ScaledWindow window(QSize(1280, 720));
        EQCloudSharingContent page(window.pageStack);
        // The window is shown, not the page alone, so the toast is laid out and painted where the
        // user would see it.
        settle(&window.window);
        detector.reset();
        emit page.controller()->errorOccurred(1, text);
        settle(&window.window);
        return page.toast()->textLabel()->text();
    }
    case Place::UpdateFailureTip: {
        UpdateDownloadProgressDialog dialog(QStringLiteral("更新"), QStringLiteral("v2.0"));
        settle(&dialog);
        detector.reset();
        dialog.showFailure(text);
        QLabel *status = dialog.statusLabel();
        // A tooltip normally appears only under a resting pointer. Showing it by hand makes its
        // layout of the text part of what the detector measures.
        QToolTip::showText(status->mapToGlobal(status->rect().center()), status->toolTip(), status);
        settle(&dialog);
        const QString tip = status->toolTip();
        // The tooltip belongs to the application, not to the dialog, so it is hidden before the
        // next row starts.
        QToolTip::hideText();
        return tip;
    }
    case Place::UpdateProgressVersion: {
        // The version goes in through the constructor, so the detector is reset before the dialog
        // exists and its building counts as well.
        detector.reset();
        UpdateDownloadProgressDialog dialog(QStringLiteral("更新"), text);
        dialog.setVersions(QStringLiteral("1.0"), text);
        settle(&dialog);
        return dialog.availableVersion().mid(1); // after its "v"
    }
    }
    // Reached only by a place without a case; the caller then fails on the empty text.
    return QString();
}

QTEST_MAIN(TestServiceTexts)
#include "tst_ServiceTexts.moc"
