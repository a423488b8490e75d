#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace EarphoneApi {

// The two firmware versions and download addresses the service offers for a
// product. An entry is complete when both its version and its address are set.
struct PcFirmwareInfoResult
{
    QString requestPid;
    QString firmware1Version;
    QString firmware1Url;
    QString firmware2Version;
    QString firmware2Url;

    bool firmware1Complete() const { return !firmware1Version.isEmpty() && !firmware1Url.isEmpty(); }
    bool firmware2Complete() const { return !firmware2Version.isEmpty() && !firmware2Url.isEmpty(); }

    // Reads "firmware1" and "firmware2" of a reply's data object. When neither
    // entry is complete and `error` is given, it receives the reason.
    static PcFirmwareInfoResult fromJson(const QJsonObject &data, const QString &requestPid,
                                         QString *error = nullptr);

    bool operator==(const PcFirmwareInfoResult &other) const = default;
};

struct FirmwareEntry
{
    QString version;
    QString url;
};

// One {"version", "url"} entry; on a missing or mistyped member the entry is
// empty and `error` names the member.
FirmwareEntry parseFirmwareEntry(const QJsonObject &entry, QString *error = nullptr);

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::PcFirmwareInfoResult)
