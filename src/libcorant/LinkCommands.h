#pragma once

#include "libcorant/Executor.h"
#include "libcorant/corant.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Corant {

// One online client as the receiver lists it.
struct ClientRecord
{
    int id = 0;
    bool online = false;
    bool authenticated = false;
    std::array<std::uint8_t, 6> address{};
    std::string name;
};

// The receiver's own commands: channel 0 out, channel 1 back, one at a time
// (channel key 0).
Task connectClient(Executor &ex, int clientId, std::array<std::uint8_t, 6> address);
Task disconnectClient(Executor &ex, int clientId);
Task queryOnlineClients(Executor &ex, std::vector<ClientRecord> &clients);
Task markClientAuthenticated(Executor &ex, int clientId, std::uint8_t value);
Task queryReceiverMode(Executor &ex, OtaCallbacks callbacks, std::uint8_t &mode);
// The mode byte into *mode, or -1 when there is no valid answer.
Task readReceiverModeTask(Executor &ex, int *mode);

// Reads a list reply; appends the online entries. False on a malformed list.
bool parseClientList(const Bytes &data, std::vector<ClientRecord> &clients);

// The challenge-response handshake with a client (or the receiver's engine).
Task authenticateClient(Executor &ex, int clientId, bool skipMark);

Task readOnlineDeviceTask(Executor &ex, ReadOnlineCallbacks callbacks);

} // namespace Corant
