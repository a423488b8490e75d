#pragma once

#include "libcorant/Bytes.h"

#include <memory>

namespace Corant {

// One received link frame.
struct ReadDataPackage
{
    int channel = 0;
    int opcode = 0;
    Bytes data;
};

using PackagePtr = std::shared_ptr<ReadDataPackage>;

} // namespace Corant
