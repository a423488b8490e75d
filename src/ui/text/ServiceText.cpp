/*
 * Cuts text by UTF-16 units and compares sizes afterwards to decide whether an ellipsis is due,
 * which makes a cut text up to maxLength + 1 units long.
 */
#include "ui/text/ServiceText.h"

namespace ServiceText {

QString prefix(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype length = maxLength;
    // With a bound of 1024 and a high surrogate at index 1023, 1023 units are kept.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString shown(const QString &text, qsizetype maxLength)
{
    const QString head = prefix(text, maxLength);
    return head.size() == text.size() ? head : head + QChar(0x2026);
}

} // namespace ServiceText
