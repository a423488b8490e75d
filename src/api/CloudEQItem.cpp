/*
 * Turns one JSON object of the service into a cloud preset record. Members with one spelling are
 * looked up directly, those with two go through eitherKey, and the JsonValueRules helpers convert
 * values that need more than a plain string read. The record is returned whatever was found, with
 * no sign of missing members.
 */
#include "api/CloudEQItem.h"

#include "api/JsonValueRules.h"

#include <QJsonValue>

namespace EarphoneApi {

namespace {

// The service spells some members in two ways; the first wins when it has text.
QString eitherKey(const QJsonObject &o, const char *first, const char *second)
{
    // The test is on the converted text, not on the key's presence, so a first spelling that is
    // present but converts to empty text still gives way to the second.
    const QString a = jsonValueToText(o.value(QLatin1String(first)));
    return a.isEmpty() ? jsonValueToText(o.value(QLatin1String(second))) : a;
}

} // namespace

CloudEQItem CloudEQItem::fromJson(const QJsonObject &o)
{
    CloudEQItem item;
    item.id = jsonValueToIdText(o.value(QStringLiteral("id")));
    // A plain toString() accepts JSON strings only: a uid sent as the number 42 reads as empty.
    item.name = o.value(QStringLiteral("name")).toString();
    item.desc = o.value(QStringLiteral("desc")).toString();
    item.uid = o.value(QStringLiteral("uid")).toString();
    item.pid = o.value(QStringLiteral("pid")).toString();
    item.cate_id = o.value(QStringLiteral("cate_id")).toString();
    item.freq = jsonValueToStringList(o.value(QStringLiteral("freq")));
    item.q = jsonValueToStringList(o.value(QStringLiteral("q")));
    item.sound = jsonValueToStringList(o.value(QStringLiteral("sound")));
    item.type = jsonValueToStringList(o.value(QStringLiteral("type")));
    item.main_gain = jsonValueToLooseInt(o.value(QStringLiteral("main_gain")));
    item.share_code = eitherKey(o, "share_code", "shareCode");
    item.nickName = eitherKey(o, "nickName", "nickname");
    item.iconUrl = eitherKey(o, "iconUrl", "icon_url");
    item.add_time = eitherKey(o, "add_time", "addTime");
    item.sc1_name = eitherKey(o, "sc1_name", "sc1Name");
    item.sc2_name = eitherKey(o, "sc2_name", "sc2Name");
    item.download_num = eitherKey(o, "download_num", "downloadNum");
    item.like_num = eitherKey(o, "like_num", "likeNum");
    item.coll_num = eitherKey(o, "coll_num", "collNum");
    item.isDownload = eitherKey(o, "isDownload", "is_download");
    item.isLike = eitherKey(o, "isLike", "is_like");
    item.isColl = eitherKey(o, "isColl", "is_coll");
    return item;
}

} // namespace EarphoneApi
