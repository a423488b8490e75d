// Stands in for KAVRO in the self-update end-to-end test: it lives in the
// program folder beside Brimvester, checks for an update, accepts the offer,
// and quits when the updater asks it to, as the main window would. Every
// signal is written to stdout as one tab-separated line.
#include "update/ManifestPublicKey.h"
#include "update/RemoteUpdater.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <QThread>

using RemoteUpdate::RemoteUpdater;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KavroTest"));
    QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.10"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: kavro_update_harness <manifest-url> <ended-marker>\n";
        return 2;
    }

    QTextStream out(stdout);
    const auto say = [&out](const QStringList &fields) {
        out << fields.join(QLatin1Char('\t')) << '\n';
        out.flush();
    };

    RemoteUpdater updater;
    updater.setManifestUrl(QUrl(args.at(1)));
    updater.setAllowInsecureHttp(true);
    updater.setRequireManifestSignature(true);
    updater.setTrustedManifestPublicKeyPem(RemoteUpdate::findManifestPublicKey());
    updater.setRequestSigningKey(qgetenv("KAVRO_API_SECRET_KEY"));

    int exitCode = 1;
    QObject::connect(&updater, &RemoteUpdater::updateAvailable, &app, [&](const RemoteUpdate::UpdateInfo &info) {
        say({QStringLiteral("updateAvailable"), info.latestVersion});
        updater.downloadAndInstall(info);
    });
    QObject::connect(&updater, &RemoteUpdater::upToDate, &app, [&] {
        say({QStringLiteral("upToDate")});
        app.exit(1);
    });
    const auto fail = [&](const QString &what, const QString &message) {
        say({what, message});
        app.exit(1);
    };
    QObject::connect(&updater, &RemoteUpdater::checkFailed, &app, [&](const QString &m) { fail(QStringLiteral("checkFailed"), m); });
    QObject::connect(&updater, &RemoteUpdater::downloadFailed, &app, [&](const QString &m) { fail(QStringLiteral("downloadFailed"), m); });
    QObject::connect(&updater, &RemoteUpdater::hashVerificationFailed, &app, [&](const QString &m) { fail(QStringLiteral("hashVerificationFailed"), m); });
    QObject::connect(&updater, &RemoteUpdater::installerLaunchFailed, &app, [&](const QString &m) { fail(QStringLiteral("installerLaunchFailed"), m); });
    QObject::connect(&updater, &RemoteUpdater::downloadFinished, &app, [&](const QString &path) {
        say({QStringLiteral("downloadFinished"), path});
    });
    QObject::connect(&updater, &RemoteUpdater::installerStarted, &app, [&](const QString &program, const QStringList &a) {
        say(QStringList{QStringLiteral("installerStarted"), program} + a);
    });
    QObject::connect(&updater, &RemoteUpdater::requestApplicationQuit, &app, [&] {
        say({QStringLiteral("requestApplicationQuit")});
        exitCode = 0;
        app.quit();
    });

    updater.checkForUpdates();
    const int loop = app.exec();
    // Linger a little so that the runner really has to wait, then leave a
    // sign that this process is on its way out.
    QThread::msleep(300);
    QFile ended(args.at(2));
    ended.open(QIODevice::WriteOnly);
    ended.close();
    return loop == 0 ? exitCode : loop;
}
