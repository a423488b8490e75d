// The official presets page: placeholder cards, the cards of the service's
// lists (end to end through the real client and the stand-in service), the
// selection that follows the active equalizer, titles per language, and
// grabs of both sections.

#include "../api/ApiTestSupport.h"
#include "platform/SettingsStore.h"
#include "ui/PixelCheck.h"

#include "api/EqApi.h"
#include "eq/EQActiveProfileCoordinator.h"
#include "eq/EQPayloadMapper.h"
#include "eq/official/EQSoundListController.h"
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "eq/ui/official/EqPresetCard.h"
#include "eq/ui/official/EqPresetCardPanel.h"
#include "eq/ui/official/EqUnderlineTab.h"
#include "GuiStallDetector.h"
#include "resources/KavroI18n.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QTranslator>
#include <QtTest>

using AudioUi::EqPresetCard;
using AudioUi::EqPresetCardPanel;
using EarphoneApi::EQEffect;
using Source = EQActiveProfileCoordinator::Source;

namespace {

// The same colour as the #141523 that Stage paints behind the sections. The pixel checks take it
// to mean that nothing was drawn there, so the two values must change together.
const QColor kBackground(0x14, 0x15, 0x23);

// Builds one preset as the service sends it. The lists here use gains 1 to 10 for presets expected
// in the music panel and 11 to 99 for those expected in the game panel, so the gain picks the
// section.
QJsonObject preset(const QString &id, const QString &gain, const QString &name, const QString &enname, int sort = 0)
{
    QJsonArray freq, sound, q, type;
    for (int i = 0; i < 10; ++i) {
        // Doubles per band: 31.25 for i = 0, 62.5 for i = 1, up to 31.25 * 512 = 16000 for i = 9.
        // The four arrays grow in the same loop and so stay equally long.
        freq.append(31.25 * (1 << i));
        sound.append(i == 0 ? 6 : 0);
        q.append(0.7);
        type.append("Peaking");
    }
    return {{"id", id}, {"gain", gain}, {"name", name}, {"enname", enname}, {"sort", sort},
            {"freq", freq}, {"sound", sound}, {"q", q},      {"type", type},     {"main_gain", -2}};
}

// Counts the cards made and removed in a grid's container.
class CardCounter : public QObject
{
public:
    // Counting starts here, so where a test creates the counter decides which cards it sees.
    // Children already in the container are not counted.
    explicit CardCounter(QWidget *watched) { watched->installEventFilter(this); }
    int added = 0;
    int removed = 0;

protected:
    // The type check must come before the cast, because other events are not QChildEvent. A child
    // being added or removed may be only partly a widget at that moment, so nothing beyond
    // isWidgetType() is asked of it.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved) {
            if (static_cast<QChildEvent *>(event)->child()->isWidgetType())
                ++(event->type() == QEvent::ChildAdded ? added : removed);
        }
        // Returning false lets the container handle the event as usual; the counter just looks on.
        return false;
    }
};

QWidget *containerOf(EqPresetCardPanel *panel)
{
    // Takes the first direct child widget, so it relies on the panel holding its cards in that
    // child. The result is null when the panel has no child widget, and CardCounter needs a real
    // one.
    return panel->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

QJsonObject withImage(QJsonObject o, const QString &address)
{
    // The object came in by value, so the caller's preset stays as it was. An image already
    // present would be replaced.
    o.insert("image", address);
    return o;
}

// The directory macro must expand to a string literal, since it is joined to the slash at compile
// time.
QString galleryPath(const QString &name) { return QStringLiteral(KAVRO_GALLERY_DIR "/") + name; }

QStringList titles(EqPresetCardPanel *panel)
{
    QStringList out;
    for (EqPresetCard *c : panel->cards())
        out << c->text();
    return out;
}

EqPresetCard *cardById(EqPresetCardPanel *panel, const QString &id)
{
    // The first card with the id wins, and an unknown id gives null. The pointer belongs to the
    // panel and is good only while that card exists.
    for (EqPresetCard *c : panel->cards())
        if (c->id() == id)
            return c;
    return nullptr;
}

QStringList checkedIds(EqPresetCardPanel *panel)
{
    // Returns a list rather than a single id, so a comparison also fails when a second card is
    // checked by mistake.
    QStringList out;
    for (EqPresetCard *c : panel->cards())
        if (c->isChecked())
            out << c->id();
    return out;
}

// Both sections side by side on the page background, as the stack shows them.
struct Stage
{
    explicit Stage(EQOfficialPresetContent &page)
    {
        window.setObjectName("stage");
        // The selector with the object name keeps this background on the window itself. A plain
        // rule would pass down to the cards and hide whether they draw their own inside.
        window.setStyleSheet("QWidget#stage { background: #141523; }");
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 24, 0, 24);
        layout->setSpacing(24);
        // Adding the sections makes the window their parent, so they are deleted with the Stage.
        // The tests declare the Stage after the page, which means the window goes first and the
        // page afterwards.
        layout->addWidget(page.musicSection());
        layout->addWidget(page.gameSection());
        // Wide enough for the expected row: four cards of 240 and three gaps of 24 take 1032 of
        // the 1080 pixels.
        window.resize(1080, 720);
    }
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QImage grab(const QString &name)
    {
        // Lets pending layout and repaint events run first, so the picture shows the state after
        // the last click or list.
        QCoreApplication::processEvents();
        const QImage image = window.grab().toImage();
        image.save(galleryPath(name));
        return image;
    }
    // Turns a point inside a widget into a window position and reads that pixel. Widget and image
    // coordinates agree at a device pixel ratio of 1, which the pixel checks depend on.
    QColor at(const QImage &image, QWidget *w, QPoint p) const { return image.pixelColor(w->mapTo(&window, p)); }

    QWidget window;
};

} // namespace

class TestOfficialPresetPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR)));
        QVERIFY(m_service.start());
        // The list for product 7 is set once and shared by later tests. Rock is sent second but
        // expected first, so keeping the order of arrival would not pass. Preset m3 has neither
        // name and is expected to show its id.
        m_service.backend().setOfficialList(
            "7", "zh",
            QJsonArray{preset("m2", "2", "流行", "Pop"), preset("m1", "1", "摇滚", "Rock", 3),
                       preset("m3", "3", "", "", 0), preset("12", "12", "三角洲行动", "Delta Force"),
                       preset("g13", "13", "无畏契约", "Valorant"), preset("g14", "14", "APEX", "")});
    }
    // Runs before each test and each data row. Request counts can therefore be compared with
    // absolute numbers, and a 404 set by one test does not reach the next.
    void init()
    {
        m_store = std::make_unique<ApiTest::IsolatedStore>();
        m_service.clearRequests();
        m_service.clearFaults();
    }
    // Runs after the test function has returned, when its page and client are already gone, so the
    // store outlives the objects that use its cache.
    void cleanup() { m_store.reset(); }

    void placeholdersAreDisplayOnly();
    void serviceListsBuildTheCardsAndAClickSelectsThePreset();
    void selectionFollowsTheCoordinator_data();
    void selectionFollowsTheCoordinator();
    void cardTitles_data();
    void cardTitles();
    void productIdChangesRequestAgainOnlyWhenNew();
    void aLongListIsLaidOutOncePerList();
    void anArrivingPictureTouchesOnlyItsPresets();
    void languageSwitchRetranslatesPlaceholders();
    void underlineTabLook();

private:
    // A page wired to the stand-in, with its cache in the temporary store.
    void wire(EQOfficialPresetContent &page, EarphoneApi::EqApi &api, const QString &pid = "7")
    {
        // The address and the cache root are set before the page gets the client, so no request
        // can go elsewhere and no other cache is read. With the sections still hidden these calls
        // send nothing; showing them starts the request.
        ApiTest::pointAt(&api, m_service);
        page.soundListController()->setCacheRoot(m_store->path() + "/cache");
        page.setEqApi(&api);
        page.setPlaceholderMode(false);
        page.setDevicePid(pid);
    }

    // Wires the page, shows its sections and waits for the first lists.
    bool showLoaded(EQOfficialPresetContent &page, Stage &stage, EarphoneApi::EqApi &api)
    {
        wire(page, api);
        // The spy has to exist before the sections are shown, as that is what sets off the
        // request. The wait gives up after the default five seconds and returns false, which
        // callers check with QVERIFY.
        QSignalSpy loaded(page.soundListController(), &EQSoundListController::officialSoundsLoaded);
        stage.show();
        return loaded.wait();
    }

    Standin::StandinService m_service;
    std::unique_ptr<ApiTest::IsolatedStore> m_store;
};

void TestOfficialPresetPage::placeholdersAreDisplayOnly()
{
    EQActiveProfileCoordinator coordinator;
    // Starts from a selection that is not an official preset, so a click that wrongly took effect
    // would show up as a changed source or id.
    coordinator.setActiveSelection(Source::Custom, "3");
    EQOfficialPresetContent page;
    page.setActiveProfileCoordinator(&coordinator);
    Stage stage(page);
    stage.show();

    QCOMPARE(titles(page.musicPanel()), (QStringList{"摇滚", "流行", "爵士", "古典", "人声", "重低音"}));
    QCOMPARE(titles(page.gamePanel()), (QStringList{"三角洲行动", "无畏契约", "PUBG", "CSGO", "CF", "APEX"}));
    const QList<EqPresetCard *> music = page.musicPanel()->cards();
    QCOMPARE(music.at(3)->y(), music.at(0)->y());     // four in the first row
    // The fifth card begins at least 159 pixels lower: 135 for a card and 24 for the gap. Across a
    // row the step is 264, from a width of 240 and the same gap.
    QVERIFY(music.at(4)->y() >= music.at(0)->y() + 135 + 24); // then two
    QCOMPARE(music.at(4)->x(), music.at(0)->x());
    QCOMPARE(music.at(1)->x() - music.at(0)->x(), 240 + 24);

    // A click on a placeholder changes neither the active equalizer nor the
    // stored selection, and checks nothing.
    QSignalSpy changed(&coordinator, &EQActiveProfileCoordinator::activeSelectionChanged);
    QTest::mouseClick(music.at(1), Qt::LeftButton);
    QTest::mouseClick(page.gamePanel()->cards().at(0), Qt::LeftButton);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(coordinator.source(), Source::Custom);
    QCOMPARE(Platform::SettingsStore::global().value("eq/activeSelection/id").toString(), QString("3"));
    QVERIFY(checkedIds(page.musicPanel()).isEmpty() && checkedIds(page.gamePanel()).isEmpty());
    // Placeholders have no preset behind them. The page reports no first id, and looking up a
    // placeholder id fails instead of handing out an empty effect.
    QVERIFY(page.firstEffectId().isEmpty());
    EQEffect out;
    QVERIFY(!page.effectById(Source::OfficialBasic, "placeholder_music_pop", out));

    const QImage image = stage.grab("eq_official_placeholders.png");
    // Outline of the first card at its left edge (gradient start, blue), an
    // empty inside, the page around it.
    EqPresetCard *first = music.at(0);
    // Height 67 is the middle of a card 135 pixels high, and x = 0 is its outermost column, so
    // this reads the outline and not the inside.
    QVERIFY2(near(stage.at(image, first, QPoint(0, 67)), QColor(0x16, 0x5D, 0xFF), 90),
             qPrintable(stage.at(image, first, QPoint(0, 67)).name()));
    QVERIFY(near(stage.at(image, first, QPoint(20, 20)), kBackground, 6));
    QVERIFY(near(stage.at(image, first, QPoint(120, 10)), kBackground, 6));
}

void TestOfficialPresetPage::serviceListsBuildTheCardsAndAClickSelectsThePreset()
{
    EQActiveProfileCoordinator coordinator;
    coordinator.clearActiveSelection();
    EQOfficialPresetContent page;
    page.setActiveProfileCoordinator(&coordinator);
    Stage stage(page);
    EarphoneApi::EqApi api;
    wire(page, api);
    QCOMPARE(m_service.requestCount("home/common/soundList"), 0); // nothing shown yet
    QSignalSpy loaded(page.soundListController(), &EQSoundListController::officialSoundsLoaded);
    stage.show();
    QVERIFY(loaded.wait());
    QCOMPARE(m_service.lastRequest("home/common/soundList").field("pid"), QString("7"));
    QCOMPARE(titles(page.musicPanel()), (QStringList{"摇滚", "流行", "m3"}));
    QCOMPARE(titles(page.gamePanel()), (QStringList{"三角洲行动", "无畏契约", "APEX"}));
    QCOMPARE(page.firstEffectId(), QString("m1"));
    stage.grab("eq_official_lists.png");

    QSignalSpy changed(&coordinator, &EQActiveProfileCoordinator::activeSelectionChanged);
    EqPresetCard *delta = cardById(page.gamePanel(), "12");
    QVERIFY(delta);
    QTest::mouseClick(delta, Qt::LeftButton);
    // The spy was created after the lists had loaded, so the count covers the click alone: one
    // click, one signal.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(coordinator.source(), Source::OfficialGame);
    QCOMPARE(coordinator.activeId(), QString("12"));
    // The source is stored as the number of its enum value, so renumbering the enum would change
    // what saved settings mean.
    QCOMPARE(Platform::SettingsStore::global().value("eq/activeSelection/source").toInt(), int(Source::OfficialGame));
    QCOMPARE(Platform::SettingsStore::global().value("eq/activeSelection/id").toString(), QString("12"));
    QCOMPARE(checkedIds(page.gamePanel()), QStringList{"12"});
    QVERIFY(delta->font().bold());
    QVERIFY(checkedIds(page.musicPanel()).isEmpty());

    // What the main window does with it: the preset and its payload.
    EQEffect effect;
    // Blanks around the id are ignored, so " 12 " finds preset 12. The source must be an official
    // one: the same id under Custom is refused.
    QVERIFY(page.effectById(coordinator.source(), " 12 ", effect));
    QVERIFY(!page.effectById(Source::Custom, "12", effect));
    QVERIFY(page.effectById(Source::OfficialGame, "12", effect));
    QString error;
    const auto payload = EQPayloadMapper::mapOfficialPresetToEqData(effect, &error);
    QVERIFY2(payload, qPrintable(error));
    QCOMPARE(int(payload->index), 12);

    // The checked card again: stays checked, nothing sent.
    QTest::mouseClick(delta, Qt::LeftButton);
    // The count is still 1 from the first click. The card must also not toggle off, since that
    // would leave the page without a checked card while the coordinator still holds 12.
    QCOMPARE(changed.size(), 1);
    QVERIFY(delta->isChecked());

    const QImage image = stage.grab("eq_official_checked.png");
    // Filled with the gradient: blue at the left, red at the right.
    const QColor left = stage.at(image, delta, QPoint(4, 67));
    // The card is 240 wide, so 4 and 235 both lie four pixels in from an edge. That is past the
    // outline and close to the two ends of the gradient.
    const QColor right = stage.at(image, delta, QPoint(235, 67));
    QVERIFY2(near(left, QColor(0x16, 0x5D, 0xFF), 40), qPrintable(left.name()));
    QVERIFY2(near(right, QColor(0xF5, 0x3F, 0x3F), 40), qPrintable(right.name()));
    QVERIFY(near(stage.at(image, cardById(page.gamePanel(), "g13"), QPoint(20, 20)), kBackground, 6));
    // Text drawn white in the middle of the checked card.
    bool white = false;
    // Where the strokes of the letters fall depends on the font, so no single pixel can be relied
    // on. The loop scans 80 pixels around the centre at x = 120 and stops at the first white one.
    for (int x = 80; x < 160 && !white; ++x)
        white = near(stage.at(image, delta, QPoint(x, 67)), Qt::white, 40);
    QVERIFY(white);

    // A music click moves the selection across sections.
    QTest::mouseClick(cardById(page.musicPanel(), "m2"), Qt::LeftButton);
    QCOMPARE(coordinator.source(), Source::OfficialBasic);
    QCOMPARE(coordinator.activeId(), QString("m2"));
    QCOMPARE(checkedIds(page.musicPanel()), QStringList{"m2"});
    QVERIFY(checkedIds(page.gamePanel()).isEmpty());
    // Reading delta again relies on the click leaving the card objects in place; a rebuilt grid
    // would make the pointer invalid.
    QVERIFY(!delta->font().bold());
}

void TestOfficialPresetPage::selectionFollowsTheCoordinator_data()
{
    // The source travels as an int, which QFETCH can read without registering the enum, and is
    // cast back in the test.
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("music");
    QTest::addColumn<QStringList>("game");
    QTest::newRow("game 12") << int(Source::OfficialGame) << "12" << QStringList{} << QStringList{"12"};
    QTest::newRow("music, no id: the first") << int(Source::OfficialBasic) << "" << QStringList{"m1"} << QStringList{};
    QTest::newRow("cloud download") << int(Source::CloudDownload) << "7" << QStringList{} << QStringList{};
    // An unknown id checks nothing. It does not fall back to the first card, as the row with no id
    // does.
    QTest::newRow("unknown game id") << int(Source::OfficialGame) << "nope" << QStringList{} << QStringList{};
}

void TestOfficialPresetPage::selectionFollowsTheCoordinator()
{
    QFETCH(int, source);
    QFETCH(QString, id);
    QFETCH(QStringList, music);
    QFETCH(QStringList, game);
    EQActiveProfileCoordinator coordinator;
    // The selection is made before the page and its cards exist, so the cards must pick it up when
    // the list arrives. The change to g14 further down covers the other case, with the cards
    // already there.
    coordinator.setActiveSelection(Source(source), id);
    EQOfficialPresetContent page;
    page.setActiveProfileCoordinator(&coordinator);
    Stage stage(page);
    EarphoneApi::EqApi api;
    QVERIFY(showLoaded(page, stage, api));
    QCOMPARE(checkedIds(page.musicPanel()), music);
    QCOMPARE(checkedIds(page.gamePanel()), game);
    // Following the coordinator never writes back.
    QSignalSpy changed(&coordinator, &EQActiveProfileCoordinator::activeSelectionChanged);
    coordinator.setActiveSelection(Source::OfficialGame, "g14");
    QCOMPARE(checkedIds(page.gamePanel()), QStringList{"g14"});
    // The one signal is the test's own call. If the page answered by setting the selection again,
    // a second would be possible.
    QCOMPARE(changed.size(), 1);
}

void TestOfficialPresetPage::cardTitles_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("music");
    QTest::newRow("en_US") << "en_US" << QStringList{"Rock", "Pop", "m3"};
    QTest::newRow("zh_CN") << "zh_CN" << QStringList{"摇滚", "流行", "m3"};
    // Blanks and case in the stored locale do not matter, and the language part decides: "  EN-gb
    // " gives the same titles as en_US.
    QTest::newRow("EN with blanks") << "  EN-gb " << QStringList{"Rock", "Pop", "m3"};
}

void TestOfficialPresetPage::cardTitles()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, music);
    // Set before the page is created, so the titles are built in this language from the start.
    Platform::SettingsStore::global().setValue("ui/locale", locale);
    EQOfficialPresetContent page;
    Stage stage(page);
    EarphoneApi::EqApi api;
    QVERIFY(showLoaded(page, stage, api));
    QCOMPARE(titles(page.musicPanel()), music);
    // Without a coordinator the first card of each section is chosen.
    QCOMPARE(checkedIds(page.musicPanel()), QStringList{"m1"});
    QCOMPARE(checkedIds(page.gamePanel()), QStringList{"12"});
}

void TestOfficialPresetPage::productIdChangesRequestAgainOnlyWhenNew()
{
    EQOfficialPresetContent page;
    Stage stage(page);
    EarphoneApi::EqApi api;
    QVERIFY(showLoaded(page, stage, api));
    QCOMPARE(m_service.requestCount("home/common/soundList"), 1);
    QSignalSpy loaded(page.soundListController(), &EQSoundListController::officialSoundsLoaded);
    // " 7 " is the current id once trimmed, and a blank id is ignored, so neither may send a
    // request. The short wait gives a wrong one time to reach the service before the count is
    // read.
    page.setDevicePid(" 7 ");
    page.setDevicePid("   ");
    QTest::qWait(100);
    QCOMPARE(m_service.requestCount("home/common/soundList"), 1);
    // No list was set for product 8, so its answer is empty.
    page.setDevicePid("8");
    QTRY_COMPARE(m_service.requestCount("home/common/soundList"), 2);
    QCOMPARE(m_service.lastRequest("home/common/soundList").field("pid"), QString("8"));
    // The request is counted before its answer has been handled, so the test also waits for the
    // loaded signal before looking at the grids.
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(page.musicPanel()->cards().isEmpty()); // an empty answer empties the grids
}

void TestOfficialPresetPage::aLongListIsLaidOutOncePerList()
{
    // 1,200 presets: 600 music, 600 game.
    QJsonArray list;
    // Even numbers are music with gains 1 to 10, odd ones games with gains 11 to 99, both wrapping
    // round. For example i = 19 gives 11 + 9 = 20, and i = 179 starts again at 11.
    for (int i = 0; i < 1200; ++i) {
        const bool music = i % 2 == 0;
        const QString gain = QString::number(music ? 1 + (i / 2) % 10 : 11 + (i / 2) % 89);
        list.append(preset(QStringLiteral("p%1").arg(i), gain, QStringLiteral("预设%1").arg(i), QString()));
    }
    m_service.backend().setOfficialList("9", "zh", list);
    EQOfficialPresetContent page;
    Stage stage(page);
    // The counters are attached before the wiring, so cards of the first list are counted from the
    // start.
    CardCounter music(containerOf(page.musicPanel()));
    CardCounter game(containerOf(page.gamePanel()));
    EarphoneApi::EqApi api;
    QSignalSpy loaded(page.soundListController(), &EQSoundListController::officialSoundsLoaded);
    wire(page, api, "9");
    stage.show();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(page.musicPanel()->cards().size(), 600);
    QCOMPARE(page.gamePanel()->cards().size(), 600);
    // One card per preset and list, whatever its length.
    QCOMPARE(music.added, 600 * int(loaded.size()));
    // Multiplied by the number of loaded signals because a list may be delivered more than once. A
    // grid that was rebuilt midway through a list would exceed this.
    QCOMPARE(game.added, 600 * int(loaded.size()));
    // Still four to a row, in order.
    QCoreApplication::processEvents();
    const QList<EqPresetCard *> cards = page.gamePanel()->cards();
    QCOMPARE(cards.at(3)->y(), cards.at(0)->y());
    QCOMPARE(cards.at(4)->x(), cards.at(0)->x());
    // 600 cards at four to a row make 150 rows, so the last row begins 149 steps of 159 pixels, or
    // 23691, below the first.
    QCOMPARE(cards.last()->y() - cards.first()->y(), 149 * (135 + 24));
}

void TestOfficialPresetPage::anArrivingPictureTouchesOnlyItsPresets()
{
    // 400 presets, every game preset with a picture of its own; one dead.
    QJsonArray list;
    for (int i = 0; i < 400; ++i) {
        const bool music = i % 2 == 0;
        const QString gain = QString::number(music ? 1 + (i / 2) % 10 : 11 + (i / 2) % 89);
        QJsonObject o = preset(QStringLiteral("p%1").arg(i), gain, QStringLiteral("预设%1").arg(i), QString());
        if (!music) {
            const QString path = QStringLiteral("/pictures/p%1.png").arg(i);
            // The path is part of the bytes, so no two pictures have the same content. The body
            // merely begins like a PNG and cannot be decoded, which is enough because the test
            // looks at saving and not at drawing.
            o = withImage(o, m_service.serveBytes(path, "\x89PNG-" + path.toUtf8(), "image/png").toString());
        }
        list.append(o);
    }
    const QUrl dead = m_service.rootUrl().resolved(QUrl("/pictures/dead.png"));
    m_service.setFault("/pictures/dead.png", Standin::Fault::httpStatus(404));
    // Gain 50 makes this a game preset, which brings the game section from 200 to 201 cards.
    list.append(withImage(preset("dead", "50", "坏图", QString()), dead.toString()));
    m_service.backend().setOfficialList("9", "zh", list);

    EQOfficialPresetContent page;
    Stage stage(page);
    EarphoneApi::EqApi api;
    QSignalSpy loaded(page.soundListController(), &EQSoundListController::officialSoundsLoaded);
    QSignalSpy saved(page.soundListController(), &EQSoundListController::officialPictureSaved);
    wire(page, api, "9");
    stage.show();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(page.gamePanel()->cards().size(), 201);
    const QList<EqPresetCard *> before = page.gamePanel()->cards();
    // Attached after the lists have loaded, so what they count from here on can come only from the
    // arriving pictures.
    CardCounter game(containerOf(page.gamePanel()));
    CardCounter music(containerOf(page.musicPanel()));
    QTest::qWait(50); // the first paint of the new grids is set-up
    GuiStallDetector detector;
    detector.start();

    // 200 and not 201, because the dead picture is never saved. The wait after it leaves time for
    // a late rebuild or stall to show.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 200, 20000);
    QTest::qWait(200);
    QVERIFY2(detector.longestGapMs() < GuiStallDetector::bound(), qPrintable(QString::number(detector.longestGapMs())));
    // The grids stay as they are; the presets point at their files.
    QCOMPARE(loaded.size(), 1);
    // Compares pointers, so the cards must be the same objects in the same order, not just equal
    // in content.
    QCOMPARE(page.gamePanel()->cards(), before);
    QCOMPARE(game.added + game.removed + music.added + music.removed, 0);
    EQEffect effect;
    QVERIFY(page.effectById(Source::OfficialGame, "p1", effect));
    const QString p1 = m_service.rootUrl().resolved(QUrl("/pictures/p1.png")).toString();
    // The image field held the address when the list came and now holds the path of the saved
    // file, which the cache finds from the product id and the full address.
    QCOMPARE(effect.image, page.soundListController()->cache().picturePath("9", p1));
    QVERIFY(QFile::exists(effect.image));

    // The dead picture is not asked for again, however often the lists come.
    page.soundListController()->requestSoundList("9");
    QVERIFY(loaded.wait(20000));
    QTest::qWait(200);
    // Both counts stay at 1 after a second list for different reasons: p1 is already in the cache,
    // and the failure of the dead picture is remembered.
    QCOMPARE(m_service.requestCount("/pictures/dead.png"), 1);
    QCOMPARE(m_service.requestCount("/pictures/p1.png"), 1);
}

void TestOfficialPresetPage::languageSwitchRetranslatesPlaceholders()
{
    EQOfficialPresetContent page;
    Stage stage(page);
    stage.show();
    QTranslator translator;
    // The catalogue is loaded before the translator is installed, because installing it is what
    // announces the language change.
    QVERIFY(KavroI18n::loadCatalogue(translator, "en_US"));
    QCoreApplication::installTranslator(&translator);
    // The change reaches the widgets through the event loop, hence the retrying compare. value(0)
    // gives an empty string for an empty list where at(0) would assert.
    QTRY_COMPARE(titles(page.musicPanel()).value(0), QString("Rock"));
    QCOMPARE(titles(page.gamePanel()).value(1), QString("Valorant"));
    stage.grab("eq_official_placeholders_en.png");
    // Removed by hand so that the switch back is tested too, and so that later tests see the
    // untranslated titles.
    QCoreApplication::removeTranslator(&translator);
    QTRY_COMPARE(titles(page.musicPanel()).value(0), QString("摇滚"));
}

void TestOfficialPresetPage::underlineTabLook()
{
    QWidget host;
    host.setStyleSheet("background: #141523;");
    auto *layout = new QHBoxLayout(&host);
    auto *on = new AudioUi::EqUnderlineTab("音乐预设", &host);
    auto *off = new AudioUi::EqUnderlineTab("游戏预设", &host);
    layout->addWidget(on);
    layout->addWidget(off);
    on->setChecked(true);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The point checked below is fixed to this size: (50, 40) is the middle of a tab 100 wide,
    // four pixels above its lower edge, where the underline runs.
    QCOMPARE(on->size(), QSize(100, 44));
    const QImage image = host.grab().toImage();
    image.save(galleryPath("eq_underline_tabs.png"));
    const QColor accent(0xEA, 0x19, 0x39);
    QVERIFY(near(image.pixelColor(on->mapTo(&host, QPoint(50, 40))), accent, 10));
    // The tolerance is wider here than for the checked tab, so a colour merely close to the accent
    // also fails.
    QVERIFY(!near(image.pixelColor(off->mapTo(&host, QPoint(50, 40))), accent, 60));
}

// The page needs widgets, so the macro has to set up a QApplication. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestOfficialPresetPage)
#include "tst_EQOfficialPresetContent.moc"
