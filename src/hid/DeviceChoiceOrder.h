#pragma once

#include "hid/HidDeviceInfo.h"

#include <QList>
#include <QString>

// The order in which devices are offered, and the first one chosen: by the
// "vid_…&pid_…&mi_…" part of the path, then by node (hidraw2 before
// hidraw10). On the other system the path begins with those ids, so the
// receiver came first there; the hidraw number says nothing about it.
bool precedesInChoiceOrder(const QString &pathA, const QString &pathB);
void sortInChoiceOrder(QList<HIDTypes::HidDeviceInfo> &devices);
