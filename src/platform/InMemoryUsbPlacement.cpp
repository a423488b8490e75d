/*
 * Keeps places in a map under a mutex. Setting, removing and looking up all pass the path through
 * hidOpenPath() first, so different spellings that it maps to one path share an entry.
 */
#include "platform/InMemoryUsbPlacement.h"

#include "platform/DevicePath.h"

namespace Platform {

void InMemoryUsbPlacement::setPlace(const std::string &node, const std::string &place)
{
    std::lock_guard lock(m_mutex);
    m_places[hidOpenPath(node)] = place;
}

void InMemoryUsbPlacement::removePlace(const std::string &node)
{
    std::lock_guard lock(m_mutex);
    m_places.erase(hidOpenPath(node));
}

std::string InMemoryUsbPlacement::placeOf(const std::string &hidPath) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_places.find(hidOpenPath(hidPath));
    return it == m_places.end() ? std::string() : it->second;
}

} // namespace Platform
