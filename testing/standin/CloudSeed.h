#pragma once

// A seeded cloud data set for the cloud page's tests and benchmarks: shared
// presets for a product with varied counters, owners with avatars of several
// kinds, and the avatar files themselves served by the stand-in.
//
//     Standin::CloudSeed seed(service);
//     seed.addOwners();                       // four owners, one per avatar kind
//     QList<int> ids = seed.addPresets("1", 40);
//     seed.avatarUrl(Standin::CloudSeed::Huge);

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Standin {

class StandinService;

class CloudSeed
{
public:
    enum AvatarKind {
        Small,      // 48 x 48 PNG
        Large,      // 512 x 512 PNG
        Huge,       // 3000 x 3000 PNG
        Missing,    // 404
        NotAnImage, // 200 with text
        Endless,    // the request is never answered
    };

    explicit CloudSeed(StandinService &service);

    // One owner per avatar kind; returns their uids in kind order.
    QStringList addOwners();
    // `count` presets for `pid`, owned in turn by the seeded owners (or by
    // `owner` when given). Counters fall with the index, so "download_num"
    // order is the insertion order (likes order differs); names are
    // "<prefix> <n>".
    QList<int> addPresets(const QString &pid, int count, const QString &owner = QString(),
                          const QString &prefix = QStringLiteral("预设"));
    QUrl avatarUrl(AvatarKind kind) const;
    // A distinct served PNG of `size` pixels square (its own colour).
    QUrl serveAvatar(const QString &name, int size);

    // A PNG written here, independent of any image library: RGB, one colour.
    static QByteArray solidPng(int width, int height, quint8 r, quint8 g, quint8 b);

private:
    StandinService &m_service;
    QStringList m_owners;
    int m_next = 0;
};

} // namespace Standin
