/*
 * Runs scans with the worker's own filters and emits each result together with the revision of the
 * filters it was made with.
 */
#include "hid/HidHotplugWorker.h"

#include "hid/HidDeviceScanner.h"

HidHotplugWorker::HidHotplugWorker(std::shared_ptr<Platform::HidBackend> backend)
    : m_backend(std::move(backend))
{
}

void HidHotplugWorker::addTargetDevice(HIDTypes::TargetDeviceFilter filter, quint64 filterRevision)
{
    QMutexLocker lock(&m_mutex);
    m_filters.append(filter);
    m_filterRevision = filterRevision;
}

void HidHotplugWorker::requestScan()
{
    QList<HIDTypes::TargetDeviceFilter> filters;
    quint64 revision;
    {
        // Filters and revision are copied under one lock so that they belong together; the slow
        // scan then runs without it.
        QMutexLocker lock(&m_mutex);
        filters = m_filters;
        revision = m_filterRevision;
    }
    emit scanCompleted(HidDeviceScanner::scan(*m_backend, filters), revision);
}
