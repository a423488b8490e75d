#pragma once

#include <QString>

namespace OtaModule {

// A receiver update that may leave the receiver in its post mode, waiting
// for the rest of its image. Written before the receiver can switch its
// mode (a kill or a power cut may follow), kept in the program's settings
// until that receiver is confirmed back in its normal mode, so that the next
// start can offer it again, to that receiver only.
struct PendingReceiverUpdate
{
    QString downloadUrl;
    QString targetVersion;
    QString productId;
    QString deviceId; // the headset link's id of the receiver when the update began
    QString place;    // the receiver's place on the USB bus

    bool isValid() const { return !downloadUrl.isEmpty() && !targetVersion.isEmpty(); }

    static PendingReceiverUpdate load();
    // False when the settings could not be written and flushed.
    bool save() const;
    static void clear();
};

} // namespace OtaModule
