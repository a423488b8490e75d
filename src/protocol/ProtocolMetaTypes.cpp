/*
 * Makes the protocol's value types known to Qt's meta-type system, so that queued signals can copy
 * them from one thread to another.
 */
#include "protocol/ProtocolMetaTypes.h"

#include <QMetaType>

namespace HeadsetProtocol {

void registerMetaTypes()
{
    // The integer lines add typedef spellings as names for types Qt has built in, since a signal's
    // signature carries the spelling used in its declaration.
    qRegisterMetaType<quint8>("quint8");
    qRegisterMetaType<quint16>("quint16");
    qRegisterMetaType<qint8>("int8_t");
    qRegisterMetaType<qint16>("int16_t");
    qRegisterMetaType<ResponseStatus>("HeadsetProtocol::ResponseStatus");
    qRegisterMetaType<CommandType>("HeadsetProtocol::CommandType");
    qRegisterMetaType<ConnectionInfo>("HeadsetProtocol::ConnectionInfo");
    qRegisterMetaType<BatteryInfo>("HeadsetProtocol::BatteryInfo");
    qRegisterMetaType<FirmwareInfo>("HeadsetProtocol::FirmwareInfo");
    qRegisterMetaType<DeviceIdInfo>("HeadsetProtocol::DeviceIdInfo");
    qRegisterMetaType<EQData>("HeadsetProtocol::EQData");
    qRegisterMetaType<SurroundSoundConfig>("HeadsetProtocol::SurroundSoundConfig");
    qRegisterMetaType<DeviceInfo>("HeadsetProtocol::DeviceInfo");
    qRegisterMetaType<NotifyNameAndHeadsetFirmware>("HeadsetProtocol::NotifyNameAndHeadsetFirmware");
}

} // namespace HeadsetProtocol
