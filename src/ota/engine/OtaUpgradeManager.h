#pragma once

#include "ota/engine/FirmwareImage.h"
#include "ota/engine/OtaExecutor.h"
#include "ota/engine/OtaSessionLink.h"
#include "ota/engine/OtaTimings.h"
#include "ota/engine/OtaUpgradeConfig.h"
#include "ota/engine/OtaUpgradePolicy.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OtaModule {

// The engine of one firmware-update session: the executor, the two images,
// the matched interfaces and the last client list, the active and last
// working paths, the first error of a run and the cooldown after failures.
// Driven by one worker thread; the snapshots are copies.
class OtaUpgradeManager
{
public:
    enum class ErrorCode : int {
        None = 0,
        BlockedByCooldown = 1,
        RemoteFirmwareNotFound = 2,
        DongleFirmwareNotFound = 3,
        InvalidExecuteContext = 5,
        NoMatchedHidDevices = 6,
        OpenReadOnlineDevicesFailed = 7,
        PrecheckFailed = 8,
        RemoteOtaFailed = 9,
        DongleOtaFailed = 10,
    };

    explicit OtaUpgradeManager(const OtaUpgradeConfig &config, const OtaTimings &timings = {});
    ~OtaUpgradeManager();
    OtaUpgradeManager(const OtaUpgradeManager &) = delete;
    OtaUpgradeManager &operator=(const OtaUpgradeManager &) = delete;

    OtaUpgradeConfig configSnapshot() const;
    std::vector<UsbDeviceInfo> hidDevicesSnapshot() const;
    std::vector<ClientInfo> onlineClientsSnapshot() const;
    std::string activePath() const;
    std::string lastOnlinePath() const;
    void setActivePath(const std::string &path);
    void setLastOnlinePath(const std::string &path);

    void setError(ErrorCode code, const std::string &message);
    std::string lastErrorMessage() const;
    static const char *defaultErrorText(ErrorCode code);

    bool checkCooldown(const LogFn &log);
    void recordAutoUpgradeResult(bool success, const LogFn &log);
    bool checkStage(const std::string &stage, const std::atomic<bool> &cancelled, const std::atomic<bool> &stopped,
                    const LogFn &log);

    // Firmware images.
    void resetFirmware();
    void setPreparedRemoteFirmware(std::vector<std::uint8_t> bytes);
    void setPreparedDongleFirmware(std::vector<std::uint8_t> bytes);
    bool loadRemoteFirmware(const LogFn &log);
    bool loadDongleFirmware(const LogFn &log);
    bool prepareFirmware(const LogFn &log);
    const FirmwareImage &remoteFirmware() const { return m_remote; }
    const FirmwareImage &dongleFirmware() const { return m_dongle; }

    // Devices.
    std::pair<int, int> enumerateMatchedHidDevices();
    bool openDeviceAtIndex(int index, const LogFn &log);
    bool readOnlineDevices(int index, const LogFn &log);
    bool autoOpen(const LogFn &log);
    int probeWorkingPath(const std::vector<UsbDeviceInfo> &candidates, const LogFn &log);
    static int findIndexByPath(const std::vector<UsbDeviceInfo> &devices, const std::string &path);
    bool reopenPostModeDevice(const LogFn &log);
    // For a receiver update: the scan also keeps the interfaces of a receiver
    // left in its post mode, so that an interrupted update can be finished.
    void setAcceptPostModeInterfaces(bool accept);
    // Whether the device at config.receiverPlace answers as a receiver in its
    // post mode. Opens it: run it off the GUI thread and outside the headset
    // link's session.
    static bool postModeReceiverListed(const OtaUpgradeConfig &config);
    enum class WaitingReceiver { None, AtPlace, Moved, Several };
    // Where the receiver of config.receiverPlace waits in its post mode: at
    // that place, or, when nothing there answers so, at the one node
    // elsewhere that does (a receiver in post mode has no other identity;
    // places of config.otherRecordedPlaces are not elsewhere). *place gets
    // the place found. Several such nodes: none is taken. Opens devices:
    // off the GUI thread and outside the headset link's session; cancelled
    // is asked between devices.
    static WaitingReceiver findWaitingReceiver(const OtaUpgradeConfig &config, std::string *place,
                                               const std::function<bool()> &cancelled = {});
    // The place on the USB bus of the device behind a path; empty when unknown.
    static std::string placeOf(const std::string &path);
    // The place this run is bound to (set once the receiver is opened).
    std::string receiverPlace() const;
    // From now on only devices at this place are candidates.
    void bindReceiverPlace(const std::string &place);
    // The receiver has switched into its post mode and not yet come back
    // out of it through a finished post stage.
    bool receiverPostStepPending() const { return m_postStepPending; }
    // The receiver of this run answered the mode query.
    bool receiverModeRead() const { return m_modeRead; }
    bool awaitReceiverRestart(const std::string &postPath, const LogFn &log);

    // Runs.
    bool runAutoUpgrade(int selectedIndex, bool auth1, bool auth2, OtaUpgradePolicy::Mode mode, const LogFn &log);
    bool runAutoUpgrade(int selectedIndex, bool auth1, bool auth2, const LogFn &log);
    bool runRemoteOtaForClient(const ClientInfo &client, bool auth1, bool auth2, int *errorCode,
                               std::string *errorMessage, const LogFn &log);
    bool runDongleOta(int index, bool auth1, bool auth2, const LogFn &log);

    OtaExecutor &executor() { return m_executor; }
    const OtaTimings &timings() const { return m_timings; }

private:
    bool loadImage(bool dongle, const LogFn &log);
    OtaUpgradePolicy::ExecuteContext buildContext(int selectedIndex, bool auth1, bool auth2,
                                                  OtaUpgradePolicy::Mode mode);
    std::int64_t nowMs() const;
    int modeAt(const std::string &path);
    bool atReceiverPlace(const std::string &path) const;
    bool confirmRestart(const std::string &postPath, const LogFn &log);
    bool firstFrameAllowed(const LogFn &log);

    mutable std::mutex m_configMutex;
    OtaUpgradeConfig m_config;
    OtaTimings m_timings;

    mutable std::mutex m_devicesMutex;
    std::vector<UsbDeviceInfo> m_matchedDevices;
    std::vector<ClientInfo> m_onlineClients;
    std::atomic<bool> m_acceptPostMode{false};
    std::atomic<bool> m_postStepPending{false};
    std::atomic<bool> m_modeRead{false};
    bool m_switchRefused = false; // the reopen found the receiver back in its normal mode

    mutable std::mutex m_pathMutex;
    std::string m_activePath;
    std::string m_lastOnlinePath;
    std::string m_receiverPlace;

    std::mutex m_cooldownMutex;
    int m_consecutiveFailures = 0;
    std::optional<std::int64_t> m_cooldownUntilMs;

    mutable std::mutex m_errorMutex;
    ErrorCode m_errorCode = ErrorCode::None;
    std::string m_errorMessage;

    OtaExecutor m_executor;
    std::string m_firmwareDir;
    FirmwareImage m_remote;
    FirmwareImage m_dongle;
    bool m_remotePrepared = false;
    bool m_donglePrepared = false;
    OtaSessionLink m_sessionLink;
    OtaUpgradePolicy m_policy;
};

} // namespace OtaModule
