#include "standin/CloudSeed.h"

#include "standin/PngWriter.h"
#include "standin/StandinService.h"

#include <QJsonArray>
#include <QJsonObject>

namespace Standin {

namespace {

// Reads the text as Latin-1, so it suits the plain ASCII values passed here; the Chinese names and
// tags go through fromUtf8 instead.
QJsonArray texts(std::initializer_list<const char *> values)
{
    QJsonArray a;
    for (const char *v : values)
        a.append(QString::fromLatin1(v));
    return a;
}

} // namespace

CloudSeed::CloudSeed(StandinService &service)
    : m_service(service)
{
}

QByteArray CloudSeed::solidPng(int width, int height, quint8 r, quint8 g, quint8 b)
{
    // The rows are all alike, so one is built and then repeated.
    QByteArray row(1 + 3 * width, '\0'); // filter byte 0, then RGB
    for (int x = 0; x < width; ++x) {
        row[1 + 3 * x] = char(r);
        row[2 + 3 * x] = char(g);
        row[3 + 3 * x] = char(b);
    }
    QByteArray raw;
    raw.reserve(row.size() * height);
    for (int y = 0; y < height; ++y)
        raw += row;
    return encodeRgbPng(width, height, raw);
}

QUrl CloudSeed::serveAvatar(const QString &name, int size)
{
    // The counter gives successive avatars different colours: n = 1 yields 93, 157, 121. The
    // remainders keep the channels at or below 239, 239 and 249, within a byte.
    const int n = ++m_next;
    return m_service.serveBytes(QStringLiteral("/avatars/%1.png").arg(name),
                                solidPng(size, size, quint8(40 + (n * 53) % 200), quint8(60 + (n * 97) % 180),
                                         quint8(90 + (n * 31) % 160)),
                                "image/png");
}

// Only builds the address and serves nothing, so a URL works once addOwners() has put its file
// there. It adds no file for Missing.
QUrl CloudSeed::avatarUrl(AvatarKind kind) const
{
    switch (kind) {
    case Small: return m_service.rootUrl().resolved(QUrl("/avatars/small.png"));
    case Large: return m_service.rootUrl().resolved(QUrl("/avatars/large.png"));
    case Huge: return m_service.rootUrl().resolved(QUrl("/avatars/huge.png"));
    case Missing: return m_service.rootUrl().resolved(QUrl("/avatars/missing.png"));
    case NotAnImage: return m_service.rootUrl().resolved(QUrl("/avatars/text.png"));
    case Endless: return m_service.rootUrl().resolved(QUrl("/avatars/endless.png"));
    }
    return {};
}

QStringList CloudSeed::addOwners()
{
    m_service.serveBytes("/avatars/small.png", solidPng(48, 48, 230, 120, 40), "image/png");
    m_service.serveBytes("/avatars/large.png", solidPng(512, 512, 40, 180, 230), "image/png");
    m_service.serveBytes("/avatars/huge.png", solidPng(3000, 3000, 200, 60, 200), "image/png");
    m_service.serveBytes("/avatars/text.png", "this is not a picture", "image/png");
    m_service.serveBytes("/avatars/endless.png", QByteArray(), "image/png");
    // The path is served with an empty body first, and the fault then keeps it from answering.
    m_service.setFault("/avatars/endless.png", Fault::silence());
    const AvatarKind kinds[] = {Small, Large, Huge, Missing, NotAnImage, Endless};
    const char *names[] = {"小橙", "小蓝", "小紫", "无头像", "坏头像", "慢头像"};
    for (int i = 0; i < 6; ++i) {
        // The list is not cleared, so the numbering goes on: a second call would start at owner7.
        const QString uid = m_service.backend().addUser(QStringLiteral("owner%1@example.com").arg(m_owners.size() + 1),
                                                        QStringLiteral("pw"), QStringLiteral("86"),
                                                        QString::fromUtf8(names[i]));
        m_service.backend().setUserIconUrl(uid, avatarUrl(kinds[i]).toString());
        m_owners << uid;
    }
    return m_owners;
}

QList<int> CloudSeed::addPresets(const QString &pid, int count, const QString &owner, const QString &prefix)
{
    static const char *tags[] = {"FPS", "MOBA", "音乐", "电影", "竞速", ""};
    QList<int> ids;
    for (int i = 0; i < count; ++i) {
        QJsonObject item;
        item.insert("name", QStringLiteral("%1 %2").arg(prefix).arg(i + 1));
        item.insert("desc", i % 3 == 0 ? QStringLiteral("脚步声更清楚，低频收紧。\n适合夜间对局。\n第三行不显示")
                                       : QStringLiteral("平衡的人声与低频"));
        item.insert("pid", pid);
        item.insert("cate_id", QString::number(1 + i % 4));
        // The first tag skips the empty entry by taking the remainder by 5; the second can reach
        // it, as i = 3 does with (3 + 2) % 6 = 5.
        item.insert("sc1_name", QString::fromUtf8(tags[i % 5]));
        item.insert("sc2_name", QString::fromUtf8(tags[(i + 2) % 6]));
        // The four lists below are matched by position and must keep the same length, ten.
        item.insert("freq", texts({"31", "62", "125", "250", "500", "1000", "2000", "4000", "8000", "16000"}));
        item.insert("q", texts({"0.7", "0.7", "1", "1", "1.2", "1", "1", "0.9", "0.7", "0.7"}));
        item.insert("sound", texts({"4", "3", "1.5", "0", "-1", "-2", "0", "2.5", "3", "1"}));
        item.insert("type", texts({"Low Shelf", "Peaking", "Peaking", "Peaking", "Peaking", "Peaking", "Peaking",
                                   "Peaking", "Peaking", "High Shelf"}));
        item.insert("main_gain", 0);
        // A named owner wins, then the added owners in turn; with neither, the uid is empty, which
        // also avoids a remainder by zero.
        const QString by = !owner.isEmpty() ? owner : m_owners.isEmpty() ? QString() : m_owners.at(i % m_owners.size());
        const int id = m_service.backend().addCloudPreset(item, by);
        // i = 1 gives 999, 463 and 197. The first counter falls by one per preset, so it gives a
        // strict order and stays positive for up to 1000 presets.
        m_service.backend().setCloudCounters(id, 1000 - i, 500 - (i * 37) % 300, 200 - (i * 3) % 150);
        ids << id;
    }
    return ids;
}

} // namespace Standin
