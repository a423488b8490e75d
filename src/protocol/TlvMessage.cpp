/*
 * Splits a byte string into type-length-value items and decodes or builds single items. parse()
 * must run before find() or items() gives anything, and it is all or nothing: on an error the
 * items found so far are cleared and m_error tells why. Empty input parses to an empty list.
 */
#include "protocol/TlvMessage.h"

namespace HeadsetProtocol {

bool TlvMessage::parse()
{
    m_items.clear();
    m_error.clear();
    const qsizetype size = m_raw.size();
    qsizetype pos = 0;
    while (pos < size) {
        // A lone byte cannot hold type and length. For 01 01 00 04 the loop stops at offset 3, and
        // the check after it reports the error.
        if (size - pos < 2)
            break;
        const quint8 type = quint8(m_raw[pos]);
        const quint8 length = quint8(m_raw[pos + 1]);
        const qsizetype available = size - pos - 2;
        if (length > available) {
            m_error = QStringLiteral("TLV value length exceeds available data. Type:0x%1 Required:%2 Available:%3")
                          .arg(type, 0, 16).arg(length).arg(available);
            m_items.clear();
            return false;
        }
        m_items.append(TlvItem{type, length, m_raw.mid(pos + 2, length)});
        pos += 2 + length;
    }
    if (pos != size) {
        m_error = QStringLiteral("Incomplete TLV header at offset %1").arg(pos);
        m_items.clear();
        return false;
    }
    return true;
}

std::optional<TlvItem> TlvMessage::find(quint8 type) const
{
    for (const TlvItem &item : m_items) {
        if (item.type == type)
            return item;
    }
    return std::nullopt;
}

QString TlvMessage::decodeString(const TlvItem &item)
{
    QByteArray bytes = item.value.left(qMin<qsizetype>(item.length, item.value.size()));
    // Trailing zeros are cut first; text then ends at the first zero left, so 41 00 42 gives "A".
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QList<quint16> TlvMessage::toUInt16List(const TlvItem &item)
{
    QList<quint16> values;
    // An odd size is refused whole with an empty list; otherwise bytes pair low first, 34 12
    // giving 0x1234.
    if (item.value.size() % 2 != 0)
        return values;
    values.reserve(item.value.size() / 2);
    for (qsizetype i = 0; i + 1 < item.value.size(); i += 2)
        values.append(quint16(quint8(item.value[i]) | (quint8(item.value[i + 1]) << 8)));
    return values;
}

QList<quint8> TlvMessage::toBytes(const TlvItem &item)
{
    QList<quint8> values;
    values.reserve(item.value.size());
    for (char c : item.value)
        values.append(quint8(c));
    return values;
}

void TlvMessage::appendItem(QByteArray &out, quint8 type, const QByteArray &value)
{
    // The length field is one byte, so a longer value would not match it.
    const QByteArray v = value.left(255);
    out += char(type);
    out += char(quint8(v.size()));
    out += v;
}

} // namespace HeadsetProtocol
