/*
 * Exercises the frequency ruler's band normalising, its range-text parser, and its profile
 * drop-down as a live widget. The pure parts, normalizeBands and parseRange, are called statically
 * and fed from data tables; band lists are built with bands(), compared with sameBands() and
 * printed by describe() when a check fails. The widget tests work through profileCombo() and read
 * the result back from signals, currentBands() and geometry. Steps that depend on the event loop,
 * such as retranslation, are polled with the QTRY macros. The last test grabs the painted bar,
 * saves the picture and samples two pixels.
 */
#include "ui/PixelCheck.h"
#include "eq/ui/ruler/EQXAxisProfileComboBox.h"
#include "eq/ui/ruler/EQXAxisRuleBar.h"
#include "resources/KavroI18n.h"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

// Lets a whole band list travel as one test data column, through addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<RuleBand>)

namespace {

// Literal form of one band in Hz. The name is UTF-8 text, and an empty one marks a filler between
// named bands.
struct Expected
{
    double low;
    double high;
    const char *name;
};

// Turns literals into RuleBand values in the order given, without sorting or checking them, so the
// same helper can write both unsorted input and expected output.
QList<RuleBand> bands(std::initializer_list<Expected> list)
{
    QList<RuleBand> out;
    for (const Expected &e : list)
        out.append({e.low, e.high, QString::fromUtf8(e.name)});
    return out;
}

// Order counts: bands are compared index by index. Limits may differ by up to 1e-9 so that
// floating-point rounding does not fail a row, but names must match exactly.
bool sameBands(const QList<RuleBand> &a, const QList<RuleBand> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::abs(a[i].low - b[i].low) > 1e-9 || std::abs(a[i].high - b[i].high) > 1e-9 || a[i].name != b[i].name)
            return false;
    return true;
}

QString describe(const QList<RuleBand> &list)
{
    QStringList parts;
    for (const RuleBand &b : list)
        parts.append(QStringLiteral("%1-%2 %3").arg(b.low).arg(b.high).arg(b.name));
    return parts.join(QStringLiteral(", "));
}

// Finds a profile by its name so that the rows do not depend on its position in the list. Gives -1
// when no name matches, which callers must check before indexing.
int profileIndex(const EQXAxisRuleBar &bar, const QString &name)
{
    for (int i = 0; i < bar.profiles().size(); ++i)
        if (bar.profiles().at(i).name == name)
            return i;
    return -1;
}

} // namespace

class TestEQXAxisRuleBar : public QObject
{
    Q_OBJECT
private slots:
    void builtInProfilesNormalise_data();
    void builtInProfilesNormalise();
    void normaliseEdges();
    void rangeTexts_data();
    void rangeTexts();
    void choosingAProfile();
    void languageSwitchKeepsTheChoice();
    void look();
};

// The expected lists run from 17.5 to 25000 Hz without holes: stretches no profile band covers
// appear as unnamed fillers. In the first row nothing is named between 200 and 3000, so a filler
// {200, 3000} joins the footsteps band to the next one.
void TestEQXAxisRuleBar::builtInProfilesNormalise_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QList<RuleBand>>("expected");
    QTest::newRow("game for peace") << QStringLiteral("和平精英")
                                    << bands({{17.5, 80, "环境氛围"},
                                              {80, 100, ""},
                                              {100, 200, "脚步声"},
                                              {200, 3000, ""},
                                              {3000, 5000, "战术交互"},
                                              {5000, 25000, ""}});
    // The first named band starts at 30 here, so a filler from 17.5 to 30 comes before it. Bands
    // that touch, such as 150 and 3500 to 6000 to 9000, get no filler between them.
    QTest::newRow("delta force") << QStringLiteral("三角洲行动")
                                 << bands({{17.5, 30, ""},
                                           {30, 150, "环境氛围"},
                                           {150, 350, "脚步声"},
                                           {350, 3500, ""},
                                           {3500, 6000, "战术交互"},
                                           {6000, 9000, "微细节"},
                                           {9000, 25000, ""}});
    QTest::newRow("default") << QStringLiteral("默认")
                             << bands({{17.5, 60, "超低频"},
                                       {60, 250, "低频"},
                                       {250, 500, "中低频"},
                                       {500, 2000, "中频"},
                                       {2000, 6000, "中高频"},
                                       {6000, 20000, "极高频"},
                                       {20000, 25000, ""}});
}

void TestEQXAxisRuleBar::builtInProfilesNormalise()
{
    QFETCH(QString, profile);
    QFETCH(QList<RuleBand>, expected);
    EQXAxisRuleBar bar;
    QCOMPARE(bar.profiles().size(), 9);
    const int index = profileIndex(bar, profile);
    // Has to pass before the index is used below, since at(-1) is out of range.
    QVERIFY(index >= 0);
    const QList<RuleBand> got = EQXAxisRuleBar::normalizeBands(bar.profiles().at(index).bands);
    QVERIFY2(sameBands(got, expected), qPrintable(describe(got)));
}

// In the first case 5-15 ends below 20 and 20000-30000 only starts at the upper limit, so both are
// dropped. In the second, 10-200 reaches below 20 and its low end becomes 17.5; the closing filler
// starts at 300, where the last band ends.
void TestEQXAxisRuleBar::normaliseEdges()
{
    // Nothing inside 20..20000: one filler over the whole axis.
    QVERIFY(sameBands(EQXAxisRuleBar::normalizeBands(bands({{5, 15, "low"}, {20000, 30000, "high"}})),
                      bands({{17.5, 25000, ""}})));
    // Overlaps are kept as they are, unsorted input is sorted.
    QVERIFY(sameBands(EQXAxisRuleBar::normalizeBands(bands({{100, 300, "b"}, {10, 200, "a"}})),
                      bands({{17.5, 200, "a"}, {100, 300, "b"}, {300, 25000, ""}})));
}

void TestEQXAxisRuleBar::rangeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("plain") << "20-60" << true << 20.0 << 60.0;
    // Blanks vanish even between digits, so "6 0" reads as 60.
    QTest::newRow("blanks") << "  20 - 6 0 " << true << 20.0 << 60.0;
    QTest::newRow("reversed") << "60-20" << false << 0.0 << 0.0;
    QTest::newRow("equal") << "60-60" << false << 0.0 << 0.0;
    QTest::newRow("not a number") << "a-60" << false << 0.0 << 0.0;
    QTest::newRow("single") << "60" << false << 0.0 << 0.0;
    QTest::newRow("three parts") << "20-40-60" << false << 0.0 << 0.0;
    QTest::newRow("infinite") << "20-inf" << false << 0.0 << 0.0;
}

void TestEQXAxisRuleBar::rangeTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, low);
    QFETCH(double, high);
    double l = 0, h = 0;
    QCOMPARE(EQXAxisRuleBar::parseRange(text, &l, &h), ok);
    // The outputs are compared only after a success; the zeros in the refused rows are
    // placeholders, and what l and h hold after a refusal is left open.
    if (ok) {
        QCOMPARE(l, low);
        QCOMPARE(h, high);
    }
}

void TestEQXAxisRuleBar::choosingAProfile()
{
    EQXAxisRuleBar bar;
    // The width fixes the pixel checks below: 964 pixels are numbered 0 to 963, and 25000 Hz must
    // land on the last one.
    bar.resize(964, 24);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy changed(&bar, &EQXAxisRuleBar::profileChanged);
    QCOMPARE(bar.profileCombo()->count(), 9);
    QCOMPARE(bar.profileCombo()->currentIndex(), 0);
    // Profile 0 is current from the start, yet its name is not shown in the edit field.
    QVERIFY(bar.profileCombo()->lineEdit()->text().isEmpty());
    // One choice must give exactly one signal, carrying the index and the profile's name.
    bar.profileCombo()->setCurrentIndex(4);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 4);
    QCOMPARE(changed.at(0).at(1).toString(), QStringLiteral("CS2"));
    QCOMPARE(bar.currentBands().first().name, QStringLiteral("环境氛围"));
    // Polled, because the field may be emptied only on a later turn of the event loop.
    QTRY_VERIFY(bar.profileCombo()->lineEdit()->text().isEmpty());
    // The drop-down covers the stretch from 20 kHz to 25 kHz.
    const QRect combo = bar.profileCombo()->geometry();
    // The drop-down starts one pixel right of the 20 kHz position. QRect::right() is left + width
    // - 1, hence the + 1 in the next check.
    QCOMPARE(combo.left(), bar.frequencyToX(20000) + 1);
    QCOMPARE(combo.right() + 1, bar.frequencyToX(25000));
    QCOMPARE(combo.top(), 1);
    // Starting at y = 1, a height of 22 in the 24-pixel bar leaves one free row above and one
    // below.
    QCOMPARE(combo.height(), 22);
    QCOMPARE(bar.frequencyToX(17.5), 0);
    // Frequencies below the axis start are held at x = 0 and do not go negative.
    QCOMPARE(bar.frequencyToX(1), 0);
    QCOMPARE(bar.frequencyToX(25000), 963);
}

void TestEQXAxisRuleBar::languageSwitchKeepsTheChoice()
{
    EQXAxisRuleBar bar;
    bar.profileCombo()->setCurrentIndex(2);
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/KAVRO_en_US.qm")));
    // The language change reaches the widget as an event, so the first text is polled; once it has
    // arrived, the other texts are compared directly.
    QCoreApplication::installTranslator(&english);
    QTRY_COMPARE(bar.profileCombo()->itemText(2), QStringLiteral("Valorant"));
    QCOMPARE(bar.profileCombo()->currentIndex(), 2);
    QCOMPARE(bar.profileCombo()->itemText(0), QStringLiteral("Default"));
    QCOMPARE(bar.currentBands().at(0).name, QStringLiteral("AMBIENCE"));
    QCOMPARE(bar.currentBands().at(1).name, QStringLiteral("FOOTSTEPS"));
    // Checks the way back too, and keeps the English texts from leaking into the tests that
    // follow.
    QCoreApplication::removeTranslator(&english);
    QTRY_COMPARE(bar.profileCombo()->itemText(2), QStringLiteral("无畏契约"));
}

void TestEQXAxisRuleBar::look()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #1A1B2F;"));
    window.resize(964, 40);
    auto *bar = new EQXAxisRuleBar(&window);
    bar->setGeometry(0, 8, 964, 24);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Grabs the bar and not the window, so the pixel positions below are the bar's own and its
    // offset of 8 does not count.
    const QImage image = bar->grab().toImage();
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR "/eq");
    // QImage::save does not create folders, so the path must exist first.
    QDir().mkpath(dir);
    image.save(dir + QStringLiteral("/band_ruler.png"));
    // Inside the "低频" band (60-250 Hz) away from its text: the band fill.
    const int y = 4;
    const int x = bar->frequencyToX(65);
    QVERIFY2(near(image.pixelColor(x, y), QColor(0x2A, 0x29, 0x2D), 6), qPrintable(image.pixelColor(x, y).name()));
    // The divider between "低频" and "中低频" at 250 Hz.
    QVERIFY(near(image.pixelColor(bar->frequencyToX(250), 12), QColor(0x1A, 0x1A, 0x1B), 6));
}

// Widgets need a QApplication, which this macro creates. The .moc include is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestEQXAxisRuleBar)
#include "tst_EQXAxisRuleBar.moc"
