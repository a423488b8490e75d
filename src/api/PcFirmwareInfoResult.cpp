/*
 * Reads the two firmware entries of a reply, each on its own, so one bad entry does not spoil the
 * other. An entry missing its version or address as a string comes back wholly empty. The caller
 * gets an error only when neither entry is complete.
 */
#include "api/PcFirmwareInfoResult.h"

#include "api/FirmwareVersion.h"

#include <QJsonValue>

namespace EarphoneApi {

FirmwareEntry parseFirmwareEntry(const QJsonObject &entry, QString *error)
{
    const QJsonValue version = entry.value(QStringLiteral("version"));
    if (!version.isString()) {
        if (error)
            *error = QStringLiteral("Missing or invalid version");
        return {};
    }
    const QJsonValue url = entry.value(QStringLiteral("url"));
    if (!url.isString()) {
        if (error)
            *error = QStringLiteral("Missing or invalid url");
        return {};
    }
    return {normalizeFirmwareVersion(version.toString()), url.toString().trimmed()};
}

PcFirmwareInfoResult PcFirmwareInfoResult::fromJson(const QJsonObject &data, const QString &requestPid,
                                                    QString *error)
{
    PcFirmwareInfoResult result;
    result.requestPid = requestPid.trimmed();
    // Both entries write here, so when both are malformed the second reason replaces the first.
    // With a complete firmware1 and a firmware2 lacking "url", the text is set but not passed on,
    // and the caller's `error` stays untouched.
    QString sharedError;
    const QJsonValue first = data.value(QStringLiteral("firmware1"));
    if (first.isObject()) {
        const FirmwareEntry e = parseFirmwareEntry(first.toObject(), &sharedError);
        result.firmware1Version = e.version;
        result.firmware1Url = e.url;
    }
    const QJsonValue second = data.value(QStringLiteral("firmware2"));
    if (second.isObject()) {
        const FirmwareEntry e = parseFirmwareEntry(second.toObject(), &sharedError);
        result.firmware2Version = e.version;
        result.firmware2Url = e.url;
    }
    if (!result.firmware1Complete() && !result.firmware2Complete() && error)
        *error = sharedError.isEmpty() ? QStringLiteral("Missing firmware1/firmware2 in data") : sharedError;
    return result;
}

} // namespace EarphoneApi
