/*
 * Keeps a cache of the HID interfaces that match the target filters and opens devices from it,
 * passing each opened handle on through deviceHandleChanged without storing it. Hot-plug events
 * travel from the notifier to a worker on its own thread; its scans return with a filter revision
 * and are merged into the cache, as synchronous enumerations are. The cache and the filters each
 * have a mutex, released before a signal goes out. Exclusive access needs an order: stop the
 * thread, release the library, then restore the library before restarting the thread.
 */
#include "hid/HidDeviceManager.h"

#include "hid/BoundedThreadStop.h"
#include "hid/DeviceChoiceOrder.h"
#include "hid/HidDeviceScanner.h"
#include "hid/HidHotplugWorker.h"
#include "hid/HidMetaTypes.h"
#include "hid/WinHidHotplugNotifier.h"

#include <QDebug>
#include <QThread>

namespace {

const QLatin1String kTag("[HidDeviceManager]");

} // namespace

HidDeviceManager::HidDeviceManager(QObject *parent, HidConfig config, HidPlatform platform)
    : QObject(parent), m_config(config), m_platform(platform.resolved())
{
    HIDTypes::registerHidMetaTypes();
    // On failure the thread, notifier and worker stay null: filters are still recorded, but no
    // hot-plug scan runs.
    if (!initHidapiWithRetries()) {
        qCritical().noquote() << QStringLiteral("%1 HID系统初始化失败（重试%2次）").arg(kTag).arg(m_config.initRetryCount);
        return;
    }

    m_hotplugThread = new QThread;
    m_hotplugThread->setObjectName(QStringLiteral("HidHotplug"));
    m_hotplugThread->start(QThread::InheritPriority);
    m_threadStarted = true;

    m_notifier = new WinHidHotplugNotifier(m_platform.hotplugSource(nullptr),
                                           m_platform.timings.notifierRegistrationIntervalMs,
                                           m_platform.timings.notifierDebounceMs, this);
    m_worker = new HidHotplugWorker(m_platform.backend);
    // Its slots now run on the hot-plug thread. The worker is built without a parent because Qt
    // does not move an object that has one.
    m_worker->moveToThread(m_hotplugThread);
    connect(m_notifier, &WinHidHotplugNotifier::hotplugEvent, m_worker, &HidHotplugWorker::requestScan,
            Qt::QueuedConnection);
    // The signal is emitted on the hot-plug thread, so the default connection type queues the slot
    // to this object's thread, where the cache merge then runs.
    connect(m_worker, &HidHotplugWorker::scanCompleted, this, &HidDeviceManager::onWorkerScanCompleted);
    m_notifier->tryRegister();
}

HidDeviceManager::~HidDeviceManager()
{
    // Null handles go out first, so that holders can let go of their devices before the library
    // exits below.
    disconnectAll();
    stopHotplugThread();
    if (m_hotplugThread && m_hotplugThread->isRunning()) {
        // Still running after every wait: leave the thread and its worker
        // rather than destroy them under it.
        m_hotplugThread = nullptr;
        m_worker = nullptr;
    }
    // Non-null here means that the thread has finished, so no scan can still be using the worker.
    delete m_worker;
    delete m_hotplugThread;
    m_notifier = nullptr;
    if (m_initialized) {
        m_platform.backend->exit();
        m_initialized = false;
    }
}

// Sleeps after each failed attempt, the last included: with the defaults of 3 attempts and 100 ms,
// complete failure blocks the constructor for at least 300 ms. A count of zero or less fails
// without calling init.
bool HidDeviceManager::initHidapiWithRetries()
{
    for (int attempt = 0; attempt < m_config.initRetryCount; ++attempt) {
        if (m_platform.backend->init() == 0) {
            m_initialized = true;
            return true;
        }
        qWarning().noquote() << QStringLiteral("%1 HID系统初始化失败").arg(kTag);
        QThread::msleep(qMax(m_config.initRetryIntervalMs, 0));
    }
    return false;
}

void HidDeviceManager::addTargetDevice(const HIDTypes::TargetDeviceFilter &filter)
{
    quint64 revision;
    {
        // The revision is taken under the same lock as the append, so each number stands for
        // exactly one filter set.
        QMutexLocker lock(&m_filterMutex);
        m_filters.append(filter);
        revision = ++m_filterRevision;
    }
    if (!m_worker)
        return;
    HidHotplugWorker *worker = m_worker;
    // Filter and scan travel in one queued call, so the scan is sure to include the new filter and
    // to carry its revision. The lambda captures the worker pointer instead of this object.
    QMetaObject::invokeMethod(
        worker,
        [worker, filter, revision] {
            worker->addTargetDevice(filter, revision);
            worker->requestScan();
        },
        Qt::QueuedConnection);
}

QList<HIDTypes::TargetDeviceFilter> HidDeviceManager::filtersCopy() const
{
    QMutexLocker lock(&m_filterMutex);
    return m_filters;
}

// A scan knows neither connection state nor connection time, so both are carried over from the
// cache before the entry is replaced. With A connected and B idle in the cache, a scan of B and C
// leaves B and C and lists A as removed. An entry still in Connecting is erased without being
// listed, because no handle has been announced for it. Callers emit the null handles themselves,
// after the lock is gone.
QList<HIDTypes::HidDeviceInfo> HidDeviceManager::mergeScan(const QList<HIDTypes::HidDeviceInfo> &devices,
                                                           QStringList *removedConnected)
{
    QSet<QString> scanned;
    for (const auto &d : devices)
        scanned.insert(d.path);
    QMutexLocker lock(&m_cacheMutex);
    for (HIDTypes::HidDeviceInfo d : devices) {
        const auto it = m_cache.constFind(d.path);
        if (it != m_cache.constEnd()) {
            d.state = it->state;
            d.connectedAt = it->connectedAt;
        }
        m_cache.insert(d.path, d);
    }
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (scanned.contains(it.key())) {
            ++it;
            continue;
        }
        if (it->state == HIDTypes::Connected)
            removedConnected->append(it.key());
        it = m_cache.erase(it);
    }
    QList<HIDTypes::HidDeviceInfo> list = m_cache.values();
    sortInChoiceOrder(list);
    return list;
}

void HidDeviceManager::onHotplugDetected()
{
    if (m_worker)
        QMetaObject::invokeMethod(m_worker, &HidHotplugWorker::requestScan, Qt::QueuedConnection);
}

void HidDeviceManager::onWorkerScanCompleted(QList<HIDTypes::HidDeviceInfo> devices, quint64 filterRevision)
{
    {
        QMutexLocker lock(&m_filterMutex);
        // If two filters are added quickly, the scan for revision 1 may arrive when the current
        // revision is 2. Merging it would drop devices that only the second filter selects, so it
        // is ignored.
        if (filterRevision != m_filterRevision)
            return; // a scan of a newer filter set follows
    }
    QSet<QString> paths;
    for (const auto &d : devices)
        paths.insert(d.path);
    QStringList removed;
    const QList<HIDTypes::HidDeviceInfo> list = mergeScan(devices, &removed);
    for (const QString &path : removed)
        emit deviceHandleChanged(path, HIDTypes::HidDeviceHandle());
    // Compares paths alone, so a changed state or name does not trigger the list signal.
    // enumerateDevices does not touch this set, so devices first found there are still announced
    // by the next worker scan that sees them.
    if (paths != m_lastEmittedPaths) {
        m_lastEmittedPaths = paths;
        emit deviceListUpdated(list);
    }
}

QList<HIDTypes::HidDeviceInfo> HidDeviceManager::enumerateDevices()
{
    retryFailedRestore();
    if (!m_initialized) {
        qWarning().noquote() << QStringLiteral("%1 HID未初始化，无法枚举设备").arg(kTag);
        return {};
    }
    const QList<HIDTypes::TargetDeviceFilter> filters = filtersCopy();
    if (filters.isEmpty())
        return {};
    QStringList removed;
    // Runs on the calling thread and blocks it for the length of the scan. The list goes back to
    // the caller and is not emitted.
    const QList<HIDTypes::HidDeviceInfo> list = mergeScan(HidDeviceScanner::scan(*m_platform.backend, filters), &removed);
    for (const QString &path : removed)
        emit deviceHandleChanged(path, HIDTypes::HidDeviceHandle());
    return list;
}

void HidDeviceManager::setEntryState(const QString &deviceId, HIDTypes::HidConnectionState state)
{
    QMutexLocker lock(&m_cacheMutex);
    auto it = m_cache.find(deviceId);
    if (it != m_cache.end())
        it->state = state;
}

// Works in three steps: reserve the entry by marking it Connecting, open the device without the
// lock, then look the entry up again and publish the handle. Entries that are Disconnected or
// OpenFailed may be opened; a second request for a Connecting or Connected one is refused.
HIDTypes::ConnectResult HidDeviceManager::connectDevice(const QString &deviceId)
{
    retryFailedRestore();
    if (!m_initialized) {
        const QString reason = QStringLiteral("HID未初始化，无法连接设备");
        qWarning().noquote() << QStringLiteral("%1 连接失败：%2").arg(kTag, reason);
        return {false, reason};
    }
    QString path;
    {
        QMutexLocker lock(&m_cacheMutex);
        auto it = m_cache.find(deviceId);
        if (it == m_cache.end()) {
            const QString reason = QStringLiteral("设备不存在：%1").arg(deviceId);
            lock.unlock();
            qWarning().noquote() << QStringLiteral("%1 连接失败：%2").arg(kTag, reason);
            return {false, reason};
        }
        if (it->state == HIDTypes::Connecting || it->state == HIDTypes::Connected) {
            const QString reason = QStringLiteral("设备已处于连接中或已连接状态");
            lock.unlock();
            qWarning().noquote() << QStringLiteral("%1 连接失败：%2").arg(kTag, reason);
            return {false, reason};
        }
        it->state = HIDTypes::Connecting;
        path = it->path;
    }

    // The lock is not held here, so a slow open does not block other users of the cache.
    Platform::HidBackend::OpenFailure failure;
    std::unique_ptr<Platform::HidDevice> device = m_platform.backend->openPathWithReason(path.toStdString(), &failure);
    if (!device) {
        QString reason = QString::fromStdWString(failure.reason);
        if (reason.isEmpty())
            reason = QStringLiteral("打开设备路径失败");
        setEntryState(deviceId, HIDTypes::OpenFailed);
        if (failure.accessDenied)
            qWarning().noquote() << QStringLiteral("%1 设备%2连接失败：%3（没有读写该 hidraw 节点的权限：未安装 "
                                                   "udev 规则 70-kavro-headset.rules，见 README）")
                                        .arg(kTag, deviceId, reason);
        else
            qWarning().noquote() << QStringLiteral("%1 设备%2连接失败：%3").arg(kTag, deviceId, reason);
        return {false, reason};
    }
    // A device that refuses non-blocking mode is closed again at once; OpenFailed still allows a
    // later attempt.
    if (device->setNonBlocking(true) != 0) {
        device.reset();
        setEntryState(deviceId, HIDTypes::OpenFailed);
        const QString reason = QStringLiteral("设置非阻塞模式失败");
        qWarning().noquote() << QStringLiteral("%1 设备%2连接失败：%3").arg(kTag, deviceId, reason);
        return {false, reason};
    }

    HIDTypes::HidDeviceHandle handle(std::move(device));
    {
        QMutexLocker lock(&m_cacheMutex);
        // The earlier iterator cannot be reused, since a merge may have erased the entry while the
        // lock was free. In that case the device is closed and no handle is announced.
        auto it = m_cache.find(deviceId);
        if (it == m_cache.end()) {
            lock.unlock();
            handle.reset();
            qWarning().noquote() << QStringLiteral("%1 连接失败：枚举期间设备 %2 已从缓存移除").arg(kTag, deviceId);
            return {false, QStringLiteral("设备已从列表移除，请重新枚举后再连接")};
        }
        it->state = HIDTypes::Connected;
        it->connectedAt = QDateTime::currentDateTime();
    }
    // No copy is kept here: the device stays open after the return only if a receiver holds on to
    // the handle.
    emit deviceHandleChanged(deviceId, handle);
    return {true, QString()};
}

void HidDeviceManager::disconnectDevice(const QString &deviceId)
{
    {
        QMutexLocker lock(&m_cacheMutex);
        auto it = m_cache.find(deviceId);
        if (it == m_cache.end()) {
            lock.unlock();
            qWarning().noquote() << QStringLiteral("%1 断开失败：设备%2不存在").arg(kTag, deviceId);
            return;
        }
        // In any other state no handle has been announced, so a repeated call returns without a
        // second signal.
        if (it->state != HIDTypes::Connected)
            return;
        it->state = HIDTypes::Disconnected;
    }
    emit deviceHandleChanged(deviceId, HIDTypes::HidDeviceHandle());
}

void HidDeviceManager::disconnectAll()
{
    // Paths are collected under the lock and announced after it. The mutex is not recursive, so a
    // slot calling back into this object would otherwise deadlock.
    QStringList paths;
    {
        QMutexLocker lock(&m_cacheMutex);
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->state == HIDTypes::Connected) {
                it->state = HIDTypes::Disconnected;
                paths.append(it.key());
            }
        }
    }
    for (const QString &path : paths)
        emit deviceHandleChanged(path, HIDTypes::HidDeviceHandle());
}

void HidDeviceManager::stopHotplugThread()
{
    // Cleared so that startHotplugThread can start the thread again later.
    m_threadStarted = false;
    // Putting the text "%1" in place of %2 leaves one placeholder open in each message, for a
    // number known only while stopping.
    BoundedThreadStop::stop(
        m_hotplugThread, m_config.hotplugStopTimeoutMs, m_config.stopWaitRounds,
        {QStringLiteral("%1 热插拔监测线程第 %2 次等待超时，继续等待…").arg(kTag, QStringLiteral("%1")),
         QStringLiteral("%1 热插拔监测线程在 %2 轮等待后仍未退出（未使用 terminate）。将执行一次额外阻塞等待，避免析构时线程仍在运行。")
             .arg(kTag, QStringLiteral("%1")),
         QStringLiteral("%1 额外等待 %2ms 后热插拔线程仍未退出，可能导致程序异常结束。").arg(kTag, QStringLiteral("%1"))});
}

// Does not wait for the worker, which uses the same backend, so the hot-plug thread has to be
// stopped beforehand.
void HidDeviceManager::releaseHidapi()
{
    // Cleared even when nothing is initialised, so that a deliberate release is not undone by the
    // retry in enumerateDevices or connectDevice.
    m_restoreFailed = false;
    if (!m_initialized)
        return;
    m_platform.backend->exit();
    m_initialized = false;
}

void HidDeviceManager::restoreHidapi()
{
    if (m_initialized)
        return;
    if (m_platform.backend->init() == 0) {
        m_initialized = true;
        m_restoreFailed = false;
    } else {
        // Arms retryFailedRestore, which makes the next enumeration or connection try again.
        m_restoreFailed = true;
        qWarning().noquote() << QStringLiteral("%1 hidapi restore failed after exclusive OTA").arg(kTag);
    }
}

void HidDeviceManager::startHotplugThread()
{
    // Needs the library restored first; called before that, it returns and the thread stays
    // stopped.
    if (m_threadStarted || !m_initialized || !m_hotplugThread)
        return;
    m_threadStarted = true;
    m_hotplugThread->start(QThread::InheritPriority);
}

bool HidDeviceManager::retryFailedRestore()
{
    // Acts only after a failed restore: neither a failed start-up nor a deliberate release leads
    // to a new init from here.
    if (m_initialized || !m_restoreFailed)
        return m_initialized;
    restoreHidapi();
    startHotplugThread();
    return m_initialized;
}

bool HidDeviceManager::isHotplugThreadRunning() const
{
    return m_hotplugThread && m_hotplugThread->isRunning();
}
