// KAVRO over the simulated headset and the stand-in service: every page can
// be tried without hardware or network.
//
//     build/bin/KAVRO-simulated [--direct] [--unlinked] [--port N] [--startup-minimized]
//
// --direct plugs the headset itself instead of the receiver, --unlinked
// starts with the receiver's headset switched off, --port fixes the
// stand-in's port. The program keeps its settings in a temporary profile.

#include "SimulatedKavro.h"

#include "app/window/HeadphonesDevice.h"
#include "app/window/KavroProgram.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!KavroProgram::displayAvailable()) {
        std::fputs(KavroProgram::noDisplayMessage().toLocal8Bit().constData(), stderr);
        return 2;
    }
    QTemporaryDir profile;
    if (qEnvironmentVariableIsEmpty("KAVRO_SIMULATED_KEEP_PROFILE")) {
        qputenv("XDG_CONFIG_HOME", profile.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", profile.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", profile.filePath(QStringLiteral("cache")).toUtf8());
    }
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int portAt = args.indexOf(QStringLiteral("--port"));
    const quint16 port = portAt > 0 ? quint16(args.value(portAt + 1).toUInt()) : 0;

    SimulatedKavro sim(port);
    QTextStream out(stdout);
    out << "[sim] stand-in service at " << sim.service().baseUrl().toString() << "\n";
    out.flush();
    if (args.contains(QStringLiteral("--unlinked")))
        sim.headset().setLinked(false, false);

    KavroProgram::Hooks hooks;
    hooks.afterActivation = [&out] {
        out << "[sim] activated\n";
        out.flush();
    };
    return KavroProgram::run(app, [&sim, &args] {
        auto *window = new HeadphonesDevice(sim.setup());
        // Plugged once the window listens, as a headset that is already in.
        QTimer::singleShot(0, window, [&sim, &args] {
            if (args.contains(QStringLiteral("--direct")))
                sim.plugHeadset();
            else
                sim.plugReceiver();
        });
        return window;
    }, hooks);
}
