/*
 * Tests the scaling of a fixed 1280x720 design canvas to windows of other sizes, and of the
 * popups, dialogs and toasts that belong to it. A ScaledWindow supplies the current host, and the
 * free functions then take their factor from that host instead of an argument. The current host
 * and the number of dim users are program-wide, so each test keeps its window in local scope and
 * pairs its shows with hides. The popup filter, once installed by its test, is not removed again.
 */
#include "ui/scaling/ModalDimScope.h"
#include "ui/scaling/UiScale.h"
#include "ui/scaling/UiScaleHost.h"
#include "ui/ScaledWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

class TestUiScale : public QObject
{
    Q_OBJECT
private slots:
    void hostStretchesCanvas_data();
    void hostStretchesCanvas();
    void factorSignalOnlyOnRealChange();
    void designLengths_data();
    void designLengths();
    void layoutSpacingRounding_data();
    void layoutSpacingRounding();
    void treeScalesEachFontOnce();
    void modalScaleDoesNotCompound();
    void popupMaskAndCentre();
    void popupFilterScalesPopupsOnce();
    void mapToCanvasOutsideViewport();
    void dimBeforeRegistration();
    void dimCountsItsUsers();
    void toastFitsText_data();
    void toastFitsText();
};

void TestUiScale::hostStretchesCanvas_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");
    QTest::addColumn<double>("factor");
    // The canvas is stretched per axis, by width / 1280 and height / 720, while the single factor
    // is the smaller of the two. For 1280x1000 that is 1.0 against 1000 / 720 = 1.39, so the
    // factor is 1.0.
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 1.5 << 1.5 << 1.5;
    QTest::newRow("1280x1000") << QSize(1280, 1000) << 1.0 << 1000.0 / 720 << 1.0;
    QTest::newRow("640x720") << QSize(640, 720) << 0.5 << 1.0 << 0.5;
}

void TestUiScale::hostStretchesCanvas()
{
    QFETCH(QSize, size);
    QFETCH(double, sx);
    QFETCH(double, sy);
    QFETCH(double, factor);
    ScaledWindow w(size);
    QCOMPARE(w.host->viewport()->size(), size);
    // m11 and m22 are the horizontal and vertical scale of the view. They may differ from each
    // other, whereas scaleFactor() has to be one number usable for fonts and popups.
    const QTransform t = w.host->view()->transform();
    QVERIFY(qAbs(t.m11() - sx) < 1e-9);
    QVERIFY(qAbs(t.m22() - sy) < 1e-9);
    QVERIFY(qAbs(w.host->scaleFactor() - factor) < 1e-9);
    QVERIFY(qAbs(currentUiScaleFactor() - factor) < 1e-9);
    // The stretched canvas fills the host completely, with no bars at the sides. The canvas widget
    // itself keeps its design size, since only the view's transform changes.
    QCOMPARE(w.host->canvasRectInHost(), QRect(QPoint(0, 0), size));
    QCOMPARE(w.host->designCanvas()->size(), QSize(1280, 720));
}

void TestUiScale::factorSignalOnlyOnRealChange()
{
    ScaledWindow w(QSize(1280, 1000));
    QSignalSpy spy(w.host, &UiScaleHost::scaleFactorChanged);
    // Height is not the limiting side here: the factor stays 1.0.
    w.window.resize(1280, 1001);
    // Absence of a signal cannot be polled for, so the event loop runs for a fixed time before the
    // count is read.
    QTest::qWait(10);
    QCOMPARE(spy.count(), 0);
    // 1600 / 1280 and 900 / 720 are both 1.25, so this is a real change. Recomputing at the same
    // size afterwards must not announce it again.
    w.window.resize(1600, 900);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDouble(), 1.25);
    w.host->updateScale();
    QCOMPARE(spy.count(), 1);
}

void TestUiScale::designLengths_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QSize>("design");
    QTest::addColumn<QSize>("scaled");
    // 512 / 1280 = 0.4, so a length of 1 becomes 0.4 and would round to nothing; it is held at 1
    // so that thin lines survive. In the size, 1 and 2 become 0.4 and 0.8, and both end as 1.
    QTest::newRow("0.4: never 0") << QSize(512, 288) << 1 << 1 << QSize(1, 2) << QSize(1, 1);
    // 10 * 1.25 = 12.5 gives 13, and 494 * 1.25 = 617.5 gives 618, while 388 * 1.25 is exactly
    // 485.
    QTest::newRow("1.25: half rounds up") << QSize(1600, 900) << 10 << 13 << QSize(388, 494) << QSize(485, 618);
    QTest::newRow("1.0") << QSize(1280, 720) << 7 << 7 << QSize(388, 218) << QSize(388, 218);
}

void TestUiScale::designLengths()
{
    QFETCH(QSize, viewport);
    QFETCH(int, length);
    QFETCH(int, pixels);
    QFETCH(QSize, design);
    QFETCH(QSize, scaled);
    // The window has to stay alive through both checks: the helpers are not given a factor and
    // read it from the current host.
    ScaledWindow w(viewport);
    QCOMPARE(scaledPixels(length), pixels);
    QCOMPARE(scaledSize(design.width(), design.height()), scaled);
}

void TestUiScale::layoutSpacingRounding_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("expected");
    // 3 * 0.3 = 0.9 rounds to 1, and 3 * 0.1 = 0.3 rounds to 0. Unlike a scaled length, spacing
    // may vanish.
    QTest::newRow("3 at 0.3") << 0.3 << 3 << 1;
    QTest::newRow("3 at 0.1") << 0.1 << 3 << 0;
    QTest::newRow("8 at 1.5") << 1.5 << 8 << 12;
}

void TestUiScale::layoutSpacingRounding()
{
    QFETCH(double, factor);
    QFETCH(int, spacing);
    QFETCH(int, expected);
    QWidget w;
    auto *layout = new QHBoxLayout(&w);
    layout->setSpacing(spacing);
    layout->setContentsMargins(3, 3, 3, 3);
    scaleLayout(layout, factor);
    QCOMPARE(layout->spacing(), expected);
}

void TestUiScale::treeScalesEachFontOnce()
{
    QWidget root;
    QFont f = root.font();
    f.setPixelSize(12);
    root.setFont(f);
    auto *child = new QWidget(&root);
    auto *grandchild = new QLabel(child);
    auto *own = new QLabel(child);
    QFont ownFont = own->font();
    ownFont.setPixelSize(10);
    own->setFont(ownFont);
    own->setFixedSize(100, 20);
    // Confirms that the grandchild inherits the root's 12 pixels, the case that makes scaling a
    // tree delicate.
    QCOMPARE(grandchild->font().pixelSize(), 12);

    // Enlarging the root's font already reaches every widget that inherits it. Multiplying again
    // at each level would take the grandchild from 12 to 18, 27 and then about 40 instead of 18. A
    // label with a font of its own is scaled separately, from 10 to 15.
    scaleWidgetTree(&root, 1.5);
    QCOMPARE(root.font().pixelSize(), 18);
    QCOMPARE(child->font().pixelSize(), 18);
    QCOMPARE(grandchild->font().pixelSize(), 18);
    QCOMPARE(own->font().pixelSize(), 15);
    QCOMPARE(own->size(), QSize(150, 30));

    // Undoing needs the same factor that was applied; it restores fonts and fixed sizes alike.
    unscaleWidgetTree(&root, 1.5);
    QCOMPARE(grandchild->font().pixelSize(), 12);
    QCOMPARE(own->font().pixelSize(), 10);
    QCOMPARE(own->size(), QSize(100, 20));
}

void TestUiScale::modalScaleDoesNotCompound()
{
    // Created on the heap so that it can be removed half way through, before a window with another
    // factor takes its place.
    auto *w = new ScaledWindow(QSize(1920, 1080));
    QDialog dialog;
    QFont f = dialog.font();
    f.setPixelSize(12);
    dialog.setFont(f);
    auto *label = new QLabel(&dialog);
    label->setFixedSize(40, 20);

    // 1920 / 1280 = 1.5, so the font goes from 12 to 18, the label from 40x20 to 60x30 and the
    // dialog from 388x218 to 582x327. The label has no font of its own and follows the dialog's.
    applyModalScale(&dialog, 388, 218, -1);
    QCOMPARE(label->font().pixelSize(), 18);
    QCOMPARE(label->size(), QSize(60, 30));
    QCOMPARE(dialog.size(), QSize(582, 327));
    applyModalScale(&dialog, 388, 218, -1);
    QCOMPARE(label->font().pixelSize(), 18);
    QCOMPARE(label->size(), QSize(60, 30));

    delete w;
    ScaledWindow smaller(QSize(1600, 900));
    // The new factor of 1.25 applies to the design values, not to the enlarged ones: 12 * 1.25 =
    // 15, where 18 * 1.25 would give 22.5. The dialog carries the factor now in force as a
    // property.
    applyModalScale(&dialog, 388, 218, -1);
    QCOMPARE(label->font().pixelSize(), 15);
    QCOMPARE(label->size(), QSize(50, 25));
    QCOMPARE(dialog.property("_uiModalScaleFactor").toDouble(), 1.25);
}

void TestUiScale::popupMaskAndCentre()
{
    ScaledWindow w(QSize(640, 360));
    QWidget plain;
    // A negative radius asks for square corners, so no mask is set. The design size of 200x100 is
    // halved to 100x50 at this factor.
    scaleAndCenterPopup(&plain, 200, 100, -1, &w.window);
    QVERIFY(plain.mask().isEmpty());
    QCOMPARE(plain.size(), QSize(100, 50));

    QWidget rounded;
    scaleAndCenterPopup(&rounded, 200, 100, 24, &w.window);
    const QRegion mask = rounded.mask();
    QVERIFY(!mask.isEmpty());
    // Radius 24 at factor 0.5 is 12: the corner pixel is cut, a point 12 in is kept.
    QVERIFY(!mask.contains(QPoint(1, 1)));
    QVERIFY(mask.contains(QPoint(12, 12)));
    // Half way down the 50-pixel height, a point close to the left edge is kept, because the mask
    // rounds the corners only.
    QVERIFY(mask.contains(QPoint(4, 25)));

    // A top-level widget's position is in global coordinates, so the canvas centre is taken in
    // them too. Half of the 100x50 popup is then subtracted.
    const QPoint centre = w.host->canvasRectGlobal().center();
    QCOMPARE(rounded.pos(), QPoint(centre.x() - 50, centre.y() - 25));
}

void TestUiScale::popupFilterScalesPopupsOnce()
{
    ScaledWindow w(QSize(1920, 1080));
    // Installing twice must act like installing once. Were the popup scaled by two filters, its
    // width would go from 100 to 225 instead of 150.
    installPopupScaleFilter();
    installPopupScaleFilter();

    QWidget tool(nullptr, Qt::Tool);
    tool.resize(100, 40);
    tool.show();
    QTRY_COMPARE(tool.size(), QSize(150, 60));
    // A second show sends the same events to a popup that is already scaled, and it must keep its
    // size.
    tool.hide();
    tool.show();
    QTest::qWait(20);
    QCOMPARE(tool.size(), QSize(150, 60));

    // Dialogs pass through the filter unchanged, which keeps them from being scaled a second time
    // on top of applyModalScale(). The main window is left alone as well.
    QDialog dialog;
    dialog.resize(100, 40);
    dialog.show();
    QTest::qWait(20);
    QCOMPARE(dialog.size(), QSize(100, 40));
    QCOMPARE(w.window.size(), QSize(1920, 1080));
}

void TestUiScale::mapToCanvasOutsideViewport()
{
    ScaledWindow w(QSize(640, 360));
    // The point (-1, -1) marks a position outside the viewport, here left of 0 and then beyond the
    // width of 640. Inside, the factor of 0.5 is divided out, so (320, 180) maps to (640, 360).
    QCOMPARE(w.host->mapToCanvas(QPoint(-3, 10)), QPoint(-1, -1));
    QCOMPARE(w.host->mapToCanvas(QPoint(700, 10)), QPoint(-1, -1));
    QCOMPARE(w.host->mapToCanvas(QPoint(320, 180)), QPoint(640, 360));
}

void TestUiScale::dimBeforeRegistration()
{
    // Holds only while no host is alive, so it also shows that the windows of earlier tests
    // cleared the registration when they were destroyed. A show that fails is not counted, and a
    // hide at zero does not go below it.
    QVERIFY(!currentUiScaleHost());
    QCOMPARE(currentUiScaleFactor(), 1.0);
    QVERIFY(!showModalDim());
    QCOMPARE(modalDimUsers(), 0);
    hideModalDim();
    QCOMPARE(modalDimUsers(), 0);
}

void TestUiScale::dimCountsItsUsers()
{
    ScaledWindow w(QSize(640, 360));
    QVERIFY(showModalDim());
    QWidget *overlay = modalDimOverlay();
    QVERIFY(overlay);
    QCOMPARE(overlay->parentWidget(), &w.window);
    QCOMPARE(overlay->geometry(), w.window.rect());
    QVERIFY(overlay->isVisible());
    // The overlay has to receive the mouse itself, so that clicks do not reach the window beneath
    // it.
    QVERIFY(!overlay->testAttribute(Qt::WA_TransparentForMouseEvents));

    {
        // A nested dialog takes the dim too and releases it on its way out.
        QVERIFY(showModalDim());
        // The scope takes no user of its own; it only releases the one taken by the show before
        // it. The count goes from 2 back to 1 at the closing brace, and the outer hide then brings
        // it to 0.
        ModalDimScope inner;
        QCOMPARE(modalDimOverlay(), overlay);
    }
    QVERIFY2(overlay->isVisible(), "the outer dialog is still open");
    hideModalDim();
    QVERIFY(!overlay->isVisible());
    // Extra hides are harmless and do not bank credit for later shows.
    hideModalDim();
    // If the surplus hide had pushed the count to -1, this show would only bring it back to 0 and
    // the overlay would stay hidden.
    QVERIFY(showModalDim());
    QVERIFY(overlay->isVisible());
    hideModalDim();
    QVERIFY(!overlay->isVisible());
}

void TestUiScale::toastFitsText_data()
{
    QTest::addColumn<int>("referenceWidth");
    QTest::addColumn<int>("textWidth"); // wanted advance; 0 = short text
    QTest::addColumn<int>("labelWidth");
    QTest::addColumn<int>("toastWidth");
    // Both narrow rows expect the same widths, since the window and not the text sets the limit
    // there. In every row the toast is 54 wider than its label.
    QTest::newRow("narrow window") << 300 << 0 << 198 << 252;
    QTest::newRow("narrow window, long text") << 300 << 400 << 198 << 252;
    // A short text falls back to a label width of 200. The longer one below takes its advance plus
    // 4.
    QTest::newRow("short text") << 1280 << 0 << 200 << 254;
    QTest::newRow("300 px text") << 1280 << 300 << 304 << 358;
}

void TestUiScale::toastFitsText()
{
    QFETCH(int, referenceWidth);
    QFETCH(int, textWidth);
    QFETCH(int, labelWidth);
    QFETCH(int, toastWidth);
    QWidget reference;
    reference.resize(referenceWidth, 600);
    QWidget toast(&reference);
    auto *layout = new QVBoxLayout(&toast);
    auto *label = new QLabel(&toast);
    label->setWordWrap(true);
    layout->addWidget(label);
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    QString text = QStringLiteral("OK");
    if (textWidth > 0) {
        // Grow a text until its advance reaches the wanted width, then pin the
        // expectation to the measured advance.
        const QFontMetrics fm(f);
        text.clear();
        while (fm.horizontalAdvance(text + QLatin1Char('i')) <= textWidth)
            text += QLatin1Char('i');
        // The loop stops at the last letter that still fits, so the advance may fall a little
        // short of 300, depending on the font. The narrow row keeps its table values because its
        // width does not depend on the text.
        if (referenceWidth == 1280) {
            labelWidth = fm.horizontalAdvance(text) + 4;
            toastWidth = labelWidth + 54;
        }
    }
    label->setText(text);
    // The label needs its text and font before this call, since the fit is measured from them.
    fitToastToText(&reference, &toast, label);
    QCOMPARE(label->width(), labelWidth);
    QCOMPARE(toast.width(), toastWidth);
    if (textWidth == 0) {
        QCOMPARE(toast.height(), 80);
        // Plain text keeps a message that contains tags from being shown as formatted markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QVERIFY(label->height() >= 19);
    // The toast is 61 taller than its label but at least 80. The smallest label height of 19 gives
    // exactly 80, while a label 38 high would give 99.
    QCOMPARE(toast.height(), qMax(label->height() + 61, 80));
}

QTEST_MAIN(TestUiScale)
#include "tst_UiScale.moc"
