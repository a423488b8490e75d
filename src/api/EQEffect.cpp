/*
 * Converts official presets between the service's JSON and EQEffect, tolerating numbers sent as
 * text and text sent as numbers. Reading goes through small converters that fall back to 0 or
 * empty text, so one bad member does not spoil the rest. Writing uses one fixed form, which
 * fromJson can read again.
 */
#include "api/EQEffect.h"

#include "api/JsonValueRules.h"

#include <QJsonArray>
#include <QVariant>

#include <cmath>
#include <limits>

namespace EarphoneApi {

namespace {

QString gainText(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range is tested before the cast because converting a double that does not fit an int
        // is undefined in C++. 5.0 gives "5", while 2.5 and 3e9 give "0".
        if (std::isfinite(d) && std::trunc(d) == d && d >= std::numeric_limits<int>::min()
            && d <= std::numeric_limits<int>::max())
            return QString::number(static_cast<int>(d));
        return QStringLiteral("0");
    }
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays and objects end here as empty text, which toJson then leaves out.
    return QString();
}

QList<double> numberList(const QJsonValue &v)
{
    QList<double> out;
    const QJsonArray a = v.toArray();
    out.reserve(a.size());
    // An unreadable entry becomes 0 instead of being dropped, so later entries keep their
    // position: [1, "x", " 2.5 "] gives 1, 0, 2.5.
    for (const QJsonValue &e : a)
        out.append(readJsonLooseNumber(e));
    return out;
}

QJsonArray numberArray(const QList<double> &list)
{
    QJsonArray a;
    for (double d : list)
        a.append(d);
    return a;
}

} // namespace

double readJsonLooseNumber(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return 0.0;
    if (value.isDouble())
        return value.toDouble();
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    text = text.trimmed();
    if (text.isEmpty())
        return 0.0;
    bool ok = false;
    const double d = text.toDouble(&ok);
    // Parsing can succeed for text such as "nan" or "inf", so finiteness is tested as well.
    // Booleans arrive as words, fail to parse and give 0.
    return ok && std::isfinite(d) ? d : 0.0;
}

EQEffect EQEffect::fromJson(const QJsonObject &object)
{
    EQEffect e;
    e.id = jsonValueToIdText(object.value(QStringLiteral("id")));
    e.image = object.value(QStringLiteral("image")).toString();
    e.name = object.value(QStringLiteral("name")).toString();
    e.desc = object.value(QStringLiteral("desc")).toString();
    e.users = object.value(QStringLiteral("users")).toString();
    e.note = object.value(QStringLiteral("note")).toString();
    e.lang = object.value(QStringLiteral("lang")).toString();
    e.pid = object.value(QStringLiteral("pid")).toString();
    e.main_gain = readJsonLooseNumber(object.value(QStringLiteral("main_gain")));
    e.enname = object.value(QStringLiteral("enname")).toString();
    e.sort = jsonValueToDecimalInt(object.value(QStringLiteral("sort")));
    if (object.contains(QStringLiteral("gain")))
        e.gain = gainText(object.value(QStringLiteral("gain")));
    if (object.value(QStringLiteral("sound")).isArray())
        e.sound = numberList(object.value(QStringLiteral("sound")));
    if (object.value(QStringLiteral("q")).isArray())
        e.q = numberList(object.value(QStringLiteral("q")));
    if (object.value(QStringLiteral("freq")).isArray())
        e.freq = numberList(object.value(QStringLiteral("freq")));
    const QJsonValue type = object.value(QStringLiteral("type"));
    if (type.isArray()) {
        // A type entry that is not a string is kept as empty text, again so that positions do not
        // shift.
        for (const QJsonValue &t : type.toArray())
            e.type.append(t.toString());
    }
    return e;
}

// The gain goes out as text even if it was read as a number: 5 comes back as "5".
QJsonObject EQEffect::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("image"), image);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("desc"), desc);
    o.insert(QStringLiteral("users"), users);
    o.insert(QStringLiteral("note"), note);
    o.insert(QStringLiteral("sound"), numberArray(sound));
    o.insert(QStringLiteral("lang"), lang);
    o.insert(QStringLiteral("pid"), pid);
    o.insert(QStringLiteral("q"), numberArray(q));
    // freq, type, gain and enname are omitted when empty, whereas sound and q are written even as
    // empty arrays.
    if (!freq.isEmpty())
        o.insert(QStringLiteral("freq"), numberArray(freq));
    if (!type.isEmpty())
        o.insert(QStringLiteral("type"), QJsonArray::fromStringList(type));
    o.insert(QStringLiteral("main_gain"), main_gain);
    if (!gain.isEmpty())
        o.insert(QStringLiteral("gain"), gain);
    if (!enname.isEmpty())
        o.insert(QStringLiteral("enname"), enname);
    o.insert(QStringLiteral("sort"), sort);
    return o;
}

} // namespace EarphoneApi
