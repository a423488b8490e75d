/*
 * Converts the equalizer item list to an EQData record and back, as the device end sees it.
 * decode() splits the list through SimTlv, reads index and band count first because the count
 * fixes the length of the other lists, and passes the finished record through acceptable().
 * encode() does no range check and leaves out lists that are empty.
 */
#include "SimEqCodec.h"

#include "SimTlv.h"

namespace SimHeadset::SimEqCodec {

namespace {

// The value must hold exactly two bytes per band, low byte first. Joining them as quint16 before
// the cast to T keeps the sign: 88 FF is 0xFF88, which as qint16 is -120.
template<typename T>
std::optional<QList<T>> words(const QByteArray &value, int count)
{
    if (value.size() != 2 * count)
        return std::nullopt;
    QList<T> out;
    for (int i = 0; i < count; ++i)
        out.append(T(quint16(quint8(value[2 * i]) | (quint8(value[2 * i + 1]) << 8))));
    return out;
}

// The inverse of words(): -120 becomes 0xFF88 and is written as 88 FF.
template<typename T>
QByteArray wordBytes(const QList<T> &values)
{
    QByteArray out;
    for (T v : values) {
        const quint16 w = quint16(v);
        out.append(char(w & 0xFF));
        out.append(char(w >> 8));
    }
    return out;
}

// The device's own limits: slot, band count, and each band's ranges.
bool acceptable(const HeadsetProtocol::EQData &eq)
{
    // Slots 1 to 155 and 0xFF pass. The loops below accept an empty list, which is how gains, Q
    // values and filter types stay optional.
    if (eq.index == 0 || (eq.index > 155 && eq.index != 0xFF) || eq.bandCount < 6 || eq.bandCount > 10)
        return false;
    for (quint16 f : eq.frequencies)
        if (f < 20 || f > 20000)
            return false;
    for (qint16 g : eq.gains)
        if (g < -1200 || g > 1200)
            return false;
    for (quint16 q : eq.qValues)
        if (q < 10 || q > 1000)
            return false;
    for (quint8 t : eq.filterTypes)
        if (t < 1 || t > 5)
            return false;
    return eq.totalGain >= -120 && eq.totalGain <= 120;
}

} // namespace

std::optional<HeadsetProtocol::EQData> decode(const QByteArray &tlvList)
{
    const auto items = SimTlv::split(tlvList);
    if (!items)
        return std::nullopt;
    const auto index = SimTlv::find(*items, 0x01);
    const auto bands = SimTlv::find(*items, 0x02);
    if (!index || index->size() != 1 || !bands || bands->size() != 1)
        return std::nullopt;
    HeadsetProtocol::EQData eq;
    eq.index = quint8((*index)[0]);
    eq.bandCount = quint8((*bands)[0]);
    const int n = eq.bandCount;
    const auto frequencies = SimTlv::find(*items, 0x03);
    // A missing item and one of the wrong length both end up as nullopt here; ten bands need 20
    // bytes.
    const auto f = frequencies ? words<quint16>(*frequencies, n) : std::nullopt;
    if (!f)
        return std::nullopt; // the device needs the frequencies
    eq.frequencies = *f;
    // This item and the ones after it may be absent, but one that is present with the wrong size
    // refuses the whole list.
    if (const auto v = SimTlv::find(*items, 0x04)) {
        const auto g = words<qint16>(*v, n);
        if (!g)
            return std::nullopt;
        eq.gains = *g;
    }
    if (const auto v = SimTlv::find(*items, 0x05)) {
        const auto q = words<quint16>(*v, n);
        if (!q)
            return std::nullopt;
        eq.qValues = *q;
    }
    if (const auto v = SimTlv::find(*items, 0x06)) {
        if (v->size() != n)
            return std::nullopt;
        for (char c : *v)
            eq.filterTypes.append(quint8(c));
    }
    if (const auto v = SimTlv::find(*items, 0x07)) {
        if (v->size() != 1)
            return std::nullopt;
        // One signed byte: 0x88 reads as -120, the lowest total gain that acceptable() lets
        // through.
        eq.totalGain = qint8((*v)[0]);
    }
    if (!acceptable(eq))
        return std::nullopt;
    return eq;
}

QByteArray encode(const HeadsetProtocol::EQData &eq)
{
    QByteArray out;
    SimTlv::put(out, 0x01, QByteArray(1, char(eq.index)));
    SimTlv::put(out, 0x02, QByteArray(1, char(eq.bandCount)));
    if (!eq.frequencies.isEmpty())
        SimTlv::put(out, 0x03, wordBytes(eq.frequencies));
    if (!eq.gains.isEmpty())
        SimTlv::put(out, 0x04, wordBytes(eq.gains));
    if (!eq.qValues.isEmpty())
        SimTlv::put(out, 0x05, wordBytes(eq.qValues));
    if (!eq.filterTypes.isEmpty()) {
        QByteArray types;
        for (quint8 t : eq.filterTypes)
            types.append(char(t));
        SimTlv::put(out, 0x06, types);
    }
    if (eq.totalGain != 0)
        SimTlv::put(out, 0x07, QByteArray(1, char(qint8(eq.totalGain))));
    return out;
}

} // namespace SimHeadset::SimEqCodec
