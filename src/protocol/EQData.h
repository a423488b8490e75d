#pragma once

#include "protocol/TlvMessage.h"

#include <QList>
#include <QMetaType>

#include <optional>

namespace HeadsetProtocol {

// An equalizer curve in device units, as carried by SetEqData and the EQ
// items of answers and notifications.
struct EQData
{
    quint8 index = 0;          // 1-10 preset, 11-99 game, 100-155 custom, 0xFF mobile
    quint8 bandCount = 0;      // 6..10
    QList<quint16> frequencies; // Hz, 20..20000
    QList<qint16> gains;       // 0.01 dB, -1200..1200
    QList<quint16> qValues;    // Q × 100, 10..1000
    QList<quint8> filterTypes; // 1 peaking, 2 low-pass, 3 high-pass, 4 low-shelf, 5 high-shelf
    qint16 totalGain = 0;      // 0.1 dB, -120..120

    bool isValid() const;
    QByteArray toTlv() const;
    static std::optional<EQData> fromTlv(const TlvMessage &message);

    friend bool operator==(const EQData &, const EQData &) = default;
};

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::EQData)
