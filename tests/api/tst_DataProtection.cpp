#include "platform/FailingDataProtection.h"
#include "platform/FileKeyDataProtection.h"
#include "platform/InMemoryDataProtection.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
unsigned modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0xFFFF;
}
const QString kDescription = QStringLiteral("KAVRO_Login");
} // namespace

class TestDataProtection : public QObject
{
    Q_OBJECT

private slots:
    void keyFileIsPrivateAndShared()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.path() + "/data/protect/user.key";
        Platform::FileKeyDataProtection first(keyPath);
        const auto blob = first.protect("token-123", kDescription);
        QVERIFY(blob);
        QVERIFY(!blob->contains("token-123"));
        QCOMPARE(modeOf(keyPath), 0600u);
        QCOMPARE(modeOf(QFileInfo(keyPath).absolutePath()), 0700u);
        QCOMPARE(QFileInfo(keyPath).size(), 32);

        // Another process (a later start) reads the same key.
        Platform::FileKeyDataProtection second(keyPath);
        QCOMPARE(second.unprotect(*blob, kDescription).value_or(QByteArray()), QByteArray("token-123"));
        QCOMPARE(second.protect(QByteArray(), kDescription).has_value(), true);
    }

    void blobsAreBoundToKeyDescriptionAndContent()
    {
        Platform::InMemoryDataProtection a;
        Platform::InMemoryDataProtection b;
        const auto blob = a.protect("secret", kDescription);
        QVERIFY(blob);
        QCOMPARE(a.unprotect(*blob, kDescription).value_or(QByteArray()), QByteArray("secret"));
        QVERIFY(!a.unprotect(*blob, "other").has_value());
        QVERIFY(!b.unprotect(*blob, kDescription).has_value());
        QByteArray tampered = *blob;
        tampered[tampered.size() - 1] = char(tampered.at(tampered.size() - 1) ^ 1);
        QVERIFY(!a.unprotect(tampered, kDescription).has_value());
        QVERIFY(!a.unprotect("short", kDescription).has_value());
        QVERIFY(a.protect("secret", kDescription) != blob); // fresh IV every time
    }

    void unusableKeyFileIsNeverReplaced()
    {
        QTemporaryDir dir;
        const QString keyPath = dir.path() + "/user.key";
        QFile f(keyPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a key");
        f.close();
        Platform::FileKeyDataProtection p(keyPath);
        QVERIFY(!p.protect("x", kDescription).has_value());
        QVERIFY(!p.unprotect("KVP1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", kDescription).has_value());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("not a key"));

        // A missing key opens nothing and is not created by a read.
        Platform::FileKeyDataProtection fresh(dir.path() + "/none/user.key");
        QVERIFY(!fresh.unprotect("KVP1", kDescription).has_value());
        QVERIFY(!QFileInfo::exists(dir.path() + "/none/user.key"));
    }

    void failingProtector()
    {
        Platform::FailingDataProtection both;
        QVERIFY(!both.protect("x", kDescription));
        QVERIFY(!both.unprotect("x", kDescription));
        Platform::FailingDataProtection onlyOpen(false, true);
        QVERIFY(onlyOpen.protect("x", kDescription));
        QVERIFY(!onlyOpen.unprotect("x", kDescription));
    }
};

QTEST_GUILESS_MAIN(TestDataProtection)
#include "tst_DataProtection.moc"
