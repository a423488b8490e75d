#pragma once

#include "net/TransferLimits.h"

#include <QPixmap>
#include <QSize>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Where the account pages take an avatar picture from: an http or https
// address (any case), fetched with a size cap, or a picture built into the
// program. A local path named by the service is never opened.
namespace AvatarSource {

// A body larger than this is not an avatar: its download is aborted.
constexpr qint64 kMaxAvatarBytes = kMaxReplyBytes;

QString defaultAvatarPath();
bool isRemote(const QString &address);
// A GET of a picture that follows only redirects that are no less safe and
// ends once the declared or received size passes kMaxAvatarBytes.
QNetworkReply *fetch(QNetworkAccessManager *network, const QString &address);
// The picture of a finished reply, decoded on a worker at `shown` and
// handed to `done` on `context`'s thread while `context` lives; null on an
// error or an oversized, refused or undecodable body. The reply is left to
// the caller.
void readPicture(QNetworkReply *reply, const QSize &shown, QObject *context,
                 std::function<void(const QPixmap &)> done);
// A built-in picture (":/" or "qrc:"); null for anything else.
QPixmap loadLocal(const QString &path);

// `source` covering a circle of `size` logical pixels, drawn at
// `devicePixelRatio` (at least 1); null for a null source or a size below 1.
QPixmap makeRoundPixmap(const QPixmap &source, int size, double devicePixelRatio);

} // namespace AvatarSource
