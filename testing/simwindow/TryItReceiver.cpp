// The simulated receiver comes before any Qt header (it has a member named emit).
#include "SimReceiver.h"

#include "TryItReceiver.h"

#include "libcorant/HidBackend.h"
#include "platform/UsbPlacement.h"

namespace {

// kHeadsetId names the headset, keys its update target and selects the image read back, so those
// uses must agree; kReceiverChannel must differ from it, or one target would overwrite the other.
constexpr int kReceiverChannel = 2;
constexpr int kHeadsetId = 1;

SimReceiver::UpdateTarget target(std::size_t imageSize)
{
    SimReceiver::UpdateTarget t;
    t.imageSize = static_cast<std::uint32_t>(imageSize);
    t.fileInfoOffset = 16;
    t.fileInfoLength = 8;
    t.plan.blockSizes = {1006};
    return t;
}

SimReceiver::Config config(quint16 vendorId, quint16 productId, std::size_t imageSize)
{
    SimReceiver::Config c;
    c.vendorId = vendorId;
    c.productId = productId;
    SimReceiver::Headset headset;
    headset.id = kHeadsetId;
    headset.name = "KAVRO Pro";
    headset.address = {{0x4B, 0x41, 0x56, 0x52, 0x4F, 0x01}};
    c.headsets = {headset};
    c.targets[kHeadsetId] = target(imageSize);
    c.targets[kReceiverChannel] = target(imageSize);
    c.pacing = std::chrono::microseconds(1500);
    return c;
}

} // namespace

TryItReceiver::TryItReceiver(quint16 vendorId, quint16 productId, std::size_t imageSize)
    : m_backend(std::make_shared<Corant::SimHidBackend>())
{
    // The backend goes beneath the library, and its placement beneath the platform layer, before
    // the simulated receiver is built on it.
    Corant::setHidBackend(m_backend);
    Platform::setUsbPlacement(m_backend->placement());
    m_receiver = std::make_unique<SimReceiver::SimReceiver>(m_backend, config(vendorId, productId, imageSize));
}

TryItReceiver::~TryItReceiver()
{
    // The receiver goes first, while its backend is still installed; then both global hooks are
    // cleared, so they do not outlast this object.
    m_receiver.reset();
    Corant::setHidBackend(nullptr);
    Platform::setUsbPlacement(nullptr);
}

QByteArray TryItReceiver::headsetImage() const
{
    const SimReceiver::Bytes bytes = m_receiver->received(kHeadsetId, 1);
    // This constructor copies the bytes, so the result stays valid after the local buffer is gone.
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}
