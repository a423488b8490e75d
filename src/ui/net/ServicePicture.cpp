/*
 * Turns untrusted picture bytes into an image no larger than needed, either at once or on a small
 * thread pool. A decode runs in two passes over the same bytes: the first reads format and size
 * and may refuse, the second decodes and then corrects the size of what came back. The deferred
 * variants queue that same decode behind a promise, and whenDecoded() brings the result back to
 * the thread of a context object. The pool and the count of pending jobs are shared by all
 * callers.
 */
#include "ui/net/ServicePicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace ServicePicture {

namespace {

bool isAcceptedFormat(const QByteArray &format)
{
    // Readers that fail on a short body rather than pass it as a picture.
    static const QList<QByteArray> accepted = {"png", "jpeg", "jpg", "gif", "webp", "ppm", "pgm", "pbm"};
    return accepted.contains(format.toLower());
}

// Pictures decode beside the GUI thread, a few at a time.
QThreadPool *decodePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
        return p;
    }();
    return pool;
}

// Raised by the thread that queues a job and lowered by the worker that ends it, hence atomic.
std::atomic<int> g_pending{0};

// QPromise can only be moved, while the pool's job may need copying, so the promise sits behind a
// shared pointer. The count goes up before the job is queued; otherwise a fast worker could take
// it below zero.
QFuture<QImage> runLater(std::function<QImage()> work)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    ++g_pending;
    decodePool()->start([promise, work = std::move(work)] {
        // A cancelled job skips the work but still finishes, so its watcher is told and the count
        // goes down.
        if (!promise->isCanceled())
            promise->addResult(work());
        promise->finish();
        --g_pending;
    });
    return future;
}

bool withinLimits(const QSize &size, const ServicePictureLimits &limits)
{
    // The product is taken in 64 bits because wide limits could overflow an int. With the default
    // limits 4096 x 4096 just passes.
    return size.isValid() && !size.isEmpty() && size.width() <= limits.maxEdge && size.height() <= limits.maxEdge
        && qint64(size.width()) * size.height() <= limits.maxPixels;
}

// Qt's GIF reader allocates the logical screen the file names (bytes 6 to
// 9), whatever size its first frame has.
QSize gifScreenSize(const QByteArray &bytes)
{
    if (bytes.size() < 10)
        return {};
    // The cast to unsigned keeps bytes above 127 from turning negative. The low byte comes first:
    // 0x20, 0x03 gives 0x0320, or 800.
    const auto byteAt = [&bytes](int i) { return int(quint8(bytes.at(i))); };
    return QSize(byteAt(6) | (byteAt(7) << 8), byteAt(8) | (byteAt(9) << 8));
}

// The size a caller scales the picture to when it shows it: a very thin
// picture shown filled grows to a huge one.
QSize sizeAsShown(const QSize &source, const QSize &shown, Qt::AspectRatioMode mode)
{
    // A 4000 x 10 picture expanded to fill 200 x 200 becomes 80000 x 200, which fails the default
    // edge limit although its source size passes.
    return shown.isEmpty() || source.isEmpty() ? source : source.scaled(shown, mode).expandedTo(QSize(1, 1));
}

} // namespace

ServicePictureHeader readHeader(const QByteArray &bytes, const ServicePictureLimits &limits)
{
    ServicePictureHeader header;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return header;
    QImageReader reader(&buffer);
    // The bytes themselves decide the format, so a format is accepted for what the data is.
    reader.setDecideFormatFromContent(true);
    header.format = reader.format().toLower();
    if (!isAcceptedFormat(header.format))
        return header;
    header.size = reader.size();
    if (header.format == "gif")
        header.size = header.size.expandedTo(gifScreenSize(bytes));
    header.accepted = withinLimits(header.size, limits);
    return header;
}

QSize fittedSize(const QSize &source, const QSize &shown, Qt::AspectRatioMode mode)
{
    if (shown.isEmpty() || source.isEmpty())
        return source;
    const QSize fitted = source.scaled(shown, mode);
    // If either side would not shrink, the source size stands. 800 x 600 in 200 x 200 with the
    // ratio kept gives 200 x 150, while 100 x 50 stays as it is.
    if (fitted.width() >= source.width() || fitted.height() >= source.height())
        return source;
    // Integer scaling can round a thin side to zero: 4000 x 10 in 100 x 100 gives 100 x 0, raised
    // here to 100 x 1.
    return fitted.expandedTo(QSize(1, 1));
}

QImage decode(const QByteArray &bytes, const QSize &shown, Qt::AspectRatioMode mode,
              const ServicePictureLimits &limits)
{
    const ServicePictureHeader header = readHeader(bytes, limits);
    // Exactly `shown` is the caller's own choice; any other mode takes the
    // picture's shape, and a thin one grows past what was asked.
    if (!header.accepted
        || (mode != Qt::IgnoreAspectRatio && !withinLimits(sizeAsShown(header.size, shown, mode), limits)))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, header.format);
    const QSize target = fittedSize(header.size, shown, mode);
    if (target != header.size)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    // A reader may return more than its header told or than it was asked:
    // never keep more than either.
    if (image.width() > header.size.width() || image.height() > header.size.height())
        image = image.scaled(header.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize fitted = fittedSize(image.size(), shown, mode);
    if (fitted != image.size())
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The one step that may enlarge: fittedSize() leaves 100 x 50 alone for a shown size of 200 x
    // 200, and this stretches it to fit exactly.
    if (mode == Qt::IgnoreAspectRatio && !shown.isEmpty() && image.size() != shown)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QFuture<QImage> decodeLater(const QByteArray &bytes, const QSize &shown, Qt::AspectRatioMode mode,
                            const ServicePictureLimits &limits)
{
    // Everything is captured by value, since the caller's references may be gone when the worker
    // runs.
    return runLater([bytes, shown, mode, limits] { return decode(bytes, shown, mode, limits); });
}

QFuture<QImage> decodeFileLater(const QString &path, qint64 maxBytes, const QSize &shown, Qt::AspectRatioMode mode,
                                const ServicePictureLimits &limits)
{
    return runLater([path, maxBytes, shown, mode, limits]() -> QImage {
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink() || info.size() > maxBytes)
            return {};
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The file may have grown since its size was checked, so the read is bounded too, with one
        // byte extra to notice it.
        const QByteArray bytes = file.read(maxBytes + 1);
        if (bytes.size() > maxBytes)
            return {};
        return decode(bytes, shown, mode, limits);
    });
}

int pendingDecodes()
{
    return g_pending.load();
}

// The context is both the watcher's parent and the receiver of the connection, so destroying it
// drops the callback. A cancelled future never calls `done`; one that ends without a result passes
// a null image.
void whenDecoded(QObject *context, const QFuture<QImage> &future, std::function<void(const QImage &)> done)
{
    auto *watcher = new QFutureWatcher<QImage>(context);
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, context, [watcher, done = std::move(done)] {
        const QFuture<QImage> f = watcher->future();
        watcher->deleteLater();
        if (!f.isCanceled() && f.resultCount() > 0)
            done(f.result());
        else if (!f.isCanceled())
            done(QImage());
    });
    // Set after the connection is made, so that the end of a future already finished is not
    // missed.
    watcher->setFuture(future);
}

} // namespace ServicePicture
