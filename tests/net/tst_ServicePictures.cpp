// Hostile pictures from the service at every place that shows one: a
// picture of huge edges, a BMP whose pixels are cut short, an SVG, a GIF
// whose logical screen is far larger than its one frame, and a very thin
// picture. Each place refuses what it must, keeps what it may at most at
// the size it shows, and never decodes on the GUI thread.

// The lying reader below is linked into this test as a static plugin.
#define QT_STATICPLUGIN

#include "account/profile/CustomUserProfilePage.h"
#include "app/titlebar/CustomTitleBar.h"
#include "cloud/cards/CloudAvatarStore.h"
#include "cloud/page/CloudPreviewPopup.h"
#include "cloud/page/EQCloudSharingContent.h"
#include "pages/guide/InstructionGuideContent.h"
#include "standin/AvatarPictures.h"
#include "standin/StandinService.h"
#include "ui/net/ServicePicture.h"

#include "GuiStallDetector.h"

#include <QBuffer>
#include <QDataStream>
#include <QDialog>
#include <QFile>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtPlugin>
#include <QtTest>

#include <unistd.h>

// A reader of an accepted format (WebP, whose own reader this system does
// not install) whose header tells 8 x 8 while it returns 1024 x 1024: what
// any reader might do with a file that lies.
class LyingPictureHandler : public QImageIOHandler
{
public:
    static bool canRead(QIODevice *device) { return device && device->peek(8) == "LYINGPIC"; }
    bool canRead() const override { return canRead(device()); }
    bool read(QImage *image) override
    {
        device()->readAll();
        *image = QImage(1024, 1024, QImage::Format_RGB32);
        image->fill(Qt::red);
        return true;
    }
    bool supportsOption(ImageOption option) const override { return option == Size; }
    QVariant option(ImageOption option) const override { return option == Size ? QVariant(QSize(8, 8)) : QVariant(); }
};

class LyingPicturePlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "LyingPicturePlugin.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override
    {
        return format == "webp" || (format.isEmpty() && LyingPictureHandler::canRead(device)) ? CanRead
                                                                                               : Capabilities();
    }
    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override
    {
        auto *handler = new LyingPictureHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("webp") : format);
        return handler;
    }
};

Q_IMPORT_PLUGIN(LyingPicturePlugin)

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

// The smallest GIF there is, one pixel in one frame, on a logical screen of
// width x height: 35 bytes, written out by hand.
QByteArray gifWithScreen(int width, int height)
{
    QByteArray gif = QByteArray::fromHex("474946383961"   // GIF89a
                                         "01000100800000" // screen 1 x 1, two colours
                                         "ffffff000000"
                                         "2c000000000100010000" // frame 1 x 1 at 0, 0
                                         "0202440100"           // LZW data
                                         "3b");
    gif[6] = char(width & 0xff);
    gif[7] = char(width >> 8);
    gif[8] = char(height & 0xff);
    gif[9] = char(height >> 8);
    return gif;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// Waits until the decoders are idle and their answers delivered.
bool decodesSettled()
{
    if (!QTest::qWaitFor([] { return ServicePicture::pendingDecodes() == 0; }, 10000))
        return false;
    QTest::qWait(50);
    return true;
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
    void screenGifsInTheAvatarStore();
    void aReaderLargerThanItsHeaderIsScaledDown_data();
    void aReaderLargerThanItsHeaderIsScaledDown();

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
    // 5792 x 5792 is 128 MiB as decoded.
    m_pictures.insert("huge screen GIF", gifWithScreen(5792, 5792));
    m_pictures.insert("large screen GIF", gifWithScreen(2048, 2048));
    m_pictures.insert("thin", Standin::avatarPng(1, 4096, 0x33CC66));
    // Qt's own readers take the BMP and the SVG as pictures, and a GIF at
    // the size of its screen while its header tells the first frame's.
    QVERIFY(!QImage::fromData(truncatedBmp()).isNull());
    QVERIFY(!QImage::fromData(svgPicture()).isNull());
    QCOMPARE(gifWithScreen(2048, 2048).size(), 35);
    QBuffer gif;
    gif.setData(gifWithScreen(2048, 2048));
    QVERIFY(gif.open(QIODevice::ReadOnly));
    QCOMPARE(QImageReader(&gif).size(), QSize(1, 1));
    QCOMPARE(QImage::fromData(gifWithScreen(2048, 2048)).size(), QSize(2048, 2048));
}

void TestServicePictures::hostilePictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("shown");
    const QStringList places = {"decoder",      "kept file",    "avatar store", "title bar",
                                "profile page", "preview",      "usage guide"};
    for (const QString &place : places) {
        const bool guide = place == QLatin1String("usage guide");
        QTest::addRow("ordinary, %s", qPrintable(place)) << "ordinary" << place << true;
        // The guide's pictures may be this large; it decodes them on a worker.
        QTest::addRow("huge edges, %s", qPrintable(place)) << "huge edges" << place << guide;
        QTest::addRow("truncated BMP, %s", qPrintable(place)) << "truncated BMP" << place << false;
        QTest::addRow("SVG, %s", qPrintable(place)) << "SVG" << place << false;
        QTest::addRow("huge screen GIF, %s", qPrintable(place)) << "huge screen GIF" << place << guide;
        QTest::addRow("large screen GIF, %s", qPrintable(place)) << "large screen GIF" << place << true;
        // Shown filled, 96 pixels wide, it is 96 x 393216; the kept presets
        // fit it in.
        QTest::addRow("thin, %s", qPrintable(place)) << "thin" << place << (place == QLatin1String("kept file"));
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
    QSize kept;          // what the place holds
    QSize bound(96, 96); // the most it may hold
    if (place == QLatin1String("decoder")) {
        kept = ServicePicture::decode(bytes, QSize(96, 96), Qt::KeepAspectRatioByExpanding).size();
        accepted = !kept.isEmpty();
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
        kept = accepted ? decoded.result().size() : QSize();
    } else if (place == QLatin1String("avatar store")) {
        CloudAvatarStore &store = CloudAvatarStore::instance();
        QSignalSpy stored(&store, &CloudAvatarStore::avatarStored);
        QSignalSpy failed(&store, &CloudAvatarStore::avatarFailed);
        QObject requester;
        store.fetch(url.toString(), &requester);
        QTRY_COMPARE_WITH_TIMEOUT(stored.size() + failed.size(), 1, 10000);
        accepted = stored.size() == 1;
        kept = store.cached(url.toString(), false).size();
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
        QVERIFY(decodesSettled()); // a refused picture leaves no trace to wait for
        accepted = page.avatarCache.contains(url.toString());
        kept = page.avatarCache.value(url.toString()).size();
        bound = QSize(192, 192);
    } else if (place == QLatin1String("preview")) {
        EQCloudSharingContent page;
        page.ensurePreviewPopup();
        CloudPreviewPopup *popup = page.preview();
        QVERIFY(popup);
        // The popup runs modally: look while it is up, then close it.
        QImage fallback;
        QImage avatar;
        auto look = [&](QImage &into, bool settle) {
            QTimer::singleShot(0, this, [&, settle] {
                if (QTest::qWaitFor([&] { return page.previewPopup()->isVisible(); }, 5000)) {
                    if (settle && QTest::qWaitFor([&] { return !popup->avatarReply(); }, 10000))
                        decodesSettled();
                    into = popup->avatarLabel()->pixmap().toImage();
                }
                popup->close();
            });
        };
        EarphoneApi::CloudEQItem item;
        item.name = QStringLiteral("Preview");
        look(fallback, false);
        page.openPreview(item);
        item.iconUrl = url.toString();
        look(avatar, true);
        page.openPreview(item);
        QVERIFY(!fallback.isNull() && !avatar.isNull());
        accepted = avatar != fallback;
        kept = avatar.size();
        bound = popup->avatarLabel()->size() * qMax<qreal>(1.0, popup->avatarLabel()->devicePixelRatioF());
    } else {
        const QUrl guide = service.serveBytes(path + ".html", "<img src=\"" + url.toEncoded() + "\">", "text/html");
        InstructionGuideContent content(guide, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(content.state() != InstructionGuideContent::State::Loading, 10000);
        accepted = content.state() == InstructionGuideContent::State::Shown;
    }
    QCOMPARE(accepted, shown);
    if (accepted && place != QLatin1String("usage guide") && place != QLatin1String("title bar"))
        QVERIFY2(kept.width() <= bound.width() && kept.height() <= bound.height(),
                 qPrintable(QStringLiteral("kept at %1 x %2").arg(kept.width()).arg(kept.height())));
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
}

// Twenty GIFs whose screens take 128 MiB each leave the avatar store small:
// each is refused before it is decoded.
void TestServicePictures::screenGifsInTheAvatarStore()
{
    Standin::StandinService service;
    QVERIFY(service.start());
    CloudAvatarStore &store = CloudAvatarStore::instance();
    store.clear();
    QSignalSpy stored(&store, &CloudAvatarStore::avatarStored);
    QSignalSpy failed(&store, &CloudAvatarStore::avatarFailed);
    QObject requester;
    const qint64 before = residentBytes();
    QVERIFY(before > 0);
    for (int i = 0; i < 20; ++i) {
        const QUrl url = service.serveBytes(QStringLiteral("/screens/%1.gif").arg(i), gifWithScreen(5792, 5792),
                                            "image/gif");
        store.fetch(url.toString(), &requester);
        QTRY_COMPARE_WITH_TIMEOUT(stored.size() + failed.size(), i + 1, 10000);
        // One at a time, so a store that keeps them fails at the first
        // rather than take gigabytes.
        const qint64 grown = residentBytes() - before;
        QVERIFY2(grown < 100 * 1024 * 1024, qPrintable(QStringLiteral("grew %1 MiB by %2 pictures")
                                                           .arg(grown >> 20)
                                                           .arg(i + 1)));
    }
    store.clear();
}

void TestServicePictures::aReaderLargerThanItsHeaderIsScaledDown_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("most");
    QTest::newRow("fitted in") << int(Qt::KeepAspectRatio) << QSize(96, 96);
    QTest::newRow("filled") << int(Qt::KeepAspectRatioByExpanding) << QSize(96, 96);
    QTest::newRow("exact") << int(Qt::IgnoreAspectRatio) << QSize(96, 96);
    QTest::newRow("as it is") << -1 << QSize(8, 8);
}

void TestServicePictures::aReaderLargerThanItsHeaderIsScaledDown()
{
    QFETCH(int, mode);
    QFETCH(QSize, most);
    const QByteArray lying = "LYINGPIC" + QByteArray(64, '\0');
    QCOMPARE(ServicePicture::readHeader(lying).size, QSize(8, 8));
    QVERIFY(ServicePicture::readHeader(lying).accepted);
    const QImage image = mode < 0 ? ServicePicture::decode(lying)
                                  : ServicePicture::decode(lying, QSize(96, 96), Qt::AspectRatioMode(mode));
    QVERIFY(!image.isNull());
    QVERIFY2(image.width() <= most.width() && image.height() <= most.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())));
}

QTEST_MAIN(TestServicePictures)
#include "tst_ServicePictures.moc"
