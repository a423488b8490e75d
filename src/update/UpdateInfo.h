#pragma once

#include <QMetaType>
#include <QString>

namespace RemoteUpdate {

// The verified update manifest.
struct UpdateInfo
{
    QString latestVersion;
    QString downloadUrl;
    QString sha256;
    QString releaseNotes;
    bool force = false;
    QString minSupportedVersion;
    QString signature;
    bool belowMinSupported = false;

    bool isBelowMinSupported(const QString &runningVersion) const;
};

// True when candidate reads as a greater version than current; false when
// either does not start with a number.
bool isNewerVersion(const QString &candidate, const QString &current);

} // namespace RemoteUpdate

Q_DECLARE_METATYPE(RemoteUpdate::UpdateInfo)
