#pragma once

#include "platform/UsbPlacement.h"

#include <map>
#include <mutex>

namespace Platform {

// Places set by hand, by node: the simulated bus puts its devices here.
class InMemoryUsbPlacement final : public UsbPlacement
{
public:
    void setPlace(const std::string &node, const std::string &place);
    void removePlace(const std::string &node);

    std::string placeOf(const std::string &hidPath) const override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_places;
};

} // namespace Platform
