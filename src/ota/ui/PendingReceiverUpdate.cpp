#include "ota/ui/PendingReceiverUpdate.h"

#include "platform/SettingsStore.h"

namespace OtaModule {

namespace {

const char *const kGroup = "Firmware/PendingReceiverUpdate";

} // namespace

PendingReceiverUpdate PendingReceiverUpdate::load()
{
    const Platform::SettingsStore &s = Platform::SettingsStore::global();
    const QString g = QLatin1String(kGroup) + QLatin1Char('/');
    PendingReceiverUpdate p;
    p.downloadUrl = s.value(g + QStringLiteral("url")).toString().trimmed();
    p.targetVersion = s.value(g + QStringLiteral("version")).toString().trimmed();
    p.productId = s.value(g + QStringLiteral("productId")).toString().trimmed();
    p.deviceId = s.value(g + QStringLiteral("deviceId")).toString().trimmed();
    p.place = s.value(g + QStringLiteral("place")).toString().trimmed();
    return p;
}

bool PendingReceiverUpdate::save() const
{
    // Called off the GUI thread, before the risky step: it waits until the
    // record is on disk.
    Platform::SettingsStore &s = Platform::SettingsStore::global();
    const QString g = QLatin1String(kGroup) + QLatin1Char('/');
    s.setValue(g + QStringLiteral("url"), downloadUrl);
    s.setValue(g + QStringLiteral("version"), targetVersion);
    s.setValue(g + QStringLiteral("productId"), productId);
    s.setValue(g + QStringLiteral("deviceId"), deviceId);
    s.setValue(g + QStringLiteral("place"), place);
    return s.flush();
}

void PendingReceiverUpdate::clear()
{
    Platform::SettingsStore::global().remove(QLatin1String(kGroup));
}

} // namespace OtaModule
