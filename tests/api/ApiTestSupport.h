#pragma once

// Shared helpers of the service-client tests: a private settings store and
// data folder, and clients pointed at the stand-in service.

#include "api/ApiManager.h"
#include "platform/SettingsStore.h"
#include "standin/StandinService.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace ApiTest {

// Settings and XDG data folder inside a temporary folder; never the user's.
class IsolatedStore
{
public:
    IsolatedStore()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/config"));
        qunsetenv("KAVRO_API_BASE_URL");
        qunsetenv("KAVRO_API_SECRET_KEY");
        QCoreApplication::setOrganizationName(QStringLiteral("Kavro Test Org, Ltd."));
        QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path() + "/settings");
        Platform::SettingsStore::reopenGlobal();
    }
    QString path() const { return m_dir.path(); }
    QString settingsFile() const { return Platform::SettingsStore::global().fileName(); }
    void clear() { Platform::SettingsStore::global().clear(); }

private:
    QTemporaryDir m_dir;
};

inline void pointAt(EarphoneApi::ApiManager *client, Standin::StandinService &service)
{
    client->setBaseUrl(service.baseUrl().toString());
    client->signingKey = service.signing().key;
    client->signAlgorithm = EarphoneApi::SignAlgorithm(int(service.signing().scheme));
    client->customSignKey = service.signing().customKey;
    client->fixedSignValue = service.signing().fixedValue;
}

// Waits for one emission (or takes an earlier one) and returns its arguments.
inline QList<QVariant> takeOne(QSignalSpy &spy, int timeoutMs = 5000)
{
    if (spy.isEmpty())
        spy.wait(timeoutMs);
    return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
}

// A URL on 127.0.0.1 where nothing listens.
QUrl refusedUrl();

} // namespace ApiTest
