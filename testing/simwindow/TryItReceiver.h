#pragma once

// The firmware side of KAVRO-simulated: the simulated update receiver put
// beneath the update library for as long as this object lives, under the
// USB ids of the device the window has, with one headset online, so the
// firmware offer of the try-it data set runs to its end. Each report takes
// a little time, so the progress can be watched.
//
//     TryItReceiver receiver(0x0124, 0xEF01, TryItSeed::firmwareImage().size());
//     ... the window updates the headset ...
//     receiver.headsetImage();     // the bytes the receiver took

#include <QByteArray>

#include <cstddef>
#include <memory>

namespace Corant {
class SimHidBackend;
}
namespace SimReceiver {
class SimReceiver;
}

class TryItReceiver
{
public:
    TryItReceiver(quint16 vendorId, quint16 productId, std::size_t imageSize);
    ~TryItReceiver();

    TryItReceiver(const TryItReceiver &) = delete;
    TryItReceiver &operator=(const TryItReceiver &) = delete;

    // The headset image as the receiver assembled it; empty before an update.
    QByteArray headsetImage() const;

private:
    std::shared_ptr<Corant::SimHidBackend> m_backend;
    std::unique_ptr<SimReceiver::SimReceiver> m_receiver;
};
