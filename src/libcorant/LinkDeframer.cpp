/*
 * Collects report bytes in one buffer and cuts complete link frames from its front. Parsing
 * expects the buffer to start with the marker 4A 4C, so feed resynchronises before the first frame
 * and again after each one taken.
 */
#include "libcorant/LinkDeframer.h"

#include <algorithm>

namespace Corant {

void LinkDeframer::resynchronise()
{
    if (m_buffer.size() < 2)
        return;
    for (std::size_t i = 0; i + 1 < m_buffer.size(); ++i) {
        if (m_buffer[i] == 0x4A && m_buffer[i + 1] == 0x4C) {
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
    // Keep a trailing first half of a marker for the next report.
    const bool keepLast = m_buffer.back() == 0x4A;
    m_buffer.clear();
    if (keepLast)
        m_buffer.push_back(0x4A);
}

bool LinkDeframer::parsePackages(PackagePtr &out)
{
    if (m_buffer.size() < 8)
        return false;
    const std::size_t declared = readBe16(m_buffer.data() + 4);
    // The length field counts the opcode and the data. With a declared length of 3 the frame takes
    // 10 bytes: six of header, the opcode, two of data and the end marker at index 9.
    const std::size_t total = declared + 7;
    if (m_buffer.size() < total)
        return false;
    // A bad end marker costs the whole declared length. Bytes behind it stay buffered until the
    // next feed, which looks for a marker first.
    if (m_buffer[6 + declared] != 0xED) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(total));
        out.reset();
        return false;
    }
    auto p = std::make_shared<ReadDataPackage>();
    p->channel = m_buffer[2] >> 4;
    p->opcode = m_buffer[6];
    if (declared >= 2)
        p->data.assign(m_buffer.begin() + 7, m_buffer.begin() + 7 + static_cast<std::ptrdiff_t>(declared - 1));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(total));
    out = std::move(p);
    return true;
}

std::vector<PackagePtr> LinkDeframer::feed(const std::uint8_t *bytes, std::size_t n)
{
    std::vector<PackagePtr> frames;
    m_buffer.insert(m_buffer.end(), bytes, bytes + n);
    resynchronise();
    while (m_buffer.size() >= 8) {
        PackagePtr p;
        if (!parsePackages(p))
            break; // incomplete, or a bad end marker: the rest waits for the next report
        frames.push_back(std::move(p));
        resynchronise();
    }
    return frames;
}

} // namespace Corant
