#pragma once

#include "update/UpdateInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Reading the service's update manifest and the text its signature covers.
namespace RemoteUpdate {

QJsonObject normalizeManifestObject(const QJsonObject &object);
UpdateInfo parseUpdateInfo(const QJsonObject &object, QString *error);
QByteArray manifestSigningText(const UpdateInfo &info);
// "en" or "zh", from the stored interface language.
QString currentLanguageCode();

} // namespace RemoteUpdate
