/*
 * Moves reports between callers and one HID device on a worker thread. Callers name the device
 * with setCurrentDevice, then pass its handle to setDeviceHandle; sendData only queues. The worker
 * loops in processCommunication, where a runPass takes at most one queued write and then tries one
 * read, answering through dataSent, dataReceived and commError. Enough consecutive errors set
 * m_faulted, which idles the loop until setCurrentDevice or setDeviceHandle clears it.
 * m_deviceMutex guards the handle and device id, m_queueMutex the queue.
 */
#include "hid/HidCommunicateManager.h"

#include "hid/BoundedThreadStop.h"
#include "hid/HidMetaTypes.h"

#include <QDebug>
#include <QThread>

namespace {

const QLatin1String kTag("[HidCommunicateManager]");

constexpr quint16 kReceiverVendorId = 0x0124;
constexpr quint16 kReceiverProductId = 0xEF01;
constexpr quint8 kReceiverReportId = 2;

} // namespace

HidCommunicateManager::HidCommunicateManager(QObject *parent, HidConfig config, HidPlatform platform)
    : QObject(parent),
      m_config(config),
      m_platform(platform.resolved()),
      m_lengths(effectiveReportLength(config)),
      m_queueCapacity(config.sendQueueCapacity)
{
    HIDTypes::registerHidMetaTypes();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("HidCommunicate"));
    connect(m_thread, &QThread::finished, this, [this] { m_connected = false; }, Qt::DirectConnection);
    // A direct connection runs the loop in the new thread, inside started and ahead of its event
    // loop, so calls queued to that event loop wait until processCommunication returns.
    connect(m_thread, &QThread::started, this, &HidCommunicateManager::processCommunication, Qt::DirectConnection);
    moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

HidCommunicateManager::~HidCommunicateManager()
{
    // The loop has to end first, since it uses the queue, the handle and this object.
    stopCommunication();
    {
        QMutexLocker lock(&m_queueMutex);
        m_queue.clear();
    }
    if (m_thread->isRunning())
        m_thread = nullptr; // logged as critical by the stop; never destroyed under its own run
    delete m_thread;
    QMutexLocker lock(&m_deviceMutex);
    m_handle.reset();
}

bool HidCommunicateManager::isThreadRunning() const
{
    return m_thread && m_thread->isRunning();
}

int HidCommunicateManager::queuedCount() const
{
    QMutexLocker lock(&m_queueMutex);
    return int(m_queue.size());
}

// Runs in the caller's thread. A refusal is answered by dataSent(false) inside the call; the
// result of an accepted frame comes later from the worker.
void HidCommunicateManager::sendData(const QString &dataId, const QByteArray &data)
{
    if (data.isEmpty()) {
        qWarning().noquote() << QStringLiteral("%1 发送失败：数据为空（ID：%2）").arg(kTag, dataId);
        emit dataSent(dataId, false, 0);
        return;
    }
    if (data.size() > m_lengths.payloadLimit) {
        // Cutting a frame would send a corrupt one and report it as sent.
        QString current;
        {
            QMutexLocker lock(&m_deviceMutex);
            current = m_currentDeviceId;
        }
        const QString message = QStringLiteral("数据长度超过最大包长（%1/%2 字节），未发送")
                                    .arg(data.size())
                                    .arg(m_lengths.payloadLimit);
        qWarning().noquote() << QStringLiteral("%1 %2（ID：%3）").arg(kTag, message, dataId);
        emit commError(current, message, false);
        emit dataSent(dataId, false, 0);
        return;
    }

    QString current;
    QString droppedId;
    bool dropped = false;
    bool refused = false;
    int waiting = 0;
    {
        // Where both mutexes are held, the device mutex is taken first, here as in
        // setCurrentDevice and runPass; the reverse order could deadlock. Signals wait until both
        // are released, so a directly connected slot can call back into this object.
        QMutexLocker deviceLock(&m_deviceMutex);
        QMutexLocker queueLock(&m_queueMutex);
        current = m_currentDeviceId;
        // With a capacity of 3 and a, b, c waiting, adding d under DropOldest leaves b, c, d and
        // reports a as unsent; otherwise d is refused. A capacity of 0 refuses under either
        // policy, as there is nothing to drop.
        if (m_queue.size() < m_queueCapacity) {
            m_queue.append({dataId, data});
        } else if (m_config.sendQueueOverflowPolicy == HidConfig::DropOldest && !m_queue.isEmpty()) {
            droppedId = m_queue.takeFirst().dataId;
            m_queue.append({dataId, data});
            dropped = true;
        } else {
            refused = true;
            waiting = int(m_queue.size());
        }
    }
    if (dropped) {
        emit dataSent(droppedId, false, 0);
    } else if (refused) {
        // A full queue refuses this write only; the link itself is fine.
        const QString message = QStringLiteral("发送队列已满（%1/%2）").arg(waiting).arg(m_queueCapacity);
        qWarning().noquote() << QStringLiteral("%1 %2（ID：%3）").arg(kTag, message, dataId);
        emit commError(current, message, false);
        emit dataSent(dataId, false, 0);
    }
}

// Has to come before setDeviceHandle, which ignores a handle for any id but the current one.
// Naming the same device again changes nothing, so its waiting writes survive; a different id
// empties the queue, so that frames meant for the former device do not reach the next.
void HidCommunicateManager::setCurrentDevice(const QString &deviceId)
{
    QMutexLocker deviceLock(&m_deviceMutex);
    if (deviceId == m_currentDeviceId)
        return;
    m_currentDeviceId = deviceId;
    QMutexLocker queueLock(&m_queueMutex);
    m_queue.clear();
    m_faulted = false;
    m_readErrors = 0;
    m_writeErrors = 0;
    m_zeroWrites = 0;
}

void HidCommunicateManager::setDeviceHandle(const QString &deviceId, HIDTypes::HidDeviceHandle handle)
{
    HIDTypes::HidDeviceHandle previous;
    QString status;
    {
        QMutexLocker lock(&m_deviceMutex);
        if (deviceId != m_currentDeviceId)
            return;
        // The old handle is moved out and released only after the unlock, so that letting go of it
        // does not hold up threads waiting for the mutex.
        previous = std::move(m_handle);
        m_handle = handle;
        m_connected = bool(handle);
        m_faulted = false;
        m_readErrors = 0;
        m_writeErrors = 0;
        m_zeroWrites = 0;
        status = handle ? QStringLiteral("设备已连接，通讯恢复") : QStringLiteral("设备已断开连接");
    }
    previous.reset();
    if (!handle) {
        qWarning().noquote() << QStringLiteral("%1 设备%2句柄已失效").arg(kTag, deviceId);
        QMutexLocker lock(&m_queueMutex);
        m_queue.clear();
    }
    // commError doubles as the status channel: a successful connection is announced through it
    // too. Its last argument is true only when an error limit has been reached.
    emit commError(deviceId, status, false);
}

bool HidCommunicateManager::stopRequested() const
{
    // Looks at the calling thread's own interruption flag, so it is meaningful only on the worker.
    // Either sign is enough: m_running from stopCommunication or the interruption from
    // BoundedThreadStop.
    return !m_running || QThread::currentThread()->isInterruptionRequested();
}

void HidCommunicateManager::sleepMs(int ms) const
{
    if (ms > 0)
        QThread::msleep(ms);
}

bool HidCommunicateManager::problemIntervalPassed(std::int64_t sinceMs) const
{
    return m_platform.clock->nowMs() - sinceMs > m_platform.timings.problemReportIntervalMs;
}

void HidCommunicateManager::processCommunication()
{
    m_writeProblemAtMs = m_platform.clock->nowMs();
    m_readProblemAtMs = m_writeProblemAtMs;
    while (!stopRequested())
        runPass();
}

// One write at most per pass, so a long queue cannot keep incoming reports from being read.
void HidCommunicateManager::runPass()
{
    bool usable;
    {
        QMutexLocker lock(&m_deviceMutex);
        usable = m_handle && m_connected;
    }
    if (!usable || m_faulted) {
        sleepMs(m_config.idleSleepMs);
        return;
    }

    QueuedWrite item;
    bool taken = false;
    HIDTypes::HidDeviceHandle writeHandle;
    QString deviceId;
    {
        // Item, handle and device id are taken under both locks and so belong together. The write
        // itself runs on these copies without a lock, so a slow device does not block sendData.
        QMutexLocker deviceLock(&m_deviceMutex);
        QMutexLocker queueLock(&m_queueMutex);
        if (!m_queue.isEmpty()) {
            item = m_queue.takeFirst();
            taken = true;
            writeHandle = m_handle;
            deviceId = m_currentDeviceId;
        }
    }
    if (taken) {
        if (!writeHandle || !m_connected)
            emit dataSent(item.dataId, false, 0);
        else
            writeItem(writeHandle, deviceId, item);
    }
    writeHandle.reset();

    // Without a read timeout, this pause and the one after an empty read keep an idle loop from
    // spinning; a positive timeout is left to set the pace itself.
    if (!taken && m_config.readTimeoutMs <= 0)
        sleepMs(m_config.idleSleepMs);

    if (m_readBuffer.size() != m_lengths.readLength)
        m_readBuffer.resize(m_lengths.readLength, '\0');

    HIDTypes::HidDeviceHandle readHandle;
    {
        // The state is read afresh because the write above may have set m_faulted, or another
        // thread may have changed the handle. Without a usable handle the read is skipped and
        // counts as empty.
        QMutexLocker lock(&m_deviceMutex);
        deviceId = m_currentDeviceId;
        if (m_handle && m_connected && !m_faulted)
            readHandle = m_handle;
    }
    const int n = readHandle ? readOnce(readHandle, deviceId) : 0;
    if (m_config.readTimeoutMs <= 0 && !taken && n <= 0)
        sleepMs(m_platform.timings.emptyReadSleepMs);
}

void HidCommunicateManager::writeItem(const HIDTypes::HidDeviceHandle &handle, const QString &deviceId,
                                      const QueuedWrite &item)
{
    QByteArray report;
    // The extra byte leaves room for the report id.
    report.reserve(qMax(qsizetype(m_lengths.writeLength), item.data.size() + 1));
    if (m_config.prependReportId) {
        const auto info = handle->deviceInfo();
        if (!info) {
            emit dataSent(item.dataId, false, 0);
            emit commError(deviceId, QStringLiteral("获取设备信息失败，取消发送"), false);
            return;
        }
        const bool receiver = info->vendorId == kReceiverVendorId && info->productId == kReceiverProductId;
        report.append(char(receiver ? kReceiverReportId : m_config.reportId));
    }
    // With a write length of 64, for instance, an id and 10 payload bytes make 11, and 53 zeros
    // follow. A longer report is not cut here; sendData has already checked the payload against
    // its limit.
    report.append(item.data);
    // The other system's HID stack hands the device full output reports;
    // hidraw sends exactly what it is given, so fill up to the report length.
    if (report.size() < m_lengths.writeLength)
        report.append(QByteArray(m_lengths.writeLength - report.size(), '\0'));

    const int n = handle->write(reinterpret_cast<const unsigned char *>(report.constData()), size_t(report.size()));
    if (n > 0) {
        m_writeErrors = 0;
        m_zeroWrites = 0;
        emit dataSent(item.dataId, true, n);
    } else if (n == 0) {
        // Zero bytes is a failed send but not a device error: it breaks a run of write errors and
        // never faults the link. fetch_add returns the old count, so the first zero of a run is
        // reported at once and later ones only after the interval.
        m_writeErrors = 0;
        const int before = m_zeroWrites.fetch_add(1);
        emit dataSent(item.dataId, false, 0);
        if (before == 0 || problemIntervalPassed(m_writeProblemAtMs)) {
            const QString message = QStringLiteral("发送返回 0 字节（可能为暂时性缓冲/背压）");
            emit commError(deviceId, message, false);
            qWarning().noquote() << QStringLiteral("%1 %2（ID：%3）").arg(kTag, message, item.dataId);
            m_writeProblemAtMs = m_platform.clock->nowMs();
        }
    } else {
        reportWriteFailure(handle, deviceId, item, n);
    }
}

void HidCommunicateManager::reportWriteFailure(const HIDTypes::HidDeviceHandle &handle, const QString &deviceId,
                                               const QueuedWrite &item, int n)
{
    const int count = ++m_writeErrors;
    m_zeroWrites = 0;
    const QString message = QStringLiteral("发送失败：%1（错误码：%2，连续 %3 次）")
                                .arg(QString::fromStdWString(handle->lastError()))
                                .arg(n)
                                .arg(count);
    // With a limit of 3, the first failure is reported, the second only if the interval has
    // passed, and the third faults the link. A limit of 0 or less acts as 1.
    if (count >= qMax(m_config.maxConsecutiveWriteErrors, 1)) {
        emit commError(deviceId, message, true);
        emit dataSent(item.dataId, false, 0);
        qWarning().noquote() << QStringLiteral("%1 %2").arg(kTag, message);
        emit deviceDisconnected(deviceId);
        m_faulted = true;
        m_writeErrors = 0;
        m_writeProblemAtMs = m_platform.clock->nowMs();
        return;
    }
    emit dataSent(item.dataId, false, 0);
    if (count == 1 || problemIntervalPassed(m_writeProblemAtMs)) {
        emit commError(deviceId, message, false);
        qWarning().noquote() << QStringLiteral("%1 %2").arg(kTag, message);
        m_writeProblemAtMs = m_platform.clock->nowMs();
    }
}

int HidCommunicateManager::timedRead(Platform::HidDevice &device, int timeoutMs)
{
    // A long read is taken in slices no longer than the stop cap, so a stop
    // request ends a read that is under way within the cap as well.
    const int cap = qMax(m_config.stopReadTimeoutCapMs, 1);
    // With a cap of 200, a 500 ms read is taken as 200, 200 and 100. If a stop is already
    // requested, at most one slice is read. Data or an error ends the slicing early.
    int remaining = stopRequested() ? qMin(timeoutMs, cap) : timeoutMs;
    auto *buffer = reinterpret_cast<unsigned char *>(m_readBuffer.data());
    const auto length = size_t(m_readBuffer.size());
    for (;;) {
        const int slice = qMin(remaining, cap);
        const int n = device.readTimeout(buffer, length, slice);
        remaining -= slice;
        if (n != 0 || remaining <= 0 || stopRequested())
            return n;
    }
}

int HidCommunicateManager::readOnce(const HIDTypes::HidDeviceHandle &handle, const QString &deviceId)
{
    int n;
    if (m_config.readTimeoutMs > 0)
        n = timedRead(*handle, m_config.readTimeoutMs);
    else
        n = handle->read(reinterpret_cast<unsigned char *>(m_readBuffer.data()), size_t(m_readBuffer.size()));

    if (n > 0) {
        m_readErrors = 0;
        // Only the n bytes received are handed on. The non-const data() of the next read detaches
        // a buffer that is still shared, so a payload already emitted is not overwritten.
        emit dataReceived(deviceId, m_readBuffer.left(n));
        return n;
    }
    if (n == 0) {
        m_readErrors = 0;
        return 0;
    }
    QString reason = QString::fromStdWString(handle->lastError());
    if (reason.isEmpty())
        reason = QStringLiteral("未知错误");
    const int count = ++m_readErrors;
    const QString message = QStringLiteral("读取失败：%1（错误码：%2，连续 %3 次）").arg(reason).arg(n).arg(count);
    // Same scheme as for writes, but with its own counter and report time, so that read trouble
    // does not silence reports of write trouble.
    if (count >= qMax(m_config.maxConsecutiveReadErrors, 1)) {
        qWarning().noquote() << QStringLiteral("%1 %2").arg(kTag, message);
        emit commError(deviceId, message, true);
        emit deviceDisconnected(deviceId);
        m_faulted = true;
        m_readErrors = 0;
        m_readProblemAtMs = m_platform.clock->nowMs();
    } else if (count == 1 || problemIntervalPassed(m_readProblemAtMs)) {
        emit commError(deviceId, message, false);
        qWarning().noquote() << QStringLiteral("%1 %2").arg(kTag, message);
        m_readProblemAtMs = m_platform.clock->nowMs();
    }
    return n;
}

void HidCommunicateManager::stopCommunication()
{
    if (!m_thread)
        return;
    // A thread cannot wait for itself, so a call from a slot running on the worker only asks for
    // the end and returns before the loop has finished.
    if (QThread::currentThread() == m_thread) {
        m_running = false;
        m_thread->quit();
        return;
    }
    m_running = false;
    // The nested "%1" puts a placeholder back after the tag is filled in, for BoundedThreadStop to
    // replace with the round or the wait time. The multi-argument arg() substitutes in one go, so
    // the inserted "%1" survives.
    BoundedThreadStop::stop(
        m_thread, m_config.ioStopTimeoutMs, m_config.stopWaitRounds,
        {QStringLiteral("%1 通讯线程第 %2 次等待超时，继续等待…").arg(kTag, QStringLiteral("%1")),
         QStringLiteral("%1 通讯线程在 %2 轮等待后仍未退出（未使用 terminate）。将执行一次额外阻塞等待，避免析构时线程仍在运行。")
             .arg(kTag, QStringLiteral("%1")),
         QStringLiteral("%1 额外等待 %2ms 后线程仍未退出，可能导致程序异常结束。").arg(kTag, QStringLiteral("%1"))});
}

void HidCommunicateManager::resumeCommunication()
{
    if (!m_thread || m_thread->isRunning())
        return;
    // Must be set before the start, or the loop would see a stop request at its first check.
    // Starting again emits started, which enters processCommunication anew.
    m_running = true;
    m_thread->start(QThread::InheritPriority);
}
