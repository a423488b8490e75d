// KAVRO over the simulated headset and the stand-in service: every page can
// be tried without hardware or network, with a data set to try it on.
//
//     build/bin/KAVRO-simulated [--model N] [--direct] [--unlinked] [--port N] [--startup-minimized]
//
// --model picks the model the headset reports (1 by default; 2 and 3 are
// the other known ones, any other number a model the window does not
// know), --direct plugs the headset itself instead of the receiver,
// --unlinked starts with the receiver's headset switched off, --port fixes
// the stand-in's port. The program keeps its settings in a temporary
// profile and prints the account to sign in with. With KAVRO_SIMULATED_LOG
// set it prints Qt's messages, which KAVRO itself discards.

#include "TryItProgram.h"

#include "app/window/HeadphonesDevice.h"
#include "app/window/KavroProgram.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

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
    TryItProgram::Options options;
    QString error;
    if (!TryItProgram::parse(QCoreApplication::arguments(), &options, &error)) {
        std::fprintf(stderr, "KAVRO-simulated: %s\n", error.toLocal8Bit().constData());
        return 2;
    }

    TryItProgram program(options);
    QTextStream out(stdout);
    out << program.greeting();
    out.flush();

    KavroProgram::Hooks hooks;
    hooks.keepMessages = !qEnvironmentVariableIsEmpty("KAVRO_SIMULATED_LOG");
    hooks.afterActivation = [&out] {
        out << "[sim] activated\n";
        out.flush();
    };
    return KavroProgram::run(app, [&program] { return program.makeWindow(); }, hooks);
}
