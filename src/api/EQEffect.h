#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace EarphoneApi {

// One official equalizer preset as the service describes it. "gain" holds
// the headset preset index as text (1-10 music, 11-99 game); the band gains
// are in `sound`.
struct EQEffect
{
    QString id;
    QString image;
    QString name;
    QString desc;
    QString users;
    QString note;
    QList<double> sound;
    QString lang;
    QString pid;
    QList<double> q;
    QList<double> freq;
    QStringList type;
    double main_gain = 0.0;
    QString gain;
    QString enname;
    int sort = 0;

    // Never fails: what cannot be read keeps its default.
    static EQEffect fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const EQEffect &other) const = default;
};

// Number reader of the preset's loose members: numbers as they are, text
// parsed as a floating-point number, anything else 0.
double readJsonLooseNumber(const QJsonValue &value);

} // namespace EarphoneApi

Q_DECLARE_METATYPE(EarphoneApi::EQEffect)
