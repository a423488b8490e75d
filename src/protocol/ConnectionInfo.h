#pragma once

#include <QMetaType>
#include <QString>

namespace HeadsetProtocol {

// The handler's own identity record, filled from GetDeviceId and GetBrandInfo
// answers. identityCode is never assigned.
struct ConnectionInfo
{
    quint16 identityCode = 0;
    quint16 cid = 0;
    quint16 bid = 0;
    quint16 pid = 0;
    QString deviceId;
};

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::ConnectionInfo)
