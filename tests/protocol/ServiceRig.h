/*
 * Sets up a headset, a bus and the service for a test, and gives it ways to drive them and to read
 * what happened. ServiceRig builds the parts in order and takes them down with the service before
 * what it talks to. A test plugs and unplugs, waits for the link, and then looks at both ends: the
 * frames that reached the device, and the signals the service sent, kept by the spies or as text
 * by OutcomeLog. The waits run the event loop, so queued signals are delivered meanwhile.
 */
#pragma once

// The real HID protocol service over the simulated HID bus, with the
// simulated headset (or receiver) plugged into it: the whole stack, HID
// read/write thread and protocol thread included, with short timings.

#include "protocol/HidProtocolService.h"
#include "protocol/Frame.h"
#include "protocol/ProtocolHandler.h"
#include "simheadset/SimulatedHeadset.h"
#include "simhid/SimHeadsetBehaviour.h"
#include "simhid/SimHidBackend.h"
#include "simhid/SimHidPlatform.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using SimHeadset::SimulatedHeadset;
using Role = SimulatedHeadset::Role;

// Fields not set here keep their defaults. A case that needs another value can change one field of
// the returned copy and pass it to ServiceRig. The validation timeout of 1500 ms has room for five
// response timeouts of 300 ms.
inline HidProtocolServiceTimings fastServiceTimings()
{
    HidProtocolServiceTimings t;
    t.autoProbeDelayMs = 20;
    t.connectThrottleMs = 100;
    t.duplicatePrimeWindowMs = 300;
    t.validationTimeoutMs = 1500;
    t.heartbeatIntervalMs = 100;
    t.heartbeatFallbackMs = 250;
    t.linkAutoReportWaitMs = 100;
    t.dongleLinkRecheckMs = 200;
    t.basicInfoQuerySpacingMs = 5;
    t.protocolThreadWaitMs = 500;
    t.protocolThreadFinalWaitMs = 1000;
    return t;
}

// The queue timeout stays well above the response timeout: six unanswered requests in a row take
// 1800 ms, still under 2000.
inline HeadsetProtocol::ProtocolTimings fastProtocolTimings()
{
    HeadsetProtocol::ProtocolTimings t;
    t.responseTimeoutMs = 300;
    t.queueTimeoutMs = 2000;
    t.cleanupIntervalMs = 50;
    return t;
}

struct ServiceRig
{
    explicit ServiceRig(Role role, const HidProtocolServiceTimings &timings = fastServiceTimings(),
                        const HeadsetProtocol::ProtocolTimings &protocol = fastProtocolTimings(), bool plugNow = true)
        : headset(std::make_unique<SimulatedHeadset>(role))
        , bus(std::make_shared<SimHid::SimHidBackend>())
    {
        HidProtocolServiceSetup setup;
        setup.hid = SimHid::simHidPlatform(bus);
        setup.protocol = protocol;
        setup.timings = timings;
        // Plugged before the service exists, so the service finds the device already on the bus
        // when it starts. With plugNow false, device stays null until the test calls plug().
        if (plugNow)
            plug();
        service = std::make_unique<HidProtocolService>(setup);
        // The spies are attached once the constructor has returned; a signal sent while it runs is
        // not in them.
        link = std::make_unique<QSignalSpy>(service.get(), &HidProtocolService::headsetLinkChanged);
        present = std::make_unique<QSignalSpy>(service.get(), &HidProtocolService::targetDevicePresentChanged);
    }

    ~ServiceRig()
    {
        link.reset();
        present.reset();
        service.reset(); // threads first, then the bus and the headset behind it
        device.reset();
    }

    // Hands over the same headset object each time and overwrites device, so an earlier device
    // should be unplugged first or its handle is lost.
    void plug() { device = SimHid::SimHeadsetBehaviour::plug(*bus, *headset); }
    // Returns once the service has seen the device gone from the list, so
    // that a plug right after is a change of its own, not merged with this
    // one into an unchanged list by the hot-plug debounce.
    void unplug()
    {
        if (device)
            bus->unplug(device);
        device.reset();
        QDeadlineTimer deadline(3000);
        // Ends when the last presence signal says gone, at once when none was recorded, or after 3
        // s without any error. A case that depends on the outcome has to look at present itself.
        while (!deadline.hasExpired() && !present->isEmpty() && present->last().at(0).toBool())
            QTest::qWait(5);
    }

    // Frames the device received, as parsed messages of one command.
    int received(quint16 cmd) const
    {
        // Counts over the headset's whole list, so to check a single step compare the numbers
        // before and after it.
        int n = 0;
        for (const auto &m : headset->received())
            n += m.cmd == cmd ? 1 : 0;
        return n;
    }

    std::unique_ptr<SimulatedHeadset> headset;
    std::shared_ptr<SimHid::SimHidBackend> bus;
    std::shared_ptr<SimHid::SimHidDevice> device;
    std::unique_ptr<HidProtocolService> service;
    std::unique_ptr<QSignalSpy> link;    // headsetLinkChanged since construction
    std::unique_ptr<QSignalSpy> present; // targetDevicePresentChanged since construction

    // True once the service has validated the device and reports the link up.
    bool waitLinkUp(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            // Only the last link signal counts: a link that came up and dropped again is not up.
            if (service->validatedProductId() != 0 && !link->isEmpty() && link->last().at(0).toBool())
                return true;
            QTest::qWait(5);
        }
        return false;
    }
};

inline HeadsetProtocol::EQData tenBandEq(qint16 gain = 300)
{
    // Each list holds ten entries to match bandCount; change them together. The gain is the same
    // in every band, so two curves can be told apart by that one number.
    HeadsetProtocol::EQData eq;
    eq.index = 100;
    eq.bandCount = 10;
    eq.frequencies = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    eq.gains = QList<qint16>(10, gain);
    eq.qValues = QList<quint16>(10, 141);
    eq.filterTypes = QList<quint8>(10, 1);
    eq.totalGain = -20;
    return eq;
}

inline HeadsetProtocol::SurroundSoundConfig surround(bool on, quint8 room)
{
    HeadsetProtocol::SurroundSoundConfig c;
    c.enabled = on ? 1 : 0;
    c.roomSize = room;
    return c;
}

// The frames the host wrote, report id byte removed and parsed.
inline QList<HeadsetProtocol::ParsedFrame> writtenFrames(const SimHid::SimHidDevice &device, quint8 *reportId = nullptr,
                                                         bool *allSameReportId = nullptr)
{
    QList<HeadsetProtocol::ParsedFrame> frames;
    bool same = true;
    const QList<QByteArray> reports = device.writtenReports();
    for (const QByteArray &report : reports) {
        if (report.isEmpty())
            continue;
        // The first report gives the id and the later ones are compared with it. Without reportId
        // nothing is compared, and allSameReportId is then simply true.
        if (reportId) {
            if (&report == &reports.first())
                *reportId = quint8(report[0]);
            else
                same = same && quint8(report[0]) == *reportId;
        }
        const QByteArray body = report.mid(1);
        // The length is two bytes, low byte first: 0x0C and 0x01 give 12 + 256 = 268. Cutting at
        // length plus overhead drops what follows the frame in the report. The report must have at
        // least ten bytes, id included, for these two to exist.
        const int length = quint8(body[7]) | (quint8(body[8]) << 8);
        frames << HeadsetProtocol::parseFrame(body.left(length + HeadsetProtocol::kFrameOverhead), false, {}, {});
    }
    if (allSameReportId)
        *allSameReportId = same;
    return frames;
}

// Every outcome and state signal of the service as one ordered list of
// texts: "tone+4", "tone-4:<reason>", "validated:0", ...
struct OutcomeLog
{
    explicit OutcomeLog(HidProtocolService &s)
    {
        // The service is also the context object, so the lambdas run in its thread and events
        // needs no lock. They hold this log's address: it must stay in place while the service can
        // still signal, and a copy of it would get no new events.
        auto *o = &s;
        QObject::connect(o, &HidProtocolService::eqSendSucceeded, o, [this] { add("eq+"); });
        QObject::connect(o, &HidProtocolService::eqSendFailed, o, [this](const QString &r) { add("eq-:" + r); });
        QObject::connect(o, &HidProtocolService::surroundSoundSetSucceeded, o,
                         [this](const HeadsetProtocol::SurroundSoundConfig &) { add("surround+"); });
        QObject::connect(o, &HidProtocolService::surroundSoundSetFailed, o,
                         [this](const HeadsetProtocol::SurroundSoundConfig &, const QString &r) { add("surround-:" + r); });
        QObject::connect(o, &HidProtocolService::toneVolumeSetSucceeded, o,
                         [this](int l) { add(QStringLiteral("tone+%1").arg(l)); });
        QObject::connect(o, &HidProtocolService::toneVolumeSetFailed, o,
                         [this](int l, const QString &r) { add(QStringLiteral("tone-%1:%2").arg(l).arg(r)); });
        QObject::connect(o, &HidProtocolService::deviceNameSetSucceeded, o,
                         [this](const QString &n) { add("name+" + n); });
        QObject::connect(o, &HidProtocolService::deviceNameSetFailed, o,
                         [this](const QString &n, const QString &r) { add("name-" + n + ":" + r); });
        QObject::connect(o, &HidProtocolService::factoryResetSucceeded, o, [this] { add("reset+"); });
        QObject::connect(o, &HidProtocolService::factoryResetFailed, o, [this](const QString &r) { add("reset-:" + r); });
        QObject::connect(o, &HidProtocolService::micDenoisingSetSucceeded, o,
                         [this](bool e) { add(QStringLiteral("mic+%1").arg(int(e))); });
        QObject::connect(o, &HidProtocolService::micDenoisingSetFailed, o,
                         [this](bool e, const QString &r) { add(QStringLiteral("mic-%1:%2").arg(int(e)).arg(r)); });
        QObject::connect(o, &HidProtocolService::protocolValidatedChanged, o,
                         [this](bool v) { add(QStringLiteral("validated:%1").arg(int(v))); });
        QObject::connect(o, &HidProtocolService::headsetLinkChanged, o,
                         [this](bool v) { add(QStringLiteral("link:%1").arg(int(v))); });
    }

    void add(const QString &e) { events << e; }
    // Events that start with prefix (e.g. "tone", "eq-").
    QStringList with(const QString &prefix) const
    {
        QStringList out;
        for (const QString &e : events)
            if (e.startsWith(prefix))
                out << e;
        return out;
    }
    // Gives the first match, or -1 for none. When comparing the order of two events, rule out -1
    // first, since it would pass as earlier than everything.
    int indexOf(const QString &prefix) const
    {
        for (int i = 0; i < events.size(); ++i)
            if (events[i].startsWith(prefix))
                return i;
        return -1;
    }
    // Outcome events only (no state changes).
    QStringList outcomes() const
    {
        QStringList out;
        // Whatever does not start with one of the two state prefixes counts as an outcome, so a
        // new state signal has to be excluded here too. A device named link is still kept, as its
        // entry starts with name.
        for (const QString &e : events)
            if (!e.startsWith("validated") && !e.startsWith("link"))
                out << e;
        return out;
    }

    QStringList events;
};
