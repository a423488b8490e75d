#pragma once

#include "hid/HidDeviceInfo.h"
#include "hid/TargetDeviceFilter.h"

#include <QList>

namespace Platform {
class HidBackend;
}

// Enumeration narrowed by the target filters; used by the scan worker on
// the hot-plug thread and by synchronous enumeration.
class HidDeviceScanner
{
public:
    // Every HID interface that at least one filter selects, each once, in
    // the backend's order; empty without filters.
    static QList<HIDTypes::HidDeviceInfo> scan(Platform::HidBackend &backend,
                                               const QList<HIDTypes::TargetDeviceFilter> &filters);
};
