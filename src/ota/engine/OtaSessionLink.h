#pragma once

#include <mutex>
#include <string>

namespace OtaModule {

class OtaExecutor;

// Pointers into the manager that let the decision flow close the session;
// owns nothing.
struct OtaSessionLink
{
    OtaExecutor *executor = nullptr;
    std::string *activePath = nullptr;
    std::string *lastOnlinePath = nullptr;
    std::mutex *pathMutex = nullptr;

    void closeSession();
    std::string lastOnlinePathCopy() const;
};

} // namespace OtaModule
