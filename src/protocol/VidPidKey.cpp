/*
 * Reduces a HID device path to a fixed text key for comparison.
 */
#include "protocol/VidPidKey.h"

#include "platform/DevicePath.h"

namespace {

const QString kReceiverKey = QStringLiteral("vid_0124&pid_ef01");

} // namespace

QString normalizeVidPidKey(const QString &deviceId)
{
    const auto ids = Platform::parseHidPathIds(deviceId.toStdString());
    if (!ids)
        return {};
    // Padding to four hex digits makes 0x124 read 0124, the form kReceiverKey uses.
    return QStringLiteral("vid_%1&pid_%2")
        .arg(ids->vendorId, 4, 16, QLatin1Char('0'))
        .arg(ids->productId, 4, 16, QLatin1Char('0'));
}

bool isReceiverDeviceId(const QString &deviceId)
{
    return normalizeVidPidKey(deviceId).compare(kReceiverKey, Qt::CaseInsensitive) == 0;
}
