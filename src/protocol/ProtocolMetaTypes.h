#pragma once

#include "protocol/BatteryInfo.h"
#include "protocol/ConnectionInfo.h"
#include "protocol/DeviceIdInfo.h"
#include "protocol/DeviceInfo.h"
#include "protocol/EQData.h"
#include "protocol/FirmwareInfo.h"
#include "protocol/NotifyNameAndHeadsetFirmware.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/SurroundSoundConfig.h"

namespace HeadsetProtocol {

// Registers every record the engine carries in queued signals; safe to call
// more than once and from any thread.
void registerMetaTypes();

} // namespace HeadsetProtocol
