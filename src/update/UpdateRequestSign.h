#pragma once

#include <QByteArray>
#include <QString>

namespace RemoteUpdate {

// The "sign" header of the update check: lower-case hex HMAC-SHA1 of the
// key followed by the timestamp, under the key. Empty without a key.
QString updateRequestSign(const QByteArray &key, const QString &timestamp);

} // namespace RemoteUpdate
