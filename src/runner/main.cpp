#include "InstallerRunner.h"

#include <QCoreApplication>

// No event loop: the application object is only there for its arguments.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const InstallerRunner runner;
    return runner.run(InstallerRunner::parseOptions(QCoreApplication::arguments()));
}
