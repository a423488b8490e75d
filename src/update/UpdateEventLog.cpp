/*
 * Writes one update event as a single line of compact JSON through qInfo.
 */
#include "update/UpdateEventLog.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>

namespace RemoteUpdate {

void logUpdateEvent(const QString &event, const QJsonObject &fields)
{
    QJsonObject o;
    o.insert(QStringLiteral("event"), event);
    o.insert(QStringLiteral("ts_ms"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    // Goes last, so a given field called "event" or "ts_ms" replaces the value set above.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    qInfo().noquote() << "[UpdateEvent] " + QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace RemoteUpdate
