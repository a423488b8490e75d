#pragma once

#include "hid/HidCommunicateManagerInterface.h"
#include "hid/HidConfig.h"
#include "hid/HidPlatform.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class QThread;

// The HID read/write thread: one loop that writes at most one queued report
// and then reads one input report per pass, counts failures and declares
// the link lost when reads or writes fail too often in a row. Built without
// parent; moves itself to its own thread.
class HidCommunicateManager : public QObject, public HidCommunicateManagerInterface
{
    Q_OBJECT
public:
    explicit HidCommunicateManager(QObject *parent = nullptr, HidConfig config = {}, HidPlatform platform = {});
    ~HidCommunicateManager() override;

    void setCurrentDevice(const QString &deviceId) override;
    void sendData(const QString &dataId, const QByteArray &data) override;
    void setDeviceHandle(const QString &deviceId, HIDTypes::HidDeviceHandle handle) override;
    QObject *asQObject() override { return this; }

    void stopCommunication();
    void resumeCommunication();
    bool isThreadRunning() const;
    int queuedCount() const;

signals:
    void dataReceived(QString deviceId, QByteArray data);
    void dataSent(QString dataId, bool success, int bytes);
    void commError(QString deviceId, QString error, bool isFatal);
    void deviceDisconnected(QString deviceId);

public slots:
    void processCommunication();

private:
    struct QueuedWrite
    {
        QString dataId;
        QByteArray data;
    };

    bool stopRequested() const;
    void runPass();
    void writeItem(const HIDTypes::HidDeviceHandle &handle, const QString &deviceId, const QueuedWrite &item);
    int readOnce(const HIDTypes::HidDeviceHandle &handle, const QString &deviceId);
    int timedRead(Platform::HidDevice &device, int timeoutMs);
    void reportWriteFailure(const HIDTypes::HidDeviceHandle &handle, const QString &deviceId,
                            const QueuedWrite &item, int n);
    bool problemIntervalPassed(std::int64_t sinceMs) const;
    void sleepMs(int ms) const;

    HidConfig m_config;
    HidPlatform m_platform;
    HidReportLengths m_lengths;

    mutable QMutex m_deviceMutex; // before m_queueMutex wherever both are held
    QString m_currentDeviceId;
    HIDTypes::HidDeviceHandle m_handle;

    QThread *m_thread = nullptr;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_faulted{false};

    mutable QMutex m_queueMutex;
    QList<QueuedWrite> m_queue;
    int m_queueCapacity;

    QByteArray m_readBuffer;
    std::atomic<int> m_readErrors{0};
    std::atomic<int> m_writeErrors{0};
    std::atomic<int> m_zeroWrites{0};

    // I/O thread only: when the last non-fatal write and read problems were reported.
    std::int64_t m_writeProblemAtMs = 0;
    std::int64_t m_readProblemAtMs = 0;
};
