#pragma once

#include <QMetaType>
#include <QString>

// Which audio endpoint belongs to the connected headset.
struct TargetAudioEndpointMatch
{
    bool found = false;
    QString containerId; // the HID device's container, "{xxxxxxxx-...}" in lower case
    QString endpointId;
    QString description;
    QString reason;
};

Q_DECLARE_METATYPE(TargetAudioEndpointMatch)
