#pragma once

#include <QtGlobal>

// What a bounded transfer fetches: it decides how long the transfer may
// take in all.
enum class TransferKind { Picture, ServiceCall, Page, Firmware, Installer };

// The total time one transfer may take, from its request to its last byte,
// on top of the idle time-out: a peer that sends one byte now and then is
// never idle. Tests shorten them.
struct TransferDeadlines
{
    int pictureMs = 30000;          // avatars, cover pictures, the guide's pictures
    int serviceCallMs = 120000;     // the service's API, uploads included
    int pageMs = 30000;             // the legal pages and the guide's page
    int firmwareMs = 15 * 60000;    // a firmware image
    int installerMs = 30 * 60000;   // the program's own installer

    int of(TransferKind kind) const
    {
        switch (kind) {
        case TransferKind::Picture: return pictureMs;
        case TransferKind::ServiceCall: return serviceCallMs;
        case TransferKind::Page: return pageMs;
        case TransferKind::Firmware: return firmwareMs;
        case TransferKind::Installer: return installerMs;
        }
        return serviceCallMs;
    }
};

// Connections the bounded transfers hold at once: per host as Qt's own
// manager keeps them, and for the whole program well under the usual limit
// of 1,024 open files. The others wait for their turn.
struct ConnectionLimits
{
    int perHost = 6;
    int total = 48;
};

// The most any picture or page the program downloads may take: a larger
// body is not what it asked for.
inline constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;
