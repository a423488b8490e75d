#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace OtaModule {

// The outcome of one run of the library, shared by every task of the run.
struct CallbackState
{
    std::atomic<bool> failed{false};
    std::atomic<int> errorCode{0};
    std::string message; // guarded by mutex
    std::mutex mutex;
};

constexpr int kHandlerThrewCode = -100000;

} // namespace OtaModule
