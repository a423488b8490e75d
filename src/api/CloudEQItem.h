#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace EarphoneApi {

// One shared cloud preset with its bands, its uploader, its counters and
// the current user's download, like and collect flags ("1" or "0").
struct CloudEQItem
{
    QString id;
    QString name;
    QString desc;
    QString uid;
    QString pid;
    QString cate_id;
    QStringList freq;
    QStringList q;
    QStringList sound;
    QStringList type;
    int main_gain = 0;
    QString share_code;
    QString nickName;
    QString iconUrl;
    QString add_time;
    QString sc1_name;
    QString sc2_name;
    QString download_num;
    QString like_num;
    QString coll_num;
    QString isDownload;
    QString isLike;
    QString isColl;

    static CloudEQItem fromJson(const QJsonObject &object);

    bool operator==(const CloudEQItem &other) const = default;
};

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::CloudEQItem)
