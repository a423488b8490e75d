/*
 * Runs the update commands as tasks over one link channel. Except for the finishing command, they
 * all go through updateCommand, which builds a frame, sends it, waits for the carried reply and
 * passes the checked payload to a small function that fills the caller's outputs. Those outputs
 * are captured by reference, so they must live until the task has ended. The counter advances with
 * every frame built, which lets a reply be matched to its command.
 */
#include "libcorant/UpdateCommands.h"

#include "libcorant/LinkFrame.h"
#include "libcorant/UpdateCommandFrame.h"

#include <functional>

namespace Corant {

namespace {

// Decides only how a missing reply counts; a failed send or a reply that does not match is a
// failure either way.
enum class Silence { Fails, Succeeds };

// The common steps: send, wait for the response on the same channel, check
// it, hand the payload to `accept` (which may still refuse it).
Task updateCommand(Executor &ex, int channel, std::uint8_t &counter, std::uint8_t opcode, Bytes payload,
                   std::size_t minPayload, Silence silence,
                   std::function<bool(const std::uint8_t *, std::size_t)> accept)
{
    const UpdateFramePtr command = makeUpdateCommandFrame(counter, opcode, payload.data(), payload.size());
    if (!command)
        co_return false;
    const bool written = co_await ex.send(makeLinkFrame(channel, LinkOpcode::Carry, command->frame));
    if (!written)
        co_return false;
    const PackagePtr reply = co_await ReplyAwaiter{channel, ex.replyTimeoutMs, ReplyKind::Carry};
    if (!reply)
        co_return silence == Silence::Succeeds;
    ParsedUpdateFrame r;
    // The reply must repeat the command's opcode and number, so a late answer to an earlier
    // command fails this one. The minimum length is what lets the accept functions below read
    // fixed positions without checking.
    if (!parseUpdateFrame(reply->data.data(), reply->data.size(), r) || !r.isResponse || r.opcode != opcode
        || r.sn != command->sn || r.length < minPayload)
        co_return false;
    co_return accept ? accept(r.data, r.length) : true;
}

} // namespace

// Walks records made of a length byte, a type and a value, where the length counts the type too.
// For example 03 08 01 00 has type 8 and a two-byte value, and sets the first flag to true and the
// second to false.
void readTargetInfo(const std::uint8_t *payload, std::size_t n, TargetInfo &info)
{
    if (n <= 2)
        return;
    std::size_t i = 0;
    for (;;) {
        const std::size_t len = payload[i];
        const std::size_t next = i + 1 + len;
        // A record that runs past the end stops the walk, but what earlier records wrote stays.
        if (next > n)
            return;
        // A zero length has no type byte; the walk just steps over it.
        if (len >= 1) {
            const std::uint8_t type = payload[i + 1];
            const std::uint8_t *value = payload + i + 2;
            const std::size_t valueLength = len - 1;
            if (type == 8 && valueLength >= 2) {
                info.tlv8FirstIsOne = value[0] == 1;
                info.tlv8SecondIsOne = value[1] == 1;
            } else if (type == 9 && valueLength >= 1) {
                info.tlv9FirstIsZero = value[0] == 0;
            }
        }
        // Goes on only with at least three bytes left: a length, a type and one value byte.
        if (next + 2 >= n)
            return;
        i = next;
    }
}

Task queryTargetInfo(Executor &ex, int channel, std::uint8_t &counter, TargetInfo &info)
{
    // With a minimum of 0, a reply without records still succeeds and leaves `info` unchanged.
    return updateCommand(ex, channel, counter, OpTargetInfo, Bytes{0x00, 0x00, 0x03, 0x00, 0x00}, 0,
                         Silence::Fails, [&info](const std::uint8_t *p, std::size_t n) {
                             readTargetInfo(p, n, info);
                             return true;
                         });
}

Task queryUpdateFileInfo(Executor &ex, int channel, std::uint8_t &counter, std::uint32_t &offset,
                         std::uint16_t &length)
{
    // Six bytes are needed: four for the offset and two for the length, both big-endian.
    return updateCommand(ex, channel, counter, OpFileInfo, {}, 6, Silence::Fails,
                         [&offset, &length](const std::uint8_t *p, std::size_t) {
                             offset = readBe32(p);
                             length = static_cast<std::uint16_t>(readBe16(p + 4));
                             return true;
                         });
}

Task checkUpdateAllowed(Executor &ex, int channel, std::uint8_t &counter, std::uint8_t &verdict,
                        const std::uint8_t *bytes, std::size_t count)
{
    // The bytes are copied while the task is created, so the caller's buffer need not outlive this
    // call.
    return updateCommand(ex, channel, counter, OpCheckAllowed, Bytes(bytes, bytes + count), 1, Silence::Fails,
                         [&verdict](const std::uint8_t *p, std::size_t) {
                             verdict = p[0];
                             return true;
                         });
}

Task enterUpdateMode(Executor &ex, int channel, std::uint8_t &counter)
{
    return updateCommand(ex, channel, counter, OpEnterUpdate, {}, 1, Silence::Fails, nullptr);
}

Task readUpdateResult(Executor &ex, int channel, std::uint8_t &counter, std::uint8_t &status)
{
    return updateCommand(ex, channel, counter, OpReadResult, {}, 1, Silence::Fails,
                         [&status](const std::uint8_t *p, std::size_t) {
                             status = p[0];
                             return true;
                         });
}

Task switchMode(Executor &ex, int channel, std::uint8_t &counter)
{
    // The device may restart without answering: silence counts as done.
    return updateCommand(ex, channel, counter, OpSwitchMode, Bytes{0x00, 0x00}, 1, Silence::Succeeds, nullptr);
}

Task finishUpdate(Executor &ex, int channel, std::uint8_t &counter)
{
    const std::uint8_t zero = 0x00;
    const UpdateFramePtr command = makeUpdateCommandFrame(counter, OpFinish, &zero, 1);
    // Neither a failed build nor a failed send changes the result.
    if (command)
        co_await ex.send(makeLinkFrame(channel, LinkOpcode::Carry, command->frame));
    co_return true; // never awaited: the device restarts
}

} // namespace Corant
