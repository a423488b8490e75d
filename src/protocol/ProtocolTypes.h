#pragma once

#include <QtGlobal>
#include <QMetaType>

#include <functional>

class QString;

namespace HeadsetProtocol {

// Message type byte of a frame.
enum class CommandType : quint8 { Request = 1, Response = 2, Notify = 3 };

// Status byte of a command response.
enum class ResponseStatus : quint8 { Success = 0, Failure = 1 };

enum class CommandDirection : quint8 { HostToDevice = 0, DeviceToHost = 1, Bidirectional = 2 };

namespace Command {
constexpr quint16 GetDeviceId = 0x0B;
constexpr quint16 GetBrandInfo = 0x07;
constexpr quint16 GetBasicInfo = 0x10;
constexpr quint16 DeviceNotify = 0x11;
constexpr quint16 SetEqData = 0x20;
constexpr quint16 FactoryReset = 0x21;
constexpr quint16 SetBluetoothName = 0x22;
constexpr quint16 SetToneVolume = 0x23;
constexpr quint16 Unnamed24 = 0x24;
constexpr quint16 SetSurroundSound = 0x25;
constexpr quint16 ReceiverUnbind = 0x26;
constexpr quint16 Heartbeat = 0x27;
constexpr quint16 SetMicDenoising = 0x2F;
} // namespace Command

// Frame geometry.
constexpr int kFrameHeaderSize = 9;
constexpr int kFrameOverhead = 11; // header + CRC
constexpr int kMaxPayloadPerFrame = 53;
constexpr int kReceiverPayloadPerFrame = 52;
constexpr int kMaxFramesPerMessage = 255;
constexpr quint8 kSyncByte = 0xFE;

// The maker's company identifier: a brand answer (GetBasicInfo 0xFF) must
// carry it for the device to count as one of ours. One value for the whole
// program; the simulated headset reports it too.
constexpr quint16 kCompanyIdentifier = 0x5443;

// Identity code of the supported headset family, compared by the handler's
// own (unused) brand check against ConnectionInfo::identityCode, which no
// code assigns, so that check never passes.
constexpr quint16 kHeadsetFamilyIdentityCode = 0x4B56;

// Log levels of the engine's lines.
enum LogLevel : int { LogDebug = 0, LogInfo = 1, LogWarn = 2, LogError = 3 };

// (text, level); an empty function drops the text.
using LogFunction = std::function<void(const QString &, int)>;

} // namespace HeadsetProtocol

Q_DECLARE_METATYPE(HeadsetProtocol::ResponseStatus)
Q_DECLARE_METATYPE(HeadsetProtocol::CommandType)
