// Places on the USB bus read from a fake sysfs tree: a receiver keeps its
// place when it re-enumerates under other ids at the same port; another
// receiver of the same model has its own; a node that is unknown or leads
// out of the tree has none.
#include "platform/SysfsUsbPlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TstUsbPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placesFromTheTree_data();
    void placesFromTheTree();

private:
    void device(const QString &path, const char *vid, const char *pid)
    {
        // A failed QVERIFY in this helper marks the test failed but returns only from the helper,
        // so initTestCase goes on with its next line.
        QVERIFY(QDir().mkpath(m_dir.path() + path));
        for (const auto &[name, value] : {std::pair{"idVendor", vid}, std::pair{"idProduct", pid}}) {
            QFile f(m_dir.path() + path + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(value);
        }
    }
    void hidraw(const QString &name, const QString &target)
    {
        QVERIFY(QDir().mkpath(m_dir.path() + target));
        QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/class/hidraw")));
        // The link in class/hidraw leads to the deep node folder, so a lookup has to follow it and
        // then climb to the USB device above.
        QVERIFY(QFile::link(m_dir.path() + target, m_dir.path() + QStringLiteral("/class/hidraw/") + name));
    }

    QTemporaryDir m_dir;
};

void TstUsbPlacement::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString usb1 = QStringLiteral("/devices/pci0000:00/usb1");
    // The root hub has id files too. The expected places end at 1-2 or 1-4, so the nearest folder
    // above the node that has them counts, not the topmost.
    device(usb1, "1d6b", "0002");
    device(usb1 + QStringLiteral("/1-2"), "0124", "ef01");
    device(usb1 + QStringLiteral("/1-4"), "0124", "ef01");
    hidraw(QStringLiteral("hidraw3"), usb1 + QStringLiteral("/1-2/1-2:1.3/0003:0124:EF01.0001/hidraw/hidraw3"));
    // Same port as hidraw3 but other ids in the HID folder's name. The port's id files still say
    // 0124 and ef01, so the place cannot depend on them matching the ids asked for.
    hidraw(QStringLiteral("hidraw5"), usb1 + QStringLiteral("/1-2/1-2:1.3/0003:3654:0201.0002/hidraw/hidraw5"));
    hidraw(QStringLiteral("hidraw7"), usb1 + QStringLiteral("/1-4/1-4:1.3/0003:0124:EF01.0003/hidraw/hidraw7"));
    QFile::link(QStringLiteral("/tmp"), m_dir.path() + QStringLiteral("/class/hidraw/hidraw8"));
}

void TstUsbPlacement::placesFromTheTree_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("place");
    // Places are given relative to the tree's root, without the temporary folder in front.
    const QString port2 = QStringLiteral("/devices/pci0000:00/usb1/1-2");
    QTest::newRow("normal ids") << "/dev/hidraw3#vid_0124&pid_ef01&mi_03" << port2;
    QTest::newRow("post-mode ids, same port") << "/dev/hidraw5#vid_3654&pid_0201&mi_03" << port2;
    QTest::newRow("second receiver of the model")
        << "/dev/hidraw7#vid_0124&pid_ef01&mi_03" << "/devices/pci0000:00/usb1/1-4";
    QTest::newRow("unknown node") << "/dev/hidraw9#vid_0124&pid_ef01&mi_03" << QString();
    QTest::newRow("link out of the tree") << "/dev/hidraw8" << QString();
    // This row and the last both end in hidraw3, which has a link: the whole form of the path is
    // checked, not just its last part.
    QTest::newRow("climbing out of /dev") << "/dev/../class/hidraw/hidraw3" << QString();
    QTest::newRow("not a device node") << "hidraw3" << QString();
}

void TstUsbPlacement::placesFromTheTree()
{
    QFETCH(QString, path);
    QFETCH(QString, place);
    const Platform::SysfsUsbPlacement placement(m_dir.path());
    QCOMPARE(QString::fromStdString(placement.placeOf(path.toStdString())), place);
}

QTEST_GUILESS_MAIN(TstUsbPlacement)
#include "tst_UsbPlacement.moc"
