/*
 * Finds the HID interfaces selected by the filters in two stages: the backend is queried as
 * narrowly as the filters permit, then each record is tested against the filters in full. The
 * query merely saves work; the second stage decides, because it also takes interface number and
 * usage page into account.
 */
#include "hid/HidDeviceScanner.h"

#include "platform/HidBackend.h"

#include <algorithm>
#include <vector>

namespace {

// State and connection time keep their defaults here, as the bus does not report them.
HIDTypes::HidDeviceInfo infoOf(const Platform::HidDeviceRecord &r)
{
    HIDTypes::HidDeviceInfo info;
    info.path = QString::fromStdString(r.path);
    info.vendorId = r.vendorId;
    info.productId = r.productId;
    info.productName = QString::fromStdWString(r.productString);
    info.serialNumber = QString::fromStdWString(r.serialNumber);
    info.interfaceNumber = r.interfaceNumber;
    info.usagePage = r.usagePage;
    return info;
}

// Each id is listed once, in order of first use. A repeated id would query the bus twice and put
// the same interfaces into the result twice.
template<typename Pred, typename Value>
QList<quint16> distinctIds(const QList<HIDTypes::TargetDeviceFilter> &filters, Pred wanted, Value value)
{
    QList<quint16> ids;
    for (const auto &f : filters)
        if (wanted(f) && !ids.contains(value(f)))
            ids.append(value(f));
    return ids;
}

} // namespace

QList<HIDTypes::HidDeviceInfo> HidDeviceScanner::scan(Platform::HidBackend &backend,
                                                      const QList<HIDTypes::TargetDeviceFilter> &filters)
{
    QList<HIDTypes::HidDeviceInfo> result;
    if (filters.isEmpty())
        return result;

    auto byVendor = [](const HIDTypes::TargetDeviceFilter &f) { return f.matchVendorId; };
    auto byProduct = [](const HIDTypes::TargetDeviceFilter &f) { return f.matchProductId; };

    // Ask the bus for less only where no filter can be missed by it: a
    // filter that leaves the product open must still see every product.
    std::vector<Platform::HidDeviceRecord> chain;
    auto append = [&chain](std::vector<Platform::HidDeviceRecord> part) {
        chain.insert(chain.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    };
    // Zero leaves that id open in a query. Two filters for the same vendor but different products
    // give one query for that vendor; one filter by vendor alone plus one by product alone have no
    // id in common, so everything is enumerated.
    if (std::all_of(filters.begin(), filters.end(), byVendor)) {
        for (quint16 vid : distinctIds(filters, byVendor, [](const auto &f) { return f.vendorId; }))
            append(backend.enumerate(vid, 0));
    } else if (std::all_of(filters.begin(), filters.end(), byProduct)) {
        for (quint16 pid : distinctIds(filters, byProduct, [](const auto &f) { return f.productId; }))
            append(backend.enumerate(0, pid));
    } else {
        append(backend.enumerate(0, 0));
    }

    for (const auto &record : chain) {
        for (const auto &f : filters) {
            if (f.matches(record.vendorId, record.productId, record.interfaceNumber, record.usagePage)) {
                result.append(infoOf(record));
                // Stops at the first match, so a record selected by several filters is added once.
                break;
            }
        }
    }
    return result;
}
