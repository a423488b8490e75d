#pragma once

#include "libcorant/ReadDataPackage.h"

#include <cstddef>
#include <vector>

namespace Corant {

// Turns the byte stream of received reports back into link frames. Bytes
// that start no frame (the zero fill of reports among them) are dropped; a
// frame may span any number of reports.
class LinkDeframer
{
public:
    // Appends report payload bytes and returns the frames they completed.
    std::vector<PackagePtr> feed(const std::uint8_t *bytes, std::size_t n);

    // Takes one frame off the front of the buffer; true when it did.
    bool parsePackages(PackagePtr &out);

    const Bytes &buffer() const { return m_buffer; }

private:
    void resynchronise();

    Bytes m_buffer;
};

} // namespace Corant
