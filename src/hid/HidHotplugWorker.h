/*
 * Enumerates devices away from the GUI thread and returns the results by signal, so that the
 * receiver can compare the filter revision and drop a scan made with older filters.
 */
#pragma once

#include "hid/HidDeviceInfo.h"
#include "hid/TargetDeviceFilter.h"

#include <QList>
#include <QMutex>
#include <QObject>

#include <memory>

namespace Platform {
class HidBackend;
}

// Scans on the hot-plug thread with its own copy of the target filters.
class HidHotplugWorker : public QObject
{
    Q_OBJECT
public:
    explicit HidHotplugWorker(std::shared_ptr<Platform::HidBackend> backend);

signals:
    void scanCompleted(QList<HIDTypes::HidDeviceInfo> devices, quint64 filterRevision);

public slots:
    void addTargetDevice(HIDTypes::TargetDeviceFilter filter, quint64 filterRevision);
    void requestScan();

private:
    // Shared ownership keeps the backend alive for a worker that is left running when its manager
    // is destroyed.
    std::shared_ptr<Platform::HidBackend> m_backend;
    QMutex m_mutex;
    QList<HIDTypes::TargetDeviceFilter> m_filters;
    quint64 m_filterRevision = 0;
};
