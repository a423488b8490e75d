#include "app/window/HeadphonesDevice.h"
#include "app/window/KavroProgram.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Without a display QApplication aborts with a terse line: say it plainly.
    if (!KavroProgram::displayAvailable()) {
        std::fputs(KavroProgram::noDisplayMessage().toLocal8Bit().constData(), stderr);
        return 2;
    }
    QApplication app(argc, argv);
    return KavroProgram::run(app, [] { return new HeadphonesDevice(); });
}
