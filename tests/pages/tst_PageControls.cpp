/*
 * Drives a switch, a stepped slider with a value label and a status dot, first as objects that
 * hold a value and then as pictures. Behaviour is checked through setters, simulated mouse presses
 * and signal spies; painting is checked by rendering a widget to an image and reading single
 * pixels. The controls are local to each test, so no state passes from one test to the next. Tests
 * that send mouse events show the widget and wait for exposure first, while the painting tests
 * render it without showing it.
 */
#include "pages/controls/CustomSlider.h"
#include "pages/controls/SoundEffectIcon.h"
#include "pages/controls/WindowSlidingControl.h"
#include "pages/controls/WindowSwitchButton.h"

#include "ui/PixelCheck.h"
#include "pages/PageGallery.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

// QTest runs the private slots in the order declared here. A slot whose name ends in _data is not
// a test of its own: it fills the table for the slot with the same name without the suffix, which
// then runs once per row.
class TestPageControls : public QObject
{
    Q_OBJECT
private slots:
    void switchSetCheckedOnlyOnChange();
    void switchPressButtons_data();
    void switchPressButtons();
    void switchKnobAfterResize();

    void snapTable_data();
    void snapTable();
    void valueSignalFollowsLabel();
    void mouseSnapsToStep();
    void metricsFloorTheGroove();

    void trackPainting_data();
    void trackPainting();
    void disabledControlIsDimmed_data();
    void disabledControlIsDimmed();
    void statusDotPainting();
};

void TestPageControls::switchSetCheckedOnlyOnChange()
{
    WindowSwitchButton sw;
    QSignalSpy toggled(&sw, &WindowSwitchButton::toggled);
    // A new switch is already off, so this call changes nothing: no signal, and the knob stays at
    // its off position, 2.
    sw.setChecked(false);
    QCOMPARE(toggled.count(), 0);
    QCOMPARE(sw.handlePosition(), 2);

    // A program's call announces the change as a click does.
    sw.setChecked(true);
    // The signal is counted without letting the event loop run, so it has to come from inside
    // setChecked() and not from the end of the slide.
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    // The knob travels from 2 to 22 over time, so its position is polled, whereas the checked
    // state above is not.
    QTRY_COMPARE(sw.handlePosition(), 22);
    sw.setChecked(true);
    QCOMPARE(toggled.count(), 1);
}

void TestPageControls::switchPressButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("flips");
    QTest::newRow("left") << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
}

void TestPageControls::switchPressButtons()
{
    QFETCH(int, button);
    QFETCH(bool, flips);
    WindowSwitchButton sw;
    sw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sw));
    QSignalSpy toggled(&sw, &WindowSwitchButton::toggled);
    QTest::mousePress(&sw, Qt::MouseButton(button), {}, QPoint(10, 10));
    QCOMPARE(toggled.count(), flips ? 1 : 0);
    QCOMPARE(sw.isChecked(), flips);
    if (flips) {
        // Announced on the press, while the knob is still on its way.
        QCOMPARE(sw.animation()->state(), QAbstractAnimation::Running);
        QVERIFY(sw.handlePosition() < 22);
    }
    // The press has done the whole job. If the release toggled as well, a click would count twice
    // and leave the switch where it began.
    QTest::mouseRelease(&sw, Qt::MouseButton(button), {}, QPoint(10, 10));
    QCOMPARE(toggled.count(), flips ? 1 : 0);
}

void TestPageControls::switchKnobAfterResize()
{
    WindowSwitchButton sw;
    sw.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sw));
    sw.setChecked(true);
    // Proves that the slide is still under way, so the resize below really interrupts a moving
    // knob.
    QVERIFY(sw.handlePosition() < 22);
    QSignalSpy moved(&sw, &WindowSwitchButton::handlePositionChanged);
    sw.setFixedSize(44, 22);
    QCOMPARE(sw.handlePosition(), 22);
    // The spy was attached in mid-slide, so zero means that the resize puts the knob at its end
    // position without emitting the signal.
    QCOMPARE(moved.count(), 0);
    // Nothing keeps moving the knob afterwards.
    QTest::qWait(250);
    QCOMPARE(sw.handlePosition(), 22);
}

void TestPageControls::snapTable_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    // Steps are counted from the minimum and a half rounds up: 254 is 15.4 steps above 100 and
    // gives 15, or 250, while 255 is 15.5 steps above and gives 16, or 260.
    QTest::newRow("band 254 down") << 100 << 400 << 10 << 254 << 250;
    QTest::newRow("band 255 up") << 100 << 400 << 10 << 255 << 260;
    QTest::newRow("band below minimum") << 100 << 400 << 10 << 90 << 100;
    QTest::newRow("band above maximum") << 100 << 400 << 10 << 1000 << 400;
    QTest::newRow("step 0 is step 1") << 0 << 100 << 0 << 37 << 37;
    QTest::newRow("negative step is step 1") << 0 << 100 << -5 << 63 << 63;
    QTest::newRow("volume") << 0 << 100 << 1 << 85 << 85;
    QTest::newRow("levels top") << 0 << 4 << 1 << 9 << 4;
    QTest::newRow("suppression below") << 0 << 20 << 1 << -3 << 0;
    // The grid starts at the minimum, not at zero: 3, 8, 13 and so on. 10 is 1.4 steps above 3, so
    // it falls back to 8, although it is itself a multiple of 5.
    QTest::newRow("step 5 from 3") << 3 << 40 << 5 << 10 << 8;
}

void TestPageControls::snapTable()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(int, value);
    QFETCH(int, expected);
    WindowSlidingControl control;
    // Range and step go in before the value, so that setValue() meets the limits and the grid of
    // this row.
    control.setRange(minimum, maximum);
    control.setStep(step);
    control.setValue(value);
    QCOMPARE(control.value(), expected);
    QCOMPARE(control.valueLabel()->text(), QString::number(expected));
    // The inner slider gets the corrected step too: the rows with 0 and -5 both expect 1 here.
    QCOMPARE(control.slider()->singleStep(), qMax(1, step));
}

void TestPageControls::valueSignalFollowsLabel()
{
    WindowSlidingControl control;
    // Set before the spy exists, so this change is not counted and the move to 41 is a real one.
    control.setValue(40);
    QString labelAtSignal;
    QSignalSpy spy(&control, &WindowSlidingControl::onValue);
    // Copies the label at the moment of the signal. Were the label updated after the emit, the
    // copy would still read 40.
    connect(&control, &WindowSlidingControl::onValue, this,
            [&] { labelAtSignal = control.valueLabel()->text(); });
    control.setValue(41);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(labelAtSignal, QStringLiteral("41"));
    control.setValue(41);
    QCOMPARE(spy.count(), 1);

    // Re-snapping after a step change reports the new value once.
    control.setRange(100, 400);
    control.setValue(255);
    spy.clear();
    // 255 lies 1.55 steps of 100 above the minimum, which rounds to 2 steps: 100 + 200 = 300.
    control.setStep(100);
    QCOMPARE(control.value(), 300);
    QCOMPARE(spy.count(), 1);
}

void TestPageControls::mouseSnapsToStep()
{
    WindowSlidingControl control;
    control.setMetrics(320, 12, 30, 20, 10, 20);
    control.setRange(100, 400);
    control.setStep(10);
    control.setValue(250);
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    CustomSlider *s = control.slider();
    QSignalSpy spy(&control, &WindowSlidingControl::onValue);

    // Any button jumps to the press; the value lands on a step.
    QTest::mousePress(s, Qt::RightButton, {}, QPoint(s->width() - 1, s->height() / 2));
    QCOMPARE(control.value(), 400);
    QTest::mouseRelease(s, Qt::RightButton, {}, QPoint(s->width() - 1, s->height() / 2));
    // About a third of the way along the range: 100 + 300 / 3 = 200. The check below allows one
    // step either way, since a pixel does not fall exactly on a value.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(s->width() / 3 + 1, s->height() / 2));
    QCOMPARE(control.value() % 10, 0);
    QVERIFY(qAbs(control.value() - 200) <= 10);
    // At least two, for the jump to 400 and the jump back. Extra signals are tolerated as long as
    // the last one carries the final value.
    QVERIFY(spy.count() >= 2);
    QCOMPARE(spy.last().at(0).toInt(), control.value());
}

void TestPageControls::metricsFloorTheGroove()
{
    WindowSlidingControl control;
    control.setMetrics(320, 5, 30, 20, 10, 20);
    // A groove of 5 is raised to the floor of 8, while the 18 further down is kept as given.
    QCOMPARE(control.slider()->grooveHeight(), 8);
    QCOMPARE(control.slider()->height(), 20);
    // The width is slider, label and gap added up: 320 + 30 + 10 = 360, and below 400 + 22 + 10 =
    // 432.
    QCOMPARE(control.size(), QSize(360, 20));
    QVERIFY(control.valueLabel()->styleSheet().contains("font-size: 12px"));
    control.setMetrics(400, 18, 22, 16, 10, 16);
    QCOMPARE(control.slider()->grooveHeight(), 18);
    QCOMPARE(control.slider()->height(), 22);
    QVERIFY(control.valueLabel()->styleSheet().contains("font-size: 10px"));
    QCOMPARE(control.size(), QSize(432, 16));
}

void TestPageControls::trackPainting_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("squareStart");
    // Slider 400 wide, groove 12: 1 % fills 4 px, 2 % 8 px, 50 % 200 px.
    QTest::newRow("minimum equals maximum") << 5 << 5 << 5 << false << false;
    // This row and the one above leave the groove bare. With equal limits there is no span to take
    // a share of, and the value counts as being at the minimum.
    QTest::newRow("value at minimum") << 0 << 100 << 0 << false << false;
    // Fills of 4 and 8 px are shorter than the groove is high and start with square corners; the
    // 200 px fill of the last row starts rounded.
    QTest::newRow("four pixels") << 0 << 100 << 1 << true << true;
    QTest::newRow("eight pixels") << 0 << 100 << 2 << true << true;
    QTest::newRow("half") << 0 << 100 << 50 << true << false;
}

void TestPageControls::trackPainting()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(bool, filled);
    QFETCH(bool, squareStart);
    WindowSlidingControl control;
    control.setRange(minimum, maximum);
    control.setValue(value);
    CustomSlider *s = control.slider();
    // The pixel positions below are worked out for this default size, so a change of size has to
    // fail here first.
    QCOMPARE(s->size(), QSize(400, 20));
    const QImage img = renderAlone(s);
    // Saved before the pixel checks, so the picture is there to look at when one of them fails.
    // The row "four pixels" becomes slider_four_pixels.png.
    img.save(pageGalleryFile(QStringLiteral("slider_%1.png").arg(QTest::currentDataTag()).replace(' ', '_')));
    // The groove is centred in the height: (20 - 12) / 2 = 4, so it covers rows 4 to 15.
    const int top = (20 - 12) / 2;
    const QColor track(0x33, 0x34, 0x48);
    // The start of the groove: gradient blue when filled, track grey otherwise.
    const QColor start = img.pixelColor(filled ? 0 : 2, 10);
    if (filled)
        QVERIFY2(start.blue() > 200 && start.red() < 120, qPrintable(start.name()));
    else
        QVERIFY2(near(start, track, 6), qPrintable(start.name()));
    // The far end is always the bare track.
    QVERIFY(near(img.pixelColor(395, 10), track, 6));
    // The top-left corner pixel: opaque for square corners, rounded away otherwise.
    const QColor corner = img.pixelColor(0, top);
    if (squareStart)
        QVERIFY2(corner.alpha() > 200 && corner.blue() > corner.green(), qPrintable(corner.name(QColor::HexArgb)));
    else
        QVERIFY2(corner.alpha() < 200, qPrintable(corner.name(QColor::HexArgb)));
    // Nothing above or below the groove.
    QCOMPARE(img.pixelColor(200, top - 2).alpha(), 0);
}

void TestPageControls::disabledControlIsDimmed_data()
{
    QTest::addColumn<bool>("isSwitch");
    QTest::addColumn<QPoint>("probe"); // an opaque pixel while enabled
    QTest::newRow("slider") << false << QPoint(200, 10);
    // The switch is off with its knob at the left, so x = 36 hits the bare track.
    QTest::newRow("switch track") << true << QPoint(36, 10);
}

void TestPageControls::disabledControlIsDimmed()
{
    QFETCH(bool, isSwitch);
    QFETCH(QPoint, probe);
    WindowSlidingControl control;
    // At 0 there is no fill, so the slider's probe in the middle reads the track.
    control.setValue(0);
    WindowSwitchButton button;
    // The slider is painted on its own but disabled through its parent control, as Qt passes the
    // disabled state down to children. The switch plays both parts itself.
    QWidget *painted = isSwitch ? static_cast<QWidget *>(&button) : control.slider();
    QWidget *disabledOne = isSwitch ? static_cast<QWidget *>(&button) : &control;
    const int enabled = renderAlone(painted).pixelColor(probe).alpha();
    disabledOne->setEnabled(false);
    const int disabled = renderAlone(painted).pixelColor(probe).alpha();
    QCOMPARE(enabled, 255);
    // 0.38 * 255 is 96.9, rounded to 97, so an alpha from 95 to 99 passes.
    QVERIFY2(qAbs(disabled - qRound(0.38 * 255)) <= 2, qPrintable(QString::number(disabled)));
}

void TestPageControls::statusDotPainting()
{
    for (bool active : {true, false}) {
        SoundEffectIcon dot(nullptr, active);
        QCOMPARE(dot.size(), QSize(14, 14));
        const QImage img = renderAlone(&dot);
        const QColor colour = active ? QColor(100, 49, 202) : QColor(153, 153, 153);
        // Inner circle of 6 opaque, outer ring of 10 at half alpha, corners empty.
        const QColor centre = img.pixelColor(7, 7);
        QCOMPARE(centre.alpha(), 255);
        QVERIFY(near(centre, colour, 2));
        // This pixel lies between 3 and about 4.1 from the centre at (7, 7): outside the inner
        // radius of 3 and inside the outer radius of 5, so it shows the ring alone.
        const QColor ring = img.pixelColor(7, 3);
        QVERIFY2(qAbs(ring.alpha() - 128) <= 3, qPrintable(QString::number(ring.alpha())));
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
    }
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below it.
QTEST_MAIN(TestPageControls)
#include "tst_PageControls.moc"
