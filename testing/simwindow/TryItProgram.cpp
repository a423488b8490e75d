/*
 * Turns command line switches into Options and builds a ready-to-use simulation from them. parse()
 * comes first; the constructor then seeds the service and prepares a headset without plugging it
 * in, and makeWindow() creates the window and plugs the device in once events run. The callbacks
 * made there use this object, so it has to outlive the window.
 */
#include "TryItProgram.h"

#include "app/window/HeadphonesDevice.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"

#include <QTimer>

namespace {

using Role = SimHeadset::SimulatedHeadset::Role;

QString modelText(quint16 model)
{
    // Model 2, if it is among the seeded models, reads "2"; one outside them, such as 9, reads "9
    // (unknown to the window)".
    return TryItSeed::models().contains(model) ? QString::number(model)
                                               : QStringLiteral("%1 (unknown to the window)").arg(model);
}

} // namespace

bool TryItProgram::parse(const QStringList &arguments, Options *options, QString *error)
{
    // Values are gathered in a local copy, so the caller's options stay untouched when a switch is
    // refused.
    Options o;
    o.direct = arguments.contains(QStringLiteral("--direct"));
    o.unlinked = arguments.contains(QStringLiteral("--unlinked"));
    const int portAt = arguments.indexOf(QStringLiteral("--port"));
    // Index 0 is the program's own name and -1 means the switch is absent; both keep the default
    // port.
    if (portAt > 0) {
        bool ok = false;
        // When the switch is the last argument, value() gives an empty string, which fails to
        // convert and ends in the error below.
        const uint port = arguments.value(portAt + 1).toUInt(&ok);
        if (!ok || port > 65535) {
            *error = QStringLiteral("--port needs a port number (0 to 65535), not \"%1\"")
                         .arg(arguments.value(portAt + 1));
            return false;
        }
        o.port = quint16(port);
    }
    const int modelAt = arguments.indexOf(QStringLiteral("--model"));
    if (modelAt > 0) {
        bool ok = false;
        const uint model = arguments.value(modelAt + 1).toUInt(&ok);
        // A headset reporting model 0 fails its identity check, so it is no choice here.
        if (!ok || model < 1 || model > 65535) {
            *error = QStringLiteral("--model needs a model number (1, 2, 3, or another from 4 to 65535 for a "
                                    "model the window does not know), not \"%1\"")
                         .arg(arguments.value(modelAt + 1));
            return false;
        }
        o.model = quint16(model);
    }
    *options = o;
    return true;
}

TryItProgram::TryItProgram(const Options &options)
    : m_options(options)
    , m_sim(options.port)
    , m_seed(m_sim.service())
{
    m_seed.seedAll();
    // setRole() replaces the headset, so it must come before the settings below, which would
    // otherwise be lost with the old one.
    SimHeadset::SimulatedHeadset &headset = m_sim.setRole(options.direct ? Role::DirectHeadset : Role::Receiver);
    m_receiver = std::make_unique<TryItReceiver>(headset.vendorId(), headset.productId(),
                                                 std::size_t(TryItSeed::firmwareImage().size()));
    headset.setModel(options.model);
    headset.setName(kHeadsetName);
    // The battery level is passed as raw bytes: here a single one with the value 76.
    headset.setBattery(QByteArray(1, char(76)));
    headset.setFirmware(kHeadsetFirmware, kReceiverFirmware);
    if (options.unlinked)
        headset.setLinked(false, false);
}

QString TryItProgram::greeting()
{
    const TryItSeed::Account account = TryItSeed::account();
    return QStringLiteral("[sim] stand-in service at %1\n"
                          "[sim] headset model %2 on the %3\n"
                          "[sim] sign in with e-mail %4 and password %5\n")
        .arg(m_sim.service().baseUrl().toString(), modelText(m_options.model),
             m_options.direct ? QStringLiteral("direct USB link") : QStringLiteral("receiver"), account.userName,
             account.password);
}

HeadphonesDevice *TryItProgram::makeWindow()
{
    auto *window = new HeadphonesDevice(m_sim.setup());
    // An updated headset reports the new version from then on.
    if (window->otaCoordinator())
        QObject::connect(window->otaCoordinator(), &OtaModule::ManualFirmwareOtaCoordinator::upgradeFinished, window,
                     [this](bool success, const QString &, OtaModule::ManualFirmwareOtaCoordinator::Target target) {
        // Only a successful headset update changes the reported version; the receiver's version is
        // passed on as it was.
        if (success && target == OtaModule::ManualFirmwareOtaCoordinator::Headset)
            m_sim.headset().setFirmware(TryItSeed::offeredHeadsetFirmware(), kReceiverFirmware);
    });
    // A zero timer waits for the event loop, so the caller has the window before the device
    // appears. With the window as context, the plugging is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, window, [this] {
        if (m_options.direct)
            m_sim.plugHeadset();
        else
            m_sim.plugReceiver();
    });
    return window;
}
