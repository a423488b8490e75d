/*
 * Checks the text of an autostart entry and the choice of the single-instance socket's path. The
 * quoting cases call the text functions alone, while the install case writes, replaces and removes
 * a real entry under a temporary config home set before the other slots run. The socket cases
 * steer the choice through XDG_RUNTIME_DIR and TMPDIR, which belong to the whole process, so each
 * case sets what it needs before asking for a path. They skip when the temporary folder's own path
 * leaves too little room.
 */
#include "platform/AutoStartEntry.h"
#include "platform/SingleInstanceSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

// The longest socket path the local server listens on.
constexpr int kLongest = 106;

// The temporary folder of a run may itself be deep, and then the paths
// these cases need cannot be had.
bool fits(const QString &path)
{
    // Counted in encoded bytes, not in characters: a folder name with letters outside ASCII takes
    // more bytes than QString::size() tells.
    return QFile::encodeName(path).size() <= kLongest;
}

} // namespace

class TestShellPlatform : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void quoting_data();
    void quoting();
    void execValueEscapesBackslashesTwice();
    void installAndRemove();
    void socketInRuntimeFolder();
    void socketFallsBackToPrivateFolder();

private:
    QTemporaryDir m_home;
};

void TestShellPlatform::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Without this the install case would write to and delete from the real user's autostart
    // folder. The config folder is not created here, so install has to make the missing levels
    // itself.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
}

void TestShellPlatform::quoting_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/usr/bin/KAVRO" << "/usr/bin/KAVRO";
    QTest::newRow("option") << "--startup-minimized" << "--startup-minimized";
    QTest::newRow("space") << "/opt/my apps/KAVRO" << "\"/opt/my apps/KAVRO\"";
    QTest::newRow("double quote") << "/opt/a\"b" << "\"/opt/a\\\"b\"";
    QTest::newRow("backquote") << "/opt/a`b" << "\"/opt/a\\`b\"";
    QTest::newRow("dollar") << "/opt/$HOME" << "\"/opt/\\$HOME\"";
    QTest::newRow("backslash") << "/opt/a\\b" << "\"/opt/a\\\\b\"";
    // A percent sign starts a field code in an Exec line, so it is doubled whether or not the
    // argument also needs quotes.
    QTest::newRow("percent") << "/opt/100%" << "/opt/100%%";
    QTest::newRow("percent quoted") << "/opt/1 %f" << "\"/opt/1 %%f\"";
    QTest::newRow("single quote") << "/opt/it's" << "\"/opt/it's\"";
    // An empty argument becomes a bare pair of quotes; written as nothing, it would vanish from
    // the command line.
    QTest::newRow("empty") << "" << "\"\"";
}

void TestShellPlatform::quoting()
{
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(AutoStartEntry::quoteExecArgument(argument), quoted);
}

// The quoting escape of a backslash is itself escaped by the string-value
// rule: one backslash in a path is four in the file.
void TestShellPlatform::execValueEscapesBackslashesTwice()
{
    // The eight backslashes of the literal are four characters: quoting turns one into two, and
    // the string rule turns each of those into two. The option needs no quotes and follows after
    // one space.
    QCOMPARE(AutoStartEntry::execValue({QStringLiteral("/opt/a\\b"), QStringLiteral("--startup-minimized")}),
             QStringLiteral("\"/opt/a\\\\\\\\b\" --startup-minimized"));
    // The line break becomes a backslash and an n, since a raw one would end the Exec line. That
    // backslash stands single, so it is not doubled as one from the path would be.
    QCOMPARE(AutoStartEntry::execValue({QStringLiteral("/opt/a\nb")}), QStringLiteral("\"/opt/a\\nb\""));
}

void TestShellPlatform::installAndRemove()
{
    const QString name = QStringLiteral("KAVRO");
    QVERIFY(!AutoStartEntry::exists(name));
    QVERIFY(AutoStartEntry::remove(name)); // nothing there is fine
    QString error;
    QVERIFY2(AutoStartEntry::install(name, {QStringLiteral("/opt/my apps/KAVRO"), QStringLiteral("--startup-minimized")},
                                     &error),
             qPrintable(error));
    const QString path = AutoStartEntry::filePath(name);
    QCOMPARE(path, m_home.filePath(QStringLiteral("config/autostart/KAVRO.desktop")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    // The group header has to open the file. The checks below put a line break on both sides of
    // the text, so they match a whole line and not part of one.
    QVERIFY(content.startsWith(QLatin1String("[Desktop Entry]\n")));
    QVERIFY(content.contains(QLatin1String("\nType=Application\n")));
    QVERIFY(content.contains(QLatin1String("\nExec=\"/opt/my apps/KAVRO\" --startup-minimized\n")));
    file.close();

    // Installing over an existing entry succeeds. The file was closed first, so opening it again
    // reads the new content.
    QVERIFY(AutoStartEntry::install(name, {QStringLiteral("/usr/bin/KAVRO")}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(file.readAll()).contains(QLatin1String("\nExec=/usr/bin/KAVRO\n")));
    file.close();

    QVERIFY(AutoStartEntry::remove(name, &error));
    QVERIFY(!QFileInfo::exists(path));
    // An entry with no command is refused.
    QVERIFY(!AutoStartEntry::install(name, {}, &error));
}

void TestShellPlatform::socketInRuntimeFolder()
{
    QTemporaryDir runtime;
    QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), 0700) == 0);
    if (!fits(runtime.filePath(QStringLiteral("key"))))
        QSKIP("the temporary folder's path is too long for a socket path");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QCOMPARE(singleInstanceSocketPath(QStringLiteral("key")), runtime.filePath(QStringLiteral("key")));
}

// A runtime folder others may enter is not used: the socket goes to a
// folder of this user's own.
void TestShellPlatform::socketFallsBackToPrivateFolder()
{
    QTemporaryDir open;
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
    QTemporaryDir tmp;
    QTemporaryDir deep;
    const QString key = QStringLiteral("com.tessal.kavro.single-instance");
    const QString fallback = tmp.filePath(QStringLiteral("kavro-%1/").arg(::getuid()) + key);
    // With a 29-byte folder path and the 32-byte key, room is 106 - 29 - 2 - 32 = 43, and 29 + 1 +
    // 43 + 1 + 32 gives exactly 106.
    const int room = kLongest - int(QFile::encodeName(deep.path()).size()) - 2 - int(key.size()); // two slashes
    if (!fits(fallback) || room <= 0)
        QSKIP("the temporary folder's path is too long for a socket path");
    qputenv("XDG_RUNTIME_DIR", open.path().toUtf8());
    qputenv("TMPDIR", tmp.path().toUtf8());
    const QString path = singleInstanceSocketPath(QStringLiteral("key"));
    QVERIFY2(path.startsWith(tmp.path() + QStringLiteral("/kavro-")), qPrintable(path));
    struct stat st{};
    QVERIFY(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) == 0);
    // The mask drops the file type bits, leaving the permissions: the fallback folder must be
    // closed to everyone but its owner.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(singleInstanceSocketPath(QStringLiteral("key")).startsWith(tmp.path()));

    // A private runtime folder whose socket path would pass the 106 bytes
    // the local server takes is passed over too; at exactly 106 it is kept,
    // and the server listens on each path given.
    for (const int extra : {1, 0}) {
        // The name is plain ASCII, so one character is one byte: extra 1 gives a path of 107
        // bytes, extra 0 one of 106.
        const QString runtime = deep.filePath(QString(room + extra, QLatin1Char('r')));
        QVERIFY(QDir().mkpath(runtime));
        // mkpath leaves the mode to the umask; setting it here makes the length the only reason to
        // pass the folder over.
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        const QString socket = singleInstanceSocketPath(key);
        if (extra)
            QVERIFY2(socket.startsWith(tmp.path() + QStringLiteral("/kavro-")), qPrintable(socket));
        else
            QCOMPARE(socket, QDir(runtime).filePath(key));
        QLocalServer server;
        QVERIFY2(server.listen(socket), qPrintable(server.errorString()));
    }
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("TMPDIR");
}

QTEST_GUILESS_MAIN(TestShellPlatform)
#include "tst_ShellPlatform.moc"
