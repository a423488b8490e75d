#pragma once

#include <QString>

namespace OtaModule {

// A receiver update that ended after the receiver's mode switch, so the
// receiver may still wait in its post mode for the rest of its image. Kept
// in the program's settings until an update of the receiver succeeds, so
// that the next start can offer it again.
struct PendingReceiverUpdate
{
    QString downloadUrl;
    QString targetVersion;
    QString productId;
    QString deviceId; // the headset link's id of the receiver when the update began

    bool isValid() const { return !downloadUrl.isEmpty() && !targetVersion.isEmpty(); }

    static PendingReceiverUpdate load();
    void save() const;
    static void clear();
};

} // namespace OtaModule
