#pragma once

#include "libcorant/Bytes.h"

#include <atomic>
#include <memory>

namespace Corant {

enum class WriteStatus : int { Pending = 0, Written = 1, Failed = 2 };

// One complete link frame on its way to the I/O thread; the status is set
// once, by the I/O thread.
struct WriteDataRequest
{
    Bytes bytes;
    std::atomic<WriteStatus> status{WriteStatus::Pending};
};

using WriteRequestPtr = std::shared_ptr<WriteDataRequest>;

} // namespace Corant
