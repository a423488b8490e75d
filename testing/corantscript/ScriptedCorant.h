#pragma once

// A scripted stand-in of libcorant's C interface (corant.h), linked in place
// of the library by the tests that need what neither the real library nor
// the simulated receiver ever does:
//   - a task that ends with no final callback at all (no finish, no error),
//   - an interface list whose count changes between the count call and the
//     fill call,
//   - an error with a null message, a client list with a null or negative
//     count, a 248-byte name without a terminator,
//   - several tasks of one run ending differently.
// Everything else goes through the real library and the simulated receiver.
// Not thread-safe beyond what one test thread and one worker need: set the
// script up before the code under test runs.

#include "libcorant/corant.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ScriptedCorant {

// What one queued task does when runAllTask reaches it.
struct UpdateCall
{
    enum Kind { Client, Dongle, DonglePost } kind = Client;
    ExecutorHandle handle = nullptr;
    int channel = 0;
    std::vector<std::uint8_t> image;
    bool auth1 = false, auth2 = false;
};
using UpdateBehaviour = std::function<void(const OtaCallbacks &table, const UpdateCall &call, bool *requiresPostStep)>;
using ReadBehaviour = std::function<void(const ReadOnlineCallbacks &table)>;

// Ready-made behaviours.
UpdateBehaviour finishes();                             // start, progress 0..100, finish
UpdateBehaviour endsSilently();                         // start and progress, then nothing
UpdateBehaviour fails(int code, const char *message);   // start, then onError (message may be null)
UpdateBehaviour handsOverToPostStep();                  // start, progress to 40, requiresPostStep, no final callback
ReadBehaviour lists(std::vector<ClientInfoEntry> entries);
ReadBehaviour listsRaw(int count, const ClientInfoEntry *entries); // passes both as given
ClientInfoEntry entry(int id, const std::string &name);

struct Script
{
    std::vector<HidInterfaceInfo> interfaces; // strings owned by the script (see addInterface)
    std::vector<int> countOverrides;          // successive iterAllHidDevice results, then the true count
    std::vector<UpdateBehaviour> updates;     // consumed per submitted update task; empty: finishes()
    std::vector<ReadBehaviour> reads;         // consumed per submitted read; empty: lists nobody
    std::vector<std::string> openable;        // paths CreateExecutorHandle accepts; empty: every listed path
    std::vector<int> modes;                   // consumed per mode query; empty: the mode of the path (below)
    std::vector<std::string> postModeKeys;    // paths holding one of these answer mode 1, others 0
};

void reset();
// Every interface sits at one place on the bus unless given another.
void addInterface(const std::string &path, const std::string &name = "Receiver",
                  const std::string &place = "/devices/script/usb1/1-1");
Script &script();
// Recorder.
std::vector<UpdateCall> updateCalls();
int runs();
int destroyedInfoCount(); // the count DestroyDeviceInfo got last
std::vector<std::string> opened();

} // namespace ScriptedCorant
