/*
 * Sorts devices by a key cut from each path at its first '#', with the whole path as the last
 * tie-breaker.
 */
#include "hid/DeviceChoiceOrder.h"

#include <algorithm>
#include <tuple>

namespace {

struct ChoiceKey
{
    QString ids;  // after '#', lower-case
    QString node; // before '#'
};

ChoiceKey keyOf(const QString &path)
{
    const qsizetype hash = path.indexOf(QLatin1Char('#'));
    // Without a '#' the ids stay empty, so such paths sort ahead of those that have ids.
    if (hash < 0)
        return {QString(), path};
    return {path.mid(hash + 1).toLower(), path.left(hash)};
}

} // namespace

bool precedesInChoiceOrder(const QString &pathA, const QString &pathB)
{
    // With equal ids, "hidraw2" (7 characters) precedes "hidraw10" (8); by text alone '1' < '2'
    // would reverse them.
    const ChoiceKey a = keyOf(pathA), b = keyOf(pathB);
    // Shorter nodes first among equal ids, so the node number counts as a number.
    return std::make_tuple(a.ids, a.node.size(), a.node, pathA)
        < std::make_tuple(b.ids, b.node.size(), b.node, pathB);
}

void sortInChoiceOrder(QList<HIDTypes::HidDeviceInfo> &devices)
{
    std::stable_sort(devices.begin(), devices.end(),
                     [](const HIDTypes::HidDeviceInfo &a, const HIDTypes::HidDeviceInfo &b) {
                         return precedesInChoiceOrder(a.path, b.path);
                     });
}
