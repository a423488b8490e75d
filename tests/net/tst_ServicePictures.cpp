// Hostile pictures from the service at every place that shows one: a
// picture of huge edges, a BMP whose pixels are cut short, and an SVG. Each
// place refuses what it must, shows what it may, and never decodes on the
// GUI thread.

#include "account/profile/CustomUserProfilePage.h"
#include "app/titlebar/CustomTitleBar.h"
#include "cloud/cards/CloudAvatarStore.h"
#include "pages/guide/InstructionGuideContent.h"
#include "standin/AvatarPictures.h"
#include "standin/StandinService.h"
#include "ui/net/ServicePicture.h"

#include "GuiStallDetector.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A 64 x 64, 32-bit BMP whose header promises 16 KiB of pixels and whose
// body holds 16 bytes of them.
QByteArray truncatedBmp()
{
    QByteArray bmp;
    QDataStream out(&bmp, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 pixelBytes = 64 * 64 * 4;
    out.writeRawData("BM", 2);
    out << quint32(54 + pixelBytes) << quint16(0) << quint16(0) << quint32(54);
    out << quint32(40) << qint32(64) << qint32(64) << quint16(1) << quint16(32) << quint32(0) << pixelBytes
        << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    out.writeRawData(QByteArray(16, '\x7f').constData(), 16);
    return bmp;
}

QByteArray svgPicture()
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
           "<rect width='64' height='64' fill='#3366cc'/></svg>";
}

} // namespace

class TestServicePictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostilePictures_data();
    void hostilePictures();

private:
    QTemporaryDir m_cache;
    QHash<QString, QByteArray> m_pictures;
};

void TestServicePictures::initTestCase()
{
    QVERIFY(m_cache.isValid());
    // The avatar disk caches live under the cache folder: keep them in a temporary one.
    qputenv("XDG_CACHE_HOME", m_cache.path().toLocal8Bit());
    m_pictures.insert("ordinary", Standin::avatarPng(64, 64, 0x3366CC));
    // About 100 KB on the wire; half a second and 128 MiB to decode.
    m_pictures.insert("huge edges", Standin::avatarPng(5790, 5790, 0xCC3366));
    m_pictures.insert("truncated BMP", truncatedBmp());
    m_pictures.insert("SVG", svgPicture());
    // Qt's own readers take the last two as pictures.
    QVERIFY(!QImage::fromData(truncatedBmp()).isNull());
    QVERIFY(!QImage::fromData(svgPicture()).isNull());
}

void TestServicePictures::hostilePictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("shown");
    const QStringList places = {"decoder", "kept file", "avatar store", "title bar", "profile page", "usage guide"};
    for (const QString &place : places) {
        QTest::addRow("ordinary, %s", qPrintable(place)) << "ordinary" << place << true;
        // The guide's pictures may be this large; it decodes them on a worker.
        QTest::addRow("huge edges, %s", qPrintable(place)) << "huge edges" << place << (place == "usage guide");
        QTest::addRow("truncated BMP, %s", qPrintable(place)) << "truncated BMP" << place << false;
        QTest::addRow("SVG, %s", qPrintable(place)) << "SVG" << place << false;
    }
}

void TestServicePictures::hostilePictures()
{
    QFETCH(QString, picture);
    QFETCH(QString, place);
    QFETCH(bool, shown);
    const QByteArray bytes = m_pictures.value(picture);
    Standin::StandinService service;
    QVERIFY(service.start());
    const QString path = QStringLiteral("/pictures/%1").arg(QString::fromLatin1(QByteArray(QTest::currentDataTag()).toHex()));
    const QUrl url = service.serveBytes(path, bytes, "application/octet-stream");
    GuiStallDetector detector;
    detector.start();
    bool accepted = false;
    if (place == QLatin1String("decoder")) {
        accepted = !ServicePicture::decode(bytes, QSize(96, 96), Qt::KeepAspectRatioByExpanding).isNull();
    } else if (place == QLatin1String("kept file")) {
        // The official presets keep their pictures as files.
        QTemporaryDir dir;
        QFile file(dir.filePath("picture"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QFuture<QImage> decoded = ServicePicture::decodeFileLater(file.fileName(), 1 << 20, QSize(96, 96));
        QTRY_VERIFY_WITH_TIMEOUT(decoded.isFinished(), 10000);
        accepted = decoded.resultCount() == 1 && !decoded.result().isNull();
    } else if (place == QLatin1String("avatar store")) {
        CloudAvatarStore &store = CloudAvatarStore::instance();
        QSignalSpy stored(&store, &CloudAvatarStore::avatarStored);
        QSignalSpy failed(&store, &CloudAvatarStore::avatarFailed);
        QObject requester;
        store.fetch(url.toString(), &requester);
        QTRY_COMPARE_WITH_TIMEOUT(stored.size() + failed.size(), 1, 10000);
        accepted = stored.size() == 1;
    } else if (place == QLatin1String("title bar")) {
        CustomTitleBar bar;
        bar.resize(1280, 64);
        bar.setAvatar(url.toString());
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isAvatarPending(url.toString()), 10000);
        accepted = bar.isAvatarCached(url.toString());
    } else if (place == QLatin1String("profile page")) {
        CustomUserProfilePage page;
        page.setAvatarUrl(url.toString());
        QTRY_VERIFY_WITH_TIMEOUT(!page.avatarReply, 10000);
        if (shown)
            QTRY_VERIFY_WITH_TIMEOUT(page.avatarCache.contains(url.toString()), 10000);
        else
            QTest::qWait(300); // a refused picture leaves no trace to wait for
        accepted = page.avatarCache.contains(url.toString());
    } else {
        const QUrl guide = service.serveBytes(path + ".html", "<img src=\"" + url.toEncoded() + "\">", "text/html");
        InstructionGuideContent content(guide, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(content.state() != InstructionGuideContent::State::Loading, 10000);
        accepted = content.state() == InstructionGuideContent::State::Shown;
    }
    QCOMPARE(accepted, shown);
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
}

QTEST_MAIN(TestServicePictures)
#include "tst_ServicePictures.moc"
