/*
 * Asks the HID backend for a connection, which replaces any earlier one.
 */
#include "libcorant/UsbDevice.h"

namespace Corant {

bool UsbDevice::open(const std::string &devicePath)
{
    m_connection = hidBackend()->open(devicePath);
    return m_connection != nullptr;
}

} // namespace Corant
