/*
 * Checks small shared widgets and two painting helpers through what a caller can observe: signals,
 * reported sizes and colours, and painted pixels. QTEST_MAIN runs the private slots one by one,
 * and a slot with a _data partner runs once for each row that partner adds. Pixel checks draw a
 * widget into an image through render() and sample points chosen to lie clearly inside one painted
 * area. Each test builds its own widgets, so none depends on what an earlier one left behind.
 */
#include "ui/widgets/BatteryIndicator.h"
#include "ui/widgets/ClickableLabel.h"
#include "ui/scaling/ContentZoneRowHost.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "ui/widgets/ModeToggleButton.h"
#include "ui/widgets/PaintHelpers.h"
#include "ui/widgets/ResetButton.h"

#include "ui/PixelCheck.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// Paints the widget over a flat page colour without needing it on screen. Passing DrawChildren
// alone leaves out DrawWindowBackground, so wherever the widget paints nothing the fill shows
// through, and a test can recognise an unpainted spot by comparing with rgb(20, 21, 35).
QImage render(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 21, 35));
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}


} // namespace

class TestSharedWidgets : public QObject
{
    Q_OBJECT
private slots:
    void brandGradientStops();
    void modeToggleRadius();
    void modeToggleDisabledFades();
    void resetButtonWithoutIconStillResets();
    void contentZoneCentresPage_data();
    void contentZoneCentresPage();
    void pixmapCentredCrop();
    void clickableLabelFiresOnPress();
    void customClickableLabelClick();
    void customClickableLabelNotClickable();
    void batteryThresholds_data();
    void batteryThresholds();
    void batterySize();
};

void TestSharedWidgets::brandGradientStops()
{
    // The rectangle spans x 10 to 110 and y 20 to 60, so a horizontal gradient through its middle
    // runs from (10, 40) to (110, 40).
    const QLinearGradient g = brandGradient(QRectF(10, 20, 100, 40));
    QCOMPARE(g.start(), QPointF(10, 40));
    QCOMPARE(g.finalStop(), QPointF(110, 40));
    QCOMPARE(g.stops().size(), 3);
    QCOMPARE(g.stops().at(0).second, QColor(0x16, 0x5D, 0xFF));
    QCOMPARE(g.stops().at(1).second, QColor(0x7B, 0x61, 0xFF));
    QCOMPARE(g.stops().at(2).second, QColor(0xF5, 0x3F, 0x3F));
    // A font list is tried from front to back, so the generic family has to stand last to serve as
    // the final fallback.
    QVERIFY(uiFontFamilyList().endsWith(QLatin1String("sans-serif")));
}

void TestSharedWidgets::modeToggleRadius()
{
    AudioUi::ModeToggleButton b(QStringLiteral("模式"));
    b.resize(120, 36);
    QCOMPARE(b.height(), 36);
    QCOMPARE(b.minimumWidth(), 108);
    // With no radius set, the button derives one from its height: (36 - 1) / 2 = 17.5, which makes
    // the ends fully round. An explicit 8 replaces it, and a negative value brings the derived
    // radius back.
    QCOMPARE(b.effectiveCornerRadius(), 17.5);
    b.setCornerRadius(8);
    QCOMPARE(b.effectiveCornerRadius(), 8.0);
    b.setCornerRadius(-1);
    QCOMPARE(b.effectiveCornerRadius(), 17.5);
    QVERIFY(b.isCheckable());
}

void TestSharedWidgets::modeToggleDisabledFades()
{
    AudioUi::ModeToggleButton b{QString()};
    b.resize(120, 36);
    b.setChecked(true);
    // The point is half way down and close to the left end, where the gradient has moved little
    // from its first stop. The wide tolerance of 40 below allows for that small progress.
    const QColor bright = render(&b).pixelColor(8, 18);
    b.setEnabled(false);
    const QColor faded = render(&b).pixelColor(8, 18);
    // The left stop is #165DFF; disabled it is drawn at alpha 102 over the page.
    QVERIFY2(near(bright, QColor(0x16, 0x5D, 0xFF), 40), qPrintable(bright.name()));
    // Alpha 102 is 0.4 of full, so a blue of 255 over the page's 35 comes to about 255 * 0.4 + 35
    // * 0.6 = 123, far below the limit of 255 - 60 = 195.
    QVERIFY(faded.blue() < bright.blue() - 60);
    b.setChecked(false);
    b.setEnabled(true);
    // Unchecked: only the outline; the middle shows the page.
    QVERIFY(near(render(&b).pixelColor(60, 18), QColor(20, 21, 35), 6));
}

void TestSharedWidgets::resetButtonWithoutIconStillResets()
{
    AudioUi::ResetButton b;
    QCOMPARE(b.size(), QSize(20, 20));
    QSignalSpy spy(&b, &AudioUi::ResetButton::resetRequested);
    // Without an icon the centre pixel keeps the page colour, yet the click that follows must
    // still emit resetRequested: the signal does not depend on there being something to draw.
    QVERIFY(b.resetIcon().isNull());
    QCOMPARE(render(&b).pixelColor(10, 10), QColor(20, 21, 35));
    QTest::mouseClick(&b, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    b.setIconPath(QStringLiteral(":/svgs/search.svg"));
    QVERIFY(!b.resetIcon().isNull());
    // An empty path clears the icon again, so the button can go back to its initial state.
    b.setIconPath(QString());
    QVERIFY(b.resetIcon().isNull());
}

void TestSharedWidgets::contentZoneCentresPage_data()
{
    QTest::addColumn<int>("areaWidth");
    QTest::addColumn<int>("items");
    // The page is 640 wide. At 964 there are 324 spare pixels, so a spacer goes on either side and
    // the host's layout holds three items. At 600 there is nothing to share out and the layout
    // holds one.
    QTest::newRow("964 wide: centred") << 964 << 3;
    QTest::newRow("600 wide: pinned") << 600 << 1;
}

void TestSharedWidgets::contentZoneCentresPage()
{
    QFETCH(int, areaWidth);
    QFETCH(int, items);
    QWidget area;
    auto *layout = new QHBoxLayout(&area);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget;
    page->setFixedWidth(640);
    page->setFixedHeight(100);
    QWidget *host = wrapInContentZone(page, &area);
    layout->addWidget(host);
    area.resize(areaWidth, 100);
    area.show();
    // Layout geometry is settled through events, so the window must be exposed, and the host width
    // is then polled, before positions can be trusted.
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // The host cannot shrink below its page: a narrow area leaves it 640 wide.
    QTRY_COMPARE(host->width(), qMax(areaWidth, 640));
    QCOMPARE(host->layout()->count(), items);
    QCOMPARE(page->width(), 640);
    if (items == 3) {
        // For the 964 row this is (964 - 640) / 2 = 162, the width each spacer has to take.
        QCOMPARE(page->x(), (areaWidth - 640) / 2);
        QVERIFY(host->layout()->itemAt(0)->spacerItem());
        QVERIFY(host->layout()->itemAt(2)->spacerItem());
    }
}

void TestSharedWidgets::pixmapCentredCrop()
{
    // A picture of the box's aspect ratio, banded: row y is grey level y / 4.
    QImage picture(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            picture.setPixelColor(x, y, QColor(y / 4, x * 255 / 1279, 0));
    // Red carries the row number, so one pixel tells which picture row landed there. Integer
    // division gives 64 / 4 = 16 and 719 / 4 = 179.
    const QPixmap pix = QPixmap::fromImage(picture);
    QImage target(1280, 656, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        // The inner block destroys the painter, so drawing has ended before the pixels are read.
        QPainter p(&target);
        // The target is a window onto a 1280x720 box, starting 64 rows down. Its first row shows
        // picture row 64 and its last, 655, shows row 64 + 655 = 719, which gives the two red
        // values checked below.
        drawPixmapCentered(&p, QRect(0, 0, 1280, 656), QPoint(0, 64), QSize(1280, 720), pix);
    }
    QCOMPARE(target.pixelColor(10, 0).red(), 16);
    QCOMPARE(target.pixelColor(10, 655).red(), 179);

    // A wider picture: the crop stays horizontally centred and covers the target.
    QImage wide(2560, 720, QImage::Format_RGB32);
    // Green covers the outer 640 columns on each side and black the middle 1280. A centred crop
    // drops (2560 - 1280) / 2 = 640 columns per side and shows only black; a shift of one column
    // would bring green into a corner.
    for (int x = 0; x < 2560; ++x)
        for (int y = 0; y < 720; ++y)
            wide.setPixelColor(x, y, QColor(0, x < 640 || x >= 1920 ? 255 : 0, 0));
    QImage out(1280, 64, QImage::Format_RGB32);
    // Red occurs nowhere in the picture, so a target pixel left uncovered cannot pass for a drawn
    // one.
    out.fill(Qt::red);
    {
        QPainter p(&out);
        drawPixmapCentered(&p, out.rect(), QPoint(0, 0), QSize(1280, 720), QPixmap::fromImage(wide));
    }
    QCOMPARE(out.pixelColor(0, 0), QColor(0, 0, 0));
    QCOMPARE(out.pixelColor(1279, 63), QColor(0, 0, 0));

    // Nothing to draw: null picture, empty box.
    QImage untouched(10, 10, QImage::Format_RGB32);
    untouched.fill(Qt::red);
    QPainter p(&untouched);
    drawPixmapCentered(&p, QRect(0, 0, 10, 10), QPoint(), QSize(1280, 720), QPixmap());
    // A default QSize is invalid and therefore empty. The picture is a valid one here, so the box
    // alone is the reason nothing is drawn.
    drawPixmapCentered(&p, QRect(0, 0, 10, 10), QPoint(), QSize(), pix);
    p.end();
    QCOMPARE(untouched.pixelColor(5, 5), QColor(Qt::red));
}

void TestSharedWidgets::clickableLabelFiresOnPress()
{
    ClickableLabel label;
    label.resize(40, 20);
    QSignalSpy spy(&label, &ClickableLabel::clicked);
    // The press is sent without its release to show that clicked is emitted on the way down. The
    // later count of 1 covers both the release and the right-button press, neither of which adds a
    // signal.
    QTest::mousePress(&label, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QTest::mouseRelease(&label, Qt::LeftButton);
    QTest::mousePress(&label, Qt::RightButton);
    QCOMPARE(spy.count(), 1);
}

void TestSharedWidgets::customClickableLabelClick()
{
    QWidget window;
    auto *label = new CustomClickableLabel(&window, true);
    label->setGeometry(10, 10, 40, 20);
    window.resize(100, 50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicks(label, &CustomClickableLabel::clicked);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.count(), 1);

    // Released outside: no click.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    // The label is 40 wide, so x = 60 lies beyond its right edge although the release is still
    // delivered to it.
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(60, 5));
    QCOMPARE(clicks.count(), 1);

    // A leave between press and release forgets the press.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    // The release that follows is inside the label again, so only the leave can account for the
    // missing click. sendEvent delivers at once and does not take ownership, which allows an event
    // on the stack.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &leave);
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.count(), 1);

    label->setEnabled(false);
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.count(), 1);
}

void TestSharedWidgets::customClickableLabelNotClickable()
{
    CustomClickableLabel label(nullptr, false);
    label.resize(40, 20);
    QCOMPARE(label.cursor().shape(), Qt::ArrowCursor);
    QSignalSpy clicks(&label, &CustomClickableLabel::clicked);
    QSignalSpy hovers(&label, &CustomClickableLabel::hovered);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.count(), 0);
    // The label is never shown, so enter and leave are sent by hand. Being not clickable silences
    // clicked but not hovered, which reports true on enter and false on leave.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&label, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    QCOMPARE(hovers.count(), 2);
    QCOMPARE(hovers.at(0).at(0).toBool(), true);
    QCOMPARE(hovers.at(1).at(0).toBool(), false);
    // Turning clicking on later must change the cursor as well as the flag.
    label.setClickable(true);
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
}

void TestSharedWidgets::batteryThresholds_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QColor>("colour");
    // The rows sit on both sides of each limit: green starts above 80, amber covers 21 to 80, and
    // red is 20 and below.
    QTest::newRow("81 green") << 81 << QColor(0, 214, 139);
    QTest::newRow("80 amber") << 80 << QColor(255, 184, 0);
    QTest::newRow("21 amber") << 21 << QColor(255, 184, 0);
    QTest::newRow("20 red") << 20 << QColor(218, 37, 40);
    QTest::newRow("0 red") << 0 << QColor(218, 37, 40);
}

void TestSharedWidgets::batteryThresholds()
{
    QFETCH(int, level);
    QFETCH(QColor, colour);
    BatteryIndicator b(nullptr, 8);
    // The low flag uses the same limit as the red rows, so the two arguments agree in every row.
    b.setState(level, level <= 20);
    QCOMPARE(b.fillColor(), colour);
    const QImage image = render(&b);
    // Inside the body, just right of its left edge: the fill, or the body's
    // dark inside when the level is 0.
    const QColor inside = image.pixelColor(3, image.height() / 2);
    // At level 0 fillColor() still answers red, but no fill is painted, so the pixel must match
    // the dark inside instead.
    if (level == 0)
        QVERIFY2(near(inside, QColor(12, 13, 21), 12), qPrintable(inside.name()));
    else
        QVERIFY2(near(inside, colour, 40), qPrintable(inside.name()));
}

void TestSharedWidgets::batterySize()
{
    BatteryIndicator small(nullptr, 8);
    QCOMPARE(small.size(), QSize(80, 20));
    // Going from 8 to 16 widens the indicator by 6 pixels and leaves its height alone.
    BatteryIndicator large(nullptr, 16);
    QCOMPARE(large.size(), QSize(86, 20));
    // A new indicator starts at 20, the highest level that still counts as low, before any
    // setState call.
    QCOMPARE(small.level(), 20);
    QVERIFY(small.isLow());
}

// Supplies a main() with a QApplication, which widgets require. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSharedWidgets)
#include "tst_SharedWidgets.moc"
