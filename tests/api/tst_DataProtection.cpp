/*
 * Checks several data protectors that share one pair of calls: protect() gives an optional blob,
 * unprotect() an optional plain text, and an empty optional means refusal. Most tests follow the
 * life of a key file: the first protect() creates it, later protectors on the same path read it,
 * an unusable one is moved aside, and one that cannot be read for now is left alone. The tests on
 * files each work in a temporary folder of their own, which is removed at the end.
 */
#include "platform/FailingDataProtection.h"
#include "platform/FileKeyDataProtection.h"
#include "platform/InMemoryDataProtection.h"

#include "GuiStallDetector.h"
#include "HostileFile.h"

#include <QDir>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Yields just the nine permission bits. A failed stat() gives 0xFFFF, which lies above the largest
// masked value 0777, so a missing file can never pass a mode check.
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
        // Neither data nor protect exists yet, so protect() has to create the folders as well as
        // the key.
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
        // A refusal becomes an empty array through value_or() and so fails the comparison instead
        // of reading an empty optional.
        QCOMPARE(second.unprotect(*blob, kDescription).value_or(QByteArray()), QByteArray("token-123"));
        // Empty content is valid input and still gives a blob.
        QCOMPARE(second.protect(QByteArray(), kDescription).has_value(), true);
    }

    void blobsAreBoundToKeyDescriptionAndContent()
    {
        Platform::InMemoryDataProtection a;
        // Each instance has a key of its own, so b must refuse what a has protected.
        Platform::InMemoryDataProtection b;
        const auto blob = a.protect("secret", kDescription);
        QVERIFY(blob);
        QCOMPARE(a.unprotect(*blob, kDescription).value_or(QByteArray()), QByteArray("secret"));
        QVERIFY(!a.unprotect(*blob, "other").has_value());
        QVERIFY(!b.unprotect(*blob, kDescription).has_value());
        QByteArray tampered = *blob;
        // Flips the lowest bit of the last byte; the length stays the same, so the refusal must
        // come from the content.
        tampered[tampered.size() - 1] = char(tampered.at(tampered.size() - 1) ^ 1);
        QVERIFY(!a.unprotect(tampered, kDescription).has_value());
        QVERIFY(!a.unprotect("short", kDescription).has_value());
        QVERIFY(a.protect("secret", kDescription) != blob); // fresh IV every time
    }

    void unusableKeyFileIsMovedAsideAndReplaced_data()
    {
        // The rows added below declare no column, so this call has to set up the "kind" column
        // first.
        HostileFile::addRows({"folder", "fifo", "zero", "urandom", "large"});
        QTest::newRow("empty") << "empty";
        QTest::newRow("cut short") << "short";
    }

    void unusableKeyFileIsMovedAsideAndReplaced()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString keyPath = dir.path() + "/protect/user.key";
        QVERIFY(QDir().mkpath(dir.path() + "/protect"));
        // Nine bytes are too few and 33 are one too many for a 32 byte key. The other kinds use no
        // content, and their size is 0.
        const QByteArray bytes = kind == "short" ? QByteArray("not a key") : kind == "large" ? QByteArray(33, '\0') : QByteArray();
        if (kind == "empty" || kind == "short") {
            QFile f(keyPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(bytes), bytes.size());
        } else {
            QVERIFY(HostileFile::make(kind, keyPath, bytes.size()));
        }

        // Started before the protector exists, so that a blocking open of the fifo or an endless
        // read of a device falls within the measured time.
        GuiStallDetector detector;
        detector.start();
        Platform::FileKeyDataProtection p(keyPath);
        // Reading a session moves nothing: only a new key needs the name.
        QVERIFY(!p.unprotect("KVP1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", kDescription).has_value());
        QVERIFY(!QFileInfo::exists(keyPath + ".unusable"));
        // Protecting needs a working key, so this call is the one that renames the unusable entry
        // and writes a new key.
        const auto blob = p.protect("token-123", kDescription);
        QTest::qWait(50);
        QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
        QVERIFY(blob);

        // isFile() follows links, so isSymLink() is needed to show that a link to a device was
        // replaced and not written through.
        const QFileInfo key(keyPath);
        QVERIFY(key.isFile() && !key.isSymLink());
        QCOMPARE(key.size(), 32);
        QCOMPARE(modeOf(keyPath), 0600u);
        // Kept as it was under the new name.
        const QFileInfo aside(keyPath + ".unusable");
        // The entry itself must have been renamed: a link still points to its device. The fifo is
        // only looked at, since opening it for reading could block.
        if (kind == "folder")
            QVERIFY(aside.isDir());
        else if (kind == "zero" || kind == "urandom")
            QCOMPARE(aside.symLinkTarget(), "/dev/" + kind);
        else if (kind == "fifo")
            QVERIFY(aside.exists() && !aside.isFile());
        else {
            QFile f(aside.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), bytes);
        }

        // The next start reads the new key.
        Platform::FileKeyDataProtection next(keyPath);
        QCOMPARE(next.unprotect(*blob, kDescription).value_or(QByteArray()), QByteArray("token-123"));
    }

    // A key that cannot be read now (no permission) is still the key of
    // what it protects: it is neither moved aside nor replaced. Root reads
    // any file, so as root the check runs as an unprivileged user in a child.
    void unreadableKeyIsKept()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/protect";
        const QString keyPath = folder + "/user.key";
        QVERIFY(QDir().mkpath(folder));
        const QByteArray key(32, 'k');
        {
            QFile f(keyPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(key), key.size());
        }
        QVERIFY(::chmod(QFile::encodeName(keyPath).constData(), 0) == 0);
        // Reports through a number and not through QVERIFY, because in the forked child only the
        // exit code reaches the test: 0 is the wanted result, 1 means a blob was made, 2 that the
        // key was moved.
        const auto attempt = [&]() -> int {
            Platform::FileKeyDataProtection p(keyPath);
            if (p.protect("token-123", kDescription).has_value())
                return 1;
            if (QFileInfo::exists(keyPath + ".unusable"))
                return 2;
            return 0;
        };
        int outcome = -1;
        if (::geteuid() != 0) {
            outcome = attempt();
        } else {
            const uid_t nobody = 65534;
            // The child must own the folders, both to enter them and to be able to rename the key.
            // Otherwise the key might stay in place merely because a rename was not permitted.
            for (const QString &path : {dir.path(), folder, keyPath})
                QVERIFY(::chown(QFile::encodeName(path).constData(), nobody, nobody) == 0);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                // The group has to change first, as the right to do so is gone after setuid().
                // Leaving through _exit() skips the destructors, so the child does not delete the
                // temporary folder that the parent still needs.
                if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                    ::_exit(3);
                ::_exit(attempt());
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            // False if a signal ended the child; its exit code would then mean nothing.
            QVERIFY(WIFEXITED(status));
            outcome = WEXITSTATUS(status);
        }
        QCOMPARE(outcome, 0);
        // Gives read permission back so that the bytes can be compared with the original key.
        QVERIFY(::chmod(QFile::encodeName(keyPath).constData(), 0600) == 0);
        QFile f(keyPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), key);
    }

    void missingKeyIsNotCreatedByARead()
    {
        QTemporaryDir dir;
        // The folder is missing too, and a refused unprotect() must leave it without a key file.
        Platform::FileKeyDataProtection fresh(dir.path() + "/none/user.key");
        QVERIFY(!fresh.unprotect("KVP1", kDescription).has_value());
        QVERIFY(!QFileInfo::exists(dir.path() + "/none/user.key"));
    }

    void failingProtector()
    {
        Platform::FailingDataProtection both;
        QVERIFY(!both.protect("x", kDescription));
        QVERIFY(!both.unprotect("x", kDescription));
        // The flags choose what fails: the first stands for protect(), the second for unprotect().
        // Without arguments both fail.
        Platform::FailingDataProtection onlyOpen(false, true);
        QVERIFY(onlyOpen.protect("x", kDescription));
        QVERIFY(!onlyOpen.unprotect("x", kDescription));
    }
};

QTEST_GUILESS_MAIN(TestDataProtection)
#include "tst_DataProtection.moc"
