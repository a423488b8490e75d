/*
 * Converts equalizer settings to and from TLV items and checks their ranges. Writing is strict:
 * toTlv returns an empty array for anything isValid refuses. Reading is lenient: fromTlv gives up
 * only on a bad index or a missing band count and otherwise returns what it could read, so a
 * caller who needs sound data must ask isValid. Numbers stay in the wire's whole units and are
 * divided only for log text. bandCount sets the length of every list.
 */
#include "protocol/EQData.h"

#include <QDebug>

namespace HeadsetProtocol {

namespace {

// With allowEmpty, an empty list counts as not given and passes for any band count.
template <typename List>
bool sizeMatches(const List &list, int bandCount, const char *what, bool allowEmpty)
{
    if ((allowEmpty && list.isEmpty()) || list.size() == bandCount)
        return true;
    qWarning() << what << list.size() << "vs band count" << bandCount;
    return false;
}

// Writes each value low byte first: 1000 (0x03E8) becomes E8 03.
QByteArray u16List(const QList<quint16> &values)
{
    QByteArray out;
    out.reserve(values.size() * 2);
    for (quint16 v : values) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    }
    return out;
}

} // namespace

bool EQData::isValid() const
{
    // Refuses 0 and the gap from 156 to 254.
    if (!((index >= 1 && index <= 155) || index == 255)) {
        qWarning() << "Invalid EQ index:" << index
                   << "(preset 1-10, game 11-99, custom 100-155, mobile 0xFF)";
        return false;
    }
    if (bandCount < 6 || bandCount > 10) {
        qWarning() << "Invalid band count:" << bandCount << "(should be 6-10)";
        return false;
    }
    // The frequencies are the one list that must be there. The band count is at least 6 by now, so
    // an empty frequency list cannot match it.
    if (!sizeMatches(frequencies, bandCount, "Frequencies array size mismatch:", false)
        || !sizeMatches(gains, bandCount, "Gains array size mismatch:", true)
        || !sizeMatches(qValues, bandCount, "Q values array size mismatch:", true)
        || !sizeMatches(filterTypes, bandCount, "Filter types array size mismatch:", true))
        return false;
    for (int i = 0; i < frequencies.size(); ++i) {
        if (frequencies[i] < 20 || frequencies[i] > 20000) {
            qWarning() << "Invalid frequency at index" << i << ":" << frequencies[i] << "Hz";
            return false;
        }
    }
    for (int i = 0; i < gains.size(); ++i) {
        // Gains are in hundredths of a dB, so the limit of 1200 is 12 dB.
        if (gains[i] < -1200 || gains[i] > 1200) {
            qWarning() << "Invalid gain at index" << i << ":" << gains[i] / 100.0 << "dB";
            return false;
        }
    }
    for (int i = 0; i < qValues.size(); ++i) {
        // Q is in hundredths as well: 10 to 1000 means 0.1 to 10.
        if (qValues[i] < 10 || qValues[i] > 1000) {
            qWarning() << "Invalid Q value at index" << i << ":" << qValues[i] / 100.0;
            return false;
        }
    }
    for (int i = 0; i < filterTypes.size(); ++i) {
        if (filterTypes[i] < 1 || filterTypes[i] > 5) {
            qWarning() << "Invalid filter type at index" << i << ":" << filterTypes[i] << "(should be 0x01-0x05)";
            return false;
        }
    }
    // Total gain is in tenths of a dB: 120 is 12 dB, which still fits the single signed byte it is
    // sent in.
    if (totalGain < -120 || totalGain > 120) {
        qWarning() << "Invalid total gain:" << totalGain / 10.0 << "dB";
        return false;
    }
    return true;
}

QByteArray EQData::toTlv() const
{
    // Checked first, since the index and band count are cut to one byte each below.
    if (!isValid()) {
        qWarning() << "Cannot convert invalid EQData to TLV";
        return {};
    }
    QByteArray out;
    TlvMessage::appendItem(out, 0x01, QByteArray(1, char(index)));
    TlvMessage::appendItem(out, 0x02, QByteArray(1, char(bandCount)));
    if (!frequencies.isEmpty())
        TlvMessage::appendItem(out, 0x03, u16List(frequencies));
    if (!gains.isEmpty()) {
        QList<quint16> raw;
        // A negative gain goes out in two's complement: -300 (-3 dB) becomes 0xFED4, sent as D4
        // FE. After isValid the bounds change nothing.
        for (qint16 g : gains)
            raw.append(quint16(qint16(qBound<int>(-1200, g, 1200))));
        TlvMessage::appendItem(out, 0x04, u16List(raw));
    }
    if (!qValues.isEmpty()) {
        QList<quint16> raw;
        for (quint16 q : qValues)
            raw.append(quint16(qBound<int>(10, q, 1000)));
        TlvMessage::appendItem(out, 0x05, u16List(raw));
    }
    if (!filterTypes.isEmpty()) {
        QByteArray raw;
        for (quint8 t : filterTypes)
            raw += char(t);
        TlvMessage::appendItem(out, 0x06, raw);
    }
    // Zero is left out of the message; -35 (-3.5 dB) goes out as the byte 0xDD.
    if (totalGain != 0)
        TlvMessage::appendItem(out, 0x07, QByteArray(1, char(qint8(qBound<int>(-120, totalGain, 120)))));
    return out;
}

std::optional<EQData> EQData::fromTlv(const TlvMessage &message)
{
    EQData eq;
    const auto indexItem = message.find(0x01);
    // Both the stated length and the bytes really present must be one.
    if (!indexItem || indexItem->length != 1 || indexItem->value.size() != 1) {
        qWarning() << "Missing or invalid EQ index (Type 0x01, expect length 1)";
        return std::nullopt;
    }
    eq.index = quint8(indexItem->value[0]);
    const auto bandItem = message.find(0x02);
    if (!bandItem) {
        qWarning() << "Missing band count (Type 0x02)";
        return std::nullopt;
    }
    // An empty item gives 0 bands, which isValid refuses later, but the result is still returned.
    eq.bandCount = bandItem->value.isEmpty() ? 0 : quint8(bandItem->value[0]);

    if (const auto item = message.find(0x03)) {
        const QList<quint16> list = TlvMessage::toUInt16List(*item);
        // A list of the wrong length is dropped whole, as its values could not be matched to
        // bands. Without frequencies the result then fails isValid.
        if (list.size() == eq.bandCount)
            eq.frequencies = list;
        else
            qWarning() << "Frequency array size mismatch:" << list.size() << "vs" << eq.bandCount;
    }
    if (const auto item = message.find(0x04)) {
        const QList<quint16> list = TlvMessage::toUInt16List(*item);
        if (list.size() == eq.bandCount) {
            // Reads the 16 bits as signed again: 0xFED4 gives -300.
            for (quint16 v : list)
                eq.gains.append(qint16(v));
        } else {
            qWarning() << "Gains array size mismatch:" << list.size() << "vs" << eq.bandCount;
        }
    }
    // Two bytes per band, so 10 bands need 20 bytes. Here and for the filter types, a wrong length
    // leaves the list empty without a warning.
    if (const auto item = message.find(0x05); item && item->value.size() == 2 * eq.bandCount)
        eq.qValues = TlvMessage::toUInt16List(*item);
    if (const auto item = message.find(0x06); item && item->value.size() == eq.bandCount)
        eq.filterTypes = TlvMessage::toBytes(*item);
    // The byte is signed: 0xDD gives -35. The clamp turns 0x80 (-128) into -120, so a received
    // total gain stays within the range isValid accepts.
    if (const auto item = message.find(0x07); item && item->value.size() == 1)
        eq.totalGain = qint16(qBound<int>(-120, qint8(item->value[0]), 120));

    if (!eq.isValid())
        qWarning() << "Parsed EQData failed validation, but returning parsed data";
    return eq;
}

} // namespace HeadsetProtocol
