/*
 * Answers the API calls of an in-memory service, keeping its users, sessions, codes and presets in
 * the members of StandinBackend. A request enters through handle(), which picks one private method
 * by endpoint name; that method checks its fields in a fixed order, returns an error envelope at
 * the first failure, and otherwise changes the shared maps and answers. handle() does no signature
 * or token check itself: the caller settles those first, using requiresToken() and checkToken(),
 * and passes in the uid found. The public setters fill the same maps directly, so seeded data and
 * data created by requests are treated alike. Codes form a chain between calls, since sendVerify()
 * stores one that takeCode() later consumes for registration, password reset or account change.
 */
#include "standin/StandinBackend.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace Standin {

namespace {

// Endpoints that need a session. The strings are compared whole, so they must match the ones in
// handle() exactly. A new endpoint goes into this list or openPaths() as well as into handle():
// isEndpoint() knows only the two lists, and a name in the second one is handled without a token
// check.
const QStringList &tokenPaths()
{
    static const QStringList paths = {
        "home/user/getOtherinfo", "home/user/editUserinfo", "home/user/editPassword", "home/user/editAccount",
        "home/user/logout",       "home/user/logoff",       "home/system/picUpload",  "home/cloud/soundcateList",
        "home/cloud/saveCloud",   "home/cloud/cloudList",   "home/cloud/cloudOperate", "home/cloud/downloadList",
        "home/cloud/downloadDel", "home/cloud/cloudDel",    "home/cloud/gameType",
    };
    return paths;
}

const QStringList &openPaths()
{
    static const QStringList paths = {
        "home/account/login", "home/account/register", "home/account/sendVerify", "home/account/forgetPwd",
        "home/common/soundList", "home/common/pcFirmwareInfo",
    };
    return paths;
}

HttpResponse fail(int code, const QString &message) { return HttpResponse::envelope(code, message); }

// Accepts a number with blanks around it, so " 12 " gives 12, while "12a" and "" return false. On
// failure *out has still been overwritten with 0, so callers must test the result before using the
// value.
bool toInt(const QString &text, int *out)
{
    bool ok = false;
    *out = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// Leaves passwordHash out, so the login, registration and user info answers built from this don't
// carry it.
QJsonObject StandinUser::toJson() const
{
    QJsonObject o;
    o.insert("uid", uid);
    o.insert("userName", userName);
    o.insert("nickName", nickName);
    o.insert("iconUrl", iconUrl);
    o.insert("areaCode", areaCode);
    o.insert("email", email);
    o.insert("sex", sex);
    o.insert("age", age);
    o.insert("location", location);
    return o;
}

// Takes the password in clear and hashes it with the signing settings of this moment. login()
// later compares that stored text with what the client sends, so settings changed afterwards don't
// reach users added earlier. The name isn't checked for duplicates here; userByName() returns just
// the first match.
QString StandinBackend::addUser(const QString &userName, const QString &password, const QString &areaCode,
                                const QString &nickName)
{
    StandinUser u;
    // registerAccount() draws from the same counter, and it only grows, so the uid of a removed
    // user isn't given out again. The first user gets "10001".
    u.uid = QString::number(m_nextUid++);
    u.userName = userName;
    u.passwordHash = passwordHash(m_signing, password);
    u.areaCode = areaCode;
    u.nickName = nickName.isEmpty() ? QStringLiteral("用户%1").arg(u.uid) : nickName;
    if (userName.contains('@'))
        u.email = userName;
    m_users.insert(u.uid, u);
    return u.uid;
}

// The pointer leads into m_users itself, so use it before the map is next changed and don't store
// it. Null means there is no such uid.
const StandinUser *StandinBackend::user(const QString &uid) const
{
    auto it = m_users.constFind(uid);
    return it == m_users.constEnd() ? nullptr : &it.value();
}

// Scans the whole map, because it is keyed by uid and not by name. The comparison is exact and
// case sensitive, and the pointer has the same short life as the one from user().
const StandinUser *StandinBackend::userByName(const QString &userName) const
{
    for (const StandinUser &u : m_users)
        if (u.userName == userName)
            return &u;
    return nullptr;
}

QString StandinBackend::verificationCode(const QString &userName, int vcodeType) const
{
    return m_codes.value(QStringLiteral("%1:%2").arg(vcodeType).arg(userName));
}

QString StandinBackend::issueToken(const QString &uid)
{
    // The running number keeps two sessions of one user apart: the first token for uid 10001 is
    // "tok-10001-1" and a second login adds another. Earlier tokens stay active.
    const QString token = QStringLiteral("tok-%1-%2").arg(uid).arg(m_nextToken++);
    m_tokens.insert(token, uid);
    return token;
}

// Expiring leaves the token in m_tokens, so checkToken() can tell Expired from Unknown. Revoking
// removes it there, and it then counts as Unknown even if it had expired before.
void StandinBackend::expireToken(const QString &token) { m_expired.insert(token); }
void StandinBackend::revokeToken(const QString &token) { m_tokens.remove(token); }

bool StandinBackend::isTokenActive(const QString &token) const
{
    return m_tokens.contains(token) && !m_expired.contains(token);
}

// Looks for the token in m_tokens before m_expired, which is why a revoked token reports Unknown.
// The uid is written only for Valid; with any other result the caller's string keeps its old
// content. Passing null for uid is allowed.
TokenStatus StandinBackend::checkToken(const QByteArray &token, QString *uid) const
{
    if (token.isEmpty())
        return TokenStatus::Missing;
    const QString t = QString::fromUtf8(token);
    if (!m_tokens.contains(t))
        return TokenStatus::Unknown;
    if (m_expired.contains(t))
        return TokenStatus::Expired;
    if (uid)
        *uid = m_tokens.value(t);
    return TokenStatus::Valid;
}

void StandinBackend::addOfficialPreset(const QString &pid, const QJsonObject &effect) { m_official[pid].append(effect); }
void StandinBackend::setOfficialList(const QString &pid, const QString &lang, const QJsonArray &effects)
{
    // The key has to be built just as soundList() builds it from the request. A second call for
    // the same pid and language replaces the list, while addOfficialPreset() appends.
    m_officialByLang.insert(pid + QLatin1Char('|') + lang, effects);
}
void StandinBackend::addGameType(const QString &pid, const QJsonObject &category) { m_gameTypes[pid].append(category); }
void StandinBackend::addCategory(const QJsonObject &category) { m_categories.append(category); }

int StandinBackend::addCloudPreset(const QJsonObject &item, const QString &ownerUid)
{
    CloudPreset p;
    p.item = item;
    p.owner = ownerUid;
    // Must be read before the counter moves on in the next statement. Presets 1001 and 1002 added
    // within one second get now+1001 and now+1002, so sorting by add_time still puts the later one
    // first.
    p.added = QDateTime::currentSecsSinceEpoch() + m_nextCloudId; // distinct, increasing
    const int id = m_nextCloudId++;
    m_cloud.insert(id, p);
    return id;
}

void StandinBackend::setCloudCounters(int id, int downloads, int likes, int collects)
{
    // Without this test operator[] below would create an empty preset for an unknown id. The
    // counters are set apart from the per-user sets, so they needn't equal the number of users who
    // liked or collected the preset.
    if (!m_cloud.contains(id))
        return;
    CloudPreset &p = m_cloud[id];
    p.downloads = downloads;
    p.likes = likes;
    p.collects = collects;
}

void StandinBackend::setUserIconUrl(const QString &uid, const QString &iconUrl)
{
    if (m_users.contains(uid))
        m_users[uid].iconUrl = iconUrl;
}

// Joins the stored item with live data: the owner's current name and icon, the counters, and three
// flags that depend on the viewer. The service's fields are inserted last and so replace fields of
// the same name in the item. The flags are the strings "1" and "0", while the counters are
// numbers.
QJsonObject StandinBackend::cloudPreset(int id, const QString &viewer) const
{
    const CloudPreset p = m_cloud.value(id);
    QJsonObject o = p.item;
    o.insert("id", id);
    o.insert("uid", p.owner);
    const StandinUser *owner = user(p.owner);
    // The owner may have been removed by logoff() while the preset stays, in which case name and
    // icon are empty strings.
    o.insert("nickName", owner ? owner->nickName : QString());
    o.insert("iconUrl", owner ? owner->iconUrl : QString());
    o.insert("share_code", QStringLiteral("SC%1").arg(id));
    o.insert("add_time", QDateTime::fromSecsSinceEpoch(p.added).toString(Qt::ISODate));
    o.insert("download_num", p.downloads);
    o.insert("like_num", p.likes);
    o.insert("coll_num", p.collects);
    o.insert("isDownload", m_downloads.value(viewer).contains(id) ? "1" : "0");
    o.insert("isLike", m_likes.value(viewer).contains(id) ? "1" : "0");
    o.insert("isColl", m_collects.value(viewer).contains(id) ? "1" : "0");
    return o;
}

void StandinBackend::setFirmwareInfo(const QString &pid, const QJsonObject &data) { m_firmware.insert(pid, data); }

bool StandinBackend::isEndpoint(const QString &endpoint)
{
    return tokenPaths().contains(endpoint) || openPaths().contains(endpoint);
}

bool StandinBackend::requiresToken(const QString &endpoint) { return tokenPaths().contains(endpoint); }

// Expects a request whose signature and token have been dealt with. uid is the session's user, and
// is empty for endpoints that need no token. The final error is reached only by a name without a
// branch here.
HttpResponse StandinBackend::handle(const QString &e, const HttpRequest &r, const QString &uid)
{
    if (e == "home/account/login") return login(r);
    if (e == "home/account/register") return registerAccount(r);
    if (e == "home/account/sendVerify") return sendVerify(r);
    if (e == "home/account/forgetPwd") return forgetPassword(r);
    if (e == "home/user/getOtherinfo") return userInfo(r);
    if (e == "home/user/editUserinfo") return editUserInfo(r, uid);
    if (e == "home/user/editPassword") return editPassword(r, uid);
    if (e == "home/user/editAccount") return editAccount(r, uid);
    if (e == "home/user/logout") return logout(r);
    if (e == "home/user/logoff") return logoff(r, uid);
    if (e == "home/system/picUpload") return picUpload(r);
    if (e == "home/common/soundList") return soundList(r);
    if (e == "home/cloud/gameType") return gameType(r);
    if (e == "home/cloud/soundcateList") return HttpResponse::ok(m_categories);
    if (e == "home/cloud/saveCloud") return saveCloud(r, uid);
    if (e == "home/cloud/cloudList") return cloudList(r, uid);
    if (e == "home/cloud/cloudOperate") return cloudOperate(r, uid);
    if (e == "home/cloud/downloadList") return downloadList(uid);
    if (e == "home/cloud/downloadDel") return downloadDel(r, uid);
    if (e == "home/cloud/cloudDel") return cloudDel(r, uid);
    if (e == "home/common/pcFirmwareInfo") return firmwareInfo(r);
    return fail(1000, QStringLiteral("接口地址错误"));
}

// The order of the checks decides which error a request with several faults gets. loginType has to
// be filled in, but its value isn't looked at. The password field is compared directly with the
// stored hash, so the client must send it already hashed.
HttpResponse StandinBackend::login(const HttpRequest &r)
{
    if (r.field("loginType").isEmpty())
        return fail(2012, "登录方式不能为空");
    if (r.field("userName").isEmpty())
        return fail(2000, "账户不能为空");
    if (r.field("password").isEmpty())
        return fail(2020, "密码不能为空");
    const StandinUser *u = userByName(r.field("userName"));
    if (!u)
        return fail(2003, "账户不存在");
    if (u->passwordHash != r.field("password"))
        return fail(2025, "密码错误");
    QJsonObject data;
    // u stays valid across this call because issueToken() changes only the token map and its
    // counter.
    data.insert("token", issueToken(u->uid));
    data.insert("userInfo", u->toJson());
    return HttpResponse::ok(data);
}

bool StandinBackend::takeCode(const QString &userName, int type, const QString &code)
{
    const QString key = QStringLiteral("%1:%2").arg(type).arg(userName);
    // The empty code is refused first because value() gives an empty string for a missing key,
    // which would otherwise count as a match. A wrong code leaves the stored one in place for
    // another try; a right one is removed and works once.
    if (code.isEmpty() || m_codes.value(key) != code)
        return false;
    m_codes.remove(key);
    return true;
}

HttpResponse StandinBackend::registerAccount(const HttpRequest &r)
{
    const QString name = r.field("userName");
    if (name.isEmpty())
        return fail(2000, "账户不能为空");
    if (r.field("vcode").isEmpty())
        return fail(2001, "验证码不能为空");
    if (r.field("password").isEmpty())
        return fail(2020, "密码不能为空");
    if (userByName(name))
        return fail(2002, "注册时该账户已经存在");
    // Checked last because success consumes the code: a request refused for an earlier reason can
    // be repeated with the same code.
    if (!takeCode(name, 1, r.field("vcode")))
        return fail(2009, "验证码错误");
    StandinUser u;
    u.uid = QString::number(m_nextUid++);
    u.userName = name;
    // Stored as received, since the client has already hashed it. addUser() has to hash because it
    // gets clear text.
    u.passwordHash = r.field("password");
    u.nickName = QStringLiteral("用户%1").arg(u.uid);
    if (name.contains('@'))
        u.email = name;
    m_users.insert(u.uid, u);
    QJsonObject data;
    data.insert("userInfo", u.toJson());
    if (m_registerReturnsToken)
        data.insert("token", issueToken(u.uid));
    return HttpResponse::ok(data);
}

// Issues a code for one of three uses: 1 for registerAccount(), 2 for forgetPassword() and 3 for
// editAccount(). Types 1 and 3 need a name that is still free, type 2 one that exists.
HttpResponse StandinBackend::sendVerify(const HttpRequest &r)
{
    const QString name = r.field("userName");
    if (name.isEmpty())
        return fail(2000, "账户不能为空");
    int type = 0;
    if (!toInt(r.field("vcodeType"), &type) || type < 1 || type > 3)
        return fail(2004, "验证码类型错误");
    if (type == 1 && userByName(name))
        return fail(2002, "注册时该账户已经存在");
    if (type == 2 && !userByName(name))
        return fail(2003, "账户不存在");
    if (type == 3 && userByName(name))
        return fail(2034, "账号已经存在，不可修改");
    // Inserting replaces an earlier code for the same type and name, so only the latest is
    // accepted. Nothing is delivered anywhere; verificationCode() is the way to read it.
    m_codes.insert(QStringLiteral("%1:%2").arg(type).arg(name), QString::number(m_nextCode++));
    return HttpResponse::ok(QJsonValue::Undefined, "发送成功");
}

HttpResponse StandinBackend::forgetPassword(const HttpRequest &r)
{
    const QString name = r.field("userName");
    if (name.isEmpty())
        return fail(2000, "账户不能为空");
    if (r.field("password").isEmpty())
        return fail(2020, "密码不能为空");
    if (r.field("surePassword").isEmpty())
        return fail(2021, "确认密码不能为空");
    if (r.field("password") != r.field("surePassword"))
        return fail(2022, "密码与确认密码不一致");
    // Searches with a mutable iterator instead of userByName(), whose result is const, because the
    // password is changed through it below.
    auto it = std::find_if(m_users.begin(), m_users.end(), [&](const StandinUser &u) { return u.userName == name; });
    if (it == m_users.end())
        return fail(2003, "账户不存在");
    if (!takeCode(name, 2, r.field("vcode")))
        return fail(2009, "验证码错误");
    // Only the password changes; tokens issued before the reset stay active.
    it->passwordHash = r.field("password");
    return HttpResponse::ok();
}

// Looks up the uid given in the form, not the session's, so a user can ask about others.
HttpResponse StandinBackend::userInfo(const HttpRequest &r)
{
    const StandinUser *u = user(r.field("uid"));
    if (!u)
        return fail(2030, "获取用户信息失败");
    QJsonObject data;
    data.insert("userInfo", u->toJson());
    return HttpResponse::ok(data);
}

// Updates only the fields that are present. A text field sent empty clears the stored value, while
// sex or age that isn't a number is skipped and the call still succeeds. A request without any
// decoded form parts is refused.
HttpResponse StandinBackend::editUserInfo(const HttpRequest &r, const QString &uid)
{
    auto it = m_users.find(uid);
    if (it == m_users.end() || r.parts.isEmpty())
        return fail(2032, "修改用户信息失败");
    int n = 0;
    if (r.hasField("iconUrl")) it->iconUrl = r.field("iconUrl");
    if (r.hasField("nickName")) it->nickName = r.field("nickName");
    if (r.hasField("sex") && toInt(r.field("sex"), &n)) it->sex = n;
    if (r.hasField("age") && toInt(r.field("age"), &n)) it->age = n;
    if (r.hasField("location")) it->location = r.field("location");
    return HttpResponse::ok();
}

HttpResponse StandinBackend::editPassword(const HttpRequest &r, const QString &uid)
{
    auto it = m_users.find(uid);
    if (it == m_users.end())
        return fail(2023, "修改密码失败");
    if (r.field("oldPassword").isEmpty())
        return fail(2040, "原始密码不能为空");
    if (r.field("newPassword").isEmpty())
        return fail(2036, "新密码不能为空");
    if (it->passwordHash != r.field("oldPassword"))
        return fail(2038, "原始密码输入错误");
    // Both passwords arrive hashed, so the new one can be stored as it is. The user's sessions go
    // on.
    it->passwordHash = r.field("newPassword");
    return HttpResponse::ok();
}

HttpResponse StandinBackend::editAccount(const HttpRequest &r, const QString &uid)
{
    auto it = m_users.find(uid);
    const QString name = r.field("userName");
    if (it == m_users.end() || name.isEmpty())
        return fail(2044, "修改账户失败");
    // This also refuses the user's own current name. The code checked next belongs to the new
    // name, so sendVerify() must have been called for that name with type 3.
    if (userByName(name))
        return fail(2034, "账号已经存在，不可修改");
    if (!takeCode(name, 3, r.field("vcode")))
        return fail(2009, "验证码错误");
    it->userName = name;
    // A new name without '@' leaves the old email as it was.
    if (name.contains('@'))
        it->email = name;
    return HttpResponse::ok(QJsonValue::Undefined, "修改成功");
}

HttpResponse StandinBackend::logout(const HttpRequest &r)
{
    revokeToken(QString::fromUtf8(r.header("token")));
    return HttpResponse::ok();
}

HttpResponse StandinBackend::logoff(const HttpRequest &r, const QString &uid)
{
    // Only the token of this request is revoked. Other sessions of the removed user still pass
    // checkToken(), which is why the edit methods test whether the uid is found. The user's cloud
    // presets stay too.
    revokeToken(QString::fromUtf8(r.header("token")));
    m_users.remove(uid);
    return HttpResponse::ok();
}

HttpResponse StandinBackend::picUpload(const HttpRequest &r)
{
    const FormPart *image = r.part("image");
    // The part must have come as a file, with a name and some content, and a publisher must have
    // been set; otherwise nothing is stored.
    if (!image || !image->hasFileName || image->data.isEmpty() || !m_publish)
        return fail(1021, "上传图片失败");
    m_lastImage = image->data;
    // Reduces the client's file name to a known ending: "Me.PNG" becomes "png" and "a.gif" becomes
    // "img". The rest of the name is dropped, and the running number makes the path unique, so a
    // first upload of "Me.PNG" lands at /uploads/avatar-1.png.
    QString suffix = QFileInfo(image->fileName).suffix().toLower();
    if (suffix != "png" && suffix != "jpg" && suffix != "jpeg")
        suffix = "img";
    const QString path = QStringLiteral("/uploads/avatar-%1.%2").arg(m_nextImage++).arg(suffix);
    const QByteArray type = image->contentType.isEmpty() ? QByteArray("application/octet-stream") : image->contentType;
    QJsonObject data;
    data.insert("path", m_publish(path, image->data, type).toString());
    return HttpResponse::ok(data);
}

HttpResponse StandinBackend::soundList(const HttpRequest &r)
{
    if (!r.hasField("pid"))
        return fail(2052, "pid不能为空");
    // The pid field must be present but may be blank, which selects product "1".
    const QString pid = r.field("pid").trimmed().isEmpty() ? QStringLiteral("1") : r.field("pid").trimmed();
    const QString byLang = pid + QLatin1Char('|') + QString::fromUtf8(r.header("lang"));
    // Tests for the key and not for content, so an empty list set for a language is returned as
    // empty and doesn't fall back to the product's list.
    if (m_officialByLang.contains(byLang))
        return HttpResponse::ok(m_officialByLang.value(byLang));
    return HttpResponse::ok(m_official.value(pid));
}

HttpResponse StandinBackend::gameType(const HttpRequest &r)
{
    // Unlike in soundList(), a blank pid is an error here. A pid without entries gives an empty
    // array.
    if (r.field("pid").trimmed().isEmpty())
        return fail(2052, "pid不能为空");
    return HttpResponse::ok(m_gameTypes.value(r.field("pid").trimmed()));
}

// Reads the raw body as a JSON object, not form fields. The new preset belongs to the session's
// user; a uid in the body is optional but must be the same one.
HttpResponse StandinBackend::saveCloud(const HttpRequest &r, const QString &uid)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fail(1000, "接口地址错误");
    const QJsonObject in = doc.object();
    // toString() gives an empty string for a value that isn't a JSON string, so a pid or cate_id
    // sent as a number is refused just like a missing one.
    if (in.value("name").toString().trimmed().isEmpty())
        return fail(3000, "名字为空");
    if (in.value("pid").toString().trimmed().isEmpty())
        return fail(3003, "产品pid为空");
    if (in.value("cate_id").toString().trimmed().isEmpty())
        return fail(3004, "产品分类为空");
    if (!in.value("uid").toString().isEmpty() && in.value("uid").toString() != uid)
        return fail(4002, "token与uid不匹配");
    QJsonObject item;
    // Copies only these keys, so other fields in the body aren't stored. A key missing from the
    // body yields an undefined value, and inserting that leaves the key out.
    for (const char *k : {"name", "desc", "pid", "cate_id", "freq", "q", "sound", "type", "main_gain"})
        item.insert(k, in.value(k));
    addCloudPreset(item, uid);
    return HttpResponse::ok();
}

// Filters all presets, sorts the ids that remain, then builds the JSON for the requested page
// alone.
HttpResponse StandinBackend::cloudList(const HttpRequest &r, const QString &uid)
{
    int page = 0, size = 0, listType = 0;
    if (!toInt(r.field("pageIndex"), &page) || page < 1)
        return fail(1006, "页码不能为空");
    if (!toInt(r.field("pageSize"), &size) || size < 1)
        return fail(1007, "每页条数不能为空");
    // Value 2 limits the list to presets the user has collected; any other value, or none, sets no
    // such limit.
    if (!toInt(r.field("listType"), &listType))
        listType = 1;
    const QString pid = r.field("pid").trimmed();
    const QString keyword = r.field("keyword");
    // The presence of the field is enough, whatever its value, to limit the list to the user's own
    // presets.
    const bool mine = r.hasField("share");
    QList<int> ids;
    for (auto it = m_cloud.cbegin(); it != m_cloud.cend(); ++it) {
        if (!pid.isEmpty() && it->item.value("pid").toString() != pid)
            continue;
        if (listType == 2 && !m_collects.value(uid).contains(it.key()))
            continue;
        if (mine && it->owner != uid)
            continue;
        if (!keyword.isEmpty() && !it->item.value("name").toString().contains(keyword, Qt::CaseInsensitive))
            continue;
        ids.append(it.key());
    }
    const QString order = r.field("order_by");
    // An unknown or missing order_by falls through to the download count. The ids come from
    // m_cloud, so operator[] finds an entry and doesn't add one.
    auto weight = [&](int id) -> qint64 {
        const CloudPreset &p = m_cloud[id];
        if (order == "like_num") return p.likes;
        if (order == "coll_num") return p.collects;
        if (order == "add_time") return p.added;
        return p.downloads;
    };
    // Highest first. The stable sort keeps ties in ascending id order, which is how the map was
    // walked, so pages don't shift between calls.
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) { return weight(a) > weight(b); });
    QJsonArray all;
    // With 25 matches and a size of 10, page 2 takes indexes 10 to 19, and pageCount is (25 + 9) /
    // 10 = 3. A page past the end gives an empty list with the same totals.
    for (int i = (page - 1) * size; i < ids.size() && i < page * size; ++i)
        all.append(cloudPreset(ids.at(i), uid));
    QJsonObject pageInfo;
    pageInfo.insert("total", ids.size());
    pageInfo.insert("pageSize", size);
    pageInfo.insert("pageCount", (int(ids.size()) + size - 1) / size);
    pageInfo.insert("pageIndex", page);
    QJsonObject data;
    data.insert("allData", all);
    data.insert("pageInfo", pageInfo);
    return HttpResponse::ok(data);
}

HttpResponse StandinBackend::cloudOperate(const HttpRequest &r, const QString &uid)
{
    int id = 0, op = 0, status = 0;
    if (!toInt(r.field("cloud_id"), &id) || !m_cloud.contains(id))
        return fail(3006, "参数产品pid有误");
    if (!toInt(r.field("operate"), &op) || op < 1 || op > 3 || !toInt(r.field("status"), &status)
        || (status != 0 && status != 1))
        return fail(1000, "接口地址错误");
    // The set and the counter must be picked by the same op. Its range was checked above, since
    // the last branch would take any other number as a collect.
    QSet<int> &set = op == 1 ? m_downloads[uid] : op == 2 ? m_likes[uid] : m_collects[uid];
    int &counter = op == 1 ? m_cloud[id].downloads : op == 2 ? m_cloud[id].likes : m_cloud[id].collects;
    // The counter moves only when the set really changes, so liking twice counts once and undoing
    // a like that isn't there does nothing. Both cases still answer with success.
    if (status == 1 && !set.contains(id)) {
        set.insert(id);
        ++counter;
    } else if (status == 0 && set.remove(id)) {
        --counter;
    }
    return HttpResponse::ok();
}

HttpResponse StandinBackend::downloadList(const QString &uid)
{
    QJsonArray list;
    // Deleting a preset leaves its id in the users' sets, so ids without a preset are skipped. The
    // order is that of the hash set, not of the downloads.
    for (int id : m_downloads.value(uid))
        if (m_cloud.contains(id))
            list.append(cloudPreset(id, uid));
    return HttpResponse::ok(list);
}

HttpResponse StandinBackend::downloadDel(const HttpRequest &r, const QString &uid)
{
    int id = 0;
    // Removes the entry from the user's list but leaves the preset's download counter alone,
    // unlike cloudOperate() with status 0. It also works for an id whose preset has been deleted.
    if (!toInt(r.field("cloud_id"), &id) || !m_downloads[uid].remove(id))
        return fail(3006, "参数产品pid有误");
    return HttpResponse::ok();
}

HttpResponse StandinBackend::cloudDel(const HttpRequest &r, const QString &uid)
{
    int id = 0;
    if (!toInt(r.field("cloud_id"), &id) || !m_cloud.contains(id))
        return fail(3006, "参数产品pid有误");
    // Only the owner may delete. The id isn't used again, so ids left behind in the users' sets
    // can't point at a newer preset.
    if (m_cloud.value(id).owner != uid)
        return fail(4002, "token与uid不匹配");
    m_cloud.remove(id);
    return HttpResponse::ok();
}

HttpResponse StandinBackend::firmwareInfo(const HttpRequest &r)
{
    const QString pid = r.field("pid").trimmed();
    if (pid.isEmpty())
        return fail(2052, "pid不能为空");
    if (!m_firmware.contains(pid))
        return fail(1012, "固件名称不能为空");
    return HttpResponse::ok(m_firmware.value(pid));
}

} // namespace Standin
