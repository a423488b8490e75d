/*
 * Drives tabs, a search field, a gradient button and radio buttons with simulated mouse and
 * keyboard input, then checks the signals, state and painted colours that result. Signal spies
 * count emissions, so a repeated or missing notification fails as surely as a wrong value. Tests
 * that need focus, event propagation or settled styling show a real window first, while the paint
 * checks work on an image from render(). Widgets are created afresh in every test and row.
 */
#include "ui/widgets/CustomRadioButtons.h"
#include "ui/widgets/GradientButton.h"
#include "ui/widgets/SearchWidget.h"
#include "ui/widgets/TabItem.h"

#include "ui/PixelCheck.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Polishing comes first so that style sheets and fonts have taken effect on a widget that was
// never shown. The background can be chosen because the default equals the page colour: over
// black, page-coloured pixels prove that the widget painted them itself.
QImage render(QWidget *w, QColor background = QColor(20, 21, 35))
{
    w->ensurePolished();
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}


// Records mouse presses that reach it, to see what a child let through.
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    // Qt hands a mouse press on to the parent when the child ignores it, so the counter rises only
    // for presses the child did not accept, or those made on this widget directly.
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

class TestTabsAndSearch : public QObject
{
    Q_OBJECT
private slots:
    void tabPressTogglesSelection();
    void tabSetSelectedSameValueIsSilent();
    void compactTab();
    void oneReturnGivesOneSearch_data();
    void oneReturnGivesOneSearch();
    void compactSearchLayout_data();
    void compactSearchLayout();
    void gradientButtonChecked();
    void radioSizeHint();
    void radioOnlyLeftButtonChecks();
    void radioSetCheckedState();
    void radioDisabledIsGrey();
};

void TestTabsAndSearch::tabPressTogglesSelection()
{
    TabItem tab(QStringLiteral("官方"));
    tab.resize(80, 31);
    QSignalSpy clicked(&tab, &TabItem::clicked);
    QSignalSpy toggled(&tab, &TabItem::toggled);
    // A spy counts one signal but cannot tell how two signals interleave, so both are also logged
    // into one list.
    QStringList order;
    connect(&tab, &TabItem::clicked, this, [&] { order << QStringLiteral("clicked"); });
    connect(&tab, &TabItem::toggled, this, [&](bool s) { order << QStringLiteral("toggled %1").arg(s); });

    QTest::mouseClick(&tab, Qt::LeftButton);
    QVERIFY(tab.isSelected());
    QVERIFY(tab.isUnderlineShown());
    QVERIFY(tab.label()->styleSheet().contains(QLatin1String("#E4E4E4")));
    QTest::mouseClick(&tab, Qt::LeftButton);
    QVERIFY(!tab.isSelected());
    QVERIFY(!tab.isUnderlineShown());
    // Each click announces itself before the selection change it causes, and listeners may rely on
    // that order. A bool formatted by arg() reads as 1 or 0.
    QCOMPARE(order, QStringList({"clicked", "toggled 1", "clicked", "toggled 0"}));
    // The right button must leave the click count at the two left clicks.
    QTest::mouseClick(&tab, Qt::RightButton);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(tab.height(), 31);
    QCOMPARE(tab.underline()->size(), QSize(40, 2));
}

void TestTabsAndSearch::tabSetSelectedSameValueIsSilent()
{
    TabItem tab(QStringLiteral("云端"));
    QSignalSpy toggled(&tab, &TabItem::toggled);
    // A new tab is unselected, so this call changes nothing and must stay silent. Of the two calls
    // with true below, only the first is a change.
    tab.setSelected(false);
    QCOMPARE(toggled.count(), 0);
    tab.setSelected(true);
    tab.setSelected(true);
    QCOMPARE(toggled.count(), 1);
}

void TestTabsAndSearch::compactTab()
{
    TabItem tab(QStringLiteral("最新"));
    tab.setCompact(true);
    QVERIFY(tab.isCompact());
    QCOMPARE(tab.size(), QSize(92, 36));
    // In compact mode the label looks the same in both states, so the fill alone marks selection.
    // isVisibleTo() is used because isVisible() is false for any child of a window that is not
    // shown. The loop ends with the tab selected, which the gradient check after it relies on.
    for (bool selected : {false, true}) {
        tab.setSelected(selected);
        QVERIFY(tab.label()->styleSheet().contains(QLatin1String("#FFFFFF")));
        QVERIFY(tab.label()->styleSheet().contains(QLatin1String("font-weight: 400")));
        QVERIFY(!tab.isUnderlineShown());
        QVERIFY(!tab.underline()->isVisibleTo(&tab));
    }
    // Selected: filled with the brand gradient; its left end is blue.
    QVERIFY(near(render(&tab).pixelColor(6, 18), QColor(0x16, 0x5D, 0xFF), 40));
    tab.setSelected(false);
    // Black behind the tab makes sure the page colour found inside the ring is the tab's own paint
    // and not the image's fill.
    const QImage ring = render(&tab, Qt::black);
    // Not selected: the page colour inside a thin gradient ring.
    QVERIFY(near(ring.pixelColor(20, 18), QColor(20, 21, 35), 4));
    // x = 46 is the middle of the 92-pixel width and y = 1 lies on the top edge. The page colour
    // has a blue of only 35, so a value above 100 must come from the ring.
    QVERIFY(ring.pixelColor(46, 1).blue() > 100);
}

void TestTabsAndSearch::oneReturnGivesOneSearch_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << false << int(Qt::Key_Return);
    QTest::newRow("Enter") << false << int(Qt::Key_Enter);
    QTest::newRow("compact Return") << true << int(Qt::Key_Return);
}

// QLineEdit emits returnPressed and also lets the Return key travel on to its parent. A widget
// listening in both places could search twice for one key stroke, so the count must be exactly 1
// in either layout and for both Return keys.
void TestTabsAndSearch::oneReturnGivesOneSearch()
{
    QFETCH(bool, compact);
    QFETCH(int, key);
    SearchWidget search;
    if (compact)
        search.applyCloudSearchLayout();
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    QSignalSpy spy(&search, &SearchWidget::searchClicked);
    search.lineEdit()->setFocus();
    QTest::keyClick(search.lineEdit(), Qt::Key(key));
    QCOMPARE(spy.count(), 1);
    // A Return that reaches the widget itself is a search of its own.
    QTest::keyClick(&search, Qt::Key(key));
    QCOMPARE(spy.count(), 2);
    // An ordinary letter reaches the text without starting a search. The text being just "a" also
    // shows that the earlier Returns left nothing in the field.
    QTest::keyClick(search.lineEdit(), Qt::Key_A);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(search.text(), QStringLiteral("a"));
}

void TestTabsAndSearch::compactSearchLayout_data()
{
    QTest::addColumn<int>("applications");
    QTest::newRow("applied once") << 1;
    QTest::newRow("applied twice") << 2;
}

void TestTabsAndSearch::compactSearchLayout()
{
    QFETCH(int, applications);
    SearchWidget search;
    QCOMPARE(search.size(), QSize(443, 46));
    QCOMPARE(search.lineEdit()->placeholderText(), QStringLiteral("请输入关键字/分享码"));
    // Applying the layout a second time must give the same result as applying it once.
    for (int i = 0; i < applications; ++i)
        search.applyCloudSearchLayout();
    // Objects passed to deleteLater() live on until their deferred delete is handled. Forcing it
    // here removes any such leftovers before sizes are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(search.size(), QSize(328, 36));
    QCOMPARE(search.searchButton()->size(), QSize(72, 36));
    QCOMPARE(search.lineEdit()->parentWidget()->size(), QSize(240, 36));
    QCOMPARE(search.lineEdit()->palette().color(QPalette::PlaceholderText), QColor(0x88, 0x8A, 0x9E));
    QSignalSpy spy(&search, &SearchWidget::searchClicked);
    search.show();
    QVERIFY(QTest::qWaitForWindowExposed(&search));
    // Showing a widget polishes it, and that can rewrite its palette, so the placeholder colour
    // checked before the show is checked once more after it.
    QTRY_COMPARE(search.lineEdit()->palette().color(QPalette::PlaceholderText), QColor(0x88, 0x8A, 0x9E));
    QTest::mouseClick(search.searchButton(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    search.setText(QStringLiteral("EQ123"));
    QCOMPARE(search.lineEdit()->text(), QStringLiteral("EQ123"));

    // Of the 328 pixels the field takes 240 and the button 72, which leaves 16. So x = 200 falls
    // well inside the field, and x = 259 just inside a button placed at the right end.
    const QImage image = render(&search, Qt::black);
    // The field's pill is rgb(37, 38, 56); the button starts blue.
    QVERIFY(near(image.pixelColor(200, 18), QColor(37, 38, 56), 3));
    QVERIFY(near(image.pixelColor(259, 18), QColor(0x16, 0x5D, 0xFF), 40));
}

void TestTabsAndSearch::gradientButtonChecked()
{
    GradientButton b(QStringLiteral("保存"));
    b.resize(80, 30);
    QVERIFY(b.isCheckable());
    b.setSelected(true);
    QVERIFY(b.isChecked());
    const QImage checked = render(&b, Qt::black);
    // The limits follow from the two end colours: red runs from 101 to 65, green from 50 to 2 and
    // blue from 203 to 144, so any mix of them passes.
    const QColor c = checked.pixelColor(40, 4);
    // Between #6532CB and #410290: purple.
    QVERIFY2(c.blue() > 120 && c.green() < 60 && c.red() > 50, qPrintable(c.name()));
    b.setSelected(false);
    QVERIFY(near(render(&b, Qt::black).pixelColor(40, 4), QColor(0x1A, 0x1A, 0x1B), 3));
}

void TestTabsAndSearch::radioSizeHint()
{
    CustomRadioButtons empty{QString()};
    // With no text only the 16-pixel indicator is left, without the gap that would precede a
    // label.
    QCOMPARE(empty.sizeHint(), QSize(16, 16));
    CustomRadioButtons named(QStringLiteral("简体中文"));
    const QFontMetricsF fm(named.font());
    // The text's advance is added to the indicator and its gap, then rounded up so that a fraction
    // of a pixel never cuts the text. An advance of 44 gives 63.33 and so a width of 64. The font
    // is measured while unchecked, because checking changes its weight.
    QCOMPARE(named.sizeHint().width(), int(std::ceil(fm.horizontalAdvance(named.text()) + 19.333333)));
    QCOMPARE(named.font().pixelSize(), 11);
    QCOMPARE(named.font().weight(), QFont::Medium);
    named.setChecked(true);
    QCOMPARE(named.font().weight(), QFont::Black);
}

void TestTabsAndSearch::radioOnlyLeftButtonChecks()
{
    PressRecorder parent;
    auto *radio = new CustomRadioButtons(QStringLiteral("English"), &parent);
    radio->resize(radio->sizeHint());
    parent.resize(200, 40);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The radio ignores the right button, so that press travels to the parent and is counted
    // there. The left press is accepted by the radio, which is why the count stays at 1
    // afterwards.
    QTest::mouseClick(radio, Qt::RightButton, {}, QPoint(8, 8));
    QVERIFY(!radio->isChecked());
    QCOMPARE(parent.presses, 1);
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(radio->isChecked());
    QCOMPARE(parent.presses, 1);
}

void TestTabsAndSearch::radioSetCheckedState()
{
    CustomRadioButtons radio(QStringLiteral("中文"));
    QSignalSpy toggled(&radio, &QRadioButton::toggled);
    // The radio starts unchecked, so toggled may fire only for the first of the two later calls
    // with true.
    radio.setCheckedState(false);
    QCOMPARE(toggled.count(), 0);
    radio.setCheckedState(true);
    radio.setCheckedState(true);
    QCOMPARE(toggled.count(), 1);
}

void TestTabsAndSearch::radioDisabledIsGrey()
{
    CustomRadioButtons radio(QStringLiteral("中文"));
    radio.resize(radio.sizeHint());
    radio.setChecked(true);
    const QColor live = render(&radio, Qt::black).pixelColor(4, 8);
    // The blue limit of 150 lies above the disabled grey of 128, so a radio drawn grey while
    // enabled would fail here.
    QVERIFY2(live.red() > 70 && live.blue() > 150, qPrintable(live.name()));
    radio.setEnabled(false);
    const QImage grey = render(&radio, Qt::black);
    QVERIFY(near(grey.pixelColor(4, 8), QColor(128, 128, 128), 4));
    // A width below 20 still paints (the text gets a 1-pixel rectangle).
    radio.resize(18, 16);
    QVERIFY(!render(&radio).isNull());
}

QTEST_MAIN(TestTabsAndSearch)
#include "tst_TabsAndSearch.moc"
