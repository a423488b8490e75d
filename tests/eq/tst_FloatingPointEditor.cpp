/*
 * Checks the small editor panel that shows a curve point's gain, frequency and Q in three spin
 * boxes. Values go in through setValues, which limits them without sending anything, and come out
 * through valuesChanged when a box is edited, together with the filter type stored by the last
 * setValues. The tests reach the inner spin boxes through Boxes and watch the signal with a spy.
 * The rest covers the read-only switch and the painted look.
 */
#include "ui/PixelCheck.h"
#include "eq/ui/curve/FloatingPointEditor.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTest>

namespace {

// Picks the spin boxes by their order among the panel's children: gain, frequency, Q. Reordering
// their creation in the panel would silently swap these pointers. The panel keeps ownership, so a
// Boxes must not be used after its panel is gone.
struct Boxes
{
    explicit Boxes(FloatingPointEditor &panel)
    {
        const auto all = panel.findChildren<QDoubleSpinBox *>();
        gain = all.at(0);
        frequency = all.at(1);
        q = all.at(2);
    }
    QDoubleSpinBox *gain;
    QDoubleSpinBox *frequency;
    QDoubleSpinBox *q;
};

} // namespace

class TestFloatingPointEditor : public QObject
{
    Q_OBJECT
private slots:
    void setValuesIsSilentAndLimited();
    void typingSendsEveryChangeWithTheStoredType();
    void readOnlyPreviewAndEditing();
    void lookAt188x85();
};

// Three calls with different values make sure the boxes really change, so a count of 0 shows that
// setValues itself stays silent.
void TestFloatingPointEditor::setValuesIsSilentAndLimited()
{
    FloatingPointEditor panel;
    Boxes boxes(panel);
    QSignalSpy changed(&panel, &FloatingPointEditor::valuesChanged);
    panel.setValues(QPointF(4000, 15), 20, QStringLiteral("High Shelf"), QColor());
    panel.setValues(QPointF(5, -3), 0.01, QStringLiteral("High Shelf"), QColor(Qt::green));
    panel.setValues(QPointF(4000, 15), 3, QStringLiteral("High Shelf"), QColor());
    QCOMPARE(changed.count(), 0);
    // The last call passed an invalid colour after a green one: the dot falls back to its default
    // and does not keep the green.
    QCOMPARE(panel.dotColour(), QColor(0xFF, 0xD7, 0x00));
    // 15 dB was asked for, but the box stops at 12.
    QCOMPARE(boxes.gain->value(), 12.0);
    QCOMPARE(boxes.gain->text(), QStringLiteral("12.0dB"));
    QCOMPARE(boxes.frequency->text(), QStringLiteral("4000.0Hz"));
    QCOMPARE(boxes.q->text(), QStringLiteral("3.0"));
    // The next edit of any box sends what the boxes show: the gain of 12.
    boxes.q->setValue(2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toPointF(), QPointF(4000, 12));
    QCOMPARE(changed.at(0).at(1).toDouble(), 2.0);
}

void TestFloatingPointEditor::typingSendsEveryChangeWithTheStoredType()
{
    QWidget window;
    auto *panel = new FloatingPointEditor(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A new panel is read-only, so it must be opened before keys are typed into it.
    panel->setReadOnly(false);
    panel->setValues(QPointF(250, -3), 0.7, QStringLiteral("Low Shelf"), Qt::red);
    Boxes boxes(*panel);
    QSignalSpy changed(panel, &FloatingPointEditor::valuesChanged);
    boxes.frequency->setFocus();
    // With the old text selected, the first digit replaces it; otherwise the digits would be
    // inserted into the present 250.
    boxes.frequency->selectAll();
    QTest::keyClicks(boxes.frequency, QStringLiteral("1250"));
    // "1" and "12" are below the range and change nothing; "125" and "1250" do.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.first().at(0).toPointF(), QPointF(125, -3));
    const QList<QVariant> last = changed.last();
    QCOMPARE(last.at(0).toPointF(), QPointF(1250, -3));
    QCOMPARE(last.at(1).toDouble(), 0.7);
    // The type cannot be edited in the boxes, so each signal has to carry the one given to
    // setValues.
    for (const QList<QVariant> &call : std::as_const(changed))
        QCOMPARE(call.at(2).toString(), QStringLiteral("Low Shelf"));
}

void TestFloatingPointEditor::readOnlyPreviewAndEditing()
{
    FloatingPointEditor panel;
    Boxes boxes(panel);
    QVERIFY(panel.isReadOnly());
    QVERIFY(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(panel.focusPolicy(), Qt::NoFocus);
    panel.setReadOnly(true); // no change
    // The panel was read-only already, so the repeated call returns without touching the boxes. At
    // this stage mouse transparency and the missing focus keep the user out; only a real switch
    // back to read-only sets the boxes' own flag.
    QVERIFY(!boxes.gain->isReadOnly());
    panel.setReadOnly(false);
    QVERIFY(!panel.testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(panel.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(boxes.q->focusPolicy(), Qt::StrongFocus);
    QVERIFY(!boxes.q->isReadOnly());
    panel.setReadOnly(true);
    QVERIFY(boxes.q->isReadOnly());
    QCOMPARE(boxes.frequency->focusPolicy(), Qt::NoFocus);
    QVERIFY(panel.testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestFloatingPointEditor::lookAt188x85()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #141523;"));
    window.resize(220, 120);
    auto *panel = new FloatingPointEditor(&window);
    panel->move(16, 16);
    panel->setValues(QPointF(1000, 6.5), 1.4, QStringLiteral("Peaking"), QColor(0x0E, 0xEC, 0xF8));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // No size is set by the test: the panel has to take this one itself.
    QCOMPARE(panel->size(), QSize(188, 85));
    const QImage image = panel->grab().toImage();
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR "/eq");
    QDir().mkpath(dir);
    image.save(dir + QStringLiteral("/floating_point_editor.png"));
    // Dark body, gradient ring blue on the left and red on the right.
    QVERIFY(near(image.pixelColor(170, 20), QColor(0x1A, 0x1B, 0x2F), 8));
    // One pixel in from either side of the 188-pixel width, at half height. Only the balance of
    // red and blue is compared, since exact gradient colours would be brittle.
    const QColor left = image.pixelColor(1, 42);
    const QColor right = image.pixelColor(186, 42);
    QVERIFY2(left.blue() > left.red() + 40, qPrintable(left.name()));
    QVERIFY2(right.red() > right.blue() + 20, qPrintable(right.name()));
    // The status dot in the point's colour.
    const QWidget *dot = nullptr;
    // The dot is recognised by its 8x8 size alone, and the last match wins, so another child of
    // that size would mislead the test.
    for (const QWidget *w : panel->findChildren<QWidget *>())
        if (w->size() == QSize(8, 8))
            dot = w;
    QVERIFY(dot);
    // geometry() is relative to the dot's parent. It can index the panel's image directly only
    // while the dot sits straight in the panel.
    QVERIFY(near(image.pixelColor(dot->geometry().center()), QColor(0x0E, 0xEC, 0xF8), 30));
}

QTEST_MAIN(TestFloatingPointEditor)
#include "tst_FloatingPointEditor.moc"
