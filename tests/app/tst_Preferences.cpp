/*
 * Runs the preference functions against a settings store and an autostart entry that both live
 * under a temporary folder. The store is emptied before every case and data row, so defaults can
 * be checked and no case depends on the one before it. The autostart entry is not reset that way.
 * It is written through a shared queue, so the case that uses it waits for the queue to run idle
 * before each look at the file, and has the file removed at its end.
 */
#include "app/preferences/AppLanguageManager.h"
#include "platform/SettingsStore.h"
#include "app/preferences/ServiceSite.h"
#include "app/preferences/StartupPreferences.h"
#include "platform/AutoStartEntry.h"
#include "platform/FileWriteQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void savedLocale_data();
    void savedLocale();
    void applyNeverStacksCatalogues();
    void startupPreferences();
    void autoRunFollowsPreferences();
    void exitOnCloseAndArgument();
    void serviceOrigin_data();
    void serviceOrigin();

private:
    QTemporaryDir m_home;
};

void TestPreferences::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Has to come before the first use of the store, which is in init. The temporary folder keeps
    // the user's own settings and autostart entry untouched.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("KavroTest"));
    QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
}

void TestPreferences::init() { Platform::SettingsStore::global().clear(); }

// An invalid QVariant means that no key is written, which differs from a stored empty text; both
// give zh_CN. " EN_GB " is taken without its blanks and regardless of case and, being English,
// becomes en_US for the program and en for the service.
void TestPreferences::savedLocale_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("service");
    QTest::newRow("missing") << QVariant() << "zh_CN" << "zh";
    QTest::newRow("english of another region, upper case, blanks") << QVariant(" EN_GB ") << "en_US" << "en";
    QTest::newRow("french") << QVariant("fr_FR") << "zh_CN" << "zh";
    QTest::newRow("empty") << QVariant("") << "zh_CN" << "zh";
    QTest::newRow("english") << QVariant("en_US") << "en_US" << "en";
}

void TestPreferences::savedLocale()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, locale);
    QFETCH(QString, service);
    if (stored.isValid())
        Platform::SettingsStore::global().setValue(QStringLiteral("ui/locale"), stored);
    QCOMPARE(loadSavedLocale(), locale);
    QCOMPARE(normalizeLanguageTag(loadSavedLocale()), service);
    // Saves the raw text, not the cleaned one: "fr_FR" has to land in the store as zh_CN, so
    // saving must apply the same rule as loading.
    saveLocale(stored.toString());
    QCOMPARE(Platform::SettingsStore::global().value(QStringLiteral("ui/locale")).toString(), locale);
}

void TestPreferences::applyNeverStacksCatalogues()
{
    QVERIFY(AppLanguageManager::apply(QStringLiteral("en_US")));
    // A second call for the same language must replace the first catalogue; stacked ones would
    // make the count 2.
    QVERIFY(AppLanguageManager::apply(QStringLiteral("en_US")));
    // English: the program's catalogue only.
    QCOMPARE(AppLanguageManager::installedTranslatorCount(), 1);
    QCOMPARE(QLocale().language(), QLocale::English);
    QCOMPARE(QCoreApplication::translate("CustomTitleBar", "点击登录"), QStringLiteral("Log In"));
    QVERIFY(AppLanguageManager::apply(QStringLiteral("zh_CN")));
    QVERIFY(AppLanguageManager::installedTranslatorCount() >= 1);
    QVERIFY(AppLanguageManager::installedTranslatorCount() <= 2);
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    // The source texts are Chinese, so getting the source back is the right answer, and it also
    // shows that the English catalogue no longer applies.
    QCOMPARE(QCoreApplication::translate("CustomTitleBar", "点击登录"), QStringLiteral("点击登录"));
}

void TestPreferences::startupPreferences()
{
    StartupPreferences prefs = loadStartupPreferences();
    QVERIFY(prefs.autoRun);
    QVERIFY(!prefs.startMinimized);
    Platform::SettingsStore::global().setValue(QStringLiteral("startup/autoRunEnabled"), false);
    Platform::SettingsStore::global().setValue(QStringLiteral("startup/startMinimized"), true);
    prefs = loadStartupPreferences();
    QVERIFY(!prefs.autoRun);
    // The stored true is not handed back: starting minimized counts only while auto-run is on.
    QVERIFY(!prefs.startMinimized);
}

void TestPreferences::autoRunFollowsPreferences()
{
    const QString entry = Platform::AutoStartEntry::filePath(kAutoRunEntryName);
    const auto written = [] { return Platform::FileWriteQueue::shared().waitForIdle(10000); };
    syncAutoRunAtStartup(); // defaults: on, not minimized
    QVERIFY(written());
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString exec = QStringLiteral("Exec=") + Platform::AutoStartEntry::execValue(autoRunCommand(false));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(exec));
    file.close();

    saveStartupPreferences(true, true);
    QVERIFY(written());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The line end in the searched text requires the argument to be the last thing on its line.
    QVERIFY(QString::fromUtf8(file.readAll()).contains(QLatin1String(" --startup-minimized\n")));
    file.close();

    saveStartupPreferences(false, true);
    QVERIFY(written());
    QVERIFY(!QFile::exists(entry));
    QCOMPARE(Platform::SettingsStore::global().value(QStringLiteral("startup/startMinimized")).toBool(), false);
    // A start of the program must not bring the entry back while auto-run is off.
    syncAutoRunAtStartup();
    QVERIFY(written());
    QVERIFY(!QFile::exists(entry));

    // Changes that come quickly land in their order: the last one holds.
    saveStartupPreferences(true, false);
    saveStartupPreferences(false, false);
    saveStartupPreferences(true, true);
    QVERIFY(written());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(QLatin1String(" --startup-minimized\n")));
    file.close();
    saveStartupPreferences(false, false);
    QVERIFY(written());
    QVERIFY(!QFile::exists(entry));
}

void TestPreferences::exitOnCloseAndArgument()
{
    QVERIFY(loadExitOnClose());
    saveExitOnClose(false);
    QVERIFY(!loadExitOnClose());
    // The argument has to match exactly: other capitals or an added value do not count.
    QVERIFY(hasStartupMinimizedArg({QStringLiteral("KAVRO"), QStringLiteral("--startup-minimized")}));
    QVERIFY(!hasStartupMinimizedArg({QStringLiteral("KAVRO"), QStringLiteral("--Startup-Minimized")}));
    QVERIFY(!hasStartupMinimizedArg({QStringLiteral("KAVRO"), QStringLiteral("--startup-minimized=1")}));
}

// The "api base" row keeps scheme, host and port 8080 but drops the base's own path before the
// site path is joined, so index.php does not appear twice. A file address, like an empty base,
// gives an empty result.
void TestPreferences::serviceOrigin_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");
    const QString path = QStringLiteral("/index.php/home/common/pcUpdate");
    QTest::newRow("api base") << "http://127.0.0.1:8080/index.php/" << "http://127.0.0.1:8080" + path;
    QTest::newRow("no trailing slash") << "https://svc.example/index.php" << "https://svc.example" + path;
    QTest::newRow("bare host") << "https://svc.example" << "https://svc.example" + path;
    QTest::newRow("empty") << "" << "";
    QTest::newRow("not http") << "file:///etc/passwd" << "";
}

// Site pages hang off the service's origin, never off the API address.
void TestPreferences::serviceOrigin()
{
    QFETCH(QString, base);
    QFETCH(QString, url);
    QCOMPARE(serviceSiteUrl(base, QStringLiteral("/index.php/home/common/pcUpdate")).toString(), url);
}

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_Preferences.moc"
