#pragma once

#include "protocol/ProtocolTypes.h"

#include <QByteArray>
#include <QString>

namespace HeadsetProtocol {

// One entry of the in-flight table: a request sent and not yet answered.
struct PendingRequest
{
    quint16 cmd = 0;
    quint8 seq = 0;
    qint64 sentAtMs = 0; // monotonic clock
    int retryCount = 0;
    CommandType type = CommandType::Request;
    QByteArray payload;
    QString info;
};

} // namespace HeadsetProtocol
