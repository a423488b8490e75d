#include "TryItSeed.h"

#include "TryItPictures.h"

#include "standin/AvatarPictures.h"
#include "standin/StandinService.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// The bands in order: entry i of a gains list belongs to entry i here. The q and type lists take
// their length from this list, so a gains list of another length would no longer line up with
// them.
const QList<double> kFrequencies{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

struct Preset
{
    int index; // the headset's preset index: 1..10 music, 11..99 game
    const char *name;
    const char *enname;
    QList<double> gains;
};

// Built on the first call and kept for the life of the process, so callers may hold references
// into it. The row order matters: it sets the official sort values and which preset a dice roll
// picks, so a new row changes the cloud presets too.
const QList<Preset> &officialPresets()
{
    static const QList<Preset> presets{
        {1, "流行", "Pop", {1, 2, 3, 2, 0, -1, 0, 1, 2, 2}},
        {2, "摇滚", "Rock", {4, 3, 1, 0, -1, 0, 1, 3, 4, 4}},
        {3, "爵士", "Jazz", {3, 2, 1, 2, -1, -1, 0, 1, 2, 3}},
        {4, "古典", "Classical", {4, 3, 2, 1, -1, -1, 0, 2, 3, 4}},
        {5, "人声", "Vocal", {-2, -1, 0, 2, 4, 4, 3, 1, 0, -1}},
        {6, "重低音", "Bass Boost", {6, 5, 4, 2, 0, 0, 0, 0, 0, 0}},
        {7, "电子", "Electronic", {4, 3, 1, 0, -2, 1, 0, 1, 3, 4}},
        {8, "原声", "Acoustic", {2, 2, 1, 1, 2, 2, 2, 2, 1, 1}},
        {11, "三角洲行动", "Delta Force", {-2, -1, 0, 1, 2, 3, 5, 4, 2, 0}},
        {12, "无畏契约", "Valorant", {-1, 0, 0, 1, 2, 4, 5, 3, 1, 0}},
        {13, "PUBG", "PUBG", {0, 1, 0, 1, 3, 4, 4, 3, 2, 1}},
        {14, "CSGO", "CSGO", {-3, -2, 0, 2, 3, 3, 4, 4, 2, 0}},
        {15, "CF", "CF", {1, 1, 0, 0, 2, 3, 3, 2, 1, 1}},
        {16, "APEX", "APEX", {2, 1, 0, 1, 2, 3, 4, 3, 2, 1}},
    };
    return presets;
}

// Model 1 takes the default colour, as does any unknown number.
quint32 modelColour(quint16 model)
{
    switch (model) {
    case 2: return 0x7B61FF;
    case 3: return 0x165DFF;
    default: return 0xEA1939;
    }
}

// Each model's tuning differs a little: more low end on model 2, calmer
// highs on model 3.
QList<double> tunedFor(quint16 model, QList<double> gains)
{
    // The list came in by value, so the shared table stays as it is. Pop starts 1, 2, 3 and
    // becomes 2, 3, 4 on model 2; on model 3 its last three bands, 4000 Hz and up, go from 1, 2, 2
    // to 0, 1, 1.
    for (int i = 0; i < gains.size(); ++i) {
        if (model == 2 && i < 3)
            gains[i] += 1;
        if (model == 3 && i > 6)
            gains[i] -= 1;
    }
    return gains;
}

QJsonArray numbers(const QList<double> &values)
{
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

// Cloud presets carry their band values as strings, official ones as JSON numbers. QString::number
// keeps six significant digits by default, so 0.7 gives "0.7" and 16000 gives "16000", but a value
// of a million would turn into "1e+06".
QJsonArray texts(const QList<double> &values)
{
    QJsonArray a;
    for (double v : values)
        a.append(QString::number(v));
    return a;
}

// With ten bands, index 0 is the low shelf, index 9 the high shelf and the eight between are
// peaking. The first test wins, so a single band would be a low shelf.
QJsonArray filterTypes(int bands)
{
    QJsonArray a;
    for (int i = 0; i < bands; ++i)
        a.append(i == 0 ? QStringLiteral("Low Shelf") : i == bands - 1 ? QStringLiteral("High Shelf")
                                                                        : QStringLiteral("Peaking"));
    return a;
}

// Enough headroom that the loudest band does not clip.
double headroom(const QList<double> &gains)
{
    // The list must not be empty, as the iterator is dereferenced unchecked. The cut is half the
    // loudest gain, with halves rounded away from zero: a loudest band of 6 gives -3 and one of 7
    // gives -4. When no band is above 0 there is no cut.
    const double loudest = *std::max_element(gains.cbegin(), gains.cend());
    return loudest > 0 ? -std::round(loudest / 2.0) : 0.0;
}

// A small deterministic generator, so every start shows the same set.
class Dice
{
public:
    explicit Dice(quint32 seed) : m_state(seed) {}
    int roll(int below)
    {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The low bits of
        // such a generator repeat after short periods, so the lowest eight are dropped before the
        // remainder is taken. The result lies in 0 to below - 1; `below` must be positive, since 0
        // would divide by zero.
        m_state = m_state * 1664525u + 1013904223u;
        return int((m_state >> 8) % quint32(below));
    }

private:
    quint32 m_state;
};

QByteArray html(const QString &title, const QString &body)
{
    // Both texts go in with one arg() call, so a "%1" inside the title would not be replaced by
    // the body. Neither is escaped: the body is meant to be markup, and a title has to be valid
    // HTML text already.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body>%2</body></html>")
        .arg(title, body)
        .toUtf8();
}

} // namespace

// The seeding loops run over this list. A model added here also needs a case in guideId() and
// cloudPresetCount(), or it gets guide id 0 and no cloud presets.
const QList<quint16> &TryItSeed::models()
{
    static const QList<quint16> known{1, 2, 3};
    return known;
}

TryItSeed::Account TryItSeed::account()
{
    return {QStringLiteral("tester@example.com"), QStringLiteral("kavro2024"), QStringLiteral("试用者")};
}

// Used for both the file name and the advertised version, so the two agree. It is higher than
// TryItProgram::kHeadsetFirmware, 1.2.0.
QString TryItSeed::offeredHeadsetFirmware() { return QStringLiteral("1.3.0"); }

QByteArray TryItSeed::firmwareImage()
{
    QByteArray image(48 * 1024, '\0');
    // The state starts from a constant, so each call gives the same 49152 bytes. A caller can
    // therefore take the size or compare the content from a call of its own. The top byte of the
    // state is used, as it varies best.
    quint32 state = 0x4B415652;
    for (char &b : image) {
        state = state * 1664525u + 1013904223u;
        b = char(state >> 24);
    }
    return image;
}

int TryItSeed::guideId(quint16 model)
{
    switch (model) {
    case 1: return 8;
    case 2: return 10;
    case 3: return 12;
    default: return 0;
    }
}

TryItSeed::TryItSeed(Standin::StandinService &service)
    : m_service(service)
{
}

void TryItSeed::seedAll()
{
    addAccount();
    addOfficialPresets();
    addCategories();
    addCloudOwners();
    addCloudPresets();
    addGuides();
    addLegalPages();
    addFirmwareOffer();
}

QString TryItSeed::addAccount()
{
    const Account a = account();
    // The uid has to be kept before the avatar is set, which needs it. It is also what lets
    // addCloudPresets() give the account presets of its own.
    m_accountUid = m_service.backend().addUser(a.userName, a.password, QStringLiteral("86"), a.nickName);
    m_service.backend().setUserIconUrl(
        m_accountUid, Standin::publishAvatar(m_service, QStringLiteral("tester"), 256, 0xEA1939).toString());
    return m_accountUid;
}

void TryItSeed::addOfficialPresets()
{
    for (quint16 model : models())
        addOfficialPresets(model);
}

void TryItSeed::addOfficialPresets(quint16 model)
{
    const QString pid = QString::number(model);
    // Counts down so that table order is kept as falling sort values: the 14 presets get 100 to
    // 87.
    int sort = 100;
    for (const Preset &p : officialPresets()) {
        const QList<double> gains = tunedFor(model, p.gains);
        // Model 2 with index 11 gives "211". Ids stay distinct between models as long as an index
        // is below 100.
        const QString id = QString::number(model * 100 + p.index);
        // Drawn from the tuned gains, not the table's, so the picture agrees with the "sound"
        // values of the same preset.
        const QUrl picture =
            m_service.serveBytes(QStringLiteral("/presets/%1/%2.png").arg(pid, id),
                                 TryItPictures::presetPicture(480, 270, modelColour(model), gains), "image/png");
        // "gain" holds the preset's index as text; the band gains themselves are in "sound".
        QJsonObject effect{
            {"id", id},
            {"image", picture.toString()},
            {"name", QString::fromUtf8(p.name)},
            {"enname", QString::fromUtf8(p.enname)},
            {"desc", QStringLiteral("官方调校")},
            {"pid", pid},
            {"lang", QStringLiteral("zh")},
            {"gain", QString::number(p.index)},
            {"sort", sort--},
            {"freq", numbers(kFrequencies)},
            {"sound", numbers(gains)},
            {"q", numbers(QList<double>(kFrequencies.size(), 0.7))},
            {"type", filterTypes(int(kFrequencies.size()))},
            {"main_gain", headroom(gains)},
        };
        m_service.backend().addOfficialPreset(pid, effect);
    }
}

void TryItSeed::addCategories()
{
    // The position gives the id, "1" to "4", and cloud presets roll their "cate_id" from that same
    // range, so a change in the number of names must be made there too.
    const char *names[] = {"FPS", "MOBA", "音乐", "影视"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject category{{"id", QString::number(i + 1)},
                                   {"name", QString::fromUtf8(names[i])},
                                   {"sort", QString::number(4 - i)},
                                   {"lang", QStringLiteral("zh")}};
        m_service.backend().addCategory(category);
        for (quint16 model : models()) {
            // A copy, so the "pid" of one model does not end up in the shared category or in the
            // next model's entry.
            QJsonObject forModel = category;
            forModel.insert("pid", QString::number(model));
            m_service.backend().addGameType(QString::number(model), forModel);
        }
    }
}

QStringList TryItSeed::addCloudOwners()
{
    struct Owner
    {
        const char *nick;
        int size; // 0: no avatar
        quint32 rgb;
    };
    const Owner owners[] = {{"夜枭", 96, 0xF5A623},   {"小蓝", 512, 0x2D9CDB}, {"Mira", 64, 0x27AE60},
                            {"回声", 256, 0x9B51E0},  {"老K", 128, 0xEB5757}, {"Nova", 1024, 0x56CCF2},
                            {"无名玩家", 0, 0}};
    // Starts afresh, because the list's size numbers the sign-in names below, owner1 to owner7.
    m_owners.clear();
    for (const Owner &o : owners) {
        const QString uid = m_service.backend().addUser(QStringLiteral("owner%1@example.com").arg(m_owners.size() + 1),
                                                        QStringLiteral("owner-pw"), QStringLiteral("86"),
                                                        QString::fromUtf8(o.nick));
        // The last owner has size 0, so no picture is served and no icon URL is set for it.
        if (o.size > 0)
            m_service.backend().setUserIconUrl(
                uid, Standin::publishAvatar(m_service, QStringLiteral("owner-%1").arg(uid), o.size, o.rgb).toString());
        m_owners << uid;
    }
    return m_owners;
}

int TryItSeed::cloudPresetCount(quint16 model) const
{
    switch (model) {
    case 1: return 40;
    case 2: return 24;
    case 3: return 18;
    default: return 0;
    }
}

void TryItSeed::addCloudPresets()
{
    // addCloudPresets(model, count) takes a remainder by the number of owners, so the list must
    // not be empty by then. A missing account is not made up for: the presets then go to the
    // owners alone.
    if (m_owners.isEmpty())
        addCloudOwners();
    for (quint16 model : models())
        addCloudPresets(model, cloudPresetCount(model));
}

void TryItSeed::addCloudPresets(quint16 model, int count)
{
    const char *names[] = {"夜战脚步", "人声清晰", "低频轰鸣", "电影之夜", "清澈高音", "平衡监听",
                           "狙击专用", "演唱会现场", "通勤降噪感", "深夜电台", "竞技听声辨位", "温暖模拟",
                           "Studio Flat", "Bass Drop", "Night Raid", "Vocal Focus"};
    const char *tags[] = {"FPS", "MOBA", "音乐", "影视", "竞速", "人声", ""};
    const char *descs[] = {"脚步声更清楚，低频收紧。\n适合夜间对局。", "平衡的人声与低频", "",
                           "高频略提，细节更多", "戴久了也不累的调校"};
    // Each roll moves the sequence on, so adding, dropping or moving one changes the values that
    // follow it for this model.
    Dice dice(0x5EED0000u + model);
    const int own = 3; // the try-it account shares a few of its own
    for (int i = 0; i < count; ++i) {
        const Preset &base = officialPresets().at(dice.roll(int(officialPresets().size())));
        QList<double> gains = base.gains;
        for (double &g : gains)
            g = std::clamp(g + dice.roll(5) - 2, -9.0, 9.0);
        // Later rounds through the 16 names carry a number: i = 17 is the second name with " 2".
        // The first round uses the bare name, chosen in the item below.
        const QString name = QStringLiteral("%1 %2").arg(QString::fromUtf8(names[i % 16])).arg(i / 16 + 1);
        // Six of the seven tags can come first, so the first tag is not the empty one. The second
        // lies 1 to 5 places further on, modulo 7, and so cannot be the same: from 5, a roll of 0
        // gives 6, the empty tag, and a roll of 1 wraps to 0.
        const int tag1 = dice.roll(6);
        const int tag2 = (tag1 + 1 + dice.roll(5)) % 7; // another tag, or none
        QJsonObject item{
            {"name", i / 16 == 0 ? QString::fromUtf8(names[i % 16]) : name},
            {"desc", QString::fromUtf8(descs[dice.roll(5)])},
            {"pid", QString::number(model)},
            {"cate_id", QString::number(1 + dice.roll(4))},
            {"sc1_name", QString::fromUtf8(tags[tag1])},
            {"sc2_name", QString::fromUtf8(tags[tag2])},
            {"freq", texts(kFrequencies)},
            {"q", texts(QList<double>(kFrequencies.size(), 0.7))},
            {"sound", texts(gains)},
            {"type", filterTypes(int(kFrequencies.size()))},
            {"main_gain", int(headroom(gains))},
        };
        // The first three go to the account if it was added. The rest go round the owners by i, so
        // with seven owners i = 3 goes to the fourth and i = 7 to the first.
        const QString owner = i < own && !m_accountUid.isEmpty() ? m_accountUid : m_owners.at(i % m_owners.size());
        const int id = m_service.backend().addCloudPreset(item, owner);
        // Counters spread from a handful to tens of thousands.
        const int scale = i % 5 == 0 ? 20000 : i % 3 == 0 ? 900 : 60;
        m_service.backend().setCloudCounters(id, dice.roll(scale) + 1, dice.roll(scale / 2) + 1, dice.roll(scale / 4));
    }
}

void TryItSeed::addGuides()
{
    QHash<QString, QByteArray> pages;
    for (quint16 model : models()) {
        const QString id = QString::number(guideId(model));
        QString body;
        for (int step = 1; step <= 4; ++step) {
            // The same path serves the picture and stands in the page, relative to the root, so
            // the browser fetches it from whatever port the service has.
            const QString path = QStringLiteral("/guide/%1/step%2.png").arg(id).arg(step);
            m_service.serveBytes(path, TryItPictures::guidePicture(716, 400, modelColour(model), step), "image/png");
            body += QStringLiteral("<img src=\"%1\">\n").arg(path);
        }
        pages.insert(id, html(QStringLiteral("使用说明"), body));
    }
    // The handler holds its own copy of the pages, as it runs after this function has returned. An
    // unknown or absent id finds an empty page and gets the 404.
    m_service.setRoute("GET", QStringLiteral("/index.php/home/web/instructionsPage"),
                       [pages](const Standin::HttpRequest &r) {
        const QByteArray page = pages.value(r.query.queryItemValue(QStringLiteral("id")));
        return page.isEmpty() ? Standin::HttpResponse::plain(404, "no such guide")
                              : Standin::HttpResponse::bytes(page, "text/html; charset=utf-8");
    });
}

void TryItSeed::addLegalPages()
{
    struct Legal
    {
        const char *page;
        QString zhTitle, zh, enTitle, en;
    };
    const Legal legal[] = {
        {"privacy", QStringLiteral("隐私政策"),
         QStringLiteral("<h1>隐私政策</h1><p>本程序为试用版，所有数据只保存在本机的临时目录中，退出即删除。</p>"
                        "<p>登录时使用的账号只存在于本地的模拟服务中，不会发送到任何网络地址。</p>"
                        "<h2>我们收集的信息</h2><p>试用版不收集任何信息。耳机的名称、电量和设置均来自模拟设备。</p>"
                        "<h2>联系我们</h2><p>如有疑问，请查看项目说明文档。</p>"),
         QStringLiteral("Privacy Policy"),
         QStringLiteral("<h1>Privacy Policy</h1><p>This is a trial: everything it keeps lives in a temporary "
                        "folder on this computer and is removed when it quits.</p>"
                        "<p>The account you sign in with exists only in the local stand-in service and is never "
                        "sent anywhere.</p><h2>What we collect</h2><p>Nothing. The headset's name, battery and "
                        "settings come from the simulated device.</p>"
                        "<h2>Contact</h2><p>See the project's README.</p>")},
        {"serviceAgree", QStringLiteral("用户协议"),
         QStringLiteral("<h1>用户协议</h1><p>试用版仅用于体验功能，不连接真实的耳机或服务。</p>"
                        "<p>云端共享的预设、头像和固件均为示例数据，每次启动都会重新生成。</p>"
                        "<h2>固件更新</h2><p>试用版中的固件更新只写入模拟的接收器，不会改变任何真实设备。</p>"),
         QStringLiteral("User Agreement"),
         QStringLiteral("<h1>User Agreement</h1><p>The trial shows the features without a real headset or "
                        "service.</p><p>The shared cloud presets, avatars and firmware are sample data, made "
                        "afresh at every start.</p><h2>Firmware updates</h2><p>A firmware update in the trial "
                        "writes to the simulated receiver only and changes no real device.</p>")},
    };
    for (const Legal &l : legal) {
        const QByteArray zh = html(l.zhTitle, l.zh);
        const QByteArray en = html(l.enTitle, l.en);
        // Both pages are captured by value, since zh and en end with each pass of the loop.
        m_service.setRoute("GET", QStringLiteral("/index.php/home/web/%1").arg(QLatin1String(l.page)),
                           [zh, en](const Standin::HttpRequest &r) {
            // Only exactly "en" selects English; no language, or one such as "en_US", gets the
            // Chinese page.
            const bool english = r.query.queryItemValue(QStringLiteral("lang")) == QLatin1String("en");
            return Standin::HttpResponse::bytes(english ? en : zh, "text/html; charset=utf-8");
        });
    }
}

QUrl TryItSeed::addFirmwareOffer()
{
    // One image is served once, and the models' records all point to its URL.
    const QUrl file = m_service.serveBytes(
        QStringLiteral("/files/kavro-headset-%1.ufw").arg(offeredHeadsetFirmware()), firmwareImage());
    for (quint16 model : models())
        m_service.backend().setFirmwareInfo(
            QString::number(model),
            QJsonObject{{"firmware1", QJsonObject{{"version", offeredHeadsetFirmware()}, {"url", file.toString()}}}});
    return file;
}
