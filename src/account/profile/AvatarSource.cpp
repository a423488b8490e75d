/*
 * Turns an avatar address into a picture ready to show. A remote address goes through fetch and,
 * once the reply has finished, readPicture; another address goes through loadLocal.
 * makeRoundPixmap then cuts the result into a circle. Failures come out as null pixmaps, which a
 * caller can replace with the picture at defaultAvatarPath.
 */
#include "account/profile/AvatarSource.h"

#include "net/BoundedNetworkAccessManager.h"
#include "ui/net/ServicePicture.h"
#include "ui/widgets/RoundedAvatar.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace AvatarSource {

QString defaultAvatarPath()
{
    return QStringLiteral(":/images/personalheadPortrait.png");
}

bool isRemote(const QString &address)
{
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QNetworkReply *fetch(QNetworkAccessManager *network, const QString &address)
{
    QNetworkRequest request{QUrl(address)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, kMaxAvatarBytes);
    request.setAttribute(BoundedNetworkAccessManager::TransferKindAttribute, int(TransferKind::Picture));
    return network->get(request);
}

void readPicture(QNetworkReply *reply, const QSize &shown, QObject *context, std::function<void(const QPixmap &)> done)
{
    // A failed reply is treated as an empty body. In both cases done runs before readPicture
    // returns, while a decoded picture arrives later.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->read(kMaxAvatarBytes) : QByteArray();
    if (body.isEmpty()) {
        done(QPixmap());
        return;
    }
    ServicePicture::whenDecoded(context,
                                ServicePicture::decodeLater(body, shown, Qt::KeepAspectRatioByExpanding),
                                [done = std::move(done)](const QImage &image) { done(QPixmap::fromImage(image)); });
}

QPixmap loadLocal(const QString &path)
{
    if (!path.startsWith(QLatin1String(":/")) && !path.startsWith(QLatin1String("qrc:/"), Qt::CaseInsensitive))
        return QPixmap();
    // QPixmap opens built-in files by their ":/" form, so "qrc:/images/a.png" drops three
    // characters and becomes ":/images/a.png".
    return QPixmap(path.startsWith(QLatin1Char(':')) ? path : path.mid(3));
}

QPixmap makeRoundPixmap(const QPixmap &source, int size, double devicePixelRatio)
{
    if (source.isNull() || size <= 0)
        return QPixmap();
    // Drawn at device pixels so the circle stays sharp on a scaled screen.
    const double ratio = qMax(1.0, devicePixelRatio);
    // Size 96 at ratio 1.25 gives 120 device pixels; setting the ratio on the result makes it
    // measure 96 logical pixels again.
    const int side = qMax(1, int(std::lround(size * ratio)));
    QPixmap result = roundedAvatar(source, QSize(side, side));
    result.setDevicePixelRatio(ratio);
    return result;
}

} // namespace AvatarSource
