#pragma once

#include <QByteArray>
#include <QString>

namespace RemoteUpdate {

// RSASSA-PKCS1-v1_5 with SHA-256 over message, checked against the RSA key
// of a "PUBLIC KEY" PEM block. Anything that is not a valid signature by
// that key, a key of another kind included, is a failure.
bool verifyRsaSha256Signature(const QByteArray &publicKeyPem, const QByteArray &message,
                              const QByteArray &signature, QString *error);

// Standard Base64, strict: white space, foreign characters and misplaced
// padding fail. Returns an empty array on failure.
QByteArray decodeSignatureBase64(const QByteArray &text);

} // namespace RemoteUpdate
