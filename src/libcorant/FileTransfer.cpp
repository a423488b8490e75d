/*
 * Serves an image to a device that pulls it: the device announces a size, then asks for blocks by
 * offset and length, and each request is answered before the next is awaited. The size notice sets
 * the total against which transferPercent scales progress. A time-out, malformed frame,
 * out-of-range block or failed write ends the transfer with false.
 */
#include "libcorant/FileTransfer.h"

#include "libcorant/LinkFrame.h"
#include "libcorant/UpdateCommandFrame.h"
#include "libcorant/UpdateCommands.h"

namespace Corant {

int transferPercent(int startPercent, int endPercent, std::uint64_t sent, std::uint64_t total)
{
    if (total == 0)
        return startPercent;
    const std::int64_t span = std::int64_t(endPercent) - startPercent;
    // Multiplies before dividing, so the fraction is cut only at the end: from 40 to 90 with 512
    // of 2048 sent, 50 * 512 / 2048 is 12 and the result is 52.
    return static_cast<int>(startPercent + span * static_cast<std::int64_t>(sent) / static_cast<std::int64_t>(total));
}

Task serveFileRequests(Executor &ex, int channel, ImageView image, OtaCallbacks cb, int startPercent,
                       int endPercent)
{
    std::uint32_t total = 0;
    std::uint32_t sent = 0;
    for (;;) {
        const PackagePtr request = co_await ReplyAwaiter{channel, ex.replyTimeoutMs, ReplyKind::Carry};
        // Null means the wait timed out. The length check also covers the read of data[4] below,
        // which happens before the parse result is looked at.
        if (!request || request->data.size() < 9)
            co_return false;
        ParsedUpdateFrame f;
        const bool parsed = parseUpdateFrame(request->data.data(), request->data.size(), f);
        if (request->data[4] == OpSizeNotice) {
            if (!parsed || f.isResponse || f.opcode != OpSizeNotice || f.length < 4)
                co_return false;
            const std::uint32_t size = readBe32(f.data);
            // The second word is present only in an 8-byte notice. A size of 1000 with a base of
            // 200 leaves 800 bytes to count.
            const std::uint32_t base = f.length == 8 ? readBe32(f.data + 4) : 0;
            // A device that will ask for more than the image holds would be
            // left with part of an image: refuse before the first block.
            if (size > image.size)
                co_return false;
            const UpdateFramePtr answer = makeUpdateResponse(OpSizeNotice, f.sn, nullptr, 0);
            const bool written = co_await ex.send(makeLinkFrame(channel, LinkOpcode::Carry, answer->frame));
            if (!written)
                co_return false;
            if (cb.onProgress)
                cb.onProgress(cb.userData, startPercent, 100);
            // A base beyond the size leaves nothing to count: no progress, but the blocks are served.
            total = base <= size ? size - base : 0;
            continue;
        }
        if (!parsed || f.isResponse || f.opcode != OpBlockRequest || f.length < 6)
            co_return false;
        const std::uint32_t offset = readBe32(f.data);
        const std::uint16_t length = static_cast<std::uint16_t>(readBe16(f.data + 4));
        if (!image.contains(offset, length))
            co_return false;
        // Capped because a device may ask for the same block again: with 700 of 800 counted, a
        // further 200 gives 800, and progress never passes endPercent.
        sent = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(sent) + length, total));
        if (total != 0 && cb.onProgress)
            cb.onProgress(cb.userData, transferPercent(startPercent, endPercent, sent, total), 100);
        // An empty block passes null rather than an address computed from an image that may have
        // no data.
        const UpdateFramePtr answer = makeUpdateResponse(OpBlockRequest, f.sn, length ? image.data + offset : nullptr,
                                                         length);
        if (!answer)
            co_return false; // a block too large for one frame is refused, never cut
        const bool written = co_await ex.send(makeLinkFrame(channel, LinkOpcode::Carry, answer->frame));
        if (!written)
            co_return false;
        // Offset 0 with length 0 is the end request, and it is answered before the task ends. An
        // empty block at another offset does not stop the loop.
        if (offset == 0 && length == 0)
            co_return true;
    }
}

} // namespace Corant
