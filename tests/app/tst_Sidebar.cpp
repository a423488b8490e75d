/*
 * Tests the sidebar's menu items, device card and battery display, by their sizes, signals and
 * texts and by the colours of single pixels. The Sidebar helper puts three menu items and the card
 * in one column and joins them by a rule the items do not have themselves: a click selects one and
 * deselects the others. Tests of how items affect each other use the helper; the rest build one
 * widget alone. Most work on widgets that are not shown, and only grabs opens a window and writes
 * pictures to the gallery folder.
 */
#include "app/sidebar/AudioSettingsMenuItem.h"
#include "ui/widgets/BatteryIndicator.h"
#include "app/sidebar/DeviceInfoItem.h"
#include "app/sidebar/DeviceInfoWidget.h"
#include "app/sidebar/EQSubMenuItem.h"
#include "app/sidebar/LightingSettingsMenuItem.h"
#include "app/sidebar/MicrophoneSettingsMenuItem.h"
#include "app/sidebar/MoreSettingsMenuItem.h"
#include "resources/KavroI18n.h"

#include "ui/PixelCheck.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

namespace {


// The sidebar's part of the selection: one item selected, the rest not.
struct Sidebar
{
    // The items and the card belong to root, which deletes them, so the raw pointers below are
    // good for as long as the struct is. The style names #sidebar, which keeps the background from
    // being passed on to the children.
    Sidebar()
    {
        root.setObjectName(QStringLiteral("sidebar"));
        root.setAttribute(Qt::WA_StyledBackground);
        root.setStyleSheet(QStringLiteral("QWidget#sidebar { background: #141523; }"));
        auto *column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 24, 0, 0);
        column->setSpacing(8);
        audio = new AudioSettingsMenuItem(&root, true);
        mic = new MicrophoneSettingsMenuItem(&root, false);
        more = new MoreSettingsMenuItem(&root, false);
        card = new DeviceInfoItem(&root);
        for (SidebarMenuItem *item : {static_cast<SidebarMenuItem *>(audio), static_cast<SidebarMenuItem *>(mic),
                                      static_cast<SidebarMenuItem *>(more)}) {
            column->addWidget(item);
            // The clicked item is among those set, so it also gets setSelected(true) when it was
            // selected before. That repeat must not open an item again which the same click has
            // just collapsed.
            QObject::connect(item, &SidebarMenuItem::clicked, &root, [this, item] {
                for (SidebarMenuItem *other : {static_cast<SidebarMenuItem *>(audio),
                                               static_cast<SidebarMenuItem *>(mic), static_cast<SidebarMenuItem *>(more)})
                    other->setSelected(other == item);
            });
        }
        column->addStretch();
        column->addWidget(card);
        root.setFixedSize(200, 656);
    }
    QWidget root;
    AudioSettingsMenuItem *audio = nullptr;
    MicrophoneSettingsMenuItem *mic = nullptr;
    MoreSettingsMenuItem *more = nullptr;
    DeviceInfoItem *card = nullptr;
};

} // namespace

class TestSidebar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void expandAndCollapse();
    void subEntries();
    void cardName_data();
    void cardName();
    void batteryLevelClamps_data();
    void batteryLevelClamps();
    void badgeStaysInsideTitle();
    void languageSwitch();
    void grabs();
};

void TestSidebar::initTestCase()
{
    QVERIFY(QDir().mkpath(QStringLiteral(KAVRO_GALLERY_DIR)));
}

// Only a selected item can be open. Audio starts selected at 140 high; a click on mic opens mic to
// 72 and brings audio back to the closed height of 44. Open items ask for a little more in their
// size hint, 152 and 80, while closed ones ask for just 44.
void TestSidebar::expandAndCollapse()
{
    Sidebar s;
    QCOMPARE(s.audio->height(), 140);
    QCOMPARE(s.audio->sizeHint(), QSize(200, 152));
    QCOMPARE(s.mic->height(), 44);
    QCOMPARE(s.mic->sizeHint(), QSize(200, 44));
    // The point lies in the top 44 pixels, the item's own row. Without it the click would go to
    // the centre, which in an open audio item is (100, 70), among the sub-entries.
    QTest::mouseClick(s.mic, Qt::LeftButton, {}, QPoint(100, 20));
    QVERIFY(s.mic->isSelected());
    QCOMPARE(s.mic->height(), 72);
    QCOMPARE(s.mic->sizeHint(), QSize(200, 80));
    QCOMPARE(s.audio->height(), 44);
    QVERIFY(!s.audio->isSelected());

    QTest::mouseClick(s.audio, Qt::LeftButton, {}, QPoint(100, 20));
    QCOMPARE(s.audio->height(), 140);
    // A press on the selected, expanded item collapses it and keeps it selected.
    QTest::mouseClick(s.audio, Qt::LeftButton, {}, QPoint(100, 20));
    QCOMPARE(s.audio->height(), 44);
    QVERIFY(s.audio->isSelected());
    // isVisibleTo asks whether the container would show if the item did. The window is never shown
    // here, so isVisible would be false even for an open item.
    QVERIFY(!s.audio->subContainer()->isVisibleTo(s.audio));
    QTest::mouseClick(s.audio, Qt::LeftButton, {}, QPoint(100, 20));
    QCOMPARE(s.audio->height(), 140);
    QSignalSpy clicked(s.more, &SidebarMenuItem::clicked);
    QTest::mouseClick(s.more, Qt::RightButton, {}, QPoint(100, 20));
    QCOMPARE(clicked.count(), 0);
}

void TestSidebar::subEntries()
{
    AudioSettingsMenuItem audio(nullptr, true);
    QCOMPARE(audio.currentSubIndex(), 0);
    QSignalSpy spy(&audio, &ExpandableSidebarMenuItem::subItemClicked);
    QTest::mouseClick(audio.subItem(2), Qt::LeftButton);
    QCOMPARE(audio.currentSubIndex(), 2);
    QCOMPARE(spy.last().at(0).toInt(), 2);
    QTest::mouseClick(audio.subItem(1), Qt::LeftButton);
    // The entry that was on must lose both its selection and its lit marker, and this is checked
    // once going from 2 to 1 and once from 1 to 0.
    QVERIFY(!audio.subItem(2)->isSelected() && !audio.subItem(2)->isMarkerLit());
    QTest::mouseClick(audio.subItem(0), Qt::LeftButton);
    QVERIFY(!audio.subItem(1)->isSelected() && !audio.subItem(1)->isMarkerLit());
    QCOMPARE(spy.last().at(0).toInt(), 0);
    // The entry that is on already: the signal again, nothing to repaint.
    QVERIFY(!audio.subItem(0)->setState(true, true));
    QTest::mouseClick(audio.subItem(0), Qt::LeftButton);
    // Four clicks on 2, 1, 0 and 0 again give four signals. The direct setState call between them
    // adds none and returns false, as the state it sets is there already.
    QCOMPARE(spy.count(), 4);

    MicrophoneSettingsMenuItem mic;
    QCOMPARE(mic.currentSubIndex(), 0);
    QSignalSpy micSpy(&mic, &ExpandableSidebarMenuItem::subItemClicked);
    mic.onMicrophoneSubClicked();
    QCOMPARE(micSpy.last().at(0).toInt(), 0);
}

// Blanks around a name are removed first, and the default name stands in when nothing is left, so
// three spaces count as empty.
void TestSidebar::cardName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("spaces only") << "   " << "TESSAL PRO -1";
    QTest::newRow("surrounding spaces") << "  My Headset " << "My Headset";
    QTest::newRow("empty") << "" << "TESSAL PRO -1";
}

void TestSidebar::cardName()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    DeviceInfoItem card;
    card.setDeviceName(name);
    QCOMPARE(card.nameLabel()->text(), shown);
    QVERIFY(!card.imageLabel()->pixmap().isNull());
    // A path without an image clears the label. The picture from before must not stay beside a
    // device it does not belong to.
    card.setDeviceImage(QStringLiteral(":/images/none.png"));
    QVERIFY(card.imageLabel()->pixmap().isNull());
}

// Levels are held to 0 to 100 before they are stored, and low includes its limit: 20 is low, 21 is
// not. -5 is stored as 0 and so counts as low too.
void TestSidebar::batteryLevelClamps_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("low");
    QTest::newRow("150") << 150 << 100 << false;
    QTest::newRow("-5") << -5 << 0 << true;
    QTest::newRow("20") << 20 << 20 << true;
    QTest::newRow("21") << 21 << 21 << false;
}

void TestSidebar::batteryLevelClamps()
{
    QFETCH(int, level);
    QFETCH(int, stored);
    QFETCH(bool, low);
    DeviceInfoWidget info(nullptr, 16, 16);
    QCOMPARE(info.battery()->size(), QSize(86, 20));
    QCOMPARE(info.height(), 22);
    QCOMPARE(info.statusDot()->size(), QSize(6, 6));
    info.setBatteryLevel(level);
    QCOMPARE(info.battery()->level(), stored);
    QCOMPARE(info.battery()->isLow(), low);
}

void TestSidebar::badgeStaysInsideTitle()
{
    MoreSettingsMenuItem more;
    QCOMPARE(more.size(), QSize(200, 44));
    QCOMPARE(more.titleRect(), QRect(76, 0, 116, 44));
    QCOMPARE(more.iconLabel()->pos(), QPoint(40, 12));
    // right() of a QRect is x + width - 1, here 76 + 116 - 1 = 191, so the badge may start at 185
    // at the latest and is not pushed out by a long title.
    QVERIFY(more.badgeRect().x() <= more.titleRect().right() - 6);
    more.setBadgeVisible(true);
    QImage image(more.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    more.render(&image);
    // The item is drawn onto black without a window, and the middle of the badge is read back. The
    // margin of 30 allows for smoothed edges.
    QVERIFY(near(image.pixelColor(more.badgeRect().center().toPoint()), QColor(234, 25, 57), 30));
}

void TestSidebar::languageSwitch()
{
    Sidebar s;
    LightingSettingsMenuItem lighting;
    QTranslator en;
    QVERIFY(KavroI18n::loadCatalogue(en, QStringLiteral("en_US")));
    QCoreApplication::installTranslator(&en);
    // Installing the translator queues language events for the widgets. Without this turn of the
    // event loop the entries would still show their old texts.
    QCoreApplication::processEvents();
    QCOMPARE(s.audio->subItem(0)->text(), QStringLiteral("Headset"));
    QCOMPARE(s.audio->subItem(1)->text(), QStringLiteral("Equalizer"));
    QCOMPARE(s.audio->subItem(2)->text(), QStringLiteral("Virtual 7.1"));
    QCOMPARE(s.mic->subItem(0)->text(), QStringLiteral("Mic"));
    // tr() looks a text up under the name of its class, so each class is asked for its own title.
    QCOMPARE(AudioSettingsMenuItem::tr("音频设置"), QStringLiteral("Audio Settings"));
    QCOMPARE(MicrophoneSettingsMenuItem::tr("麦克风设置"), QStringLiteral("Mic Settings"));
    QCOMPARE(LightingSettingsMenuItem::tr("灯光设置"), QStringLiteral("Lighting Settings"));
    QCOMPARE(MoreSettingsMenuItem::tr("更多设置"), QStringLiteral("More Settings"));
    QCOMPARE(s.card->deviceInfo()->statusLabel()->text(), QStringLiteral("2.4G Connected"));
    QCoreApplication::removeTranslator(&en);
    QCoreApplication::processEvents();
    // The Chinese texts are the source texts in the code, so they return without a catalogue once
    // the translator is gone.
    QCOMPARE(s.audio->subItem(0)->text(), QStringLiteral("耳机"));
}

// Pixels are read at points given in an item's own coordinates and mapped to the window, so the
// checks still hold if the column's spacing changes. Two states are pictured: audio open, then mic
// selected with a badge on the last item.
void TestSidebar::grabs()
{
    Sidebar s;
    s.card->setDeviceName(QStringLiteral("KAVRO H1"));
    s.card->deviceInfo()->setBatteryLevel(76);
    s.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.root));
    const QString dir = QStringLiteral(KAVRO_GALLERY_DIR);

    QImage audio = s.root.grab().toImage();
    audio.save(QDir(dir).filePath(QStringLiteral("sidebar_audio.png")));
    // Selected pill: the gradient's blue start; the first sub-entry's dot is red.
    QVERIFY(near(audio.pixelColor(s.audio->mapTo(&s.root, QPoint(20, 22))), QColor(0x16, 0x5D, 0xFF), 50));
    EQSubMenuItem *first = s.audio->subItem(0);
    // The same point, (79, 12), is read in two entries: the marker is red in the current one and
    // grey in the other.
    QVERIFY(near(audio.pixelColor(first->mapTo(&s.root, QPoint(79, 12))), QColor(234, 25, 57), 30));
    QVERIFY(near(audio.pixelColor(s.audio->subItem(1)->mapTo(&s.root, QPoint(79, 12))), QColor(136, 138, 158), 30));

    QTest::mouseClick(s.mic, Qt::LeftButton, {}, QPoint(100, 20));
    s.more->setBadgeVisible(true);
    QCoreApplication::processEvents();
    QImage mic = s.root.grab().toImage();
    mic.save(QDir(dir).filePath(QStringLiteral("sidebar_microphone_badge.png")));
    QVERIFY(near(mic.pixelColor(s.mic->mapTo(&s.root, QPoint(20, 22))), QColor(0x16, 0x5D, 0xFF), 50));
    // The unselected audio pill: white at alpha 26 over the page.
    QVERIFY(near(mic.pixelColor(s.audio->mapTo(&s.root, QPoint(30, 22))), QColor(44, 45, 58), 10));
    QVERIFY(near(mic.pixelColor(s.more->mapTo(&s.root, s.more->badgeRect().center().toPoint())), QColor(234, 25, 57),
                 30));
}

QTEST_MAIN(TestSidebar)
#include "tst_Sidebar.moc"
