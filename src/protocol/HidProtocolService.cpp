/*
 * Builds the parts of the headset link, wires them together and takes them down again. The HID
 * manager feeds a transport and a discovery adapter, while the protocol handler runs on its own
 * thread and is reached through the proxy. The first probe registers the target filters,
 * enumerates and hands the result to autoConnect; later device lists arrive by signal. An
 * exclusive session suspends the HID manager and clears the validated and link states until it
 * ends. Teardown goes the other way: signals first, then devices, then the thread.
 */
#include "protocol/HidProtocolService.h"

#include "hid/HidManager.h"
#include "hid/QtDeviceDiscoveryAdapter.h"
#include "hid/QtHidTransportAdapter.h"
#include "protocol/ProtocolHandler.h"
#include "protocol/ProtocolMetaTypes.h"
#include "protocol/ProtocolProxy.h"

#include <QDebug>
#include <QThread>

using HeadsetProtocol::DiscoveryDeviceInfo;
using HeadsetProtocol::IDeviceDiscovery;
using HeadsetProtocol::IHidTransport;
using HeadsetProtocol::ProtocolHandler;

namespace {

// The service's own clock wins over the HID one, and the system clock is the fallback. The pointer
// is kept, so a clock passed in must outlive the service.
const Platform::MonotonicClock *chooseClock(const HidProtocolServiceSetup &setup)
{
    if (setup.clock)
        return setup.clock;
    if (setup.hid.clock)
        return setup.hid.clock;
    return &Platform::MonotonicClock::system();
}

} // namespace

HidProtocolService::HidProtocolService(QObject *parent)
    : HidProtocolService(HidProtocolServiceSetup{}, parent)
{
}

HidProtocolService::HidProtocolService(const HidProtocolServiceSetup &setup, QObject *parent)
    : QObject(parent)
    , m_timings(setup.timings)
    , m_clock(chooseClock(setup))
{
    // Registered before the parts exist, so that the first signal queued between threads can
    // already carry these types.
    HeadsetProtocol::registerMetaTypes();
    qRegisterMetaType<HidProtocolService::ProtocolValidationFailureReason>();
    qRegisterMetaType<QList<DiscoveryDeviceInfo>>();

    HidPlatform hidPlatform = setup.hid;
    // Without a clock of its own the HID layer shares the service's, so times taken on both sides
    // can be compared.
    if (!hidPlatform.clock)
        hidPlatform.clock = m_clock;
    m_hidManager = new HidManager(this, setup.hidConfig, std::move(hidPlatform));
    m_transport = new HeadsetProtocol::QtHidTransportAdapter(m_hidManager, this);
    m_discovery = new HeadsetProtocol::QtDeviceDiscoveryAdapter(m_hidManager, this);

    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    m_handler = new ProtocolHandler(setup.protocol, *m_clock);
    m_protocolThread = new QThread(this);
    m_protocolThread->setObjectName(QStringLiteral("HeadsetProtocol"));
    m_handler->moveToThread(m_protocolThread);
    // Nothing else deletes the handler. Qt still carries out deferred deletions as a thread
    // finishes, so it is destroyed on the thread it lived on.
    connect(m_protocolThread, &QThread::finished, m_handler, &QObject::deleteLater);
    m_protocolThread->start(QThread::InheritPriority);

    m_proxy = new ProtocolProxy(m_handler, this);
    m_proxy->start();

    m_dongleLinkRecheckTimer.setInterval(m_timings.dongleLinkRecheckMs);
    m_dongleLinkRecheckTimer.setSingleShot(false);
    m_connectRetryTimer.setSingleShot(true);
    m_connectRetryTimer.setTimerType(Qt::PreciseTimer);
    connectParts();

    // Even a delay of 0 runs from the event loop, after the constructor has returned, so the owner
    // can connect its signals before the first device is reported.
    QTimer::singleShot(m_timings.autoProbeDelayMs, this, [this] { runAutoProbe(); });
}

void HidProtocolService::connectParts()
{
    // Passing this as the context runs the lambdas on the service's thread and drops the
    // connections when it is destroyed. Member functions called here therefore need no locking
    // against the protocol thread.
    connect(&m_dongleLinkRecheckTimer, &QTimer::timeout, this, [this] { onDongleLinkRecheckTimer(); });
    connect(&m_connectRetryTimer, &QTimer::timeout, this, [this] { onConnectRetry(); });

    connect(m_transport, &IHidTransport::dataReceived, this,
            [this](const QString &id, const QByteArray &data) { onTransportDataReceived(id, data); });
    connect(m_proxy, &ProtocolProxy::outgoingFrame, this, [this](const QByteArray &frame) { onOutgoingFrame(frame); });
    connect(m_proxy, &ProtocolProxy::logMessage, this,
            [this](const QString &message, int level) { onProtocolLogMessage(message, level); });
    connect(m_proxy, &ProtocolProxy::responseReceived, this,
            [this](quint16 cmd, quint8 seq, HeadsetProtocol::ResponseStatus status, const QByteArray &payload) {
                onResponseReceived(cmd, seq, status, payload);
            });
    connect(m_proxy, &ProtocolProxy::commandFailed, this,
            [this](quint16 cmd, const QString &error) { onCommandFailed(cmd, error); });
    connect(m_proxy, &ProtocolProxy::timeoutError, this,
            [this](quint16 cmd, quint8 seq, const QString &info) { onTimeoutError(cmd, seq, info); });
    connect(m_proxy, &ProtocolProxy::surroundSoundConfigReceived, this,
            [this](const HeadsetProtocol::SurroundSoundConfig &c) { onSurroundSoundConfigReceived(c); });
    connect(m_proxy, &ProtocolProxy::notifyBatteryReceived, this,
            [this](const HeadsetProtocol::BatteryInfo &b) { onNotifyBattery(b); });
    connect(m_proxy, &ProtocolProxy::notifyEqAutoReport, this,
            [this](const HeadsetProtocol::EQData &eq) { onNotifyEqAutoReport(eq); });
    connect(m_proxy, &ProtocolProxy::notifyNameAndHeadsetFirmwareReceived, this,
            [this](const HeadsetProtocol::NotifyNameAndHeadsetFirmware &d) { onNotifyNameAndHeadsetFirmware(d); });
    connect(m_proxy, &ProtocolProxy::notifyDongleHeadsetLinkReceived, this,
            [this](quint8 status) { onNotifyDongleHeadsetLink(status); });
    connect(m_proxy, &ProtocolProxy::deviceInfoReceived, this,
            [this](const HeadsetProtocol::DeviceInfo &info) { onDeviceInfoReceived(info); });
    connect(m_transport, &IHidTransport::deviceConnectionChanged, this,
            [this](const QString &id, bool connected) { onTransportConnectionChanged(id, connected); });
    connect(m_transport, &IHidTransport::commError, this,
            [this](const QString &id, const QString &error, bool fatal) { onTransportCommError(id, error, fatal); });
    connect(m_discovery, &IDeviceDiscovery::deviceListUpdated, this,
            [this](const QList<DiscoveryDeviceInfo> &devices) { onDeviceListUpdated(devices); });
}

HidProtocolService::~HidProtocolService()
{
    // The parent window may be half destroyed by now: nothing from here on
    // reaches it, and the disconnection below runs none of our handlers.
    blockSignals(true);
    // Must come before disconnectAll, whose connection reports would otherwise run handlers on an
    // object being destroyed.
    QObject::disconnect(m_transport, nullptr, this, nullptr);
    QObject::disconnect(m_discovery, nullptr, this, nullptr);
    QObject::disconnect(m_proxy, nullptr, this, nullptr);
    m_dongleLinkRecheckTimer.stop();
    m_connectRetryTimer.stop();

    // Turned off while the protocol thread still runs, before the transport closes its devices.
    if (m_proxy)
        m_proxy->setHeartbeatEnabled(false);
    if (m_transport)
        m_transport->disconnectAll();
    stopProtocolThread();
}

void HidProtocolService::stopProtocolThread()
{
    QThread *thread = m_protocolThread;
    if (!thread || !thread->isRunning())
        return;
    // quit only ends the event loop once the current call on that thread has returned, hence the
    // waits below. The interruption request has an effect only on code that polls for it.
    thread->requestInterruption();
    thread->quit();
    // The caller is blocked meanwhile, for at most rounds × round time plus the final wait. With 3
    // rounds of 1000 ms and a final 2000 ms that would be 5 seconds.
    for (int round = 1; round <= m_timings.protocolThreadWaitRounds; ++round) {
        if (thread->wait(QDeadlineTimer(m_timings.protocolThreadWaitMs)))
            return;
        qWarning().noquote()
            << QStringLiteral("[HID] protocol thread wait timeout round=%1, continue waiting...").arg(round);
    }
    qWarning().noquote() << "[HID] protocol thread still running after graceful wait, apply final blocking wait...";
    if (thread->wait(QDeadlineTimer(m_timings.protocolThreadFinalWaitMs)))
        return;
    qCritical().noquote() << "[HID] protocol thread failed to stop before destructor, app may terminate abnormally";
    // Never terminated, and not destroyed under itself either: the thread
    // object and its handler are left to the process.
    thread->setParent(nullptr);
    m_protocolThread = nullptr;
}

void HidProtocolService::log(const QString &line)
{
    emit logMessage(line);
}

qint64 HidProtocolService::nowMs() const
{
    return m_clock->nowMs();
}

// The level is dropped, so protocol lines of every severity come out through the same signal.
void HidProtocolService::onProtocolLogMessage(const QString &message, int)
{
    log(QStringLiteral("[Protocol] ") + message);
}

void HidProtocolService::runAutoProbe()
{
    if (!m_discovery || !m_transport || !m_proxy)
        return;
    // Asks for vendor, product and usage page together; the interface number is switched off as a
    // criterion, so its -1 is only a placeholder.
    const auto addFilter = [this](quint16 vendor, quint16 product, quint16 usagePage) {
        HeadsetProtocol::DiscoveryTargetFilter filter;
        filter.vendorId = vendor;
        filter.productId = product;
        filter.interfaceNumber = -1;
        filter.usagePage = usagePage;
        filter.matchVendorId = true;
        filter.matchProductId = true;
        filter.matchInterfaceNumber = false;
        filter.matchUsagePage = true;
        m_discovery->addTargetDevice(filter);
        log(QStringLiteral("[HID] auto probe: filter vendor=0x%1 product=0x%2 interface=任意 usagePage=0x%3")
                .arg(QString::number(vendor, 16).toUpper(), QString::number(product, 16).toUpper(),
                     QString::number(usagePage, 16).toUpper()));
    };
    addFilter(0x3654, 0x4A55, 0xFF02); // the headset, connected directly
    addFilter(0x0124, 0xEF01, 0xFF00); // the USB receiver
    // The filters have to be registered before this, since the enumeration is meant to see them.
    // Presence is updated before connecting starts.
    const QList<DiscoveryDeviceInfo> devices = m_discovery->enumerateDevices();
    log(QStringLiteral("[HID] auto probe: enumerate %1 device(s)").arg(devices.size()));
    setTargetDevicePresent(!devices.isEmpty());
    autoConnect(devices, QStringLiteral("auto probe"));
}

// --- exclusive firmware-update session ------------------------------------

void HidProtocolService::beginExclusiveOtaSession()
{
    // Calls are not counted: after two begins a single end closes the session.
    if (m_exclusiveOtaActive)
        return;
    // An open device is reported closed within this call, which runs the
    // whole disconnection path before the steps below.
    if (m_hidManager)
        m_hidManager->suspendForExclusiveAccess();
    // Raised only after the suspension, so handlers run by that closing still see no active
    // session.
    m_exclusiveOtaActive = true;
    m_validationInProgress = false;
    m_transportConnected = false;
    // Repeated here for the case that no device was open and the disconnection path did not run.
    setProtocolValidated(false);
    setHeadsetLinkState(false, QStringLiteral("exclusive-ota-begin"));
    log(QStringLiteral("[HID][State] exclusive-ota-session begin"));
}

void HidProtocolService::endExclusiveOtaSession()
{
    if (!m_exclusiveOtaActive)
        return;
    // Resumes before the flag falls, so whatever runs within this call still sees the session as
    // active.
    if (m_hidManager)
        m_hidManager->resumeAfterExclusiveAccess();
    m_exclusiveOtaActive = false;
    log(QStringLiteral("[HID][State] exclusive-ota-session end"));
}

void HidProtocolService::setAutoReconnectSuspended(bool suspended)
{
    // A repeated value neither touches the recheck timer nor logs a line.
    if (suspended == m_autoReconnectSuspended)
        return;
    m_autoReconnectSuspended = suspended;
    updateDongleLinkRecheckTimer();
    log(QStringLiteral("[HID][State] auto-reconnect-suspended changed=%1").arg(suspended ? 1 : 0));
}

void HidProtocolService::resumeAfterRecovery()
{
    // Does nothing while reconnecting is suspended, so the suspension has to be lifted first; the
    // call is not remembered for later.
    if (!m_discovery || !m_transport || !m_proxy || m_autoReconnectSuspended)
        return;
    const QList<DiscoveryDeviceInfo> devices = m_discovery->enumerateDevices();
    setTargetDevicePresent(!devices.isEmpty());
    autoConnect(devices, QStringLiteral("legacy-recovery-resume"));
}

QList<DiscoveryDeviceInfo> HidProtocolService::discoveredDevices()
{
    return m_discovery ? m_discovery->enumerateDevices() : QList<DiscoveryDeviceInfo>();
}
