#pragma once

#include <QJsonObject>
#include <QString>

namespace RemoteUpdate {

// One "[UpdateEvent] " line with the event, "ts_ms" and the given fields.
void logUpdateEvent(const QString &event, const QJsonObject &fields);

} // namespace RemoteUpdate
