/*
 * Compares dotted version strings number by number, so 1.10 counts as newer than 1.9, and answers
 * false whenever either side cannot be read as a version.
 */
#include "update/UpdateInfo.h"

#include <QVersionNumber>

namespace RemoteUpdate {

bool isNewerVersion(const QString &candidate, const QString &current)
{
    const QVersionNumber c = QVersionNumber::fromString(candidate);
    const QVersionNumber r = QVersionNumber::fromString(current);
    if (c.isNull() || r.isNull())
        return false;
    // Suffixes are dropped by fromString, so 1.2-beta and 1.2 compare equal.
    return QVersionNumber::compare(c, r) > 0;
}

bool UpdateInfo::isBelowMinSupported(const QString &runningVersion) const
{
    if (minSupportedVersion.isEmpty())
        return false;
    const QVersionNumber running = QVersionNumber::fromString(runningVersion);
    const QVersionNumber minimum = QVersionNumber::fromString(minSupportedVersion);
    if (running.isNull() || minimum.isNull())
        return false;
    return QVersionNumber::compare(running, minimum) < 0;
}

} // namespace RemoteUpdate
