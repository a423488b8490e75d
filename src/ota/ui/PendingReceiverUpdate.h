#pragma once

#include <QList>
#include <QString>

namespace OtaModule {

// A receiver update that may leave the receiver in its post mode, waiting
// for the rest of its image. Written before the receiver can switch its
// mode (a kill or a power cut may follow), kept in the program's settings
// until that receiver is confirmed back in its normal mode, so that the next
// start can offer it again, to that receiver only. One entry per receiver,
// known by its place on the USB bus: an update of one receiver never
// touches another's entry.
struct PendingReceiverUpdate
{
    QString downloadUrl;
    QString targetVersion;
    QString productId;
    QString deviceId; // the headset link's id of the receiver when the update began
    QString place;    // the receiver's place on the USB bus

    bool isValid() const { return !downloadUrl.isEmpty() && !targetVersion.isEmpty(); }

    // Every entry, the oldest first.
    static QList<PendingReceiverUpdate> loadAll();
    // The entry of the receiver at place; invalid when there is none.
    static PendingReceiverUpdate loadAt(const QString &place);
    // The oldest entry; invalid when there is none.
    static PendingReceiverUpdate load();
    // Puts this entry in place of the one at its place and, when replacing
    // names another place (the receiver was found at another port), of the
    // one there, in one write. False when the settings could not be written
    // and flushed.
    bool save(const QString &replacing = QString()) const;
    // Drops the entry at place only.
    static bool clearAt(const QString &place);
    // Drops every entry.
    static void clear();
};

} // namespace OtaModule
