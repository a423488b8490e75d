#include "ota/ui/PendingReceiverUpdate.h"

#include <QSettings>

namespace OtaModule {

namespace {

const char *const kGroup = "Firmware/PendingReceiverUpdate";

} // namespace

PendingReceiverUpdate PendingReceiverUpdate::load()
{
    QSettings s;
    s.beginGroup(QLatin1String(kGroup));
    PendingReceiverUpdate p;
    p.downloadUrl = s.value(QStringLiteral("url")).toString().trimmed();
    p.targetVersion = s.value(QStringLiteral("version")).toString().trimmed();
    p.productId = s.value(QStringLiteral("productId")).toString().trimmed();
    p.deviceId = s.value(QStringLiteral("deviceId")).toString().trimmed();
    p.place = s.value(QStringLiteral("place")).toString().trimmed();
    return p;
}

bool PendingReceiverUpdate::save() const
{
    // QSettings writes through a temporary file that replaces the old one.
    QSettings s;
    s.beginGroup(QLatin1String(kGroup));
    s.setValue(QStringLiteral("url"), downloadUrl);
    s.setValue(QStringLiteral("version"), targetVersion);
    s.setValue(QStringLiteral("productId"), productId);
    s.setValue(QStringLiteral("deviceId"), deviceId);
    s.setValue(QStringLiteral("place"), place);
    s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}

void PendingReceiverUpdate::clear()
{
    QSettings s;
    s.remove(QLatin1String(kGroup));
    s.sync();
}

} // namespace OtaModule
