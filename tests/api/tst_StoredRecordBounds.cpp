// Texts from the service that go into the stored user record (nickname,
// user name, e-mail, avatar address, place) are bounded as they arrive, as
// the token is: a huge profile never reaches the settings, and later saves
// of any setting stay small.

#include "ApiTestSupport.h"
#include "FakeLoginWindow.h"

#include "api/LoginController.h"
#include "api/UserInfo.h"
#include "platform/FileKeyDataProtection.h"
#include "platform/SettingsStore.h"

#include <QFileInfo>
#include <QtTest>

using namespace EarphoneApi;

class TestStoredRecordBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }

    void hugeProfileIsBoundedAtSignIn_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::newRow("latin") << QStringLiteral("n") << 7'000'000;
        QTest::newRow("chinese") << QStringLiteral("昵") << 2'300'000;
        QTest::newRow("emoji") << QStringLiteral("\U0001F600") << 1'700'000;
    }

    void hugeProfileIsBoundedAtSignIn()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        Platform::SettingsStore &settings = Platform::SettingsStore::global();
        settings.clear();
        settings.setValue("api/baseUrl", m_service.baseUrl().toString());
        settings.setValue("api/secretKey", m_service.signing().key);

        const QString name = QStringLiteral("big-%1@example.com").arg(QTest::currentDataTag());
        const QString nickname = unit.repeated(count);
        const QString uid = m_service.backend().addUser(name, "pw", "86", nickname);
        m_service.backend().setUserIconUrl(uid, "https://cdn.example.com/" + QString(200'000, 'a') + ".png");

        Platform::FileKeyDataProtection protection(m_store.path() + "/keys/user.key");
        LoginController c(nullptr, &protection);
        FakeLoginWindow window;
        c.attachLoginWindow(&window);
        QSignalSpy ui(&c, &LoginController::loginSucceededUpdateUI);
        emit window.loginRequested(LoginController::Email, name, "pw");
        QVERIFY(ui.wait(20000));
        QVERIFY(c.isLoggedIn());
        QVERIFY(ui.first().value(1).toString().toUtf8().size() <= UserInfo::maxTextBytes);

        const UserInfo stored = c.loadStoredUserInfo();
        QCOMPARE(stored.uid, uid);
        QCOMPARE(stored.userName, name);
        // Cut at a whole character, as long as the bound allows.
        const QByteArray kept = stored.nickName.toUtf8();
        QVERIFY(kept.size() <= UserInfo::maxTextBytes && kept.size() > UserInfo::maxTextBytes - 4);
        QVERIFY(nickname.startsWith(stored.nickName));
        QVERIFY(!stored.nickName.back().isHighSurrogate());
        QVERIFY(stored.iconUrl.isEmpty()); // a cut address would be wrong

        constexpr qint64 smallFile = 64 * 1024;
        QTRY_VERIFY(c.isSessionRemembered());
        QVERIFY(settings.contains("Login/userInfo"));
        QVERIFY(settings.flush());
        QVERIFY(QFileInfo(settings.fileName()).size() < smallFile);
        settings.setValue("ui/locale", "en_US");
        QVERIFY(settings.flush());
        QVERIFY(QFileInfo(settings.fileName()).size() < smallFile);
    }

private:
    Standin::StandinService m_service;
    ApiTest::IsolatedStore m_store;
};

QTEST_GUILESS_MAIN(TestStoredRecordBounds)
#include "tst_StoredRecordBounds.moc"
