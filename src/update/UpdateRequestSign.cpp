/*
 * Signs a timestamp with the key serving twice: as the HMAC key and as the prefix of the message.
 */
#include "update/UpdateRequestSign.h"

#include <QMessageAuthenticationCode>

namespace RemoteUpdate {

QString updateRequestSign(const QByteArray &key, const QString &timestamp)
{
    if (key.isEmpty())
        return {};
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(key + timestamp.toUtf8(), key, QCryptographicHash::Sha1).toHex());
}

} // namespace RemoteUpdate
