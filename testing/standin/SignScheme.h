#pragma once

#include <QString>

namespace Standin {

// The signing schemes the service accepts, numbered as the client numbers them.
enum class SignScheme : int {
    HmacSha1 = 0,
    KeyPlusTimestampHmac = 1,
    Md5Timestamp = 2,
    CustomFormula = 3,
    FixedValue = 4,
    None = 5,
};

struct SigningConfig
{
    SignScheme scheme = SignScheme::KeyPlusTimestampHmac;
    QString key = QStringLiteral("5f4dcc3b5aa765d61d8327deb882cf99");
    QString customKey;
    QString fixedValue = QStringLiteral("000");
};

// Server-side recomputation of the "sign" header for a request path
// ("home/account/login") and its "timestamp" header.
QString expectedSignature(const SigningConfig &config, const QString &path, const QString &timestamp);
// The stored form of a password: lower-case hex HMAC-SHA1 under the key.
QString passwordHash(const SigningConfig &config, const QString &password);

} // namespace Standin
