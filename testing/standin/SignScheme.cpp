/*
 * Recomputes the signature a request should carry, choosing the input text and hash by scheme, and
 * hashes passwords with the same keyed helper. Results are lower-case hex, except for a fixed
 * value or an empty string.
 */
#include "standin/SignScheme.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace Standin {

namespace {

QString hmac(const QString &message, const QString &key)
{
    // Without a key the result is empty rather than a hash under an empty key.
    if (key.isEmpty())
        return QString();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

QString expectedSignature(const SigningConfig &c, const QString &path, const QString &timestamp)
{
    switch (c.scheme) {
    case SignScheme::HmacSha1:
        return hmac(path + timestamp, c.key);
    case SignScheme::KeyPlusTimestampHmac:
        return hmac(c.key + timestamp, c.key);
    case SignScheme::Md5Timestamp:
        return md5(timestamp);
    case SignScheme::CustomFormula:
        // Without a custom key this gives the same result as Md5Timestamp, and the path no longer
        // matters.
        return c.customKey.isEmpty() ? md5(timestamp) : md5(path + timestamp + c.customKey);
    case SignScheme::FixedValue:
        return c.fixedValue;
    case SignScheme::None:
        return QString();
    }
    return QString();
}

// Depends on the key alone, whichever scheme is set.
QString passwordHash(const SigningConfig &c, const QString &password) { return hmac(password, c.key); }

} // namespace Standin
