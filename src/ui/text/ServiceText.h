#pragma once

#include <QString>

// Texts from the service reach the screen only as a bounded prefix: a name
// of one letter and a hundred thousand combining marks is one glyph to the
// eye but costs seconds to shape and measure, so no place lays out more of
// a service text than this.
namespace ServiceText {

// More than any card, title or note shows.
inline constexpr qsizetype kPrefixLength = 1024;

// The part that is laid out: at most maxLength UTF-16 units, never ending
// inside a surrogate pair. A long page takes a larger bound of its own.
QString prefix(const QString &text, qsizetype maxLength = kPrefixLength);

// What a place shows: the prefix, ending in "…" when the text was cut.
QString shown(const QString &text, qsizetype maxLength = kPrefixLength);

} // namespace ServiceText
