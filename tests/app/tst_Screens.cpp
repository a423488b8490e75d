/*
 * Drives the connection page, the colour selector and the boot page as real widgets and checks
 * what a user would see: labels, cursors, geometry, swatches and grabbed pixels. Each test builds
 * its own widget, feeds it through setters, sent events or mouse clicks, and reads the result back
 * from its parts. What the tests share is the settings store, which is pointed into a temporary
 * folder before the first test and emptied before each one. The grab tests also leave PNG files in
 * the gallery folder, and they compare colours within a tolerance.
 */
#include "ui/widgets/ColorDot.h"
#include "platform/SettingsStore.h"
#include "ui/widgets/ColorSelector.h"
#include "app/screens/CustomBootScreen.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "app/screens/CustomDeviceConnection.h"
#include "app/titlebar/CustomTitleBar.h"
#include "app/sidebar/DeviceInfoWidget.h"
#include "ui/widgets/BatteryIndicator.h"
#include "resources/KavroI18n.h"

#include "ui/PixelCheck.h"

#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace {


// Asks the store again on each call, so a test sees what the page has written, not what it holds
// in memory. A missing key gives an empty string.
QString savedTheme()
{
    return Platform::SettingsStore::global().value(QStringLiteral("DeviceConnection/LastThemeImage")).toString();
}

// Hands the event straight to the widget, so the result does not depend on where the real pointer
// is. Both events are handled before the call returns.
void sendHover(QWidget *w, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
}

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void connectIsIdempotent();
    void nameWaitsThenBlanks();
    void namesWhileDisconnected();
    void clickOnlyWhileConnected();
    void hoverGrowsAndRestores();
    void deviceImageAndSwatches();
    void colorSelectorUnknownColour();
    void bootScreenOwnBackground();
    void bootGrabs_data();
    void bootGrabs();
    void connectionGrabs();

private:
    // Lives as long as the test object, so the folder is there for every test and is removed at
    // the end.
    QTemporaryDir m_settings;
};

void TestScreens::initTestCase()
{
    QVERIFY(m_settings.isValid());
    // setPath does not affect QSettings objects that already exist, so the format, the folder and
    // the two names are set here, before a test touches the store.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("KAVRO tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_screens"));
    QVERIFY(QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR)));
}

void TestScreens::init()
{
    // deviceImageAndSwatches expects the default picture of an empty store; a picture chosen in an
    // earlier test could otherwise still be saved.
    Platform::SettingsStore::global().clear();
}

void TestScreens::connectIsIdempotent()
{
    CustomDeviceConnection screen;
    QCOMPARE(screen.innerStack()->currentIndex(), 0);
    screen.setConnected(false);
    QVERIFY(!screen.nameWaitTimer()->isActive());
    screen.setConnected(true);
    QVERIFY(screen.nameWaitTimer()->isActive());
    QCOMPARE(screen.innerStack()->currentIndex(), 1);
    // Lets the wait run down a little, so that a restart by the second setConnected(true) would
    // show as more time remaining than before.
    QTest::qWait(30);
    const int left = screen.nameWaitTimer()->remainingTime();
    screen.setConnected(true);
    QVERIFY(screen.nameWaitTimer()->remainingTime() <= left); // not restarted
}

void TestScreens::nameWaitsThenBlanks()
{
    CustomDeviceConnection screen;
    screen.nameLabel()->setText(QStringLiteral("旧名字"));
    screen.setConnected(true);
    QVERIFY(screen.isWaitingForName());
    // The old text stays during the wait and is blanked only when the wait ends without a name.
    QCOMPARE(screen.nameLabel()->text(), QStringLiteral("旧名字"));
    QTRY_VERIFY_WITH_TIMEOUT(!screen.isWaitingForName(), 2000);
    QCOMPARE(screen.nameLabel()->text(), QString());

    screen.setConnected(false);
    screen.setConnected(true);
    // A name that arrives leaves no wait running and is shown without its outer spaces, so the
    // three spaces sent below give an empty label.
    screen.setHeadsetName(QStringLiteral("  KAVRO H1 "));
    QVERIFY(!screen.nameWaitTimer()->isActive());
    QCOMPARE(screen.nameLabel()->text(), QStringLiteral("KAVRO H1"));
    screen.setHeadsetName(QStringLiteral("   "));
    QCOMPARE(screen.nameLabel()->text(), QString());
}

void TestScreens::namesWhileDisconnected()
{
    CustomDeviceConnection screen;
    screen.setHeadsetName(QStringLiteral("丢弃"));
    screen.setBatteryLevel(90);
    QCOMPARE(screen.headsetName(), QString());
    // The 90 sent before the connection was dropped, so the indicator still reads its initial 20;
    // the same call counts once the page is connected.
    QCOMPARE(screen.deviceInfo()->battery()->level(), 20);
    screen.setConnected(true);
    screen.setHeadsetName(QStringLiteral("上次"));
    screen.setBatteryLevel(90);
    QCOMPARE(screen.deviceInfo()->battery()->level(), 90);
    screen.setConnected(false);
    screen.setConnected(true);
    // The name of the previous connection is kept and shown at once.
    QVERIFY(!screen.isWaitingForName());
    QCOMPARE(screen.nameLabel()->text(), QStringLiteral("上次"));
}

void TestScreens::clickOnlyWhileConnected()
{
    CustomDeviceConnection screen;
    screen.resize(1280, 656);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QSignalSpy spy(&screen, &CustomDeviceConnection::backgroundClicked);
    CustomClickableLabel *picture = screen.pictureLabel();
    QCOMPARE(picture->cursor().shape(), Qt::ArrowCursor);
    // The picture is 280 by 280 at rest, so (140, 140) is its centre.
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(140, 140));
    QCOMPARE(spy.count(), 0);
    screen.setConnected(true);
    QCOMPARE(picture->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(140, 140));
    QCOMPARE(spy.count(), 1);
}

void TestScreens::hoverGrowsAndRestores()
{
    CustomDeviceConnection screen;
    screen.resize(1280, 656);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    CustomClickableLabel *picture = screen.pictureLabel();
    const QRect rest = picture->geometry();
    QCOMPARE(rest.size(), QSize(280, 280));
    sendHover(picture, true);
    // Gives a growth started by mistake time to show before the geometry is compared.
    QTest::qWait(30);
    QCOMPARE(picture->geometry(), rest); // not connected: no effect

    screen.setConnected(true);
    sendHover(picture, true);
    // Width and height both grow by 12, to 292 by 292. With 10 rows added above and 2 below, the
    // centre also rises by 4. The comparison is retried because the geometry need not be there as
    // soon as the event is handled.
    QTRY_COMPARE(picture->geometry(), rest.adjusted(-6, -10, 6, 2));
    sendHover(picture, false);
    QTRY_COMPARE(picture->geometry(), rest);
    sendHover(picture, true);
    QTRY_COMPARE(picture->geometry(), rest.adjusted(-6, -10, 6, 2));
    // No leave event is sent here: losing the connection alone has to bring the hovered picture
    // back to its resting size.
    screen.setConnected(false);
    QTRY_COMPARE(picture->geometry(), rest);
}

void TestScreens::deviceImageAndSwatches()
{
    CustomDeviceConnection screen;
    // Building the page is enough to save the default picture in an empty store.
    QCOMPARE(savedTheme(), QStringLiteral(":/images/tessal-red.png"));
    QSignalSpy colours(screen.colorSelector(), &ColorSelector::colorChanged);
    screen.setDeviceImage(QStringLiteral(":/images/Group 18058.png"));
    // The path is turned into its swatch colour and selects that swatch, which reports the change
    // once, not once for the picture and again for the swatch.
    QCOMPARE(colours.count(), 1);
    QCOMPARE(colours.at(0).at(0).value<QColor>(), QColor(255, 255, 255));
    QVERIFY(screen.colorSelector()->dots().at(3)->isSelected());
    QCOMPARE(savedTheme(), QStringLiteral(":/images/Group 18058.png"));
    QVERIFY(!screen.pictureLabel()->pixmap().isNull());

    // Picking a swatch shows its picture.
    QTest::mouseClick(screen.colorSelector()->dots().at(0), Qt::LeftButton);
    QCOMPARE(screen.devicePicturePath(), QStringLiteral(":/images/Group 18057.png"));
    QVERIFY(!screen.colorSelector()->dots().at(3)->isSelected());

    // Starts from an empty store again, so the checks below show that neither an empty path nor a
    // picture that does not exist leaves a path behind.
    Platform::SettingsStore::global().clear();
    screen.setDeviceImage(QString());
    QVERIFY(screen.pictureLabel()->pixmap().isNull());
    QCOMPARE(savedTheme(), QString());
    screen.setDeviceImage(QStringLiteral(":/images/none.png"));
    QCOMPARE(screen.devicePicturePath(), QString());
    QCOMPARE(savedTheme(), QString());
}

void TestScreens::colorSelectorUnknownColour()
{
    ColorSelector selector;
    QCOMPARE(selector.size(), QSize(148, 24));
    QSignalSpy spy(&selector, &ColorSelector::colorChanged);
    // A colour without a swatch is refused: no signal, and the current colour stays invalid as it
    // was at the start.
    QVERIFY(!selector.setCurrentColor(QColor(1, 2, 3)));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!selector.currentColor().isValid());
    QVERIFY(selector.setCurrentColor(QColor(27, 26, 28)));
    // Choosing the current colour again still succeeds but is not a change, so the count stays at
    // 1.
    QVERIFY(selector.setCurrentColor(QColor(27, 26, 28)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(themeImageForColor(QColor(1, 2, 3)), QString());
    // The file name reads as rgb(110, 0, 255) but its swatch is rgb(207, 207, 209): the name is
    // looked up, and parsing it as a colour would give the wrong swatch.
    QCOMPARE(colorForThemeImage(QStringLiteral("x/#6E00FF.png")), QColor(207, 207, 209));
}

void TestScreens::bootScreenOwnBackground()
{
    CustomBootScreen boot;
    boot.resize(1280, 656);
    const QImage image = boot.grab().toImage();
    // Without the shared picture it draws its own copy scaled to cover it.
    QImage own = QImage(QStringLiteral(":/images/background.png"))
                     .scaled(1280, 656, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QPoint p(1000, 20);
    // Scaling to cover leaves a surplus in one direction, and half of it is cut from each side. A
    // picture of 1280 by 720 would lose 32 rows at the top, so (1000, 20) on the screen would be
    // (1000, 52) in the picture.
    const QColor expected = own.pixelColor(p + QPoint((own.width() - 1280) / 2, (own.height() - 656) / 2));
    QVERIFY(near(image.pixelColor(p), expected, 6));
}

void TestScreens::bootGrabs_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("zh_CN") << false;
    QTest::newRow("en_US") << true;
}

void TestScreens::bootGrabs()
{
    QFETCH(bool, english);
    // Declared before the page so that it outlives it, and installed before the page is built so
    // that its texts are looked up in English.
    QTranslator en;
    if (english) {
        QVERIFY(KavroI18n::loadCatalogue(en, QStringLiteral("en_US")));
        QCoreApplication::installTranslator(&en);
    }
    CustomBootScreen boot;
    boot.resize(1280, 656);
    boot.setBackground(true, QPixmap(QStringLiteral(":/images/background.png")), QSize(1280, 720));
    boot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&boot));
    QCOMPARE(boot.titleLabel()->text(),
             english ? QStringLiteral("Please connect your KAVRO device") : QStringLiteral("请连接KAVRO设备"));
    for (QLabel *l : boot.pictureLabels())
        QVERIFY(!l->pixmap().isNull());
    QCOMPARE(boot.titleLabel()->font().pixelSize(), 19);
    const QImage image = boot.grab().toImage();
    image.save(QDir(QStringLiteral(KAVRO_GALLERY_DIR)).filePath(QStringLiteral("boot_%1.png").arg(english ? "en_US" : "zh_CN")));
    // The slice below the title bar: row 0 of the screen is row 64 of the picture.
    const QImage picture(QStringLiteral(":/images/background.png"));
    QVERIFY(near(image.pixelColor(900, 0), picture.pixelColor(900, 64), 4));
    // The prompt is drawn in rgb(228, 228, 228) somewhere on its label.
    const QRect title(boot.titleLabel()->mapTo(&boot, QPoint()), boot.titleLabel()->size());
    bool light = false;
    // Glyphs cover only part of the label's middle row, so one pixel near the text colour is
    // enough; the search stops there.
    for (int x = title.left(); x < title.right() && !light; ++x)
        light = near(image.pixelColor(x, title.center().y()), QColor(228, 228, 228), 30);
    QVERIFY(light);
    if (english)
        QCoreApplication::removeTranslator(&en);
}

void TestScreens::connectionGrabs()
{
    CustomDeviceConnection screen;
    screen.resize(1280, 656);
    screen.setBackground(true, QPixmap(QStringLiteral(":/images/background.png")), QSize(1280, 720));
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR);

    QImage unlinked = screen.grab().toImage();
    unlinked.save(QDir(dir).filePath(QStringLiteral("connection_unlinked.png")));
    QVERIFY(screen.hintLabel()->isVisible());
    QVERIFY(screen.hintLabel()->text().contains(QLatin1Char('\n')));

    screen.setConnected(true);
    screen.setHeadsetName(QStringLiteral("KAVRO H1"));
    screen.setBatteryLevel(85);
    // Lets posted layout and paint events run before the page is grabbed.
    QCoreApplication::processEvents();
    QImage linked = screen.grab().toImage();
    linked.save(QDir(dir).filePath(QStringLiteral("connection_linked.png")));
    QVERIFY(screen.nameLabel()->isVisible());
    QCOMPARE(screen.nameLabel()->text(), QStringLiteral("KAVRO H1"));
    BatteryIndicator *battery = screen.deviceInfo()->battery();
    // The grab covers the whole page, so the point near the indicator's left end is mapped to page
    // coordinates first.
    QVERIFY(near(linked.pixelColor(battery->mapTo(&screen, QPoint(4, 10))), QColor(0, 214, 139), 45));
    // The picture label shows the headset: its red accent ring.
    const QImage picture = screen.pictureLabel()->pixmap().toImage();
    bool red = false;
    // Reads the label's own pixmap, not the grab, so a red swatch elsewhere on the page cannot
    // pass for the ring. The row lies at 62 percent of the height, row 173 for a picture 280 high,
    // and every second pixel is tried.
    for (int x = 0; x < picture.width() && !red; x += 2)
        red = near(picture.pixelColor(x, picture.height() * 62 / 100), QColor(234, 25, 57), 40);
    QVERIFY(red);
}

QTEST_MAIN(TestScreens)
#include "tst_Screens.moc"
