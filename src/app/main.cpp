#include <QCoreApplication>
#include <QTextStream>

// The main window is not built yet. Until it is, KAVRO says so plainly
// instead of showing a window that does nothing.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.10"));

    QTextStream out(stdout);
    out << "KAVRO " << QCoreApplication::applicationVersion() << "\n"
        << "The main window is not part of this build yet, so no window opens.\n"
        << "What is built so far: the libraries of the headset link, the service client,\n"
        << "the equalizer core, the firmware-update library libcorant and the installer\n"
        << "runner Brimvester, each with its tests (scripts/setup.sh test).\n";
    return 0;
}
