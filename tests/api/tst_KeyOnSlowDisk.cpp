// The user's key on a disk whose every sync is slow (the slow-sync library
// preloaded): making it never holds a reader or the first sign-in's
// window, and threads that need it at once share one key.

#include "ApiTestSupport.h"
#include "FakeLoginWindow.h"
#include "GuiStallDetector.h"

#include "api/LoginController.h"
#include "api/UserApi.h"
#include "platform/FileKeyDataProtection.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QtTest>

#include <atomic>
#include <dlfcn.h>
#include <thread>

namespace {

constexpr long kSyncDelayMs = 500;
const QString kDescription = QStringLiteral("KAVRO_Login");

bool slowDisk(long delayMs)
{
    using Configure = void (*)(long, const char *);
    const auto configure = reinterpret_cast<Configure>(dlsym(RTLD_DEFAULT, "kavro_test_sync_configure"));
    if (!configure)
        return false;
    configure(delayMs, "");
    return true;
}

bool keyBeingWritten(const QString &keyPath)
{
    const QFileInfo key(keyPath);
    return !QDir(key.absolutePath()).entryList({key.fileName() + ".tmp.*"}, QDir::Files).isEmpty();
}

} // namespace

class TestKeyOnSlowDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(slowDisk(kSyncDelayMs), "the slow-sync library is not preloaded");
        QVERIFY(m_service.start());
        m_uid = m_service.backend().addUser("s@example.com", "pw", "86", "小明");
    }
    void init()
    {
        m_store.clear();
        Platform::SettingsStore &s = Platform::SettingsStore::global();
        s.setValue("api/baseUrl", m_service.baseUrl().toString());
        s.setValue("api/secretKey", m_service.signing().key);
    }

    // Two first uses at once: one makes the key, the other takes it, and
    // both blobs open under the key the next start reads.
    void firstProtectsAtOnceShareOneKey()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.path() + "/protect/user.key";
        Platform::FileKeyDataProtection protection(keyPath);
        std::atomic<int> ready{0};
        std::optional<QByteArray> blobs[2];
        const auto use = [&](int i) {
            ++ready;
            while (ready.load() < 2) {
            }
            blobs[i] = protection.protect("token-" + QByteArray::number(i), kDescription);
        };
        std::thread a(use, 0);
        std::thread b(use, 1);
        a.join();
        b.join();
        QVERIFY(blobs[0]);
        QVERIFY(blobs[1]);
        Platform::FileKeyDataProtection next(keyPath);
        QCOMPARE(next.unprotect(*blobs[0], kDescription).value_or(QByteArray()), QByteArray("token-0"));
        QCOMPARE(next.unprotect(*blobs[1], kDescription).value_or(QByteArray()), QByteArray("token-1"));
    }

    // A read on the GUI thread while another thread makes the key answers
    // at once: nothing it could open was made under a key still unwritten.
    void readWhileTheKeyIsMadeDoesNotWait()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.path() + "/protect/user.key";
        Platform::FileKeyDataProtection protection(keyPath);
        std::optional<QByteArray> blob;
        std::thread maker([&] { blob = protection.protect("token", kDescription); });
        QVERIFY(QTest::qWaitFor([&] { return keyBeingWritten(keyPath); }, 2000));
        GuiStallDetector detector;
        detector.start();
        QVERIFY(!protection.unprotect("KVP1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", kDescription));
        QTest::qWait(20);
        const qint64 gap = detector.longestGapMs();
        maker.join();
        QVERIFY2(gap < GuiStallDetector::bound(), qPrintable(QString::number(gap)));
        QCOMPARE(protection.unprotect(*blob, kDescription).value_or(QByteArray()), QByteArray("token"));
    }

    // The first sign-in of a user makes the key: the window goes on at
    // once, the session is stored after, and the next start reads it.
    void firstSignInNeverHoldsTheWindow()
    {
        const QString keyPath = m_store.path() + "/keys/user.key";
        Platform::FileKeyDataProtection protection(keyPath);
        QString token;
        {
            LoginController c(nullptr, &protection);
            FakeLoginWindow window;
            c.attachLoginWindow(&window);
            QSignalSpy ui(&c, &LoginController::loginSucceededUpdateUI);
            GuiStallDetector detector;
            detector.start();
            emit window.loginRequested(LoginController::Email, "s@example.com", "pw");
            QVERIFY(ui.wait());
            QVERIFY(window.accepted);
            QVERIFY(c.isLoggedIn());
            token = c.userApi()->token;
            QTRY_VERIFY_WITH_TIMEOUT(c.isSessionRemembered(), 10 * kSyncDelayMs);
            QVERIFY(QFileInfo(keyPath).isFile());
            const qint64 gap = detector.longestGapMs();
            QVERIFY2(gap < GuiStallDetector::bound(), qPrintable(QString::number(gap)));
        }
        LoginController again(nullptr, &protection);
        QVERIFY(again.isLoggedIn());
        QCOMPARE(again.userApi()->token, token);
        QCOMPARE(again.loadStoredUserInfo().uid, m_uid);
    }

private:
    ApiTest::IsolatedStore m_store;
    Standin::StandinService m_service;
    QString m_uid;
};

QTEST_GUILESS_MAIN(TestKeyOnSlowDisk)
#include "tst_KeyOnSlowDisk.moc"
