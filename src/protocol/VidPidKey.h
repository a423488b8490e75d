#pragma once

#include <QString>

// "vid_xxxx&pid_yyyy" (lower-case hex) of a HID device path, read by the
// shared path helper; empty when the path names no vendor and product.
QString normalizeVidPidKey(const QString &deviceId);

// The USB receiver ("vid_0124&pid_ef01"); every other device counts as the
// directly connected headset.
bool isReceiverDeviceId(const QString &deviceId);
