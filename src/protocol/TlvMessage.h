#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace HeadsetProtocol {

struct TlvItem
{
    quint8 type = 0;
    quint8 length = 0;
    QByteArray value;
};

// A type-length-value list. Items follow each other without gaps; the first
// item of a type wins when a type repeats.
class TlvMessage
{
public:
    TlvMessage() = default;
    explicit TlvMessage(const QByteArray &raw) : m_raw(raw) {}

    bool parse();
    std::optional<TlvItem> find(quint8 type) const;

    const QByteArray &raw() const { return m_raw; }
    const QList<TlvItem> &items() const { return m_items; }
    const QString &error() const { return m_error; }

    static QString decodeString(const TlvItem &item);
    static QList<quint16> toUInt16List(const TlvItem &item);
    static QList<quint8> toBytes(const TlvItem &item);

    // Appends one item (type, length, value) to out; value is cut at 255.
    static void appendItem(QByteArray &out, quint8 type, const QByteArray &value);

private:
    QByteArray m_raw;
    QList<TlvItem> m_items;
    QString m_error;
};

} // namespace HeadsetProtocol
