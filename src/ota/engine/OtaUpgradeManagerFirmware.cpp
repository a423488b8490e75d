// The manager's firmware images: handed over in memory, or the newest
// package of the right kind in the firmware folder.
#include "ota/engine/FirmwarePackages.h"
#include "ota/engine/OtaLog.h"
#include "ota/engine/OtaUpgradeManager.h"

namespace OtaModule {

// Clears the prepared flags together with the images, so the next load looks in the firmware
// folder until new bytes are handed over.
void OtaUpgradeManager::resetFirmware()
{
    m_remotePrepared = false;
    m_donglePrepared = false;
    m_remote = FirmwareImage{};
    m_dongle = FirmwareImage{};
}

// An empty vector withdraws the prepared image: the flag becomes false and loadImage turns to the
// firmware folder. The marker stands in for a file path, so that prepareFirmware can tell memory
// from disk.
void OtaUpgradeManager::setPreparedRemoteFirmware(std::vector<std::uint8_t> bytes)
{
    m_remote.bytes = std::move(bytes);
    m_remote.path = kPreparedRemoteMarker;
    m_remotePrepared = !m_remote.bytes.empty();
}

void OtaUpgradeManager::setPreparedDongleFirmware(std::vector<std::uint8_t> bytes)
{
    m_dongle.bytes = std::move(bytes);
    m_dongle.path = kPreparedDongleMarker;
    m_donglePrepared = !m_dongle.bytes.empty();
}

// Prepared bytes win over the folder. An image found in the folder does not set the prepared flag,
// so each later call searches the folder again and may pick up a newer package.
bool OtaUpgradeManager::loadImage(bool dongle, const LogFn &log)
{
    FirmwareImage &image = dongle ? m_dongle : m_remote;
    const bool prepared = dongle ? m_donglePrepared : m_remotePrepared;
    const std::string kind = dongle ? "dongle" : "remote";
    if (prepared && !image.bytes.empty()) {
        emitLog(log, "Using prepared " + kind + " firmware: " + std::to_string(image.bytes.size()) + " bytes");
        return true;
    }
    std::string path;
    if (!findFirmwareFile(m_firmwareDir, dongle, image, path))
        return false;
    emitLog(log, std::string(dongle ? "Dongle" : "Remote") + " firmware loaded: " + std::to_string(image.bytes.size())
                     + " bytes, " + path);
    return true;
}

bool OtaUpgradeManager::loadRemoteFirmware(const LogFn &log)
{
    return loadImage(false, log);
}

bool OtaUpgradeManager::loadDongleFirmware(const LogFn &log)
{
    return loadImage(true, log);
}

// Both kinds are tried even if the first fails, and one is enough for success. A caller that needs
// a particular kind must therefore check for it separately.
bool OtaUpgradeManager::prepareFirmware(const LogFn &log)
{
    const bool remoteOk = loadRemoteFirmware(log);
    const bool dongleOk = loadDongleFirmware(log);
    const auto report = [&](const FirmwareImage &image, const char *marker, const std::string &kind) {
        const std::string size = std::to_string(image.bytes.size());
        if (!image.path.empty() && image.path != marker)
            emitLog(log, kind + " firmware loaded: " + size + " bytes, " + image.path);
        else
            emitLog(log, kind + " firmware prepared in memory: " + size + " bytes");
    };
    if (remoteOk)
        report(m_remote, kPreparedRemoteMarker, "Remote");
    if (dongleOk)
        report(m_dongle, kPreparedDongleMarker, "Dongle");
    return remoteOk || dongleOk;
}

} // namespace OtaModule
