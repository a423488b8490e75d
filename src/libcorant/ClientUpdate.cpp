// The firmware update of one headset linked to the receiver.
#include "libcorant/Procedures.h"

#include "libcorant/OtaReporter.h"
#include "libcorant/UpdateCommands.h"
#include "libcorant/UpdateSteps.h"

namespace Corant {

namespace {

bool hasClient(const std::vector<ClientRecord> &clients, int id)
{
    for (const ClientRecord &c : clients)
        if (c.id == id)
            return true;
    return false;
}

// Polls the list until the headset is back: true when it is, false with the
// error already reported.
Task waitForReturn(Executor &ex, int clientId, OtaReporter &report)
{
    const Timings &t = ex.timings();
    // Each round sleeps before it asks, so even a headset that is already back costs one interval.
    // With 3 rounds of 500 ms the sleeps add up to at most 1500 ms. A failed query ends the wait
    // at once instead of using up a round.
    for (int round = 0; round < t.reconnectPollRounds; ++round) {
        co_await DelayAwaiter{t.reconnectPollIntervalMs};
        std::vector<ClientRecord> clients;
        const bool listed = co_await ex.child(queryOnlineClients(ex, clients));
        if (!listed)
            co_return report.error(CORANT_ERROR_CLIENT, "failed to read client");
        if (hasClient(clients, clientId))
            co_return true;
    }
    co_return report.error(CORANT_ERROR_CLIENT, "failed to reconnect client");
}

// Sends the main image, then disconnects the headset and counts the update as done only when it is
// listed again. Steps that are given the reporter return false without a second report here;
// disconnectClient is not given it, so its failure is reported in this function.
Task mainPass(Executor &ex, int clientId, ImageView image, std::uint8_t &counter, int startPercent,
              OtaReporter &report)
{
    static constexpr MainPassTexts kTexts{"update file", "query", "update failed: status 0x%02x"};
    bool ok = co_await ex.child(mainTransfer(ex, clientId, image, counter, startPercent, false, kTexts, report));
    if (!ok)
        co_return false;
    ok = co_await ex.child(disconnectClient(ex, clientId));
    if (!ok)
        co_return report.error(CORANT_ERROR_STEP, "failed to disconnect");
    ok = co_await ex.child(waitForReturn(ex, clientId, report));
    if (!ok)
        co_return false;
    report.progress(100);
    co_return report.finish();
}

} // namespace

// Checks the id, finds the headset, authenticates it if asked and prepares the update. Depending
// on the target info, a loader pass with a mode switch and a reconnect comes first and may already
// end the update; otherwise the main pass follows. A failed step ends the task.
Task otaUpdateClientTask(Executor &ex, int clientId, ImageView image, bool authBeforeUpdate,
                         bool authAfterReconnect, OtaCallbacks callbacks)
{
    OtaReporter report(callbacks);
    report.start();
    // An id that does not fit the 4-bit channel names no client: send nothing.
    if (clientId < 0 || clientId > 15) {
        report.progress(0);
        co_return report.error(CORANT_ERROR_CLIENT, "no client found");
    }
    ex.dropPackages(0);
    ex.dropPackages(1);
    ex.dropPackages(clientId);
    report.progress(0);

    std::vector<ClientRecord> clients;
    bool ok = co_await ex.child(queryOnlineClients(ex, clients));
    if (!ok)
        co_return report.error(CORANT_ERROR_CLIENT, "no_client_found");
    std::vector<ClientRecord> mine;
    for (const ClientRecord &c : clients)
        if (c.id == clientId)
            mine.push_back(c);
    if (mine.empty())
        co_return report.error(CORANT_ERROR_CLIENT, "no client found");
    // Kept from the first matching record, because connectClient() needs the address after the
    // mode switch, when the headset may have left the list.
    const std::array<std::uint8_t, 6> address = mine.front().address;

    if (authBeforeUpdate) {
        ok = co_await ex.child(authenticateClient(ex, clientId, false));
        if (!ok)
            co_return report.error(CORANT_ERROR_AUTH, "auth failed");
    }

    TargetInfo info;
    // One counter serves the whole update: it is passed by reference from step to step and not
    // reset here, even after the reconnect.
    std::uint8_t counter = 0;
    ok = co_await ex.child(prepareUpdate(ex, clientId, image, counter, info, report, "client error", "client_error"));
    if (!ok)
        co_return false;

    int mainStart = 4;
    if (!info.tlv8FirstIsOne && info.tlv8SecondIsOne) {
        std::uint8_t status = 0;
        ok = co_await ex.child(loaderTransfer(ex, clientId, image, counter, report, status));
        if (!ok)
            co_return false;
        // Status 0 or 9 ends the update as finished without a main pass, 0x80 goes on, and any
        // other value, say 5, is an error.
        if (status == 0 || status == 9)
            co_return report.finish();
        if (status != 0x80)
            co_return report.error(CORANT_ERROR_CLIENT, "failed to update loader");

        co_await DelayAwaiter{ex.timings().switchModeDelayMs};
        ok = co_await ex.child(switchMode(ex, clientId, counter));
        if (!ok)
            co_return report.error(CORANT_ERROR_STEP, "switch mode error");
        report.progress(41);
        report.progress(42);

        // Waits for the headset to leave the list, with no delay of its own between queries. Using
        // up all polls is not an error: the connect follows either way.
        for (int poll = 0; poll < ex.timings().leavePollCount; ++poll) {
            std::vector<ClientRecord> still;
            const bool listed = co_await ex.child(queryOnlineClients(ex, still));
            if (!listed)
                co_return report.error(CORANT_ERROR_CLIENT, "failed to read client");
            if (!hasClient(still, clientId))
                break;
        }
        report.progress(43);
        ok = co_await ex.child(connectClient(ex, clientId, address));
        if (!ok)
            co_return report.error(CORANT_ERROR_STEP, "connect");
        report.progress(44);
        ok = co_await ex.child(waitForReturn(ex, clientId, report));
        if (!ok)
            co_return false;
        report.progress(45);
        if (authAfterReconnect) {
            ok = co_await ex.child(authenticateClient(ex, clientId, false));
            if (!ok)
                co_return report.error(CORANT_ERROR_STEP, "auth");
            report.progress(46);
        }
        // Asks again because info still holds the values from before the loader pass, and the
        // check below needs the new ones.
        ok = co_await ex.child(queryTargetInfo(ex, clientId, counter, info));
        if (!ok)
            co_return report.error(CORANT_ERROR_STEP, "query");
        report.progress(47);
        // The headset says the loader pass left nothing to update: it is done.
        if (info.tlv9FirstIsZero)
            co_return report.finish();
        // The steps above reported up to 47, so the main pass goes on from there instead of from
        // 4.
        mainStart = 48;
    }
    const bool done = co_await ex.child(mainPass(ex, clientId, image, counter, mainStart, report));
    co_return done;
}

} // namespace Corant
