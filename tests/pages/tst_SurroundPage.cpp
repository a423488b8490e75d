/*
 * Checks the surround page's first state, its setters against a user's clicks, the place of the
 * picture stack in its host, and the painted pixels. The rule behind the signal tests is that
 * setters change the look silently while clicks emit, so signal spies count on both paths. Each
 * test builds its own widgets and shares no state with the others. Tests that read positions,
 * visibility or page pixels show the widget first and wait until it is exposed, so that layout has
 * settled.
 */
#include "pages/controls/WindowSwitchButton.h"
#include "pages/surround/SurroundLayerStackWidget.h"
#include "pages/surround/SurroundVisualAreaHost.h"
#include "pages/surround/VirtualSurroundContent.h"

#include "ui/PixelCheck.h"
#include "ui/widgets/ModeToggleButton.h"
#include "pages/PageGallery.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// The card's background. The pixel checks measure how far a colour lies from it.
const QColor kCard(0x25, 0x26, 0x38);

void setImages(VirtualSurroundContent &page)
{
    page.setOuterImage(QStringLiteral(":/svgs/surround.svg"));
    page.setMiddleImage(QStringLiteral(":/images/surround_middle.png"));
    page.setInnerImage(QStringLiteral(":/images/surround_inner.png"));
}

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which Qt Test then runs
// once per row.
class TestSurroundPage : public QObject
{
    Q_OBJECT
private slots:
    void constructionDefaults();
    void indexSettersIgnoreOutOfRange_data();
    void indexSettersIgnoreOutOfRange();
    void disabledLookEmitsNothing();
    void userFlipsAndClicksEmit();
    void layerPlacement_data();
    void layerPlacement();
    void pictureLayersAndDimming();
};

void TestSurroundPage::constructionDefaults()
{
    VirtualSurroundContent page;
    QVERIFY(page.masterSwitch()->isChecked());
    QCOMPARE(page.masterSwitch()->cornerRadius(), 10);
    QVERIFY(page.modeButtons().at(0)->isChecked());
    QVERIFY(!page.modeButtons().at(1)->isChecked());
    QVERIFY(page.roomButtons().at(2)->isChecked());
    QVERIFY(!page.roomButtons().at(0)->isChecked());
    QCOMPARE(page.titleLabel()->text(), QStringLiteral("虚拟 7.1 音效"));
    QVERIFY(page.layerStack()->outerPixmap().isNull());
    // A minimum width of 0 lets a layout narrow the page freely; only the height is held.
    QCOMPARE(page.minimumSizeHint(), QSize(0, 632));
    // The mode pane is built but never shown.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // isVisible() is true only once all ancestors are shown, so before show() it would be false
    // for the room buttons too and prove nothing.
    QVERIFY(!page.modeButtons().at(0)->isVisible());
    QVERIFY(page.roomButtons().at(0)->isVisible());
}

void TestSurroundPage::indexSettersIgnoreOutOfRange_data()
{
    // `checked` is the button expected afterwards. Modes start at 0 and rooms at 2, so a refused
    // index leaves those: "mode 3" expects 0 and "room 5" expects 2.
    QTest::addColumn<bool>("room");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("checked");
    QTest::newRow("mode 3") << false << 3 << 0;
    QTest::newRow("mode -1") << false << -1 << 0;
    QTest::newRow("mode 2") << false << 2 << 2;
    QTest::newRow("room 5") << true << 5 << 2;
    QTest::newRow("room 0") << true << 0 << 0;
    QTest::newRow("room 1") << true << 1 << 1;
}

void TestSurroundPage::indexSettersIgnoreOutOfRange()
{
    QFETCH(bool, room);
    QFETCH(int, index);
    QFETCH(int, checked);
    VirtualSurroundContent page;
    QSignalSpy modeSpy(&page, &VirtualSurroundContent::modeIndexChanged);
    QSignalSpy roomSpy(&page, &VirtualSurroundContent::roomSizeIndexChanged);
    if (room)
        page.setRoomSizeIndex(index);
    else
        page.setModeIndex(index);
    const auto buttons = room ? page.roomButtons() : page.modeButtons();
    // Looks at each button of the group, so a second one left checked fails as well.
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons.at(i)->isChecked(), i == checked);
    // Silent in each row, whether the index was taken or refused.
    QCOMPARE(modeSpy.count() + roomSpy.count(), 0);
}

void TestSurroundPage::disabledLookEmitsNothing()
{
    VirtualSurroundContent page;
    QSignalSpy enabledSpy(&page, &VirtualSurroundContent::featureEnabledChanged);
    page.setFeatureEnabled(false);
    QCOMPARE(enabledSpy.count(), 0);
    QVERIFY(!page.masterSwitch()->isChecked());
    // The master switch stays usable in the disabled look; otherwise the user could not turn the
    // feature on again.
    QVERIFY(page.masterSwitch()->isEnabled());
    for (QLabel *l : {page.titleLabel(), page.modeLabel(), page.roomSizeLabel()})
        QVERIFY(l->styleSheet().contains("#888A9E"));
    for (auto *b : page.modeButtons() + page.roomButtons())
        QVERIFY(!b->isEnabled());
    QCOMPARE(page.layerStack()->opacity(), 0.3);
    // The switch's own signals are not left blocked.
    QVERIFY(!page.masterSwitch()->signalsBlocked());

    page.setFeatureEnabled(true);
    QCOMPARE(enabledSpy.count(), 0);
    QVERIFY(page.titleLabel()->styleSheet().contains("#FFFFFF"));
    QVERIFY(page.roomButtons().at(0)->isEnabled());
    QCOMPARE(page.layerStack()->opacity(), 1.0);
}

void TestSurroundPage::userFlipsAndClicksEmit()
{
    VirtualSurroundContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy enabledSpy(&page, &VirtualSurroundContent::featureEnabledChanged);
    QSignalSpy roomSpy(&page, &VirtualSurroundContent::roomSizeIndexChanged);
    QSignalSpy modeSpy(&page, &VirtualSurroundContent::modeIndexChanged);

    QTest::mouseClick(page.masterSwitch(), Qt::LeftButton);
    QCOMPARE(enabledSpy.count(), 1);
    QCOMPARE(enabledSpy.at(0).at(0).toBool(), false);
    QCOMPARE(page.layerStack()->opacity(), 0.3);
    // Still works while the rest is greyed.
    QTest::mouseClick(page.masterSwitch(), Qt::LeftButton);
    QCOMPARE(enabledSpy.count(), 2);
    QCOMPARE(enabledSpy.at(1).at(0).toBool(), true);

    // The checked room button emits again with its index.
    QTest::mouseClick(page.roomButtons().at(2), Qt::LeftButton);
    QTest::mouseClick(page.roomButtons().at(2), Qt::LeftButton);
    QCOMPARE(roomSpy.count(), 2);
    QCOMPARE(roomSpy.at(1).at(0).toInt(), 2);
    QTest::mouseClick(page.roomButtons().at(0), Qt::LeftButton);
    QCOMPARE(roomSpy.last().at(0).toInt(), 0);
    QVERIFY(page.roomButtons().at(0)->isChecked());
    QVERIFY(!page.roomButtons().at(2)->isChecked());

    // Mode buttons sit in a hidden pane; a click (here by hand) only announces.
    page.modeButtons().at(1)->click();
    QCOMPARE(modeSpy.count(), 1);
    QCOMPARE(modeSpy.at(0).at(0).toInt(), 1);
    QVERIFY(page.modeButtons().at(1)->isChecked());
    // Three room signals in all, two from button 2 and one from button 0: the mode click added
    // none.
    QCOMPARE(roomSpy.count(), 3);
    QCOMPARE(enabledSpy.count(), 2);
}

// The layer is 400 x 382 and sits below a top margin of 40, centred in what remains. "roomy": x =
// (972 - 400) / 2 = 286 and y = 40 + (460 - 40 - 382) / 2 = 59. Where the room is too small the
// offset stops at 0, so "short" stays at y 40 and "narrow" at x 0. "odd" has one spare pixel each
// way, which integer division drops.
void TestSurroundPage::layerPlacement_data()
{
    QTest::addColumn<QSize>("host");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("roomy") << QSize(972, 460) << QPoint(286, 40 + 19);
    QTest::newRow("short") << QSize(972, 300) << QPoint(286, 40);
    QTest::newRow("narrow") << QSize(300, 460) << QPoint(0, 59);
    QTest::newRow("odd") << QSize(401, 423) << QPoint(0, 40);
}

void TestSurroundPage::layerPlacement()
{
    QFETCH(QSize, host);
    QFETCH(QPoint, expected);
    SurroundVisualAreaHost area;
    // Made without a parent: setLayerWidget() puts it under the area, which then deletes it as its
    // child.
    auto *layer = new SurroundLayerStackWidget;
    area.setLayerWidget(layer);
    area.resize(host);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(layer->parentWidget(), &area);
    QCOMPARE(layer->pos(), expected);
    // The size holds in each row, so a host that is too small cuts the layer off rather than
    // shrinking it.
    QCOMPARE(layer->size(), QSize(400, 382));
}

void TestSurroundPage::pictureLayersAndDimming()
{
    VirtualSurroundContent page;
    page.resize(1080, 632);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    SurroundLayerStackWidget *layer = page.layerStack();

    // Without images: a plain card-coloured rectangle.
    const QImage bare = layer->grab().toImage();
    for (QPoint p : {QPoint(5, 5), QPoint(200, 191), QPoint(395, 377), QPoint(100, 300)})
        QVERIFY2(near(bare.pixelColor(p), kCard, 2), qPrintable(bare.pixelColor(p).name()));

    setImages(page);
    QVERIFY(!layer->outerPixmap().isNull());
    QVERIFY(!layer->middlePixmap().isNull());
    QVERIFY(!layer->innerPixmap().isNull());
    // Both grabs of the page are cut to this rectangle, so the coordinates below are the layer's
    // own and the two images match pixel for pixel.
    const QRect area(layer->mapTo(&page, QPoint(0, 0)), layer->size());
    const QImage layers = grabToGallery(&page, QStringLiteral("surround_enabled.png")).copy(area);
    // Some pixel in each of the three layers differs from the bare card.
    auto differs = [&](const QRect &box) {
        // Every third pixel is enough to find a picture, and the tolerance of 10 keeps slight
        // colour noise from counting as one.
        for (int y = box.top(); y <= box.bottom(); y += 3)
            for (int x = box.left(); x <= box.right(); x += 3)
                if (!near(layers.pixelColor(x, y), kCard, 10))
                    return true;
        return false;
    };
    QVERIFY(differs(QRect(0, 0, 60, 382)));        // outer, outside the circle
    QVERIFY(differs(QRect(80, 70, 70, 70)));       // middle, inside the circle
    QVERIFY(differs(QRect(160, 145, 80, 90)));     // inner

    page.setFeatureEnabled(false);
    const QImage dimmed = grabToGallery(&page, QStringLiteral("surround_disabled.png")).copy(area);
    // At 30 % every layer pixel lies much closer to the card colour.
    int closer = 0, samples = 0;
    for (int y = 0; y < 382; y += 7)
        for (int x = 0; x < 400; x += 7) {
            const QColor a = layers.pixelColor(x, y), b = dimmed.pixelColor(x, y);
            const int da = qAbs(a.red() - kCard.red()) + qAbs(a.green() - kCard.green()) + qAbs(a.blue() - kCard.blue());
            const int db = qAbs(b.red() - kCard.red()) + qAbs(b.green() - kCard.green()) + qAbs(b.blue() - kCard.blue());
            // Pixels near the card colour are skipped, as rounding would decide their result. For
            // the others, a summed distance of 100 should shrink to about 30 at opacity 0.3, and
            // the limit of half, 50, leaves room for rounding.
            if (da > 30) {
                ++samples;
                if (db < da * 0.5)
                    ++closer;
            }
        }
    // Without this a picture that was never painted would pass, since 0 equals 0 below. The grid
    // has 55 x 58 = 3190 points, so 50 is a low bar.
    QVERIFY(samples > 50);
    QCOMPARE(closer, samples);
}

QTEST_MAIN(TestSurroundPage)
#include "tst_SurroundPage.moc"
