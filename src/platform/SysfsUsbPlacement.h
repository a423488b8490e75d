#pragma once

#include "platform/UsbPlacement.h"

#include <QString>

namespace Platform {

// Places on Linux: the sysfs path (below the root) of the USB device that
// holds a hidraw node. The path names the port chain, not the ids, so it
// stays when the device re-enumerates at the same port.
class SysfsUsbPlacement final : public UsbPlacement
{
public:
    // `sysfsRoot` is "/sys" on a real machine; tests pass a fake tree.
    explicit SysfsUsbPlacement(const QString &sysfsRoot);

    std::string placeOf(const std::string &hidPath) const override;

    // The hidraw node's device below the root; empty when it is not there.
    QString hidrawDevice(const QString &hidPath) const;
    // The nearest USB device at or above a path below the root.
    QString usbDeviceHolding(const QString &pathBelowRoot) const;
    // The canonical form of a path inside the tree, or empty when it does
    // not exist or a link leads out of the tree.
    QString canonicalUnderRoot(const QString &path) const;
    const QString &root() const { return m_root; }

private:
    QString m_root;
};

} // namespace Platform
