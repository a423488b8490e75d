#pragma once

#include "HostFrameDecoder.h"

#include "libcorant/AuthCipher.h"
#include "simcorant/SimHidBackend.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace SimReceiver {

// Faults the receiver can put into its answer to one kind of message.
enum class Fault {
    None,
    Drop,          // no answer
    Late,          // the answer comes after lateDelay
    Malformed,     // the answer's frame is broken (end marker, or a bad link reply length)
    WrongOpcode,   // the answer names another opcode
    WrongSn,       // update answers: another sequence number
    AsCommand,     // update answers: sent with the command flag
    ShortPayload,  // update answers: no payload bytes
};

struct Headset
{
    int id = 1;
    bool online = true;
    bool authenticated = false;
    std::array<std::uint8_t, 6> address{};
    std::string name;
};

// How the device pulls an image: block sizes (cycled), the base it starts
// from, repeated blocks and the size notice.
struct BlockPlan
{
    std::vector<std::uint16_t> blockSizes{494};
    std::uint32_t base = 0;
    bool sizeNotice = true;
    bool noticeCarriesBase = true;
    int repeatEvery = 0;              // every n-th block is asked for twice; 0 = never
    std::int64_t outOfImageAfter = -1; // after this many blocks ask for one past the end; -1 = never
    bool responseInsteadOfRequest = false;
    int stopAfterBlocks = -1;         // goes silent after this many blocks; -1 = never
    int unplugAfterBlocks = -1;       // pulls the plug once, after this many blocks; -1 = never
    int unplugInPass = -1;            // only in this pass (0 loader, 1 main); -1 = the first that gets there
};

// The update engine behind one channel: a headset's, or the receiver's own.
struct UpdateTarget
{
    bool loaderFirst = false;          // target information asks for a loader pass
    bool finishedAfterLoader = false;  // after the loader the target information says nothing is left
    std::uint32_t imageSize = 0;       // what the device believes the image holds
    std::uint32_t fileInfoOffset = 0;
    std::uint16_t fileInfoLength = 0;
    std::optional<Bytes> expectedCheckBytes; // the permission bytes it wants; mismatch -> verdict 1
    std::uint8_t verdict = 0;
    std::uint8_t loaderStatus = 0x80;
    std::uint8_t mainStatus = 0;
    bool switchModeSilent = false;
    BlockPlan plan;
};

struct RecordedFrame
{
    int channel = 0;
    int opcode = 0;
    Bytes payload;
    std::optional<UpdateFrame> update; // when the payload is an update frame
};

struct Config
{
    std::string node = "/dev/hidraw-sim0";
    // Its place on the simulated bus, under either ids; empty: one from the node.
    std::string place;
    std::uint16_t vendorId = 0x2e8a, productId = 0x0101;
    std::uint16_t postVendorId = 0x3654, postProductId = 0x0201;
    int interfaceNumber = 3;
    std::string productName = "USB Receiver";
    int receiverChannel = 2;
    std::uint8_t mode = 0;            // 0 normal, 1 post mode (re-enumerates under the post ids)
    std::vector<Headset> headsets;
    bool listReceiver = true;         // the receiver lists itself under its channel
    Corant::Block16 authKey{};
    Corant::Address6 authAddress{};
    std::array<std::uint8_t, 5> ack{{0x06, 0x4A, 0x4C, 0x41, 0x4B}};
    std::map<int, UpdateTarget> targets; // by channel
    int rejoinAfterPolls = 1;         // list polls after connect/disconnect before the headset is back
    bool neverRejoin = false;
    std::chrono::milliseconds lateDelay{200};
    // From the switch-mode answer to the re-enumeration; the old node stays
    // listed and silent meanwhile.
    std::chrono::milliseconds restartDelay{20};
    std::chrono::microseconds pacing{0};
};

// The device side of the update protocol on a simulated HID port. It runs a
// thread of its own that reads the host's reports, decodes them with its own
// decoder, records them and answers.
class SimReceiver
{
public:
    SimReceiver(std::shared_ptr<Corant::SimHidBackend> backend, Config config);
    ~SimReceiver();

    std::string devicePath() const;
    std::shared_ptr<Corant::SimHidPort> port() const;

    // Knobs. count < 0: every time.
    // The fault hits `count` answers after letting `skip` pass.
    void setUpdateFault(std::uint8_t opcode, Fault fault, int count = 1, int skip = 0);
    void setLinkFault(int linkOpcode, Fault fault, int count = 1, int skip = 0);
    void setWriteStalled(bool stalled);
    void unplug();                         // gone until replug()
    void replug();                         // back under the ids of its mode
    // Back under the ids of its mode, into another port: a new node there.
    void replugAt(const std::string &node, const std::string &place);
    // Pulls the plug once that command arrived, after letting `skip` of them pass.
    void unplugAfter(std::uint8_t updateOpcode, int skip = 0);
    void setMode(std::uint8_t mode);
    void setHeadsetOnline(int id, bool online);
    void setAuthKey(const Corant::Block16 &key);
    void setPacing(std::chrono::microseconds perReport);
    void mutateTarget(int channel, const std::function<void(UpdateTarget &)> &change);
    void sendRaw(const Bytes &linkFrame); // unsolicited bytes to the host

    // Recorder.
    std::vector<RecordedFrame> recorded() const;
    std::vector<RecordedFrame> recordedOn(int channel) const;
    void clearRecord();
    Bytes received(int channel, int pass) const; // image bytes as assembled (pass 0 loader, 1 main)
    int completedPasses(int channel, int pass) const;
    std::uint8_t mode() const;
    int reenumerations() const;
    bool isUnplugged() const; // pulled, by a knob or unplug(), and not yet back
    bool authPassed(int channel) const;

private:
    struct Transfer
    {
        bool active = false;
        int pass = 0;
        std::uint32_t size = 0, base = 0, next = 0;
        int blocks = 0;
        bool awaiting = false;
        std::uint8_t outstandingOp = 0, outstandingSn = 0;
        std::uint32_t reqOffset = 0;
        std::uint16_t reqLength = 0;
        bool endSent = false;
        bool repeatPending = false;
    };
    struct AuthState
    {
        int step = 0; // 0 idle, 1 waiting for the host's ack, 2 waiting for the host's answer
        Corant::Block16 challenge{};
        bool passed = false;
    };
    struct Delayed
    {
        std::chrono::steady_clock::time_point at;
        Bytes frame;
    };
    struct Pass
    {
        Bytes bytes;
        int completed = 0;
    };

    void loop();
    void attachPort(bool postIds);
    void handle(const HostLinkFrame &f);
    void handleLink(const HostLinkFrame &f);
    void handleCarry(const HostLinkFrame &f);
    void handleUpdate(int channel, const UpdateFrame &cmd);
    void handleAuth(int channel, const Bytes &payload);
    void handleTransferAnswer(int channel, const UpdateFrame &answer);
    void startTransfer(int channel, int pass);
    void requestNext(int channel);
    void sendUpdateAnswer(int channel, const UpdateFrame &cmd, Bytes payload);
    void sendLinkReply(int opcode, Bytes data);
    void emit(const Bytes &frame, Fault fault);
    void writeFrame(const Bytes &frame);
    void reenumerate(bool postIds);
    struct FaultPlan
    {
        Fault fault = Fault::None;
        int count = 1;
        int skip = 0;
    };
    Fault takeFault(std::map<int, FaultPlan> &faults, int key);
    Headset *headset(int id);
    Bytes listReply();

    std::shared_ptr<Corant::SimHidBackend> m_backend;
    mutable std::mutex m_mutex;
    Config m_config;
    std::shared_ptr<Corant::SimHidPort> m_port;
    bool m_postIds = false;
    bool m_unplugged = false;
    int m_reenumerations = 0;
    HostFrameDecoder m_decoder;
    std::vector<RecordedFrame> m_record;
    std::map<int, FaultPlan> m_updateFaults;
    std::map<int, FaultPlan> m_linkFaults;
    std::optional<std::uint8_t> m_unplugAfterOpcode;
    int m_unplugAfterSkip = 0;
    std::map<int, Transfer> m_transfers;
    std::map<int, AuthState> m_auth;
    std::map<std::pair<int, int>, Pass> m_passes;
    std::map<int, int> m_rejoinCountdown; // headset id -> list polls until it is back
    std::vector<Delayed> m_delayed;
    std::optional<std::chrono::steady_clock::time_point> m_restartAt; // re-enumerates under the post ids then
    std::uint8_t m_deviceSn = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace SimReceiver
