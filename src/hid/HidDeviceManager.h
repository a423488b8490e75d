#pragma once

#include "hid/HidConfig.h"
#include "hid/HidDeviceHandle.h"
#include "hid/HidDeviceManagerInterface.h"
#include "hid/HidPlatform.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <atomic>

class QThread;
class HidHotplugWorker;
class WinHidHotplugNotifier;

// Owns the HID library's global state, the target filters, the cache of
// matching interfaces and the opening of devices. GUI thread; scans run on
// the hot-plug thread.
class HidDeviceManager : public QObject, public HidDeviceManagerInterface
{
    Q_OBJECT
public:
    explicit HidDeviceManager(QObject *parent = nullptr, HidConfig config = {}, HidPlatform platform = {});
    ~HidDeviceManager() override;

    void addTargetDevice(const HIDTypes::TargetDeviceFilter &filter) override;
    QList<HIDTypes::HidDeviceInfo> enumerateDevices() override;
    HIDTypes::ConnectResult connectDevice(const QString &deviceId) override;
    void disconnectDevice(const QString &deviceId) override;
    void disconnectAll() override;
    bool isInitialized() const override { return m_initialized; }
    QObject *asQObject() override { return this; }

    // Exclusive access: the owner stops the thread and releases the library,
    // and later restores both.
    void stopHotplugThread();
    void releaseHidapi();
    void restoreHidapi();
    void startHotplugThread();
    // After a restore that failed, tries the restore again (and restarts the
    // hot-plug thread) so that the link does not stay dead; true when the
    // library is initialised afterwards.
    bool retryFailedRestore();

    WinHidHotplugNotifier *hotplugNotifier() const { return m_notifier; }
    bool isHotplugThreadRunning() const;

signals:
    void deviceListUpdated(QList<HIDTypes::HidDeviceInfo> devices);
    void deviceHandleChanged(QString deviceId, HIDTypes::HidDeviceHandle handle);

public slots:
    void onHotplugDetected();
    void onWorkerScanCompleted(QList<HIDTypes::HidDeviceInfo> devices, quint64 filterRevision);

private:
    QList<HIDTypes::TargetDeviceFilter> filtersCopy() const;
    // Merges a scan into the cache; returns the list and the paths of
    // removed entries that were connected.
    QList<HIDTypes::HidDeviceInfo> mergeScan(const QList<HIDTypes::HidDeviceInfo> &devices,
                                             QStringList *removedConnected);
    void setEntryState(const QString &deviceId, HIDTypes::HidConnectionState state);
    bool initHidapiWithRetries();

    HidConfig m_config;
    HidPlatform m_platform;
    std::atomic<bool> m_initialized{false};
    bool m_restoreFailed = false;

    mutable QMutex m_cacheMutex;
    QMap<QString, HIDTypes::HidDeviceInfo> m_cache;

    mutable QMutex m_filterMutex;
    QList<HIDTypes::TargetDeviceFilter> m_filters;
    quint64 m_filterRevision = 0;

    QThread *m_hotplugThread = nullptr;
    std::atomic<bool> m_threadStarted{false};
    QSet<QString> m_lastEmittedPaths;
    WinHidHotplugNotifier *m_notifier = nullptr;
    HidHotplugWorker *m_worker = nullptr;
};
