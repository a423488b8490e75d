/*
 * Plays a wireless receiver and its headsets on a simulated HID bus, down to authentication and
 * firmware updates. A thread reads host reports from the port, decodes and records the frames, and
 * handles them; answers go through emit to writeFrame, or wait in m_delayed until due. In an
 * update the device side leads: once a transfer starts, it requests block after block and the
 * host's answers drive the next request. Configuration, transfers and records are shared under
 * m_mutex, which the loop holds while handling frames; the handlers therefore take no lock
 * themselves. Tests steer faults, unplugs and restarts through the setters.
 */
#include "SimReceiver.h"

#include "platform/DevicePath.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace SimReceiver {

namespace {

constexpr int kList = 2, kMode = 1, kConnect = 4, kDisconnect = 5, kMark = 6;

void putBe32(Bytes &b, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> s));
}

void putBe16(Bytes &b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

} // namespace

SimReceiver::SimReceiver(std::shared_ptr<Corant::SimHidBackend> backend, Config config)
    : m_backend(std::move(backend))
    , m_config(std::move(config))
{
    // The port must exist before the thread starts; no lock is needed yet.
    attachPort(m_config.mode != 0);
    m_thread = std::thread([this] { loop(); });
}

SimReceiver::~SimReceiver()
{
    // Set the flag before the wake, so that a loop coming back from deviceRead sees it and ends.
    m_stop = true;
    std::shared_ptr<Corant::SimHidPort> port;
    {
        std::lock_guard lock(m_mutex);
        port = m_port;
    }
    if (port)
        port->wakeDevice();
    m_thread.join();
    std::lock_guard lock(m_mutex);
    // Detach after the join, when the loop can no longer attach a new port.
    m_backend->detach(m_port);
}

// Puts a new port on the bus with one of the two id sets and forgets the talk on the old one:
// half-read frames, transfers and authentication. m_passes is kept, so a finished loader pass is
// still known after a re-enumeration. Past the constructor, callers hold m_mutex.
void SimReceiver::attachPort(bool postIds)
{
    Corant::HidInterfaceRecord r;
    const std::uint16_t vid = postIds ? m_config.postVendorId : m_config.vendorId;
    const std::uint16_t pid = postIds ? m_config.postProductId : m_config.productId;
    // The post ids also get a device node of their own, with "p" appended.
    r.devicePath = Platform::makeHidDevicePath(m_config.node + (postIds ? "p" : ""), vid, pid,
                                               m_config.interfaceNumber);
    char id[64];
    std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X&MI_%02X", vid, pid, m_config.interfaceNumber);
    r.hardwareId = id;
    r.name = m_config.productName;
    // Without a configured place it comes from the last part of the node: /dev/hidraw-sim1 gives
    // /devices/sim/usb1/hidraw-sim1. The "p" is left out, so the place stays the same across both
    // id sets.
    const std::string place =
        m_config.place.empty() ? "/devices/sim/usb1/" + m_config.node.substr(m_config.node.rfind('/') + 1) : m_config.place;
    m_port = m_backend->attach(r, place);
    m_port->setPacing(m_config.pacing);
    m_postIds = postIds;
    m_unplugged = false;
    m_decoder = HostFrameDecoder{};
    m_transfers.clear();
    m_auth.clear();
}

// Only this path raises m_reenumerations; replug and replugAt attach a port without counting.
void SimReceiver::reenumerate(bool postIds)
{
    m_backend->detach(m_port);
    attachPort(postIds);
    ++m_reenumerations;
}

std::string SimReceiver::devicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_port ? m_port->record().devicePath : std::string();
}

std::shared_ptr<Corant::SimHidPort> SimReceiver::port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

void SimReceiver::loop()
{
    while (!m_stop) {
        std::shared_ptr<Corant::SimHidPort> port;
        // Wait 20 ms at most, or less if a late frame or the restart falls due sooner. The cast
        // cuts off fractions, so one millisecond is added: 4.7 ms left becomes 5, not 4, and the
        // loop wakes after the due time.
        auto wait = std::chrono::milliseconds(20);
        {
            std::lock_guard lock(m_mutex);
            port = m_unplugged ? nullptr : m_port;
            const auto now = std::chrono::steady_clock::now();
            for (const auto &d : m_delayed)
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(d.at - now)
                                          + std::chrono::milliseconds(1));
            if (m_restartAt)
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(*m_restartAt - now)
                                          + std::chrono::milliseconds(1));
        }
        Corant::Report report;
        // Read without the lock, so that tests can call the public methods meanwhile. An overdue
        // entry can make the wait negative, hence the lower bound of 0.
        const bool got = port && port->deviceRead(report, std::max(wait, std::chrono::milliseconds(0)));
        if (!port)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(m_mutex);
        // Between its mode switch and the re-enumeration the old node is
        // still listed but nobody behind it answers.
        if (got && port == m_port && !m_unplugged && !m_restartAt) {
            // Byte 0 of a report is not part of the stream; the 64 bytes after it are. feed
            // returns its own list, so a handler that resets m_decoder through attachPort does not
            // disturb this iteration.
            for (const HostLinkFrame &f : m_decoder.feed(report.data() + 1, 64)) {
                RecordedFrame rec{f.channel, f.opcode, f.payload, std::nullopt};
                if (f.opcode == 0)
                    rec.update = HostFrameDecoder::decodeUpdate(f.payload);
                // Recorded before handling, so frames that get no answer, or that trigger an
                // unplug, show up too.
                m_record.push_back(rec);
                handle(f);
                if (m_unplugged || port != m_port)
                    break; // the rest of this report went nowhere
            }
        }
        const auto now = std::chrono::steady_clock::now();
        // Due frames are first taken out of the queue and then written, in the order they were
        // queued.
        std::vector<Bytes> due;
        for (auto it = m_delayed.begin(); it != m_delayed.end();) {
            if (it->at <= now) {
                due.push_back(it->frame);
                it = m_delayed.erase(it);
            } else {
                ++it;
            }
        }
        for (const Bytes &b : due)
            writeFrame(b);
        // Comes after the late frames, so those due by now still go out through the old port.
        if (m_restartAt && *m_restartAt <= now) {
            m_restartAt.reset();
            reenumerate(true);
        }
    }
}

// Channel 0 with a non-zero opcode is a link command, and opcode 0 on any channel carries data.
// Other combinations are recorded by the loop but get no answer.
void SimReceiver::handle(const HostLinkFrame &f)
{
    if (f.channel == 0 && f.opcode != 0)
        handleLink(f);
    else if (f.opcode == 0)
        handleCarry(f);
}

// Returns a pointer into m_config.headsets, or null for an unknown id.
Headset *SimReceiver::headset(int id)
{
    for (Headset &h : m_config.headsets)
        if (h.id == id)
            return &h;
    return nullptr;
}

// The reply is a count byte followed by the entries: id, flags, six address bytes, name length and
// name. A headset with a five-character name takes 14 bytes.
Bytes SimReceiver::listReply()
{
    std::vector<Bytes> entries;
    auto entry = [&](int id, bool online, bool auth, const std::array<std::uint8_t, 6> &addr,
                     const std::string &name) {
        // Bit 0 means online and bit 1 authenticated, so a headset that is both has flags 3.
        Bytes e{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>((online ? 1 : 0) | (auth ? 2 : 0))};
        e.insert(e.end(), addr.begin(), addr.end());
        // The length is a single byte, so longer names are cut to 255.
        e.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 255)));
        e.insert(e.end(), name.begin(), name.begin() + static_cast<long>(std::min<std::size_t>(name.size(), 255)));
        entries.push_back(e);
    };
    if (m_config.listReceiver)
        entry(m_config.receiverChannel, true, false, {},
              m_config.productName);
    for (const Headset &h : m_config.headsets)
        entry(h.id, h.online, h.authenticated, h.address, h.name);
    Bytes out{static_cast<std::uint8_t>(entries.size())};
    for (const Bytes &e : entries)
        out.insert(out.end(), e.begin(), e.end());
    return out;
}

// Tells which fault applies to this answer and uses up the plan: first skip answers pass
// untouched, then count answers are faulty. With skip 2 and count 1 only the third answer is hit,
// after which the plan is erased. A count of 0 or less never runs out.
Fault SimReceiver::takeFault(std::map<int, FaultPlan> &faults, int key)
{
    auto it = faults.find(key);
    if (it == faults.end() || it->second.fault == Fault::None)
        return Fault::None;
    if (it->second.skip > 0) {
        --it->second.skip;
        return Fault::None;
    }
    const Fault f = it->second.fault;
    if (it->second.count > 0 && --it->second.count == 0)
        faults.erase(it);
    return f;
}

void SimReceiver::handleLink(const HostLinkFrame &f)
{
    const Bytes &p = f.payload;
    switch (f.opcode) {
    case kList:
        // Each list request counts as one poll, and the countdown runs before the reply is built.
        // With rejoinAfterPolls at 2, the first list after a connect still shows the headset
        // offline and the second shows it online.
        for (auto it = m_rejoinCountdown.begin(); it != m_rejoinCountdown.end();) {
            if (--it->second <= 0) {
                if (Headset *h = headset(it->first))
                    h->online = true;
                it = m_rejoinCountdown.erase(it);
            } else {
                ++it;
            }
        }
        sendLinkReply(kList, listReply());
        break;
    case kMode: {
        // The mode is byte 10 of the reply, after ten zero bytes.
        Bytes data(10, 0);
        data.push_back(m_config.mode);
        sendLinkReply(kMode, data);
        break;
    }
    case kConnect: {
        Headset *h = p.empty() ? nullptr : headset(p[0]);
        // A headset already online starts no countdown; the reply below is 0 for a known id and 1
        // for an unknown or absent one.
        if (h && !h->online && !m_config.neverRejoin)
            m_rejoinCountdown[h->id] = m_config.rejoinAfterPolls;
        sendLinkReply(kConnect, Bytes{static_cast<std::uint8_t>(h ? 0 : 1)});
        break;
    }
    case kDisconnect: {
        Headset *h = p.empty() ? nullptr : headset(p[0]);
        if (h) {
            h->online = false;
            h->authenticated = false;
            // A disconnected headset comes back by itself after the same number of polls, unless
            // neverRejoin is set.
            if (!m_config.neverRejoin)
                m_rejoinCountdown[h->id] = m_config.rejoinAfterPolls;
        }
        sendLinkReply(kDisconnect, Bytes{0});
        break;
    }
    case kMark:
        // A payload that is too short or an unknown id changes nothing but still gets the reply 0.
        if (p.size() >= 2)
            if (Headset *h = headset(p[0]))
                h->authenticated = p[1] != 0;
        sendLinkReply(kMark, Bytes{0});
        break;
    default:
        break;
    }
}

void SimReceiver::sendLinkReply(int opcode, Bytes data)
{
    const Fault fault = takeFault(m_linkFaults, opcode);
    if (fault == Fault::Drop)
        return;
    // The link frame itself stays valid; only its data is wrong, so the fault reaches the host's
    // parser for that reply.
    if (fault == Fault::Malformed) {
        if (opcode == kList && !data.empty())
            ++data[0]; // promises one entry more than it holds
        else
            data.push_back(0xFF);
    }
    // A list reply poses as a mode reply and other replies as a list, so the opcode always differs
    // from the right one.
    const int op = fault == Fault::WrongOpcode ? (opcode == kList ? kMode : kList) : opcode;
    // Link replies go out on channel 1, although the commands arrive on channel 0.
    emit(encodeLinkFrame(1, op, data), fault);
}

void SimReceiver::handleCarry(const HostLinkFrame &f)
{
    const int ch = f.channel;
    // The receiver always answers on its own channel; other channels need a headset that is
    // online.
    if (ch != m_config.receiverChannel) {
        const Headset *h = headset(ch);
        if (!h || !h->online)
            return; // nobody there to answer
    }
    const Bytes &p = f.payload;
    // The three marker bytes tell update frames from authentication messages. A damaged update
    // frame is dropped here and does not fall through to handleAuth.
    if (p.size() >= 3 && p[0] == 0xFE && p[1] == 0xDC && p[2] == 0xBA) {
        const auto frame = HostFrameDecoder::decodeUpdate(p);
        if (!frame)
            return;
        if (frame->command)
            handleUpdate(ch, *frame);
        else
            handleTransferAnswer(ch, *frame);
        return;
    }
    handleAuth(ch, p);
}

// Mutual challenge and response, tracked per channel. The host sends 00 and a 16-byte challenge,
// gets 01 and the computed block, and confirms with ack. The device then sends its own challenge,
// and checks the host's answer against the same computation.
void SimReceiver::handleAuth(int channel, const Bytes &p)
{
    AuthState &a = m_auth[channel];
    const auto answerTo = [&](const std::uint8_t *challenge) {
        Corant::Block16 c;
        std::copy(challenge, challenge + 16, c.begin());
        const Corant::Block16 r = Corant::AuthCipher::e1(m_config.authKey, c, m_config.authAddress);
        Bytes out{0x01};
        out.insert(out.end(), r.begin(), r.end());
        return out;
    };
    const Bytes ack(m_config.ack.begin(), m_config.ack.end());
    // A challenge is accepted at any step and starts over, which also clears an earlier pass.
    if (p.size() == 17 && p[0] == 0x00) {
        a = AuthState{};
        emit(encodeLinkFrame(channel, 0, answerTo(p.data() + 1)), Fault::None);
        a.step = 1;
    } else if (a.step == 1) {
        // Anything but the exact ack ends the exchange without a reply.
        if (p != ack) {
            a.step = 0;
            return;
        }
        std::random_device rd;
        Bytes challenge{0x00};
        for (int i = 0; i < 16; ++i) {
            a.challenge[i] = static_cast<std::uint8_t>(rd());
            challenge.push_back(a.challenge[i]);
        }
        emit(encodeLinkFrame(channel, 0, challenge), Fault::None);
        a.step = 2;
    } else if (a.step == 2) {
        // Reset before the check: each device challenge allows one answer, right or wrong.
        a.step = 0;
        Bytes expected{0x00};
        expected.insert(expected.end(), a.challenge.begin(), a.challenge.end());
        // The comparison covers the leading 01 as well as the 16 computed bytes.
        a.passed = p == answerTo(expected.data() + 1);
        Bytes reply = ack;
        // A failed check is answered with the ack, its last byte inverted.
        if (!a.passed)
            reply.back() ^= 0xFF;
        emit(encodeLinkFrame(channel, 0, reply), Fault::None);
    }
}

// Answers a host command with the same opcode and sn, so the host can match the two, unless a
// planned fault alters the answer. The faults are looked up by the opcode of the command.
void SimReceiver::sendUpdateAnswer(int channel, const UpdateFrame &cmd, Bytes payload)
{
    const Fault fault = takeFault(m_updateFaults, cmd.opcode);
    if (fault == Fault::Drop)
        return;
    UpdateFrame r;
    r.command = fault == Fault::AsCommand;
    r.opcode = fault == Fault::WrongOpcode ? static_cast<std::uint8_t>(cmd.opcode + 1) : cmd.opcode;
    // The cast wraps, so sn 255 becomes 0.
    r.sn = fault == Fault::WrongSn ? static_cast<std::uint8_t>(cmd.sn + 1) : cmd.sn;
    r.payload = fault == Fault::ShortPayload ? Bytes{} : std::move(payload);
    Bytes frame = encodeUpdateFrame(r);
    // Only the inner end marker is spoilt; the link frame around it remains intact and is
    // delivered.
    if (fault == Fault::Malformed)
        frame.back() = 0x00;
    emit(encodeLinkFrame(channel, 0, frame), fault);
}

void SimReceiver::handleUpdate(int channel, const UpdateFrame &cmd)
{
    // The armed unplug strikes before the command is answered. The skip counter moves only on a
    // matching opcode: with skip 1 the first such command is handled normally and the second
    // unplugs.
    if (m_unplugAfterOpcode && *m_unplugAfterOpcode == cmd.opcode && m_unplugAfterSkip-- <= 0) {
        m_unplugAfterOpcode.reset();
        m_backend->detach(m_port);
        m_unplugged = true;
        m_restartAt.reset();
        return;
    }
    UpdateTarget &t = m_config.targets[channel];
    // Pass 0 is the loader and pass 1 the main image.
    const bool loaderDone = m_passes[{channel, 0}].completed > 0 && t.loaderFirst;
    switch (cmd.opcode) {
    case 0x03: {
        // The loader is asked for only in mode 0 and while no loader pass has completed.
        const bool needLoader = t.loaderFirst && !loaderDone && m_config.mode == 0;
        const bool finished = loaderDone && t.finishedAfterLoader;
        sendUpdateAnswer(channel, cmd,
                         Bytes{3, 8, static_cast<std::uint8_t>(needLoader ? 0 : 1),
                               static_cast<std::uint8_t>(needLoader ? 1 : 0), 2, 9,
                               static_cast<std::uint8_t>(finished ? 0 : 1)});
        break;
    }
    case 0xE1: {
        Bytes p;
        putBe32(p, t.fileInfoOffset);
        putBe16(p, t.fileInfoLength);
        sendUpdateAnswer(channel, cmd, p);
        break;
    }
    case 0xE2: {
        // A verdict other than 0 keeps the loader pass from starting. If check bytes are expected,
        // any difference forces verdict 1.
        std::uint8_t verdict = t.verdict;
        if (t.expectedCheckBytes && cmd.payload != *t.expectedCheckBytes)
            verdict = 1;
        // Answer first, so that the host sees the verdict before the first block request.
        sendUpdateAnswer(channel, cmd, Bytes{verdict});
        if (verdict == 0 && t.loaderFirst && !loaderDone && m_config.mode == 0)
            startTransfer(channel, 0);
        break;
    }
    case 0xE3:
        sendUpdateAnswer(channel, cmd, Bytes{0});
        startTransfer(channel, 1);
        break;
    case 0xE6: {
        const auto tr = m_transfers.find(channel);
        // With no transfer known on this channel, as after a new attach, the main status is
        // reported.
        const int last = tr == m_transfers.end() ? 1 : tr->second.pass;
        sendUpdateAnswer(channel, cmd, Bytes{last == 0 ? t.loaderStatus : t.mainStatus});
        break;
    }
    case 0x0B:
        if (!t.switchModeSilent)
            sendUpdateAnswer(channel, cmd, Bytes{0});
        // The receiver only schedules its restart here. The loop ignores incoming reports until
        // the delay is over and then attaches the port with the post ids.
        if (channel == m_config.receiverChannel) {
            m_config.mode = 1;
            m_restartAt = std::chrono::steady_clock::now() + m_config.restartDelay;
        } else if (Headset *h = headset(channel)) {
            h->online = false; // restarts into its loader and leaves the list
            h->authenticated = false;
        }
        break;
    // Gets no answer. A receiver in a non-zero mode returns to mode 0 and its normal ids at once,
    // and the loop drops the rest of the current report because the port has changed.
    case 0xE7:
        if (channel == m_config.receiverChannel)
            m_restartAt.reset();
        if (channel == m_config.receiverChannel && m_config.mode != 0) {
            m_config.mode = 0;
            reenumerate(false);
        }
        break;
    default:
        break;
    }
}

// Sets up a pass and sends the first device command. The buffer is cleared for the new image,
// while the completed count of earlier runs stays.
void SimReceiver::startTransfer(int channel, int pass)
{
    const UpdateTarget &target = m_config.targets[channel];
    Transfer t;
    t.active = true;
    t.pass = pass;
    t.size = target.imageSize;
    t.base = target.plan.base;
    // Requests start at base, so bytes of the buffer below it stay zero.
    t.next = t.base;
    m_passes[{channel, pass}].bytes.assign(t.size, 0);
    m_transfers[channel] = t;
    if (target.plan.sizeNotice) {
        Bytes p;
        putBe32(p, t.size);
        if (target.plan.noticeCarriesBase)
            putBe32(p, t.base);
        // t was copied into the map, so the pending command has to be noted in the stored entry.
        Transfer &tr = m_transfers[channel];
        // The first block request waits for the answer to this notice; handleTransferAnswer then
        // calls requestNext.
        tr.awaiting = true;
        tr.outstandingOp = 0xE8;
        tr.outstandingSn = m_deviceSn++;
        emit(encodeLinkFrame(channel, 0, encodeUpdateFrame(UpdateFrame{true, 0xE8, tr.outstandingSn, 0, p})),
             Fault::None);
    } else {
        requestNext(channel);
    }
}

// Chooses and sends the next block request, applying the plan's disturbances first. It runs once
// at the start or after the size notice, then after each accepted block.
void SimReceiver::requestNext(int channel)
{
    Transfer &t = m_transfers[channel];
    const BlockPlan &plan = m_config.targets[channel].plan;
    // The device falls silent: the pass ends without being counted as completed.
    if (plan.stopAfterBlocks >= 0 && t.blocks >= plan.stopAfterBlocks) {
        t.active = false;
        return;
    }
    if (plan.unplugAfterBlocks >= 0 && (plan.unplugInPass < 0 || plan.unplugInPass == t.pass)
        && t.blocks >= plan.unplugAfterBlocks) {
        // Disarm the unplug, or the next attempt after a replug would be cut off as well.
        m_config.targets[channel].plan.unplugAfterBlocks = -1;
        m_backend->detach(m_port);
        m_unplugged = true;
        return;
    }
    // reqOffset and reqLength still hold the last request, so it goes out again under a new sn.
    if (t.repeatPending) {
        // same block again
    } else if (plan.outOfImageAfter >= 0 && t.blocks == plan.outOfImageAfter) {
        // One byte right behind the image, a request the host cannot serve from it.
        t.reqOffset = t.size;
        t.reqLength = 1;
    } else if (t.next >= t.size) {
        // Offset 0 with length 0 tells the host that the image is complete; its answer finishes
        // the pass.
        t.reqOffset = 0;
        t.reqLength = 0;
        t.endSent = true;
    } else {
        // The sizes are used in turn: with 100 and 200, blocks 0, 1 and 2 ask for 100, 200 and 100
        // bytes.
        const std::uint16_t size = plan.blockSizes.empty()
            ? 494
            : plan.blockSizes[static_cast<std::size_t>(t.blocks) % plan.blockSizes.size()];
        t.reqOffset = t.next;
        // The last block is cut to what is left: 1000 bytes from offset 0 in steps of 494 give
        // 494, 494 and 12.
        t.reqLength = static_cast<std::uint16_t>(std::min<std::uint32_t>(size, t.size - t.next));
    }
    Bytes p;
    putBe32(p, t.reqOffset);
    putBe16(p, t.reqLength);
    t.awaiting = true;
    t.outstandingOp = 0xE5;
    t.outstandingSn = m_deviceSn++;
    // Affects only the first request of a pass, which then arrives marked as a response.
    const bool asResponse = plan.responseInsteadOfRequest && t.blocks == 0;
    emit(encodeLinkFrame(channel, 0, encodeUpdateFrame(UpdateFrame{!asResponse, 0xE5, t.outstandingSn, 0, p})),
         Fault::None);
}

// Takes the host's answer to the pending command and moves the transfer on. Answers without an
// active, waiting transfer are ignored.
void SimReceiver::handleTransferAnswer(int channel, const UpdateFrame &a)
{
    auto it = m_transfers.find(channel);
    if (it == m_transfers.end() || !it->second.active || !it->second.awaiting)
        return;
    Transfer &t = it->second;
    if (a.opcode != t.outstandingOp || a.sn != t.outstandingSn) {
        t.active = false; // the host answered something else: this pass is broken
        return;
    }
    t.awaiting = false;
    if (a.opcode == 0xE8) {
        requestNext(channel);
        return;
    }
    if (t.endSent) {
        t.active = false;
        // For pass 0 this count is what handleUpdate looks at to see whether the loader is done.
        ++m_passes[{channel, t.pass}].completed;
        return;
    }
    // The host must deliver exactly the length asked for; a shorter or longer block breaks the
    // pass.
    if (a.payload.size() != t.reqLength) {
        t.active = false;
        return;
    }
    Bytes &buffer = m_passes[{channel, t.pass}].bytes;
    // The bound keeps data for a request outside the image from being written past the buffer.
    for (std::size_t i = 0; i < a.payload.size() && t.reqOffset + i < buffer.size(); ++i)
        buffer[t.reqOffset + i] = a.payload[i];
    ++t.blocks;
    const BlockPlan &plan = m_config.targets[channel].plan;
    // Repeated blocks count too, and repeatPending keeps one from being repeated again. With
    // repeatEvery at 1, each block is asked for twice before next moves on.
    if (!t.repeatPending && plan.repeatEvery > 0 && t.blocks % plan.repeatEvery == 0) {
        t.repeatPending = true;
    } else {
        t.repeatPending = false;
        t.next += t.reqLength;
    }
    requestNext(channel);
}

// Only Late matters here; the callers have already applied the other faults to the bytes. A late
// frame is queued, and the loop writes it when its time has come.
void SimReceiver::emit(const Bytes &frame, Fault fault)
{
    if (fault == Fault::Late) {
        m_delayed.push_back(Delayed{std::chrono::steady_clock::now() + m_config.lateDelay, frame});
        return;
    }
    writeFrame(frame);
}

// Splits a frame into reports of 64 bytes after byte 0 and fills the last one with zeros: 100
// bytes become 64, then 36 and 28 zeros. While unplugged the frame is dropped.
void SimReceiver::writeFrame(const Bytes &frame)
{
    if (m_unplugged || !m_port)
        return;
    for (std::size_t at = 0; at < frame.size(); at += 64) {
        Corant::Report r{};
        const std::size_t n = std::min<std::size_t>(64, frame.size() - at);
        std::copy(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + n), r.begin() + 1);
        // If one report fails, the rest of the frame is given up.
        if (!m_port->deviceWrite(r))
            return;
    }
}

// Replaces an earlier plan for the same opcode. It affects answers to host commands, not the block
// requests and size notices the device sends itself.
void SimReceiver::setUpdateFault(std::uint8_t opcode, Fault fault, int count, int skip)
{
    std::lock_guard lock(m_mutex);
    m_updateFaults[opcode] = {fault, count, skip};
}

void SimReceiver::setLinkFault(int linkOpcode, Fault fault, int count, int skip)
{
    std::lock_guard lock(m_mutex);
    m_linkFaults[linkOpcode] = {fault, count, skip};
}

// Applies to the present port only; unlike the pacing it is not stored for the next one.
void SimReceiver::setWriteStalled(bool stalled)
{
    std::lock_guard lock(m_mutex);
    if (m_port)
        m_port->setWriteStalled(stalled);
}

void SimReceiver::unplug()
{
    std::lock_guard lock(m_mutex);
    m_backend->detach(m_port);
    m_unplugged = true;
    m_restartAt.reset(); // a restart cut short by the unplug
}

// The ids follow the current mode. A switch command has already set the mode to 1, so a replug
// during the restart delay comes up with the post ids at once.
void SimReceiver::replug()
{
    std::lock_guard lock(m_mutex);
    m_backend->detach(m_port);
    m_restartAt.reset();
    attachPort(m_config.mode != 0);
}

void SimReceiver::replugAt(const std::string &node, const std::string &place)
{
    std::lock_guard lock(m_mutex);
    m_backend->detach(m_port);
    m_restartAt.reset();
    // Stored, so later re-enumerations stay at the new node and place.
    m_config.node = node;
    m_config.place = place;
    attachPort(m_config.mode != 0);
}

bool SimReceiver::isUnplugged() const
{
    std::lock_guard lock(m_mutex);
    return m_unplugged;
}

// Arms a single unplug, which handleUpdate carries out and then disarms.
void SimReceiver::unplugAfter(std::uint8_t updateOpcode, int skip)
{
    std::lock_guard lock(m_mutex);
    m_unplugAfterOpcode = updateOpcode;
    m_unplugAfterSkip = skip;
}

// Changes the reported mode only; the attached port keeps its ids until a new one is attached.
void SimReceiver::setMode(std::uint8_t mode)
{
    std::lock_guard lock(m_mutex);
    m_config.mode = mode;
}

void SimReceiver::setHeadsetOnline(int id, bool online)
{
    std::lock_guard lock(m_mutex);
    if (Headset *h = headset(id))
        h->online = online;
}

void SimReceiver::setAuthKey(const Corant::Block16 &key)
{
    std::lock_guard lock(m_mutex);
    m_config.authKey = key;
}

void SimReceiver::setPacing(std::chrono::microseconds perReport)
{
    std::lock_guard lock(m_mutex);
    // Kept in the configuration as well, so that attachPort gives it to the next port.
    m_config.pacing = perReport;
    if (m_port)
        m_port->setPacing(perReport);
}

// The callback runs under the lock, so the loop never sees a half-changed target. A channel
// without a target gets a default one first.
void SimReceiver::mutateTarget(int channel, const std::function<void(UpdateTarget &)> &change)
{
    std::lock_guard lock(m_mutex);
    change(m_config.targets[channel]);
}

// Sends the bytes as they are, past encoding and planned faults.
void SimReceiver::sendRaw(const Bytes &linkFrame)
{
    std::lock_guard lock(m_mutex);
    writeFrame(linkFrame);
}

// Returns a copy, so the caller can go through it while the loop records more.
std::vector<RecordedFrame> SimReceiver::recorded() const
{
    std::lock_guard lock(m_mutex);
    return m_record;
}

std::vector<RecordedFrame> SimReceiver::recordedOn(int channel) const
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedFrame> out;
    for (const auto &r : m_record)
        if (r.channel == channel)
            out.push_back(r);
    return out;
}

void SimReceiver::clearRecord()
{
    std::lock_guard lock(m_mutex);
    m_record.clear();
}

// Holds the latest run of the pass; blocks not yet received read as zeros. Empty if the pass never
// started.
Bytes SimReceiver::received(int channel, int pass) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_passes.find({channel, pass});
    return it == m_passes.end() ? Bytes{} : it->second.bytes;
}

// Adds up over repeated runs and survives replugs.
int SimReceiver::completedPasses(int channel, int pass) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_passes.find({channel, pass});
    return it == m_passes.end() ? 0 : it->second.completed;
}

std::uint8_t SimReceiver::mode() const
{
    std::lock_guard lock(m_mutex);
    return m_config.mode;
}

int SimReceiver::reenumerations() const
{
    std::lock_guard lock(m_mutex);
    return m_reenumerations;
}

// False again after a new attach, which clears the authentication state.
bool SimReceiver::authPassed(int channel) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_auth.find(channel);
    return it != m_auth.end() && it->second.passed;
}

} // namespace SimReceiver
