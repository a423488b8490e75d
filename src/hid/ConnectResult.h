#pragma once

#include <QString>

namespace HIDTypes {

// The handle of an opened device travels in deviceHandleChanged, not here.
struct ConnectResult
{
    bool success = false;
    QString message; // empty on success
};

} // namespace HIDTypes
