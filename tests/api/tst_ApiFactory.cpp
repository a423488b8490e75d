/*
 * Checks how the shared factory takes its API settings from the global store and the environment,
 * hands them to the clients it creates or configures, and writes them back. The factory picks up
 * stored values without an explicit load, so a test first writes its settings and then calls
 * fresh() to replace the instance. Before each test and each data row, init() removes the
 * instance, the stored values and the environment key, so nothing carries over.
 */
#include "ApiTestSupport.h"
#include "platform/SettingsStore.h"

#include "api/ApiFactory.h"
#include "api/EqApi.h"

#include <QtTest>

using namespace EarphoneApi;

class TestApiFactory : public QObject
{
    Q_OBJECT

private:
    // Deletes the current factory so that the next instance() call builds another from the
    // settings as they are now. Pointers from an earlier call dangle afterwards.
    ApiFactory *fresh()
    {
        delete ApiFactory::instance();
        return ApiFactory::instance();
    }

private slots:
    void init()
    {
        delete ApiFactory::instance();
        m_store.clear();
        // keyFromTheEnvironmentIsNeverSaved() sets this variable for the whole process; left in
        // place, it would give later tests a signing key that they never stored.
        qunsetenv("KAVRO_API_SECRET_KEY");
    }

    void nothingStored()
    {
        ApiFactory *f = ApiFactory::instance();
        QCOMPARE(ApiFactory::instance(this), f); // one instance
        QVERIFY(!f->hasBaseUrl());
        QVERIFY(f->signingKey().isEmpty());
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        QVERIFY(!f->load(s));
        EqApi *eq = f->createEqApi(this);
        QCOMPARE(eq->defaultTimeoutMs, 30000);
        QCOMPARE(eq->tokenRequiredPaths, ApiManager::defaultTokenRequiredPaths());
        QCOMPARE(eq->language, QString("zh"));
        delete eq;
    }

    void tokenPathsFromText()
    {
        Platform::SettingsStore::global().setValue("api/tokenRequiredEndpoints", QString(" home/a , home/b,,  ,home/c "));
        ApiFactory *f = fresh();
        // The commas make five pieces, but four trimmed entries are expected: of the two blank
        // pieces one stays, as an empty entry. A stored list is taken as it is, so " y" below
        // keeps its blank.
        QCOMPARE(f->tokenRequiredPaths(), (QStringList{"home/a", "home/b", "", "home/c"}));
        Platform::SettingsStore::global().setValue("api/tokenRequiredEndpoints", QStringList{"x", " y"});
        QCOMPARE(fresh()->tokenRequiredPaths(), (QStringList{"x", " y"}));
    }

    void algorithmNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("algorithm");
        QTest::newRow("mixed case") << "  Md5_TimeStamp " << int(SignAlgorithm::Md5Timestamp);
        QTest::newRow("hmac") << "hmac_sha1" << int(SignAlgorithm::HmacSha1);
        QTest::newRow("custom") << "custom_formula" << int(SignAlgorithm::CustomFormula);
        QTest::newRow("fixed") << "FIXED_VALUE" << int(SignAlgorithm::FixedValue);
        QTest::newRow("none") << "none" << int(SignAlgorithm::None);
        QTest::newRow("unknown") << "sha256" << int(SignAlgorithm::KeyPlusTimestampHmac);
        QTest::newRow("empty") << "" << int(SignAlgorithm::KeyPlusTimestampHmac);
    }

    void algorithmNames()
    {
        QFETCH(QString, name);
        QFETCH(int, algorithm);
        Platform::SettingsStore::global().setValue("api/signAlgorithm", name);
        QCOMPARE(int(fresh()->signAlgorithm()), algorithm);
        // The way back from algorithm to name is checked for known names only. The unknown and
        // empty rows end in KeyPlusTimestampHmac, whose name is not the one that was stored.
        if (!name.trimmed().isEmpty() && name != "sha256")
            QCOMPARE(ApiFactory::signAlgorithmName(SignAlgorithm(algorithm)), name.trimmed().toLower());
    }

    // The default of 30000 stays unless the stored value converts to a positive number: the text
    // "4500" gives 4500, while 0, -5 and "soon" change nothing.
    void badTimeoutsAreIgnored_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("zero") << QVariant(0) << 30000;
        QTest::newRow("negative") << QVariant(-5) << 30000;
        QTest::newRow("text") << QVariant("soon") << 30000;
        QTest::newRow("good") << QVariant("4500") << 4500;
    }

    void badTimeoutsAreIgnored()
    {
        QFETCH(QVariant, stored);
        Platform::SettingsStore::global().setValue("api/requestTimeoutMs", stored);
        ApiFactory *f = fresh();
        EqApi *eq = f->createEqApi(nullptr);
        QTEST(eq->defaultTimeoutMs, "expected");
        delete eq;
    }

    void configureCopiesEverything()
    {
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        s.setValue("api/baseUrl", "http://127.0.0.1:1/index.php");
        s.setValue("api/secretKey", "k");
        s.setValue("api/language", "en");
        s.setValue("api/defaultAreaCode", "852");
        s.setValue("api/customSignKey", "c");
        s.setValue("api/fixedSignValue", "123");
        s.setValue("api/tokenRequiredEndpoints", QStringList{"home/x"});
        ApiFactory *f = fresh();
        QVERIFY(f->hasBaseUrl());
        EqApi eq;
        f->configure(&eq);
        // The address was stored without a slash at its end and comes out with one.
        QCOMPARE(eq.baseUrl(), QString("http://127.0.0.1:1/index.php/"));
        QCOMPARE(eq.signingKey, QString("k"));
        QCOMPARE(eq.language, QString("en"));
        QCOMPARE(eq.defaultAreaCode, QString("852"));
        QCOMPARE(eq.customSignKey, QString("c"));
        QCOMPARE(eq.fixedSignValue, QString("123"));
        QCOMPARE(eq.tokenRequiredPaths, QStringList{"home/x"});
        // A null client has to be tolerated; the check is that the call returns.
        f->configure(nullptr);
    }

    void keyFromTheEnvironmentIsNeverSaved()
    {
        qputenv("KAVRO_API_SECRET_KEY", "env-key");
        ApiFactory *f = fresh();
        QCOMPARE(f->signingKey(), QString("env-key"));
        f->setLanguage("en");
        f->save();
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        // save() also writes settings the test never touched, such as the default algorithm and
        // timeout below, but leaves out a key that came from the environment.
        QVERIFY(!s.contains("api/secretKey"));
        QCOMPARE(s.value("api/language").toString(), QString("en"));
        QCOMPARE(s.value("api/signAlgorithm").toString(), QString("key_plus_timestamp_hmac"));
        QVERIFY(s.contains("api/tokenRequiredEndpoints"));
        QCOMPARE(s.value("api/requestTimeoutMs").toInt(), 30000);

        // A stored key wins over the environment.
        s.setValue("api/secretKey", "stored");
        QCOMPARE(fresh()->signingKey(), QString("stored"));
    }

private:
    ApiTest::IsolatedStore m_store;
};

QTEST_GUILESS_MAIN(TestApiFactory)
#include "tst_ApiFactory.moc"
