#pragma once

#include "app/preferences/AppLanguageManager.h"
#include "simwindow/SimulatedKavro.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// What every whole-window test starts from: private XDG folders, the
// program's identity under a test organisation, and a fresh simulation.
namespace WindowTestSetUp {

inline void useXdgFoldersIn(const QTemporaryDir &home)
{
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
}

inline void useTestIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("KavroTest"));
    QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
}

// Settings cleared, Chinese, and the simulated receiver with its headset
// "KAVRO Pro" at 80 % on fast timings.
inline std::unique_ptr<SimulatedKavro> freshSimulation()
{
    QSettings().clear();
    AppLanguageManager::apply(QStringLiteral("zh_CN"));
    auto sim = std::make_unique<SimulatedKavro>();
    sim->useFastTimings();
    sim->headset().setName(QStringLiteral("KAVRO Pro"));
    sim->headset().setBattery(QByteArray(1, char(80)));
    return sim;
}

} // namespace WindowTestSetUp
