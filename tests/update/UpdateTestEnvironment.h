#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// Every updater test runs against its own temporary, settings and data
// folders, never the user's.
class UpdateTestEnvironment
{
public:
    UpdateTestEnvironment()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("KavroTest"));
        QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.1.10"));
        QStandardPaths::setTestModeEnabled(true);
        QDir().mkpath(tempDir());
        qputenv("TMPDIR", QFile::encodeName(tempDir()));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.filePath(QStringLiteral("settings")));
    }

    QString path(const QString &name) const { return root.filePath(name); }
    QString tempDir() const { return root.filePath(QStringLiteral("tmp")); }
    QString downloadDir() const { return tempDir() + QStringLiteral("/RemoteUpdate/KAVRO"); }

private:
    QTemporaryDir root;
};
