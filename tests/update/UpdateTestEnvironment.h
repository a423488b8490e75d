#pragma once

#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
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
        // Own XDG folders rather than Qt's test mode: that one shares
        // ~/.qttest between every test process running at the same time.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
        QDir().mkpath(tempDir());
        qputenv("TMPDIR", QFile::encodeName(tempDir()));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.filePath(QStringLiteral("settings")));
        Platform::SettingsStore::reopenGlobal();
    }

    QString path(const QString &name) const { return root.filePath(name); }
    QString tempDir() const { return root.filePath(QStringLiteral("tmp")); }
    QString downloadDir() const { return tempDir() + QStringLiteral("/RemoteUpdate/KAVRO"); }

private:
    QTemporaryDir root;
};
