#pragma once

#include "platform/HidHotplugSource.h"

#include <QSet>
#include <QString>
#include <QTimer>

namespace Platform {

// Where no udev monitor can be made: looks at the hidraw nodes of a device
// folder at a fixed interval and reports when the set changes.
class PollingHidHotplugSource final : public HidHotplugSource
{
    Q_OBJECT
public:
    explicit PollingHidHotplugSource(QObject *parent = nullptr, int intervalMs = 1000,
                                     QString deviceDir = QStringLiteral("/dev"));

    bool start() override;
    void stop() override;
    bool isActive() const override;
    QString kind() const override { return QStringLiteral("polling"); }

private:
    QSet<QString> currentNodes() const;
    void poll();

    QString m_deviceDir;
    QTimer m_timer;
    QSet<QString> m_lastNodes;
};

} // namespace Platform
