#pragma once

#include "platform/HidBackend.h"

#include <QMetaType>

#include <memory>

namespace HIDTypes {

// Shared owner of one opened device: the device closes when the last owner
// lets go, so a read or write in progress always finishes first. Null: no
// device.
using HidDeviceHandle = std::shared_ptr<Platform::HidDevice>;

} // namespace HIDTypes

Q_DECLARE_METATYPE(HIDTypes::HidDeviceHandle)
