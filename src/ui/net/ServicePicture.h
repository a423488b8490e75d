#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QObject;

// What a picture from the service may be before it is decoded.
struct ServicePictureLimits
{
    int maxEdge = 4096;
    qint64 maxPixels = qint64(4096) * 4096;
};

// The header of a picture from the service, read without decoding it.
struct ServicePictureHeader
{
    QByteArray format;
    QSize size;
    // A raster format this program decodes, with a size within the limits.
    bool accepted = false;
};

// One decoder for every picture that comes from the service (avatars,
// previews, preset and guide pictures). It reads the header first and
// refuses before any allocation: a vector format (its renderer may read
// what the picture names), BMP (Qt's reader passes a short body as a whole
// picture, with the rest left as whatever memory held), any format but
// PNG, JPEG, GIF, WebP and the portable pixmaps, and a size past the
// limits: the size the reader allocates (for GIF the logical screen, not
// the first frame), and the size the picture takes as shown, so a very thin
// picture shown filled counts as the huge one it becomes. Pictures are
// decoded at the size they are shown, never larger than they are, and
// whatever a reader returns is scaled down to that on the worker; with
// Qt::IgnoreAspectRatio the result is exactly `shown`.
namespace ServicePicture {

ServicePictureHeader readHeader(const QByteArray &bytes, const ServicePictureLimits &limits = {});

// The size `source` takes when fitted to `shown` by `mode`, never larger
// than `source`; `source` itself when `shown` is empty.
QSize fittedSize(const QSize &source, const QSize &shown, Qt::AspectRatioMode mode);

// Decodes here and now; a null image for anything refused or broken.
QImage decode(const QByteArray &bytes, const QSize &shown = {}, Qt::AspectRatioMode mode = Qt::KeepAspectRatio,
              const ServicePictureLimits &limits = {});

// The same on a worker thread. A future cancelled before its turn comes
// never decodes.
QFuture<QImage> decodeLater(const QByteArray &bytes, const QSize &shown = {},
                            Qt::AspectRatioMode mode = Qt::KeepAspectRatio, const ServicePictureLimits &limits = {});

// A picture file the program keeps (a cache of service pictures): read on
// the worker too, a regular file of at most `maxBytes` only.
QFuture<QImage> decodeFileLater(const QString &path, qint64 maxBytes, const QSize &shown = {},
                                Qt::AspectRatioMode mode = Qt::KeepAspectRatio,
                                const ServicePictureLimits &limits = {});

// Decodes queued or running on the workers.
int pendingDecodes();

// Runs `done` on `context`'s thread with the result of `future`, unless
// `context` is gone by then.
void whenDecoded(QObject *context, const QFuture<QImage> &future, std::function<void(const QImage &)> done);

} // namespace ServicePicture
