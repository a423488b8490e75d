/*
 * Implements the receiver's commands and the client handshake as coroutines on an Executor. The
 * receiver commands go through linkCommand, which holds one lock from the write until the reply or
 * its time-out; it does not compare opcodes, so each caller checks the reply itself. The handshake
 * first looks the client up in the online list, then exchanges Carry frames on the client's own
 * channel. Results come back through references into the awaiting coroutine's frame, which stays
 * suspended in the meantime.
 */
#include "libcorant/LinkCommands.h"

#include "libcorant/AuthCipher.h"
#include "libcorant/AuthSettings.h"
#include "libcorant/LinkFrame.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Corant {

static_assert(sizeof(ClientInfoEntry) == 256, "entries lie 256 bytes apart");

namespace {

constexpr int kReceiverLock = 0;

// Common steps: lock, send on channel 0, wait on channel 1, unlock.
Task linkCommand(Executor &ex, LinkOpcode opcode, Bytes payload, int replyTimeoutMs, PackagePtr &reply,
                 bool &written)
{
    co_await ChannelLockAwaiter{kReceiverLock};
    // The reply is null after a failed write as well as after a time-out; written lets the caller
    // tell the two apart.
    written = co_await ex.send(makeLinkFrame(0, opcode, payload));
    if (!written) {
        ex.releaseChannelLock(kReceiverLock);
        co_return false;
    }
    reply = co_await ReplyAwaiter{1, replyTimeoutMs, ReplyKind::Link};
    ex.releaseChannelLock(kReceiverLock);
    co_return reply != nullptr;
}

bool isZeroByteReply(const PackagePtr &reply, LinkOpcode opcode)
{
    return reply && reply->opcode == static_cast<int>(opcode) && reply->data.size() == 1 && reply->data[0] == 0;
}

} // namespace

bool parseClientList(const Bytes &data, std::vector<ClientRecord> &clients)
{
    // An entry is id, flags, six address bytes, name length and name, so a list of one client with
    // a 3-byte name takes 1 + 9 + 3 = 13 bytes. Entries accepted before a malformed one stay in
    // clients, so callers must go by the result.
    if (data.empty())
        return false;
    const std::size_t count = data[0];
    std::size_t at = 1;
    for (std::size_t i = 0; i < count; ++i) {
        // The checks in each round keep at from passing data.size(), so these unsigned
        // subtractions cannot wrap.
        if (data.size() - at < 9)
            return false;
        const std::size_t nameLength = data[at + 8];
        if (nameLength > data.size() - at - 9)
            return false;
        const std::uint8_t flags = data[at + 1];
        // Flags 0x03 mean online and authenticated. With 0x02 alone the entry is left out, but its
        // bytes are still stepped over.
        if (flags & 0x01) {
            ClientRecord r;
            r.id = data[at];
            r.online = true;
            r.authenticated = (flags & 0x02) != 0;
            std::memcpy(r.address.data(), data.data() + at + 2, 6);
            r.name.assign(reinterpret_cast<const char *>(data.data() + at + 9), nameLength);
            clients.push_back(std::move(r));
        }
        at += 9 + nameLength;
    }
    return true;
}

Task connectClient(Executor &ex, int clientId, std::array<std::uint8_t, 6> address)
{
    Bytes payload(8, 0x00);
    payload[0] = static_cast<std::uint8_t>(clientId);
    std::copy(address.begin(), address.end(), payload.begin() + 1);
    PackagePtr reply;
    bool written = false;
    co_await ex.child(linkCommand(ex, LinkOpcode::Connect, payload, ex.replyTimeoutMs, reply, written));
    co_return isZeroByteReply(reply, LinkOpcode::Connect);
}

Task disconnectClient(Executor &ex, int clientId)
{
    PackagePtr reply;
    bool written = false;
    Bytes payload(1, static_cast<std::uint8_t>(clientId));
    co_await ex.child(linkCommand(ex, LinkOpcode::Disconnect, payload, ex.replyTimeoutMs, reply, written));
    co_return isZeroByteReply(reply, LinkOpcode::Disconnect);
}

Task queryOnlineClients(Executor &ex, std::vector<ClientRecord> &clients)
{
    PackagePtr reply;
    bool written = false;
    co_await ex.child(linkCommand(ex, LinkOpcode::ListClients, {}, ex.timings().linkReplyTimeoutMs, reply, written));
    if (!reply || reply->opcode != static_cast<int>(LinkOpcode::ListClients))
        co_return false;
    co_return parseClientList(reply->data, clients);
}

Task markClientAuthenticated(Executor &ex, int clientId, std::uint8_t value)
{
    PackagePtr reply;
    bool written = false;
    // For client 3 and value 1 the payload becomes 03 01. Of the reply only the opcode is checked,
    // not the data.
    Bytes payload(2, value);
    payload[0] = static_cast<std::uint8_t>(clientId);
    co_await ex.child(linkCommand(ex, LinkOpcode::MarkAuthenticated, payload, ex.timings().linkReplyTimeoutMs,
                                  reply, written));
    co_return reply && reply->opcode == static_cast<int>(LinkOpcode::MarkAuthenticated);
}

Task queryReceiverMode(Executor &ex, OtaCallbacks cb, std::uint8_t &mode)
{
    PackagePtr reply;
    bool written = false;
    co_await ex.child(linkCommand(ex, LinkOpcode::QueryMode, {}, ex.timings().linkReplyTimeoutMs, reply, written));
    const char *failure = nullptr;
    if (!written)
        failure = "command write failed"; // reported too: a silent end would read as success
    else if (!reply)
        failure = "command timeout";
    else if (reply->opcode != static_cast<int>(LinkOpcode::QueryMode)
             || (reply->data.size() != 10 && reply->data.size() != 11))
        failure = "invalid reply";
    if (failure) {
        if (cb.onError)
            cb.onError(cb.userData, CORANT_ERROR_STEP, failure);
        co_return false;
    }
    // The mode is the eleventh byte; a 10-byte reply comes without it and counts as mode 0.
    mode = reply->data.size() == 11 ? reply->data[10] : 0;
    co_return true;
}

Task readReceiverModeTask(Executor &ex, int *mode)
{
    std::uint8_t value = 0;
    // The empty callback table keeps a failure silent here; the caller learns of it from the -1
    // and the false result.
    const bool answered = co_await ex.child(queryReceiverMode(ex, OtaCallbacks{}, value));
    if (mode)
        *mode = answered ? value : -1;
    co_return answered;
}

Task authenticateClient(Executor &ex, int clientId, bool skipMark)
{
    std::vector<ClientRecord> clients;
    const bool listed = co_await ex.child(queryOnlineClients(ex, clients));
    if (!listed)
        co_return false;
    const ClientRecord *record = nullptr;
    for (const ClientRecord &c : clients)
        if (c.id == clientId) {
            record = &c;
            break;
        }
    if (!record)
        co_return false;
    if (record->authenticated)
        co_return true;

    // One copy serves the whole handshake, so key, address and ack stay the same across its
    // suspensions.
    const AuthSettings settings = AuthSettings::current();
    Block16 challenge;
    if (RAND_bytes(challenge.data(), static_cast<int>(challenge.size())) != 1)
        co_return false;
    // The challenge goes out behind a 0x00 byte, and the answer must be exactly 0x01 followed by
    // the 16 bytes of the e1 response.
    Bytes hostChallenge(17, 0x00);
    std::copy(challenge.begin(), challenge.end(), hostChallenge.begin() + 1);
    const Block16 response = AuthCipher::e1(settings.key, challenge, settings.address);
    Bytes expected(17, 0x01);
    std::copy(response.begin(), response.end(), expected.begin() + 1);
    const Bytes ack(settings.ack.begin(), settings.ack.end());
    const int timeout = ex.replyTimeoutMs;

    bool sent = co_await ex.send(makeLinkFrame(clientId, LinkOpcode::Carry, hostChallenge));
    if (!sent)
        co_return false;
    PackagePtr answer = co_await ReplyAwaiter{clientId, timeout, ReplyKind::Carry};
    if (!answer || answer->data != expected)
        co_return false;
    // From here the roles swap: after the ack the client sends at least 17 bytes, the host replies
    // with the makeAuthAnswer result, and a frame equal to the same ack must close the exchange.
    sent = co_await ex.send(makeLinkFrame(clientId, LinkOpcode::Carry, ack));
    if (!sent)
        co_return false;
    PackagePtr theirs = co_await ReplyAwaiter{clientId, timeout, ReplyKind::Carry};
    if (!theirs || theirs->data.size() < 17)
        co_return false;
    const auto mine = makeAuthAnswer(theirs->data.data());
    sent = co_await ex.send(makeLinkFrame(clientId, LinkOpcode::Carry, Bytes(mine.begin(), mine.end())));
    if (!sent)
        co_return false;
    PackagePtr closing = co_await ReplyAwaiter{clientId, timeout, ReplyKind::Carry};
    if (!closing || closing->data != ack)
        co_return false;
    if (skipMark)
        co_return true;
    const bool marked = co_await ex.child(markClientAuthenticated(ex, clientId, 1));
    co_return marked;
}

Task readOnlineDeviceTask(Executor &ex, ReadOnlineCallbacks cb)
{
    std::vector<ClientRecord> clients;
    const bool listed = co_await ex.child(queryOnlineClients(ex, clients));
    if (!listed)
        co_return false;
    if (cb.onRefreshClientInfo) {
        // The array is freed once the callback has returned, so the callback must copy what it
        // wants to keep. An empty list is reported as count 0 with a null pointer.
        std::unique_ptr<ClientInfoEntry[]> entries;
        if (!clients.empty()) {
            entries.reset(new ClientInfoEntry[clients.size()]);
            for (std::size_t i = 0; i < clients.size(); ++i) {
                ClientInfoEntry &e = entries[i];
                std::memset(&e, 0, sizeof e);
                e.id = static_cast<std::uint8_t>(clients[i].id);
                std::memcpy(e.address, clients[i].address.data(), 6);
                // Names are cut at 247 bytes, so a 250-byte name loses its last 3; a shorter one
                // is followed by the zeros of the memset.
                std::memcpy(e.name, clients[i].name.data(), std::min<std::size_t>(clients[i].name.size(), 247));
            }
        }
        cb.onRefreshClientInfo(cb.userData, static_cast<int>(clients.size()), entries.get());
    }
    co_return true;
}

} // namespace Corant
