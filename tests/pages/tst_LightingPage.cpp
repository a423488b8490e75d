/*
 * Drives the lighting page through its accessors and synthetic mouse and key events, then checks
 * that a colour entered in one place shows up in the others. A test builds its own page, so no
 * colour or selection carries over to the next. Signal spies count announcements, which separates
 * inputs that announce a repeated choice from those that stay silent when nothing changed. Tests
 * that send mouse or key events first show the page and wait until it is exposed. The last test
 * renders the page and probes single pixels.
 */
#include "pages/controls/WindowSlidingControl.h"
#include "pages/lighting/ColorSwatchButton.h"
#include "pages/lighting/HueBarPicker.h"
#include "pages/lighting/LightingColorPickerPanel.h"
#include "pages/lighting/LightingConfigurationContent.h"
#include "pages/lighting/SaturationValuePicker.h"

#include "ui/PixelCheck.h"
#include "pages/PageGallery.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(QColor)

namespace {

// Types into a field as a user does, then optionally leaves it.
void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    // One Backspace on the selection empties the field, so the new text replaces the old instead
    // of extending it. With an empty text nothing follows, and the field is left empty, which
    // rgbFieldRules relies on.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

void leave(QLineEdit *field)
{
    // QLineEdit ends an edit on Return as it does on losing focus, so no second widget has to take
    // the focus.
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself; it supplies the rows for the slot of the same name.
class TestLightingPage : public QObject
{
    Q_OBJECT
private slots:
    void constructionState();
    void presetAndModeClicksEmitEveryTime();
    void slidersAnnounce();
    void rgbFieldRules();
    void hexFieldRules_data();
    void hexFieldRules();
    void hexTypingAppliesWhenComplete();
    void squareBottomIsBlackAndResetsHue();
    void rightDragDoesNotPick();
    void swatchClicks();
    void hueBarKeepsSaturationAndValue();
    void deviceImage();
    void grab();
};

void TestLightingPage::constructionState()
{
    // The page is not shown here: the defaults must hold straight after construction, before any
    // layout or paint.
    LightingConfigurationContent page;
    QCOMPARE(page.currentColor(), QColor(255, 0, 0));
    QVERIFY(page.presetButtons().at(0)->isChecked());
    QVERIFY(page.modeButtons().at(0)->isChecked());
    QCOMPARE(page.presetButtons().at(0)->text(), QStringLiteral("预设 1"));
    QCOMPARE(page.modeButtons().at(2)->text(), QStringLiteral("循环"));
    QCOMPARE(page.speedSlider()->value(), 85);
    QCOMPARE(page.brightnessSlider()->value(), 85);
    QCOMPARE(page.redField()->text(), QStringLiteral("255"));
    QCOMPARE(page.greenField()->text(), QStringLiteral("0"));
    QCOMPARE(page.blueField()->text(), QStringLiteral("0"));
    QCOMPARE(page.hexField()->text(), QStringLiteral("#FF0000"));
    LightingColorPickerPanel *picker = page.colorPicker();
    // Swatch 0 is the pure red the page starts with, so it is selected without a click.
    QVERIFY(picker->swatches().at(0)->isSelected());
    QVERIFY(!picker->swatches().at(1)->isSelected());
    QCOMPARE(picker->square()->hue(), 0);
    QCOMPARE(picker->square()->saturation(), 1.0);
    QCOMPARE(picker->square()->value(), 1.0);
    // Saturation grows to the right and value falls towards the bottom, so full saturation and
    // full value put the ring in the top right corner.
    QCOMPARE(picker->square()->ringCentre(), QPoint(247, 0));
    QCOMPARE(picker->hueBar()->hue(), 0);
    // A picture is present before setDeviceImage has been called.
    QVERIFY(page.deviceImageLabel()->pixmap().width() > 0);
    QCOMPARE(page.deviceNameLabel()->text(), QStringLiteral("TESSAL PRO -1"));
}

void TestLightingPage::presetAndModeClicksEmitEveryTime()
{
    LightingConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy preset(&page, &LightingConfigurationContent::presetChanged);
    QSignalSpy mode(&page, &LightingConfigurationContent::modeChanged);
    // Preset 0 is already checked, yet both clicks on it must announce. The signal follows the
    // click, not a change of the checked state, so three clicks give the indexes 0, 0 and 2.
    QTest::mouseClick(page.presetButtons().at(0), Qt::LeftButton);
    QTest::mouseClick(page.presetButtons().at(0), Qt::LeftButton);
    QTest::mouseClick(page.presetButtons().at(2), Qt::LeftButton);
    QCOMPARE(preset.count(), 3);
    QCOMPARE(preset.at(1).at(0).toInt(), 0);
    QCOMPARE(preset.at(2).at(0).toInt(), 2);
    QVERIFY(page.presetButtons().at(2)->isChecked());
    QVERIFY(!page.presetButtons().at(0)->isChecked());
    QTest::mouseClick(page.modeButtons().at(1), Qt::LeftButton);
    QCOMPARE(mode.count(), 1);
    QCOMPARE(mode.at(0).at(0).toInt(), 1);
    QVERIFY(page.modeButtons().at(1)->isChecked());
    // Presets and modes are separate exclusive groups: choosing a mode must not uncheck the
    // preset.
    QVERIFY(page.presetButtons().at(2)->isChecked());
}

void TestLightingPage::slidersAnnounce()
{
    LightingConfigurationContent page;
    QSignalSpy speed(&page, &LightingConfigurationContent::lightSpeedChanged);
    QSignalSpy brightness(&page, &LightingConfigurationContent::lightBrightnessChanged);
    // Both sliders start at 85, so 20 and 70 are real changes. Values set from code are announced
    // too, even though the page has not been shown.
    page.speedSlider()->setValue(20);
    page.brightnessSlider()->setValue(70);
    QCOMPARE(speed.count(), 1);
    QCOMPARE(speed.at(0).at(0).toInt(), 20);
    QCOMPARE(brightness.at(0).at(0).toInt(), 70);
    QCOMPARE(page.speedSlider()->size(), QSize(436, 16));
}

void TestLightingPage::rgbFieldRules()
{
    LightingConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy colour(&page, &LightingConfigurationContent::colorChanged);

    // 300 applies as 255 at once but stays on screen until the field is left.
    type(page.greenField(), QStringLiteral("300"));
    // Typing passes through 3 and 30 before 300. The last value is clamped to 255, which with red
    // still at 255 gives yellow.
    QCOMPARE(page.currentColor(), QColor(255, 255, 0));
    // The intermediate values may be announced as well, so the exact count is left open and the
    // last colour is what matters.
    QVERIFY(colour.count() >= 1);
    QCOMPARE(colour.last().at(0).value<QColor>(), QColor(255, 255, 0));
    QCOMPARE(page.greenField()->text(), QStringLiteral("300"));
    QCOMPARE(page.hexField()->text(), QStringLiteral("#FFFF00"));
    QCOMPARE(page.colorPicker()->color(), QColor(255, 255, 0));
    leave(page.greenField());
    QCOMPARE(page.greenField()->text(), QStringLiteral("255"));

    // Letters vanish; an emptied field waits and is restored when left.
    colour.clear();
    // The x is dropped while 4 and 2 are kept, so blue ends at 42. Red and green keep their 255
    // from the step before.
    type(page.blueField(), QStringLiteral("4x2"));
    QCOMPARE(page.blueField()->text(), QStringLiteral("42"));
    QCOMPARE(page.currentColor(), QColor(255, 255, 42));
    colour.clear();
    type(page.blueField(), QString());
    QCOMPARE(page.blueField()->text(), QString());
    // An empty field must not count as 0: that would change blue from 42 to 0 and announce a
    // colour.
    QCOMPARE(colour.count(), 0);
    leave(page.blueField());
    // The text comes back from the current colour. Since the colour itself did not change, nothing
    // is announced.
    QCOMPARE(page.blueField()->text(), QStringLiteral("42"));
    QCOMPARE(colour.count(), 0);
    QCOMPARE(page.currentColor(), QColor(255, 255, 42));
}

void TestLightingPage::hexFieldRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normalized");
    // Digits are turned to upper case, but a missing # is not added here;
    // hexTypingAppliesWhenComplete sees it appear when the field is left.
    QTest::newRow("lower case without #") << "ff8800" << "FF8800";
    QTest::newRow("with #") << "#a1b2c3" << "#A1B2C3";
    // z, q, the dash and g are not hexadecimal and drop out one by one, leaving 1, 2 and 3 behind
    // the #.
    QTest::newRow("letters beyond f and symbols") << "#zq1-2g3" << "#123";
    QTest::newRow("# not first") << "12#34" << "1234";
    QTest::newRow("more than six digits") << "1234567" << "123456";
    // The space is dropped before the position of # is judged, so # still counts as the first
    // character and is kept.
    QTest::newRow("leading space before #") << " #abc" << "#ABC";
}

void TestLightingPage::hexFieldRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, normalized);
    QCOMPARE(LightingConfigurationContent::normalizeHexInput(typed), normalized);
}

void TestLightingPage::hexTypingAppliesWhenComplete()
{
    LightingConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy colour(&page, &LightingConfigurationContent::colorChanged);
    type(page.hexField(), QStringLiteral("ff88"));
    // Four digits are not yet a colour, so nothing is applied or announced, though the text is
    // already in upper case.
    QCOMPARE(colour.count(), 0);
    QCOMPARE(page.hexField()->text(), QStringLiteral("FF88"));
    // These keys go straight to the field because type() would clear the four digits already
    // there.
    QTest::keyClicks(page.hexField(), QStringLiteral("00"));
    // The sixth digit completes FF8800, and hexadecimal 88 is 136. One announcement shows that the
    // update of the other fields does not echo back as further changes.
    QCOMPARE(page.currentColor(), QColor(255, 136, 0));
    QCOMPARE(colour.count(), 1);
    // The field is still being edited, so its text stays as typed. The # is added on leaving,
    // which keeps the cursor from being disturbed during typing.
    QCOMPARE(page.hexField()->text(), QStringLiteral("FF8800"));
    QCOMPARE(page.greenField()->text(), QStringLiteral("136"));
    leave(page.hexField());
    QCOMPARE(page.hexField()->text(), QStringLiteral("#FF8800"));

    // Incomplete input is put back when the field is left.
    type(page.hexField(), QStringLiteral("#12"));
    leave(page.hexField());
    QCOMPARE(page.hexField()->text(), QStringLiteral("#FF8800"));
    QCOMPARE(page.currentColor(), QColor(255, 136, 0));
}

void TestLightingPage::squareBottomIsBlackAndResetsHue()
{
    LightingConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.colorPicker()->setColor(QColor(0, 0, 255));
    SaturationValuePicker *square = page.colorPicker()->square();
    QCOMPARE(square->hue(), 240);
    // The spy is created after blue has been set, so the count below covers the press alone.
    QSignalSpy colour(&page, &LightingConfigurationContent::colorChanged);
    // The bottom row means value 0, which is black at any x. The checks run with the button still
    // down, since the pick happens on the press and not on the release.
    QTest::mousePress(square, Qt::LeftButton, {}, QPoint(120, square->height() - 1));
    QCOMPARE(page.currentColor(), QColor(0, 0, 0));
    QCOMPARE(colour.count(), 1);
    // Black has neither hue nor saturation, and QColor reports -1 as its hue. The square must show
    // 0 instead of keeping the earlier 240, and with saturation 0 the ring moves from x 120 to the
    // left edge.
    QCOMPARE(square->hue(), 0);
    QCOMPARE(square->saturation(), 0.0);
    QCOMPARE(square->ringCentre(), QPoint(0, square->height() - 1));
    QCOMPARE(page.colorPicker()->hueBar()->hue(), 0);
    QCOMPARE(page.hexField()->text(), QStringLiteral("#000000"));
    QTest::mouseRelease(square, Qt::LeftButton, {}, QPoint(120, square->height() - 1));
}

void TestLightingPage::rightDragDoesNotPick()
{
    LightingConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    SaturationValuePicker *square = page.colorPicker()->square();
    QSignalSpy picked(square, &SaturationValuePicker::colorSelected);
    // A right press picks; moving with only the right button held does not.
    QTest::mousePress(square, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(picked.count(), 1);
    // The events are built by hand because QTest::mouseMove takes no argument for the buttons
    // held. A move has NoButton as its cause; the held button is in the next argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 60), square->mapToGlobal(QPointF(100, 60)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(square, &move);
    QCOMPARE(picked.count(), 1);
    // Same position, now with the left button in the held set. The second pick shows that the held
    // buttons decide, not the position.
    QMouseEvent drag(QEvent::MouseMove, QPointF(100, 60), square->mapToGlobal(QPointF(100, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(square, &drag);
    QCOMPARE(picked.count(), 2);
}

void TestLightingPage::swatchClicks()
{
    LightingConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy colour(&page, &LightingConfigurationContent::colorChanged);
    const QList<ColorSwatchButton *> swatches = page.colorPicker()->swatches();
    QCOMPARE(swatches.size(), 12);
    QTest::mouseClick(swatches.at(0), Qt::LeftButton);
    // Red is already the current colour, so choosing it again is silent, unlike a repeated click
    // on a preset.
    QCOMPARE(colour.count(), 0);
    QTest::mouseClick(swatches.at(8), Qt::LeftButton);
    QCOMPARE(colour.count(), 1);
    QCOMPARE(page.currentColor(), QColor(0, 0, 255));
    QVERIFY(swatches.at(8)->isSelected());
    QVERIFY(!swatches.at(0)->isSelected());
    QCOMPARE(page.colorPicker()->square()->hue(), 240);
    QCOMPARE(page.colorPicker()->hueBar()->hue(), 240);
    QCOMPARE(page.hexField()->text(), QStringLiteral("#0000FF"));
}

void TestLightingPage::hueBarKeepsSaturationAndValue()
{
    LightingConfigurationContent page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    HueBarPicker *bar = page.colorPicker()->hueBar();
    // A third of the way down a scale from red to red lies near hue 120, which is green. Integer
    // division and pixel rounding move it slightly, hence the tolerance of two degrees.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(12, (bar->height() - 1) / 3));
    const int hue = bar->hue();
    QVERIFY(qAbs(hue - 119) <= 2);
    QCOMPARE(page.colorPicker()->square()->hue(), hue);
    // Saturation and value keep the full 255 they had with the starting red. The comparison uses
    // rgb() because QColor's equality also compares the colour model, and fromHsv gives an HSV
    // colour.
    QCOMPARE(page.currentColor().rgb(), QColor::fromHsv(hue, 255, 255).rgb());
}

void TestLightingPage::deviceImage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wide.png");
    // The picture is four times as wide as high. Fitted into 280 by 280, the width sets the factor
    // 0.5, so 560 by 140 becomes 280 by 70 and the proportions stay.
    QImage img(560, 140, QImage::Format_RGB32);
    img.fill(Qt::green);
    QVERIFY(img.save(path));
    LightingConfigurationContent page;
    page.setDeviceImage(path);
    QCOMPARE(page.deviceImageLabel()->pixmap().size(), QSize(280, 70));
    page.setDeviceImage(QString());
    QVERIFY(page.deviceImageLabel()->pixmap().isNull());
    page.setDeviceImage(dir.filePath("missing.png"));
    QVERIFY(page.deviceImageLabel()->pixmap().isNull());
    // The label keeps its full size without a picture, so the layout around it does not move.
    QCOMPARE(page.deviceImageLabel()->size(), QSize(280, 280));
}

void TestLightingPage::grab()
{
    LightingConfigurationContent page;
    // A fixed size keeps the gallery picture comparable between runs. The probes below use page
    // coordinates as image coordinates, so one image pixel must stand for one page unit.
    page.resize(1080, 660);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QImage img = grabToGallery(&page, QStringLiteral("lighting_page.png"));
    ColorSwatchButton *selected = page.colorPicker()->swatches().at(0);
    // The unselected neighbour is the control: at the same offset it must show its own orange and
    // no ring.
    ColorSwatchButton *plain = page.colorPicker()->swatches().at(1);
    // The selected swatch wears a white ring and a blue inner line.
    const QPoint ring = selected->mapTo(&page, QPoint(12, 1));
    QVERIFY2(near(img.pixelColor(ring), QColor(Qt::white), 40), qPrintable(img.pixelColor(ring).name()));
    const QPoint inner = selected->mapTo(&page, QPoint(12, 3));
    // Half a pixel of (22, 93, 255) over the red fill.
    QVERIFY2(img.pixelColor(inner).blue() > 100 && img.pixelColor(inner).red() < 200,
             qPrintable(img.pixelColor(inner).name()));
    const QPoint fill = selected->mapTo(&page, QPoint(12, 12));
    QVERIFY(near(img.pixelColor(fill), QColor(255, 0, 0), 3));
    const QPoint plainEdge = plain->mapTo(&page, QPoint(12, 1));
    QVERIFY2(near(img.pixelColor(plainEdge), QColor(255, 102, 0), 40), qPrintable(img.pixelColor(plainEdge).name()));
    // The square: white at the top left, black at the bottom.
    SaturationValuePicker *square = page.colorPicker()->square();
    // Both probes lie away from the ring, which sits in the top right corner while the colour is
    // the starting red.
    QVERIFY(near(img.pixelColor(square->mapTo(&page, QPoint(3, 3))), QColor(Qt::white), 20));
    QVERIFY(near(img.pixelColor(square->mapTo(&page, QPoint(124, 114))), QColor(Qt::black), 12));
    // The hue bar: red at the top.
    const QColor top = img.pixelColor(page.colorPicker()->hueBar()->mapTo(&page, QPoint(12, 4)));
    // Four pixels down, the hue has already moved a little from red towards yellow, so some green
    // is allowed.
    QVERIFY2(top.red() > 230 && top.green() < 80 && top.blue() < 30, qPrintable(top.name()));
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included at the end.
QTEST_MAIN(TestLightingPage)
#include "tst_LightingPage.moc"
