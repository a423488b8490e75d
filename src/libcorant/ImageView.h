#pragma once

#include <cstddef>
#include <cstdint>

namespace Corant {

// A borrowed firmware image; the caller keeps it alive while the task runs.
struct ImageView
{
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;

    // True when [offset, offset + length) lies inside the image.
    bool contains(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= size && length <= size - offset;
    }
};

} // namespace Corant
