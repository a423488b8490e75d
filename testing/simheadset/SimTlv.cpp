/*
 * Appends type-length-value items to a byte array with put(), and parses such an array with
 * split() into a list that find() searches.
 */
#include "SimTlv.h"

namespace SimHeadset::SimTlv {

// The length is stored in one byte, so a value may have at most 255 bytes.
void put(QByteArray &out, quint8 type, const QByteArray &value)
{
    out.append(char(type));
    out.append(char(quint8(value.size())));
    out.append(value);
}

// Empty input gives an empty list, not nullopt. The bytes 01 02 AA fail: the header promises two
// bytes and one is left.
std::optional<QList<Item>> split(const QByteArray &bytes)
{
    QList<Item> items;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 2)
            return std::nullopt;
        const quint8 type = quint8(bytes[at]);
        const int length = quint8(bytes[at + 1]);
        if (bytes.size() - at - 2 < length)
            return std::nullopt;
        items.append({type, bytes.mid(at + 2, length)});
        at += 2 + length;
    }
    return items;
}

std::optional<QByteArray> find(const QList<Item> &items, quint8 type)
{
    for (const Item &item : items)
        if (item.first == type)
            return item.second;
    return std::nullopt;
}

} // namespace SimHeadset::SimTlv
