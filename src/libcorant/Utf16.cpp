/*
 * Decodes UTF-8 one sequence at a time and writes each code point as one or two UTF-16 units.
 */
#include "libcorant/Utf16.h"

namespace Corant {

std::vector<std::uint16_t> utf8ToWide(const char *text, std::size_t length)
{
    std::vector<std::uint16_t> out;
    // Enough in every case: no input byte yields more than one unit, and four bytes yield two.
    out.reserve(length);
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char c = s[i];
        std::uint32_t cp;
        std::size_t extra;
        std::uint32_t min;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // `min` is the smallest value that needs this many bytes, so an overlong form such as
            // C0 80 is refused below.
            cp = c & 0x1F, extra = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, extra = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, extra = 3, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j <= extra && i + j < length && (s[i + j] & 0xC0) == 0x80; ++j)
            cp = (cp << 6) | (s[i + j] & 0x3F);
        // `j` is still within `extra` when the sequence was cut short.
        if (j <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            i += j; // the lead byte and the continuation bytes it took
            continue;
        }
        i += j;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which gives the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

} // namespace Corant
