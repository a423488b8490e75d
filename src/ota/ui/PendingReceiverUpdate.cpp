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
    return p;
}

void PendingReceiverUpdate::save() const
{
    QSettings s;
    s.beginGroup(QLatin1String(kGroup));
    s.setValue(QStringLiteral("url"), downloadUrl);
    s.setValue(QStringLiteral("version"), targetVersion);
    s.setValue(QStringLiteral("productId"), productId);
    s.setValue(QStringLiteral("deviceId"), deviceId);
    s.endGroup();
    s.sync();
}

void PendingReceiverUpdate::clear()
{
    QSettings s;
    s.remove(QLatin1String(kGroup));
    s.sync();
}

} // namespace OtaModule
