/*
 * Closes the device session and clears the active path under the owner's lock, while the last
 * online path stays for a later lookup.
 */
#include "ota/engine/OtaSessionLink.h"

#include "ota/engine/OtaExecutor.h"

namespace OtaModule {

void OtaSessionLink::closeSession()
{
    if (executor)
        executor->close();
    if (!activePath)
        return;
    if (pathMutex) {
        std::lock_guard lock(*pathMutex);
        activePath->clear();
    } else {
        activePath->clear();
    }
}

std::string OtaSessionLink::lastOnlinePathCopy() const
{
    if (!lastOnlinePath)
        return {};
    // With no mutex the copy is made unlocked.
    if (!pathMutex)
        return *lastOnlinePath;
    std::lock_guard lock(*pathMutex);
    return *lastOnlinePath;
}

} // namespace OtaModule
