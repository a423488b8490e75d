/*
 * Wires the simulated bus, headset, service and audio endpoints into one HeadphonesDeviceSetup.
 * The constructor prepares everything with no device on the bus; plug() then attaches the current
 * headset and unplug() removes it, and m_device tells which state holds. The setup refers back to
 * this object, and the resolver factory and environment variables are process-wide, so one
 * instance at a time is the workable use.
 */
#include "SimulatedKavro.h"

#include "SimulatedContainers.h"

#include "platform/InMemoryDataProtection.h"
#include "simhid/SimHeadsetBehaviour.h"
#include "simhid/SimHidPlatform.h"

#include <QUuid>

namespace {

const QUuid kContainer = QUuid::fromString(QStringLiteral("{6b1d2a35-0d4e-4c57-9a4b-51a1c0e0aa01}"));

} // namespace

SimulatedKavro::SimulatedKavro(quint16 port)
    : m_bus(std::make_shared<SimHid::SimHidBackend>())
    , m_headset(std::make_unique<SimHeadset::SimulatedHeadset>(SimHeadset::SimulatedHeadset::Role::Receiver))
    , m_protection(std::make_unique<Platform::InMemoryDataProtection>())
{
    // The service must be started before its address is read, since port 0 is settled only by
    // then.
    m_service.start(port);
    qputenv("KAVRO_API_BASE_URL", m_service.baseUrl().toString().toUtf8());
    qputenv("KAVRO_API_SECRET_KEY", m_service.signing().key.toUtf8());
    Platform::setDeviceContainerResolverFactory([] {
        return std::make_shared<SimulatedContainers>(kContainer, QStringList{kOutputEndpoint, kInputEndpoint});
    });

    // The real timings, slow enough to watch; useFastTimings() for tests.
    m_setup.hid.hid = SimHid::simHidPlatform(m_bus, nullptr, HidTimings{});
    // A plain pointer: ownership stays here, so the setup must not be used after this object is
    // gone.
    m_setup.protection = m_protection.get();
    // Evaluated at each call, so the two endpoints come and go with the simulated device.
    m_setup.audioEndpoints = [this] {
        AudioEndpointCandidates list;
        if (m_device) {
            list.append({kOutputEndpoint, QStringLiteral("KAVRO simulated headset"), true});
            list.append({kInputEndpoint, QStringLiteral("KAVRO simulated headset microphone"), true});
        }
        return list;
    };
}

SimulatedKavro::~SimulatedKavro()
{
    unplug();
    Platform::setDeviceContainerResolverFactory({});
}

void SimulatedKavro::useFastTimings()
{
    // Call this before setup(), which returns a copy that later changes do not reach.
    HidProtocolServiceTimings t;
    t.autoProbeDelayMs = 20;
    t.connectThrottleMs = 100;
    t.duplicatePrimeWindowMs = 300;
    t.validationTimeoutMs = 1500;
    t.heartbeatIntervalMs = 200;
    t.heartbeatFallbackMs = 250;
    t.linkAutoReportWaitMs = 100;
    t.dongleLinkRecheckMs = 200;
    t.basicInfoQuerySpacingMs = 5;
    t.protocolThreadWaitMs = 500;
    t.protocolThreadFinalWaitMs = 1000;
    m_setup.hid.hid = SimHid::simHidPlatform(m_bus, nullptr, SimHid::fastHidTimings());
    m_setup.hid.hidConfig = SimHid::fastHidConfig();
    m_setup.hid.timings = t;
}

HeadphonesDeviceSetup SimulatedKavro::setup() const { return m_setup; }

void SimulatedKavro::plug(SimHeadset::SimulatedHeadset::Role role, const std::string &node)
{
    unplug();
    // A headset of the right role is kept, so what was set on it after setRole() survives plugging
    // in. The device is unplugged first because it works on the headset being replaced.
    if (m_headset->role() != role)
        m_headset = std::make_unique<SimHeadset::SimulatedHeadset>(role);
    m_device = SimHid::SimHeadsetBehaviour::plug(*m_bus, *m_headset, node);
}

SimHeadset::SimulatedHeadset &SimulatedKavro::setRole(Role role)
{
    unplug();
    // References from earlier setRole() or headset() calls end here, as the old headset is
    // destroyed.
    m_headset = std::make_unique<SimHeadset::SimulatedHeadset>(role);
    return *m_headset;
}

void SimulatedKavro::plugReceiver() { plug(SimHeadset::SimulatedHeadset::Role::Receiver, "/dev/hidraw-sim1"); }

void SimulatedKavro::plugHeadset() { plug(SimHeadset::SimulatedHeadset::Role::DirectHeadset, "/dev/hidraw-sim0"); }

void SimulatedKavro::unplug()
{
    if (m_device)
        m_bus->unplug(m_device);
    m_device.reset();
}
