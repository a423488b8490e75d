/*
 * Maps a download address to a local file name and prepares the folder for it.
 * RemoteUpdater::downloadAndInstall calls installerFileName, then preparePrivateDownloadDirectory,
 * and tests the joined path with isDirectlyInside. downloadDirectory and the preparing method must
 * build the same folder from the same parts.
 */
#include "update/InstallerDownloadPath.h"

#include "platform/PrivateDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace RemoteUpdate {

namespace {

const char *const kInvalidName = "downloadUrl does not name a valid installer file";

QString tempRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

} // namespace

QString installerFileName(const QUrl &url, QString *error)
{
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    const QString segment = encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1);
    if (segment.isEmpty())
        return QStringLiteral("installer.exe");
    QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    // Decoding can bring in new separators: "a%2Fsetup.exe" becomes "a/setup.exe" and is cut to
    // "setup.exe". With no separator both searches give -1, and mid(0) keeps the whole name.
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    bool bad = name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char(':'));
    for (const QChar c : std::as_const(name))
        bad = bad || c.category() == QChar::Other_Control;
    if (bad) {
        if (error)
            *error = QString::fromLatin1(kInvalidName);
        return {};
    }
    return name;
}

QString downloadDirectory()
{
    return tempRoot() + QStringLiteral("/RemoteUpdate/") + QCoreApplication::applicationName();
}

bool preparePrivateDownloadDirectory(QString *error)
{
    const QString app = QCoreApplication::applicationName();
    std::string why;
    // The name becomes one folder level, so it must not be empty, climb or add levels.
    if (app.isEmpty() || app == QLatin1String(".") || app == QLatin1String("..") || app.contains(QLatin1Char('/'))) {
        why = "invalid application name";
    } else if (Platform::makePrivateDirectories(QFile::encodeName(tempRoot()).toStdString(),
                                                {"RemoteUpdate", QFile::encodeName(app).toStdString()}, &why)) {
        return true;
    }
    if (error)
        *error = QString::fromStdString(why);
    return false;
}

bool isDirectlyInside(const QString &folder, const QString &path)
{
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // "/t/app/../x.exe" cleans to "/t/x.exe", whose parent is not "/t/app". The second test is for
    // a root folder, which is its own parent.
    return QFileInfo(p).absolutePath() == f && p != f;
}

} // namespace RemoteUpdate
