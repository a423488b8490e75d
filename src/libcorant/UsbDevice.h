#pragma once

#include "libcorant/HidBackend.h"

#include <memory>
#include <string>

namespace Corant {

// The opened interface of the receiver, shared by the executor and its I/O
// thread; closing happens when the last owner lets go.
class UsbDevice
{
public:
    bool open(const std::string &devicePath);
    bool isOpen() const { return m_connection != nullptr; }
    HidConnection *connection() const { return m_connection.get(); }

private:
    std::unique_ptr<HidConnection> m_connection;
};

} // namespace Corant
