/*
 * Turns a manifest's JSON into an UpdateInfo, rebuilds from it the text a signature covers, and
 * reduces the stored interface language to one of two codes. normalizeManifestObject settles
 * alternative key names; parseUpdateInfo reads only the main names, so an object that uses an
 * alias has to be normalized first. manifestSigningText works on the parsed values, not on the
 * received JSON.
 */
#include "update/UpdateManifest.h"

#include <QJsonValue>
#include "platform/SettingsStore.h"

namespace RemoteUpdate {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString stringMember(const QJsonObject &o, const char *name)
{
    const QJsonValue v = o.value(QLatin1String(name));
    return v.isString() ? v.toString() : QString();
}

} // namespace

QJsonObject normalizeManifestObject(const QJsonObject &object)
{
    QJsonObject out;
    for (const char *name : {"latestVersion", "minSupportedVersion", "downloadUrl", "sha256", "signature"}) {
        const QLatin1String key(name);
        if (object.contains(key))
            out.insert(key, object.value(key));
    }
    const auto carry = [&](const char *name, const char *alias) {
        const QLatin1String key(name);
        // The main name wins by being present, even when its value is null or of the wrong type.
        if (object.contains(key))
            out.insert(key, object.value(key));
        else if (object.contains(QLatin1String(alias)))
            out.insert(key, object.value(QLatin1String(alias)));
    };
    carry("force", "isForce");
    carry("releaseNotes", "versionLog");
    return out;
}

UpdateInfo parseUpdateInfo(const QJsonObject &object, QString *error)
{
    if (!object.value(QLatin1String("latestVersion")).isString()) {
        setError(error, QStringLiteral("Missing or invalid latestVersion"));
        return {};
    }
    if (!object.value(QLatin1String("downloadUrl")).isString()) {
        setError(error, QStringLiteral("Missing or invalid downloadUrl"));
        return {};
    }
    UpdateInfo info;
    info.latestVersion = stringMember(object, "latestVersion");
    info.downloadUrl = stringMember(object, "downloadUrl");
    info.sha256 = stringMember(object, "sha256");
    info.releaseNotes = stringMember(object, "releaseNotes");
    const QJsonValue force = object.value(QLatin1String("force"));
    // Only a JSON true counts; the string "true" or the number 1 leaves force false.
    info.force = force.isBool() && force.toBool();
    info.minSupportedVersion = stringMember(object, "minSupportedVersion");
    info.signature = stringMember(object, "signature");
    if (error)
        error->clear();
    return info;
}

// The order, the newlines and the spelling of the values are part of the signed bytes, so changing
// them makes existing signatures fail.
QByteArray manifestSigningText(const UpdateInfo &info)
{
    // One pass: a '%' inside a value is never substituted again.
    return QStringLiteral("latestVersion=%1\ndownloadUrl=%2\nsha256=%3\nforce=%4\nminSupportedVersion=%5\nreleaseNotes=%6")
        .arg(info.latestVersion, info.downloadUrl, info.sha256,
             info.force ? QStringLiteral("true") : QStringLiteral("false"), info.minSupportedVersion,
             info.releaseNotes)
        .toUtf8();
}

QString currentLanguageCode()
{
    const QString locale = Platform::SettingsStore::global().value(QStringLiteral("ui/locale"), QStringLiteral("zh_CN")).toString().trimmed();
    // "en_US" and "EN" both give "en"; an unset key falls back to zh_CN and gives "zh".
    return locale.startsWith(QLatin1String("en"), Qt::CaseInsensitive) ? QStringLiteral("en") : QStringLiteral("zh");
}

} // namespace RemoteUpdate
