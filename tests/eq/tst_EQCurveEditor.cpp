/*
 * Plays a user at the curve editor, sending mouse and context-menu events to its viewport, and
 * checks the result through accessors, the panel, the edit signal and pixels of a grabbed picture.
 * Tests that click, drag or grab build a Host, which shows a window around the editor; those that
 * just load or remove bands use a bare editor. Positions for gestures are asked from the editor
 * when they are needed, because loading and dragging move the points. A spy on presetEdited runs
 * through nearly the whole set: a user's change has to emit it, while loading bands or resizing
 * must stay silent.
 */
#include "ui/PixelCheck.h"
#include "eq/ui/curve/EQCurveEditor.h"
#include "eq/ui/curve/FloatingPointEditor.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QScatterSeries>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace {

// Band frequencies in Hz, indexed by slot. They serve both as the expected values of a new editor
// and as the input for loadBands, so a test can change one entry and compare the rest with this
// list.
const QList<double> kDefaultFrequencies{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

QString galleryPath(const QString &name)
{
    // The macro is joined to "/eq" at compile time, so the build has to define it as a string
    // literal.
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR "/eq");
    // Neither this result nor that of saving a picture is checked: the gallery is for looking at
    // and does not decide a test.
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The editor inside a window with room around it, so that the panel (which
// moves to the window) and drags beyond the plot stay inside the window.
struct Host
{
    // Returns once the window is exposed, so the tests can ask for point positions and send mouse
    // events straight away.
    Host()
    {
        window.resize(1200, 700);
        editor = new EQCurveEditor(&window);
        // The offset leaves room to the left and above. A drag to viewport x -90 is near window x
        // 10, and one to y -150 is near window y 50.
        editor->move(100, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    // Owned by the window through Qt's parent link, so it goes when the Host leaves scope and must
    // not be deleted separately.
    EQCurveEditor *editor = nullptr;
    QWidget *viewport() const { return editor->viewport(); }
    // Viewport coordinates, rounded to whole pixels for use in mouse events. The index counts
    // loaded points rather than slots, which differ once a slot is empty.
    QPoint at(int index) const { return editor->pointViewportPosition(index).toPoint(); }
};

// The tolerance is absolute, in the unit of the values: with the default, 16000 Hz may be off by a
// millionth of a hertz. Gains are compared with QCOMPARE instead, since they are expected to land
// on round values.
bool fuzzyEqual(double a, double b, double tolerance = 1e-6)
{
    return std::abs(a - b) <= tolerance;
}

// A pixel of the grab that is neither the plot background nor transparent:
// some curve or fill is drawn there.
bool drawnNear(const QImage &image, QPoint centre, int radius, QColor background)
{
    // Covers a square of side 2 * radius + 1, so 49 pixels for a radius of 3. Pixels outside the
    // image are skipped, and the first one that differs from the background ends the search.
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (image.rect().contains(x, y) && !near(image.pixelColor(x, y), background, 24))
                return true;
    return false;
}

} // namespace

// Holds no state of its own. An editor lives for one test, or for one round of a loop, so no test
// depends on bands or selection left by another.
class TestEQCurveEditor : public QObject
{
    Q_OBJECT
private slots:
    void newEditorShowsTenFlatPoints();
    void loadBandsReadsSlots_data();
    void loadBandsReadsSlots();
    void deletingRenumbersSlots();
    void dragStopsAtTheCorner();
    void contextMenuResetsAndDeletes();
    void hoverPreviewAndPinnedPanel();
    void panelEditMovesThePointAndKeepsItsType();
    void reloadDuringDragEndsTheDrag();
    void loadedCurveWithPinnedPoint();
    void fixedModeIsASmallPicture();
    void createdThroughTheMetaObject();
};

void TestEQCurveEditor::newEditorShowsTenFlatPoints()
{
    Host host;
    EQCurveEditor *e = host.editor;
    // Connected after construction, so the zero at the end speaks for the queries and the grab,
    // not for what the constructor does.
    QSignalSpy edited(e, &EQCurveEditor::presetEdited);
    QCOMPARE(e->size(), EQCurveEditor::designSize());
    QCOMPARE(e->pointCount(), 10);
    for (int i = 0; i < 10; ++i) {
        QVERIFY(fuzzyEqual(e->pointFreqGain(i).x(), kDefaultFrequencies[i], 1e-6));
        QCOMPARE(e->pointFreqGain(i).y(), 0.0);
        QCOMPARE(e->pointQ(i), 0.7);
        QCOMPARE(e->pointTypeName(i), QStringLiteral("Peaking"));
        QCOMPARE(e->pointColour(i), EQCurveEditor::paletteColour(i));
        QCOMPARE(e->markerSize(i), 8);
    }
    QCOMPARE(e->plotRect(), QRect(36, 4, 920, 336));

    // The samples below use widget coordinates as image coordinates, which fits a device pixel
    // ratio of 1.
    const QImage image = e->grab().toImage();
    image.save(galleryPath(QStringLiteral("curve_editor_new.png")));
    // The 0 dB line is at the vertical middle of the plot box.
    const int zeroY = 4 + 336 / 2;
    // Plot background away from any line.
    QVERIFY(near(image.pixelColor(600, 60), EQCurveEditor::defaultBackgroundColor(), 6));
    // The flat curve runs along 0 dB: blue at the left, red at the right.
    const QColor left = image.pixelColor(60, zeroY);
    const QColor right = image.pixelColor(930, zeroY);
    QVERIFY2(left.blue() > 150 && left.red() < 120, qPrintable(left.name()));
    QVERIFY2(right.red() > 150 && right.blue() < 150, qPrintable(right.name()));
    // Nothing above or below it at a point-free place.
    QVERIFY(!drawnNear(image, QPoint(700, zeroY - 40), 3, EQCurveEditor::defaultBackgroundColor()));
    // The first point is palette red (the curve runs through its centre).
    const QPoint p0 = host.at(0);
    // The marker is 8 pixels across, so a sample 3 above its centre is still within its radius of
    // 4 but off the flat curve.
    QVERIFY(near(image.pixelColor(p0 + QPoint(0, -3)), QColor(0xF0, 0x11, 0x11), 40));
    QCOMPARE(edited.count(), 0);
}

void TestEQCurveEditor::loadBandsReadsSlots_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("points");
    QTest::addColumn<QPointF>("expected");
    QTest::addColumn<double>("expectedQ");
    // Frequency 0 together with gain 0 means an empty slot. It adds no point, so 9 remain, and the
    // accessors answer (0, 0) and Q 0.7 for it.
    QTest::newRow("empty slot") << 3 << 0.0 << 0.0 << 1.0 << 9 << QPointF(0, 0) << 0.7;
    // A gain is enough to make the slot a point even without a frequency. The 0 Hz is then raised
    // to 20, the low end of the range.
    QTest::newRow("zero frequency with gain") << 3 << 0.0 << 3.0 << 1.0 << 10 << QPointF(20, 3) << 1.0;
    // Below zero is not the same as zero: with gain 0 this is still a point, moved up to 20 Hz.
    QTest::newRow("negative frequency") << 3 << -5.0 << 0.0 << 1.0 << 10 << QPointF(20, 0) << 1.0;
    // The gain of 20 is cut to 12 dB and the Q of 15 to 10, while 300 Hz is in range and stays.
    QTest::newRow("gain and q limited") << 3 << 300.0 << 20.0 << 15.0 << 10 << QPointF(300, 12) << 10.0;
}

void TestEQCurveEditor::loadBandsReadsSlots()
{
    QFETCH(int, slot);
    QFETCH(double, frequency);
    QFETCH(double, gain);
    QFETCH(double, q);
    QFETCH(int, points);
    QFETCH(QPointF, expected);
    QFETCH(double, expectedQ);

    EQCurveEditor e;
    QSignalSpy edited(&e, &EQCurveEditor::presetEdited);
    QList<double> f = kDefaultFrequencies;
    // The filler values, 1 dB, Q 1 and Low Shelf, differ from the defaults of 0 dB, 0.7 and
    // Peaking. A default that comes back therefore belongs to an empty slot and not to the loaded
    // lists.
    QList<double> g(10, 1.0);
    QList<double> qs(10, 1.0);
    QStringList types(10, QStringLiteral("Low Shelf"));
    f[slot] = frequency;
    g[slot] = gain;
    qs[slot] = q;
    // The argument order is frequency, Q, gain, type. Q and gain are both lists of doubles, so the
    // compiler would not notice them swapped.
    e.loadBands(f, qs, g, types);
    QCOMPARE(e.pointCount(), points);
    QVERIFY(fuzzyEqual(e.pointFreqGain(slot).x(), expected.x()));
    QCOMPARE(e.pointFreqGain(slot).y(), expected.y());
    QCOMPARE(e.pointQ(slot), expectedQ);
    // A row that expects 9 points is the one with the empty slot, whose type falls back to
    // Peaking.
    QCOMPARE(e.pointTypeName(slot), points == 9 ? QStringLiteral("Peaking") : QStringLiteral("Low Shelf"));
    // Neighbours keep their own slots.
    QVERIFY(fuzzyEqual(e.pointFreqGain(slot + 1).x(), kDefaultFrequencies[slot + 1]));
    // Slot 9 answers even when there are just 9 points, because loading keeps slot numbers and
    // does not close the gap.
    QVERIFY(fuzzyEqual(e.pointFreqGain(9).x(), 16000));
    // Outside the slots.
    QCOMPARE(e.pointFreqGain(10), QPointF(0, 0));
    QCOMPARE(e.pointQ(-1), 0.7);
    QCOMPARE(e.pointTypeName(10), QStringLiteral("Peaking"));
    QCOMPARE(edited.count(), 0);
}

void TestEQCurveEditor::deletingRenumbersSlots()
{
    EQCurveEditor e;
    QList<double> f = kDefaultFrequencies;
    f[4] = 0; // slot 4 empty
    e.loadBands(f, QList<double>(10, 0.7), QList<double>(10, 0.0), {});
    QSignalSpy edited(&e, &EQCurveEditor::presetEdited);
    // Called by name, so onRemovePoint must stay known to the meta-object. invokeMethod returns
    // false if it is renamed, which fails here and not at compile time.
    QVERIFY(QMetaObject::invokeMethod(&e, "onRemovePoint", Q_ARG(int, 0)));
    QCOMPARE(edited.count(), 1);
    // Ten slots less the empty one and the removed one.
    QCOMPARE(e.pointCount(), 8);
    // Read back in point order: the former slot 1 in slot 0, the hole closed.
    QVERIFY(fuzzyEqual(e.pointFreqGain(0).x(), 62));
    // The remaining order is 62, 125, 250, 1000: with 500 Hz empty, 1000 moves from slot 5 to 3,
    // one place for the removed point and one for the hole.
    QVERIFY(fuzzyEqual(e.pointFreqGain(3).x(), 1000));
    QCOMPARE(e.pointFreqGain(8), QPointF(0, 0));
    QCOMPARE(e.pointFreqGain(9), QPointF(0, 0));
    // Out of range does nothing.
    QVERIFY(QMetaObject::invokeMethod(&e, "onRemovePoint", Q_ARG(int, 8)));
    QCOMPARE(edited.count(), 1);
}

void TestEQCurveEditor::dragStopsAtTheCorner()
{
    Host host;
    EQCurveEditor *e = host.editor;
    QSignalSpy edited(e, &EQCurveEditor::presetEdited);
    const QPoint start = host.at(9);
    // The press alone pins the point and opens the panel for editing; no movement is needed first.
    QTest::mousePress(host.viewport(), Qt::LeftButton, {}, start);
    QVERIFY(e->isPinned());
    QCOMPARE(e->dragIndex(), 9);
    QVERIFY(e->panel()->isVisible());
    QVERIFY(!e->panel()->isReadOnly());
    // The last target lies beyond the plot's right edge at 956 and its top at 4, so both frequency
    // and gain run into their limits. The first two stay inside and give ordinary edits.
    const QList<QPoint> moves{start + QPoint(-40, -20), start + QPoint(-10, -80), QPoint(1100, -150)};
    for (const QPoint &p : moves)
        QTest::mouseMove(host.viewport(), p);
    QCOMPARE(edited.count(), moves.size());
    QTest::mouseRelease(host.viewport(), Qt::LeftButton, {}, QPoint(1100, -150));
    QCOMPARE(e->dragIndex(), -1);
    // Each move emitted one edit, and the release adds none.
    QCOMPARE(edited.count(), moves.size());
    QVERIFY(fuzzyEqual(e->pointFreqGain(9).x(), 20000, 1e-6));
    QCOMPARE(e->pointFreqGain(9).y(), 12.0);
    // The panel shows the final values after the release.
    const QList<QAbstractSpinBox *> boxes = e->panel()->findChildren<QAbstractSpinBox *>();
    // The order found is gain, frequency, Q. The indexes here and in the panel test rely on it.
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes[0]->text(), QStringLiteral("12.0dB"));
    QCOMPARE(boxes[1]->text(), QStringLiteral("20000.0Hz"));

    // And to the bottom-left: 20 Hz, -12 dB.
    QTest::mousePress(host.viewport(), Qt::LeftButton, {}, host.at(0));
    // Left of the plot's edge at 36 and below its bottom at 340, so both values reach their lower
    // limits.
    QTest::mouseMove(host.viewport(), QPoint(-90, 500));
    QTest::mouseRelease(host.viewport(), Qt::LeftButton, {}, QPoint(-90, 500));
    QVERIFY(fuzzyEqual(e->pointFreqGain(0).x(), 20, 1e-9));
    QCOMPARE(e->pointFreqGain(0).y(), -12.0);
}

void TestEQCurveEditor::contextMenuResetsAndDeletes()
{
    Host host;
    EQCurveEditor *e = host.editor;
    QList<double> f = kDefaultFrequencies;
    QList<double> g(10, 0.0);
    QList<double> q(10, 0.7);
    QStringList types(10, QStringLiteral("Peaking"));
    // Point 2 gets a frequency, gain, Q and type that all differ from the defaults, so a reset
    // that forgets one of them shows.
    f[2] = 700;
    g[2] = 5;
    q[2] = 3;
    types[2] = QStringLiteral("High Shelf");
    e->loadBands(f, q, g, types);
    QSignalSpy edited(e, &EQCurveEditor::presetEdited);

    // Has to be armed before the event is sent. The menu runs its own event loop inside sendEvent,
    // and the timer fires there, finds the row by its text and clicks it.
    auto clickRow = [e](const QString &text) {
        QTimer::singleShot(0, e, [e, text] {
            QMenu *menu = e->pointMenu();
            QTRY_VERIFY(menu->isVisible());
            for (QPushButton *b : menu->findChildren<QPushButton *>())
                if (b->text() == text)
                    b->click();
        });
    };

    // Reset: by list position, whatever the slot: 125 Hz, 0 dB, 0.7, Peaking.
    clickRow(QStringLiteral("重置"));
    QContextMenuEvent resetEvent(QContextMenuEvent::Mouse, host.at(2), host.viewport()->mapToGlobal(host.at(2)));
    QApplication::sendEvent(host.viewport(), &resetEvent);
    QVERIFY(resetEvent.isAccepted());
    QCOMPARE(edited.count(), 1);
    QVERIFY(fuzzyEqual(e->pointFreqGain(2).x(), 125));
    QCOMPARE(e->pointFreqGain(2).y(), 0.0);
    QCOMPARE(e->pointQ(2), 0.7);
    QCOMPARE(e->pointTypeName(2), QStringLiteral("Peaking"));
    QVERIFY(!e->pointMenu()->isVisible());
    QVERIFY(!e->isPinned());

    // Delete the point at 4000 Hz.
    clickRow(QStringLiteral("删除"));
    QContextMenuEvent deleteEvent(QContextMenuEvent::Mouse, host.at(7), host.viewport()->mapToGlobal(host.at(7)));
    QApplication::sendEvent(host.viewport(), &deleteEvent);
    // The spy's count runs on from the reset, so 2 means one edit for the deletion.
    QCOMPARE(edited.count(), 2);
    QCOMPARE(e->pointCount(), 9);
    QVERIFY(fuzzyEqual(e->pointFreqGain(7).x(), 8000));

    // A right click off every point offers no menu.
    const QPoint empty(500, 40);
    QCOMPARE(e->pointMenu()->isVisible(), false);
    QContextMenuEvent missEvent(QContextMenuEvent::Mouse, empty, host.viewport()->mapToGlobal(empty));
    missEvent.accept();
    // No click is armed this time, as no menu is expected to open and wait for one.
    QApplication::sendEvent(host.viewport(), &missEvent);
    QVERIFY(!e->pointMenu()->isVisible());
    QCOMPARE(edited.count(), 2);
}

void TestEQCurveEditor::hoverPreviewAndPinnedPanel()
{
    Host host;
    EQCurveEditor *e = host.editor;
    FloatingPointEditor *panel = e->panel();
    // Hover point 4: a read-only preview above it, marker enlarged.
    QTest::mouseMove(host.viewport(), host.at(4));
    QCOMPARE(e->hoverIndex(), 4);
    QVERIFY(panel->isVisible());
    QVERIFY(panel->isReadOnly());
    // The preview must let mouse events through, or it could take the pointer from the point that
    // it describes.
    QVERIFY(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    // As a child of the window the panel is not cut off at the editor's edges, and its geometry is
    // in window coordinates. That is why the point is mapped to the window before comparing.
    QCOMPARE(panel->parentWidget(), &host.window);
    QCOMPARE(e->markerSize(4), 12);
    QCOMPARE(e->markerSize(3), 8);
    const QPoint p4 = host.viewport()->mapTo(&host.window, host.at(4));
    // QRect::bottom() is the last row inside, so one is added to get the edge, which lies 17
    // pixels above the point.
    QCOMPARE(panel->geometry().bottom() + 1, p4.y() - 17);
    // QRect::center() rounds down for an even width: a panel 200 wide starting at 0 runs to 199
    // and has its centre at 99, one less than its middle at 100.
    QCOMPARE(panel->geometry().center().x(), p4.x() - (panel->width() % 2 == 0 ? 1 : 0));
    // Off every point: the preview closes.
    QTest::mouseMove(host.viewport(), QPoint(480, 330));
    QCOMPARE(e->hoverIndex(), -1);
    QVERIFY(!panel->isVisible());

    // Pin point 6; wandering over empty area keeps it.
    QTest::mouseClick(host.viewport(), Qt::LeftButton, {}, host.at(6));
    QVERIFY(e->isPinned());
    QCOMPARE(e->panelIndex(), 6);
    QVERIFY(!panel->isReadOnly());
    // Inside the plot but far below the flat points. An unpinned preview closed at this very
    // place; a pinned panel has to stay.
    QTest::mouseMove(host.viewport(), QPoint(480, 330));
    QVERIFY(panel->isVisible());
    QCOMPARE(e->markerSize(6), 12);
    // Hovering point 2 ends the pin and previews 2.
    QTest::mouseMove(host.viewport(), host.at(2));
    QVERIFY(!e->isPinned());
    QCOMPARE(e->panelIndex(), 2);
    QVERIFY(panel->isReadOnly());
    // Pin 2, then click empty area: hidden.
    QTest::mouseClick(host.viewport(), Qt::LeftButton, {}, host.at(2));
    QVERIFY(e->isPinned());
    QTest::mouseClick(host.viewport(), Qt::LeftButton, {}, QPoint(480, 330));
    QVERIFY(!e->isPinned());
    QVERIFY(!panel->isVisible());
    QCOMPARE(e->panelIndex(), -1);
    // clearSelection with nothing selected is harmless.
    e->clearSelection();
    QVERIFY(!panel->isVisible());
}

void TestEQCurveEditor::panelEditMovesThePointAndKeepsItsType()
{
    Host host;
    EQCurveEditor *e = host.editor;
    QList<double> f = kDefaultFrequencies;
    QStringList types(10, QStringLiteral("Peaking"));
    types[5] = QStringLiteral("High Shelf");
    e->loadBands(f, QList<double>(10, 0.7), QList<double>(10, 0.0), types);
    QTest::mouseClick(host.viewport(), Qt::LeftButton, {}, host.at(5));
    // Starts after the load and the click that pins the point, so the two edits counted below come
    // from the two spin boxes.
    QSignalSpy edited(e, &EQCurveEditor::presetEdited);
    const QList<QAbstractSpinBox *> boxes = e->panel()->findChildren<QAbstractSpinBox *>();
    auto *gain = qobject_cast<QDoubleSpinBox *>(boxes[0]);
    auto *q = qobject_cast<QDoubleSpinBox *>(boxes[2]);
    gain->setValue(-4.5);
    q->setValue(2.5);
    QCOMPARE(edited.count(), 2);
    QCOMPARE(e->pointFreqGain(5).y(), -4.5);
    QCOMPARE(e->pointQ(5), 2.5);
    QCOMPARE(e->pointTypeName(5), QStringLiteral("High Shelf"));
    QVERIFY(fuzzyEqual(e->pointFreqGain(5).x(), 1000));
}

void TestEQCurveEditor::reloadDuringDragEndsTheDrag()
{
    for (bool viaReset : {false, true}) {
        Host host;
        EQCurveEditor *e = host.editor;
        QTest::mousePress(host.viewport(), Qt::LeftButton, {}, host.at(3));
        QCOMPARE(e->dragIndex(), 3);
        // The 2 dB tell the two ways of reloading apart at the end, since a reset leaves 0.
        QList<double> g(10, 2.0);
        if (viaReset)
            e->resetToDefault();
        else
            e->loadBands(kDefaultFrequencies, QList<double>(10, 0.7), g, {});
        QCOMPARE(e->dragIndex(), -1);
        QVERIFY(!e->isPinned());
        QVERIFY(!e->panel()->isVisible());
        // Created after the reload, so what it counts is whether the leftover move and release
        // still act on the point that was being dragged.
        QSignalSpy edited(e, &EQCurveEditor::presetEdited);
        QTest::mouseMove(host.viewport(), QPoint(700, 20));
        QTest::mouseRelease(host.viewport(), Qt::LeftButton, {}, QPoint(700, 20));
        QCOMPARE(edited.count(), 0);
        QVERIFY(fuzzyEqual(e->pointFreqGain(3).x(), 250));
        QCOMPARE(e->pointFreqGain(3).y(), viaReset ? 0.0 : 2.0);
    }
}

void TestEQCurveEditor::loadedCurveWithPinnedPoint()
{
    Host host;
    EQCurveEditor *e = host.editor;
    // A low shelf, a peak and a high-pass among flat points.
    QList<double> f{80, 0, 1000, 0, 0, 0, 0, 0, 0, 40};
    // A slot with frequency 0 and gain 0 is empty, so points remain in slots 0, 2 and 9.
    QList<double> g{6, 0, 8, 0, 0, 0, 0, 0, 0, 0.5};
    QList<double> q{0.7, 0.7, 1.4, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7};
    QStringList t{"Low Shelf", "", "Peaking", "", "", "", "", "", "", "High Pass"};
    e->loadBands(f, q, g, t);
    QCOMPARE(e->pointCount(), 3);
    // Index 1 counts the loaded points: slot 1 is empty, and the second point is the peak from
    // slot 2.
    QTest::mouseClick(host.viewport(), Qt::LeftButton, {}, host.at(1));
    QVERIFY(e->isPinned());
    QCOMPARE(e->panelIndex(), 1);

    const QImage image = host.window.grab().toImage();
    image.save(galleryPath(QStringLiteral("curve_editor_loaded_pinned.png")));
    const QPoint origin = e->mapTo(&host.window, QPoint(0, 0));
    const QPoint peak = origin + host.at(1);
    // The panel sits above the peak: its dark body with the gradient ring.
    const QRect panel = e->panel()->geometry();
    QVERIFY(panel.bottom() < peak.y());
    QVERIFY(near(image.pixelColor(panel.center() + QPoint(0, 20)), QColor(0x1A, 0x1B, 0x2F), 10));
    // The peak's own fill is tinted below it, fading into the background.
    const QColor belowPeak = image.pixelColor(peak + QPoint(0, 60));
    QVERIFY2(!near(belowPeak, EQCurveEditor::defaultBackgroundColor(), 4), qPrintable(belowPeak.name()));
    // Above the curve, away from the peak, the plot stays plain.
    const QColor farAway = image.pixelColor(origin + QPoint(760, 4 + 168 - 60));
    QVERIFY2(near(farAway, EQCurveEditor::defaultBackgroundColor(), 6), qPrintable(farAway.name()));
    // The peak lifts the main curve off the 0 dB line around 1 kHz.
    const int zeroY = origin.y() + 4 + 168;
    const QColor atZero = image.pixelColor(peak.x() + 30, zeroY);
    QVERIFY2(atZero.blue() < 150 || atZero.red() < 150, qPrintable(atZero.name()));
}

void TestEQCurveEditor::fixedModeIsASmallPicture()
{
    Host host;
    EQCurveEditor *e = host.editor;
    QSignalSpy edited(e, &EQCurveEditor::presetEdited);
    const QColor background(0x25, 0x26, 0x38);
    e->setFixedChartSize(690, 252, background);
    QCOMPARE(e->size(), QSize(690, 252));
    QVERIFY(e->isFixedMode());
    // The plot keeps one pixel free on each side, so 690 x 252 leaves 688 x 250.
    QCOMPARE(e->plotRect(), QRect(1, 1, 688, 250));
    const auto points = e->chart()->series();
    int scatter = 0;
    for (QAbstractSeries *s : points)
        if (auto *sc = qobject_cast<QScatterSeries *>(s)) {
            ++scatter;
            // Markers shrink with the height: 8 * 252 / 362 is about 5.57 pixels.
            QVERIFY(std::abs(sc->markerSize() - 8.0 * 252 / 362) < 1e-3);
        }
    QCOMPARE(scatter, 10);
    // The pointer may rest over a point since an earlier test.
    e->clearSelection();
    QCoreApplication::processEvents();
    const QImage image = e->grab().toImage();
    image.save(galleryPath(QStringLiteral("curve_editor_fixed_690x252.png")));
    QVERIFY(near(image.pixelColor(345, 60), background, 6));
    // No gain labels on the left and no frequency labels at the bottom:
    // only background and grid there.
    for (int y : {20, 60, 200, 240})
        QVERIFY(near(image.pixelColor(6, y), background, 6));
    QCOMPARE(edited.count(), 0);
}

void TestEQCurveEditor::createdThroughTheMetaObject()
{
    // newInstance finds constructors marked invokable by their argument types and returns null
    // without a match, so this fails if the mark or the QWidget * parameter goes.
    QObject *o = EQCurveEditor::staticMetaObject.newInstance(Q_ARG(QWidget *, nullptr));
    QVERIFY(qobject_cast<EQCurveEditor *>(o));
    delete o;
    QObject *p = FloatingPointEditor::staticMetaObject.newInstance(Q_ARG(QWidget *, nullptr));
    QVERIFY(qobject_cast<FloatingPointEditor *>(p));
    delete p;
}

// The moc output is included after this because a class with Q_OBJECT is defined in this source
// file itself.
QTEST_MAIN(TestEQCurveEditor)
#include "tst_EQCurveEditor.moc"
