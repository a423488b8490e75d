/*
 * Checks that the settings store keeps its file and folder private to the owner and that a written
 * value lasts. Set-up first points the user-scope INI path into a temporary directory, so the
 * tests work away from the real user's settings. The tests then prepare the store, read the modes
 * back through stat, and write, flush and reopen it.
 */
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
unsigned modeOf(const QString &path)
{
    struct stat st {};
    // A failed stat gives 0xFFFF, which no value masked with 0777 can equal, so a missing file
    // fails the comparison.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0xFFFF;
    return st.st_mode & 0777;
}
} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QCoreApplication::setOrganizationName("Kavro Test Org, Ltd.");
        QCoreApplication::setApplicationName("KAVRO");
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path() + "/config");
    }

    void createsPrivateFolderAndFile()
    {
        QString error;
        QVERIFY2(Platform::prepareSettingsStore(&error), qPrintable(error));
        const QString path = Platform::SettingsStore::defaultFileName();
        QVERIFY(path.startsWith(m_dir.path()));
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), 0700u);
    }

    void modesSurviveWritesAndRepair()
    {
        const QString path = Platform::SettingsStore::defaultFileName();
        // Loosens the file to 0604, so the 0600 compared at the end cannot be left over from
        // creation.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        QVERIFY(Platform::prepareSettingsStore());
        {
            Platform::SettingsStore &s = Platform::SettingsStore::global();
            s.setValue("api/secretKey", "k");
            QVERIFY(s.flush());
        }
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(Platform::SettingsStore::reopenGlobal().value("api/secretKey").toString(), QString("k"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_SettingsStore.moc"
