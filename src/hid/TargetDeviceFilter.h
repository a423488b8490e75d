/*
 * Selects HID devices by vendor, product, interface and usage page, each compared only if its flag
 * is set.
 */
#pragma once

#include "hid/HidDeviceInfo.h"

#include <QList>
#include <QMetaType>

namespace HIDTypes {

// A selection rule: every value whose flag is set must equal the device's.
struct TargetDeviceFilter
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    qint32 interfaceNumber = -1;
    quint16 usagePage = 0;
    // With all four flags off, as by default, the filter matches every device.
    bool matchVendorId = false;
    bool matchProductId = false;
    bool matchInterfaceNumber = false;
    bool matchUsagePage = false;

    bool matches(quint16 deviceVendorId, quint16 deviceProductId, qint32 deviceInterface,
                 quint16 deviceUsagePage) const
    {
        // With vendorId 5 and only matchVendorId set, any product of vendor 5 passes.
        return (!matchVendorId || vendorId == deviceVendorId)
            && (!matchProductId || productId == deviceProductId)
            && (!matchInterfaceNumber || interfaceNumber == deviceInterface)
            && (!matchUsagePage || usagePage == deviceUsagePage);
    }
    bool matches(const HidDeviceInfo &d) const
    {
        return matches(d.vendorId, d.productId, d.interfaceNumber, d.usagePage);
    }

    // Compares the values of unset flags too, so two filters that select the same devices can
    // still differ.
    friend bool operator==(const TargetDeviceFilter &, const TargetDeviceFilter &) = default;
};

} // namespace HIDTypes

Q_DECLARE_METATYPE(HIDTypes::TargetDeviceFilter)
