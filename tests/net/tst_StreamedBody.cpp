#include "ResidentMemory.h"
#include "net/BoundedHttpReply.h"
#include "net/BoundedNetworkAccessManager.h"
#include "net/StreamedBodyFile.h"
#include "standin/StandinService.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// A body streamed to its file: the peer is read no faster than the file is
// written, so a fast peer and a slow disk hold little memory, and the file
// committed is the body, its SHA-256 taken on the way.
namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A disk slower than the peer.
class SlowFile : public QFile
{
protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        QThread::usleep(1500);
        return QFile::writeData(data, len);
    }
};

} // namespace

class TestStreamedBody : public QObject
{
    Q_OBJECT
private slots:
    void slowFileHoldsBackThePeer();
};

void TestStreamedBody::slowFileHoldsBackThePeer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("body.bin"));
    Standin::StandinService service;
    QVERIFY(service.start());
    Standin::GeneratedBody body;
    body.totalBytes = 48 * kMiB;
    const QUrl url = service.serveGenerated(QStringLiteral("/files/body.bin"), body);

    BoundedNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, body.totalBytes);
    StreamedBodyFile file(path, nullptr, [] { return std::make_unique<SlowFile>(); });
    QString why;
    QVERIFY2(file.open(&why), qPrintable(why));
    PeakMemory memory;
    auto *reply = qobject_cast<BoundedHttpReply *>(manager.get(request));
    QVERIFY(reply);
    reply->streamBodyTo(&file);
    qint64 received = 0;
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 bytes) { received = bytes; });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(received, body.totalBytes);
    QCOMPARE(reply->bytesAvailable(), qint64(0));

    QSignalSpy committed(&file, &StreamedBodyFile::committed);
    QSignalSpy failed(&file, &StreamedBodyFile::failed);
    file.commit(QByteArray::fromHex(body.sha256Hex()));
    QTRY_COMPARE_WITH_TIMEOUT(committed.count() + failed.count(), 1, 10000);
    QCOMPARE(committed.count(), 1);
    QCOMPARE(QFileInfo(path).size(), body.totalBytes);
    QVERIFY2(memory.growth() <= 16 * kMiB, qPrintable(QStringLiteral("%1 MiB").arg(memory.growth() / kMiB)));
    delete reply;
}

QTEST_GUILESS_MAIN(TestStreamedBody)
#include "tst_StreamedBody.moc"
