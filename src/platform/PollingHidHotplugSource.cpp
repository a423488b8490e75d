/*
 * Compares the names of the hidraw nodes with the last set on each timer tick and signals when
 * they differ. start() takes the first set before the timer runs, so nodes already present are not
 * reported.
 */
#include "platform/PollingHidHotplugSource.h"

#include <QDir>

namespace Platform {

PollingHidHotplugSource::PollingHidHotplugSource(QObject *parent, int intervalMs, QString deviceDir)
    : HidHotplugSource(parent), m_deviceDir(std::move(deviceDir))
{
    // An interval of 0 would make the timer fire on every pass of the event loop.
    m_timer.setInterval(qMax(intervalMs, 1));
    connect(&m_timer, &QTimer::timeout, this, &PollingHidHotplugSource::poll);
}

bool PollingHidHotplugSource::start()
{
    if (!m_timer.isActive()) {
        m_lastNodes = currentNodes();
        m_timer.start();
    }
    return true;
}

void PollingHidHotplugSource::stop()
{
    m_timer.stop();
}

bool PollingHidHotplugSource::isActive() const
{
    return m_timer.isActive();
}

QSet<QString> PollingHidHotplugSource::currentNodes() const
{
    // Device nodes are not regular files; QDir::System is what lets them into the list.
    const QStringList names = QDir(m_deviceDir).entryList({QStringLiteral("hidraw*")}, QDir::System | QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

void PollingHidHotplugSource::poll()
{
    QSet<QString> nodes = currentNodes();
    if (nodes == m_lastNodes)
        return;
    // Stored before the signal, so a slot that leads back here compares with the new set.
    m_lastNodes = std::move(nodes);
    emit devicesChanged();
}

} // namespace Platform
