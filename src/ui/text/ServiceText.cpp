#include "ui/text/ServiceText.h"

namespace ServiceText {

QString prefix(const QString &text)
{
    if (text.size() <= kPrefixLength)
        return text;
    qsizetype length = kPrefixLength;
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString shown(const QString &text)
{
    const QString head = prefix(text);
    return head.size() == text.size() ? head : head + QChar(0x2026);
}

} // namespace ServiceText
