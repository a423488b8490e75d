#include "resources/KavroResources.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTest>

class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void everyPictureLoads_data();
    void everyPictureLoads();
    void chineseFontIsInstalled();
};

void TestResources::everyPictureLoads_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : KavroResources::pictureResources())
        QTest::newRow(qPrintable(path)) << path;
}

void TestResources::everyPictureLoads()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.exists(), "missing resource");
    QVERIFY2(file.size() > 0, "empty resource");
    // Without the SVG plugin an SVG reads as a null image with no error.
    QImageReader reader(path);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QVERIFY(image.width() > 0 && image.height() > 0);
    // Not a blank picture: some pixel carries colour.
    bool painted = false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height() && !painted; y += qMax(1, argb.height() / 40))
        for (int x = 0; x < argb.width() && !painted; x += qMax(1, argb.width() / 40))
            painted = qAlpha(argb.pixel(x, y)) > 0;
    QVERIFY2(painted, "picture is fully transparent");
}

void TestResources::chineseFontIsInstalled()
{
    // Without a CJK font, Chinese renders as boxes without any warning.
    QVERIFY(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty());
}

QTEST_MAIN(TestResources)
#include "tst_Resources.moc"
