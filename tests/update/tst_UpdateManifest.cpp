/*
 * Checks the parts of the updater that work without a server, from reading a manifest and its
 * signing text to the key lookup, the installer's name, folder and arguments, and the receipt.
 * Many checks are tables: a _data method supplies rows, and the method of the same name runs once
 * for each. One environment object serves the whole class, and settings, variables and the current
 * folder belong to the process, so what a test leaves behind is seen by the tests after it. Tests
 * that need a fixed starting state therefore set it up themselves.
 */
#include "UpdateTestEnvironment.h"
#include "platform/SettingsStore.h"
#include "UpdateTestKeys.h"
#include "update/InstallReceiptReader.h"
#include "update/InstallerArguments.h"
#include "update/InstallerDownloadPath.h"
#include "update/ManifestPublicKey.h"
#include "update/ManifestSignature.h"
#include "update/UpdateManifest.h"

#include "resources/KavroI18n.h"

#include "GuiStallDetector.h"
#include "HostileFile.h"

#include <QBuffer>
#include <QTranslator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace RemoteUpdate;

namespace {

// Text that does not parse, or whose top level is not an object, comes out as an empty object.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Creates the parent folders first, so callers can name nested paths directly. A short write
// counts as failure, as does a file that cannot be opened.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A device that takes a few bytes and then refuses.
class FailDevice : public QIODevice
{
public:
    // Opens itself for writing, so it can be passed on at once. With room 3 and six bytes offered,
    // the first write takes 3 and the second fails.
    explicit FailDevice(qint64 room) : m_room(room) { open(WriteOnly); }

protected:
    // QIODevice demands this override; nothing can be read from a write-only device, so it reports
    // failure.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        if (m_room <= 0) {
            // Set before returning, because the writer under test is expected to pass on this text
            // as its own error.
            setErrorString(QStringLiteral("disk full"));
            return -1;
        }
        // Taking less than offered is no error for a QIODevice; the caller has to come back with
        // the rest.
        const qint64 n = qMin(len, m_room);
        m_room -= n;
        return n;
    }

private:
    // Bytes still accepted; from zero on, each write fails.
    qint64 m_room;
};

} // namespace

class TestUpdateManifest : public QObject
{
    Q_OBJECT
private slots:
    void parsing_data();
    void parsing();
    void signingText();
    void versions_data();
    void versions();
    void languageCode();
    void publicKeyLookup();
    void pemErrors_data();
    void pemErrors();
    void strictSignatureBase64();
    void installerNames_data();
    void installerNames();
    void privateDownloadFolder();
    void installerArguments();
    void writeAllStopsOnFailure();
    void receipt_data();
    void receipt();
    void receiptTextsAreTranslated();
    void hostileReceiptAndKeyFiles_data();
    void hostileReceiptAndKeyFiles();

private:
    // Built before the first test runs and kept to the end, so downloadDir() names the same place
    // for all tests.
    UpdateTestEnvironment env;
};

// The rows hold two rules: isForce and versionLog only stand in where force or releaseNotes is
// absent, and force counts only as a JSON boolean.
void TestUpdateManifest::parsing_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("notes");
    QTest::newRow("plain") << QByteArray(R"({"latestVersion":"1.2","downloadUrl":"u","force":true,"releaseNotes":"n"})")
                           << QString() << true << "n";
    QTest::newRow("isForce alias") << QByteArray(R"({"latestVersion":"1","downloadUrl":"u","isForce":true})")
                                   << QString() << true << "";
    // The main name is present with false, so the alias's true is not looked at and the result is
    // false.
    QTest::newRow("force decides over isForce") << QByteArray(R"({"latestVersion":"1","downloadUrl":"u","force":false,"isForce":true})")
                                                << QString() << false << "";
    // Neither the text "true" nor, in the next row, the number 1 is converted, so a mistyped field
    // does not make an update compulsory.
    QTest::newRow("force as text") << QByteArray(R"({"latestVersion":"1","downloadUrl":"u","force":"true"})")
                                   << QString() << false << "";
    QTest::newRow("force as number") << QByteArray(R"({"latestVersion":"1","downloadUrl":"u","force":1})")
                                     << QString() << false << "";
    QTest::newRow("versionLog alias") << QByteArray(R"({"latestVersion":"1","downloadUrl":"u","versionLog":"log"})")
                                      << QString() << false << "log";
    QTest::newRow("releaseNotes wins") << QByteArray(R"({"latestVersion":"1","downloadUrl":"u","versionLog":"log","releaseNotes":"rn"})")
                                       << QString() << false << "rn";
    QTest::newRow("no version") << QByteArray(R"({"downloadUrl":"u"})") << "Missing or invalid latestVersion" << false << "";
    // A number is refused just like a missing field, not turned into the text "2".
    QTest::newRow("version a number") << QByteArray(R"({"latestVersion":2,"downloadUrl":"u"})")
                                      << "Missing or invalid latestVersion" << false << "";
    QTest::newRow("no url") << QByteArray(R"({"latestVersion":"1"})") << "Missing or invalid downloadUrl" << false << "";
}

// Goes through the two steps in their working order: normalizing maps the aliases to the main
// names, and parsing then looks at the result.
void TestUpdateManifest::parsing()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QString, error);
    QFETCH(bool, force);
    QFETCH(QString, notes);
    // Starts with old text, so the rows without an error also prove that success clears it.
    QString got = QStringLiteral("stale");
    const UpdateInfo info = parseUpdateInfo(normalizeManifestObject(json(manifest.constData())), &got);
    QCOMPARE(got, error);
    QCOMPARE(info.force, force);
    QCOMPARE(info.releaseNotes, notes);
    // A refused manifest gives nothing away half-filled: in the "no url" row the version "1" is
    // good, yet it must come back empty.
    if (!error.isEmpty())
        QVERIFY(info.latestVersion.isEmpty() && info.downloadUrl.isEmpty());
    // None of the rows names a minimum version, so the flag has to stay false.
    QVERIFY(!info.belowMinSupported);
}

// The signature covers exactly these bytes: name=value lines in a fixed order, values unescaped,
// and no newline after the last. The signing side must build the same text, or a genuine manifest
// fails.
void TestUpdateManifest::signingText()
{
    UpdateInfo info;
    info.latestVersion = QStringLiteral("1.2.0");
    info.downloadUrl = QStringLiteral("https://h/a%20b.exe");
    info.sha256 = QStringLiteral("AB");
    info.force = false;
    // The percent signs here, in the URL and in the notes would be replaced if the text were put
    // together by chained QString::arg calls; they must come through untouched.
    info.minSupportedVersion = QStringLiteral("%1");
    // Outer spaces and the inner newline belong to the signed text, so neither may be trimmed or
    // escaped.
    info.releaseNotes = QStringLiteral(" line one\nline %2 ");
    QCOMPARE(manifestSigningText(info),
             QByteArray("latestVersion=1.2.0\ndownloadUrl=https://h/a%20b.exe\nsha256=AB\nforce=false\n"
                        "minSupportedVersion=%1\nreleaseNotes= line one\nline %2 "));
}

void TestUpdateManifest::versions_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    // With equal leading segments the longer version wins, so an added zero already counts as
    // newer.
    QTest::newRow("longer is newer") << "1.2.0" << "1.2" << true;
    // Segments compare as numbers: 10 is above 9, although as text "10" would sort before "9".
    QTest::newRow("numeric segments") << "1.1.10" << "1.1.9" << true;
    QTest::newRow("equal") << "1.1.10" << "1.1.10" << false;
    QTest::newRow("older") << "1.0" << "1.1.10" << false;
    // Only the leading 1.2.3 is compared, and 3 is above 2.
    QTest::newRow("suffix ignored") << "1.2.3-beta" << "1.2.2" << true;
    // A version that does not begin with a digit has no number to compare. The answer is then
    // false on either side, so the next row is not newer even though 2.0 is readable.
    QTest::newRow("letter first") << "v2.0" << "1.0" << false;
    QTest::newRow("current letter first") << "2.0" << "x" << false;
}

// Each row is used twice: being below the minimum must mean the same as the minimum being newer
// than the current version.
void TestUpdateManifest::versions()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(isNewerVersion(candidate, current), newer);

    UpdateInfo info;
    info.minSupportedVersion = candidate;
    QCOMPARE(info.isBelowMinSupported(current), newer);
    // Without a minimum no version is too old, whatever the current one is.
    info.minSupportedVersion.clear();
    QVERIFY(!info.isBelowMinSupported(current));
}

void TestUpdateManifest::languageCode()
{
    // With no setting stored, the code falls back to zh.
    Platform::SettingsStore::global().remove(QStringLiteral("ui/locale"));
    QCOMPARE(currentLanguageCode(), QStringLiteral("zh"));
    // Space and letter case are ignored and the region is dropped: " EN_us" becomes "en".
    Platform::SettingsStore::global().setValue(QStringLiteral("ui/locale"), QStringLiteral(" EN_us"));
    QCOMPARE(currentLanguageCode(), QStringLiteral("en"));
    Platform::SettingsStore::global().setValue(QStringLiteral("ui/locale"), QStringLiteral("zh_CN"));
    QCOMPARE(currentLanguageCode(), QStringLiteral("zh"));
}

// Builds up the search order step by step. Each stage adds a file that must win over those already
// there, so the steps cannot be reordered without changing what they prove.
void TestUpdateManifest::publicKeyLookup()
{
    const QString base = env.path(QStringLiteral("keys"));
    const QString program = base + QStringLiteral("/app/bin");
    QVERIFY(QDir().mkpath(program));
    // The variable wins over the folders, so a value inherited from outside would hide the steps
    // below.
    qunsetenv("REMOTEUPDATE_PUBLIC_PEM_PATH");

    // Keys planted in the current folder or beside the program folder are
    // never taken.
    const QString cwd = base + QStringLiteral("/cwd");
    QVERIFY(writeFile(cwd + QStringLiteral("/manifest_public.pem"), "planted"));
    QVERIFY(writeFile(cwd + QStringLiteral("/keys/public.pem"), "planted"));
    // This is the parent of the program folder, which is app/bin.
    QVERIFY(writeFile(base + QStringLiteral("/app/public.pem"), "planted"));
    QVERIFY(writeFile(base + QStringLiteral("/app/keys/manifest_public.pem"), "planted"));
    // The current folder belongs to the whole process, so it is kept here and restored at the end.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd));
    QString found;
    // Must come before the call that warns. It also demands the warning: the test fails if the
    // message does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("public key not found")));
    QCOMPARE(findManifestPublicKey(program, &found), QByteArray());

    // The program folder: keys/ public.pem found; blank files skipped;
    // manifest_public.pem beats public.pem.
    QVERIFY(writeFile(program + QStringLiteral("/public.pem"), "  \n"));
    // The public.pem in the program folder holds only white space, so the search passes over it
    // and goes on to keys/.
    QVERIFY(writeFile(program + QStringLiteral("/keys/public.pem"), "in keys"));
    QCOMPARE(findManifestPublicKey(program, &found), QByteArray("in keys"));
    QVERIFY(writeFile(program + QStringLiteral("/keys/manifest_public.pem"), "manifest key\n"));
    // The key comes back with its final newline: white space matters for judging a file blank, but
    // the content is not trimmed.
    QCOMPARE(findManifestPublicKey(program, &found), QByteArray("manifest key\n"));
    QCOMPARE(found, program + QStringLiteral("/keys/manifest_public.pem"));

    // The named file comes first.
    QVERIFY(writeFile(base + QStringLiteral("/named.pem"), "named"));
    // The value carries two spaces in front and one behind, and both ends must be trimmed before
    // the file is opened.
    qputenv("REMOTEUPDATE_PUBLIC_PEM_PATH", QFile::encodeName(QStringLiteral("  ") + base + QStringLiteral("/named.pem ")));
    QCOMPARE(findManifestPublicKey(program, &found), QByteArray("named"));
    qunsetenv("REMOTEUPDATE_PUBLIC_PEM_PATH");
    QVERIFY(QDir::setCurrent(before));
}

// Three stages fail in turn, each with its own error: finding the block, decoding its body, and
// reading the result as a key.
void TestUpdateManifest::pemErrors_data()
{
    QTest::addColumn<QByteArray>("pem");
    QTest::addColumn<QString>("error");
    QTest::newRow("no block") << QByteArray("garbage") << "Invalid PEM format";
    // Only the plain PUBLIC KEY label is accepted; the RSA label announces a different structure.
    QTest::newRow("rsa label") << QByteArray("-----BEGIN RSA PUBLIC KEY-----\nAAAA\n-----END RSA PUBLIC KEY-----")
                               << "Invalid PEM format";
    // Both marker lines are there, so looking for each alone is not enough: the end must follow
    // the beginning.
    QTest::newRow("end before begin") << QByteArray("-----END PUBLIC KEY-----\n-----BEGIN PUBLIC KEY-----")
                                      << "Invalid PEM format";
    // Neither character of the body belongs to the Base64 alphabet, so nothing is left to decode.
    QTest::newRow("empty body") << QByteArray("-----BEGIN PUBLIC KEY-----\n!!\n-----END PUBLIC KEY-----")
                                << "Failed to decode PEM public key";
    // The body is proper Base64 but holds no key structure, so it gets as far as the last stage.
    QTest::newRow("not a key") << QByteArray("-----BEGIN PUBLIC KEY-----\nAAECAwQF\n-----END PUBLIC KEY-----")
                               << "Failed to decode public key info";
}

void TestUpdateManifest::pemErrors()
{
    QFETCH(QByteArray, pem);
    QFETCH(QString, error);
    QString got;
    // The message and signature are mere fillers: the fault in the key is found first and decides
    // the error.
    QVERIFY(!verifyRsaSha256Signature(pem, "m", "s", &got));
    QCOMPARE(got, error);
}

void TestUpdateManifest::strictSignatureBase64()
{
    QCOMPARE(decodeSignatureBase64("AQID"), QByteArray("\x01\x02\x03"));
    QCOMPARE(decodeSignatureBase64("AQI="), QByteArray("\x01\x02"));
    // Qt's default decoder skips characters it does not know, so "AQ ID" would pass as "AQID".
    // Here a line break, a space, padding in the middle or a foreign character voids the whole
    // text.
    for (const char *bad : {"AQID\n", " AQID", "AQ ID", "AQ=I", "AQI*", ""})
        QVERIFY2(decodeSignatureBase64(bad).isEmpty(), bad);
}

// The name is the last part of the URL path, decoded and then reduced once more to its last part.
// An empty expected name means the URL is refused.
void TestUpdateManifest::installerNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "https://h/d/KAVRO_Setup.exe" << "KAVRO_Setup.exe";
    QTest::newRow("decoded") << "https://h/d/KAVRO%20Setup%201.2.EXE" << "KAVRO Setup 1.2.EXE";
    // The path ends in a slash and offers no name, so a fixed one is used.
    QTest::newRow("trailing slash") << "https://h/d/" << "installer.exe";
    QTest::newRow("query ignored") << "https://h/d/a.msi?sig=x/../y" << "a.msi";
    // The encoded slashes are no separators while the URL is split. Decoding gives ../../evil.exe,
    // and the second reduction leaves evil.exe.
    QTest::newRow("encoded slashes reduced") << "https://h/d/..%2F..%2Fevil.exe" << "evil.exe";
    QTest::newRow("encoded backslashes reduced") << "https://h/d/..%5C..%5Cevil.exe" << "evil.exe";
    QTest::newRow("dot dot") << "https://h/d/%2E%2E" << "";
    QTest::newRow("hidden") << "https://h/d/.setup.exe" << "";
    // This decodes to "x/", whose last part is empty. Unlike a plain trailing slash, it is refused
    // and gets no fixed name.
    QTest::newRow("ends in separator") << "https://h/d/x%2F" << "";
    QTest::newRow("control character") << "https://h/d/set%0Aup.exe" << "";
    QTest::newRow("nul") << "https://h/d/set%00up.exe" << "";
    // On Windows a colon marks a drive or a stream within a file, so a name with one is refused.
    QTest::newRow("drive or stream") << "https://h/d/C:setup.exe" << "";
}

void TestUpdateManifest::installerNames()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QString error;
    QCOMPARE(installerFileName(QUrl(url, QUrl::TolerantMode), &error), name);
    // An error text and a name exclude each other: exactly one of them is set.
    QCOMPARE(error.isEmpty(), !name.isEmpty());
    if (!name.isEmpty()) {
        const QString folder = env.downloadDir();
        QVERIFY(isDirectlyInside(folder, QDir(folder).filePath(name)));
    }
    // The first path leaves the folder and the next lies one level too deep; only a direct child
    // counts as inside.
    QVERIFY(!isDirectlyInside(env.downloadDir(), env.downloadDir() + QStringLiteral("/../x.exe")));
    QVERIFY(!isDirectlyInside(env.downloadDir(), env.downloadDir() + QStringLiteral("/sub/x.exe")));
}

void TestUpdateManifest::privateDownloadFolder()
{
    QString error;
    QVERIFY2(preparePrivateDownloadDirectory(&error), qPrintable(error));
    // In Qt's permission bits the mask 0x0077 covers group and others, so only the owner may have
    // access.
    QCOMPARE(QFileInfo(env.downloadDir()).permissions() & 0x0077, QFileDevice::Permissions());
    // A folder prepared earlier and still private is accepted again.
    QVERIFY(preparePrivateDownloadDirectory(&error));

    // Opened up to everyone: refused, and left for the user to look at.
    QVERIFY(QFile::setPermissions(env.downloadDir(), QFileDevice::Permissions(0x7777)));
    QVERIFY(!preparePrivateDownloadDirectory(&error));
    QVERIFY2(error.contains(QLatin1String("writable by other users")), qPrintable(error));
    // The path must be free, because the link made below takes the same name.
    QVERIFY(QDir(env.downloadDir()).removeRecursively());

    // A symlink to a folder of the attacker's choice: refused.
    const QString elsewhere = env.path(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::link(elsewhere, env.downloadDir()));
    QVERIFY(!preparePrivateDownloadDirectory(&error));
    QVERIFY2(error.contains(QLatin1String("symbolic link")), qPrintable(error));
    // This removes the link alone, not the folder it points to, and frees the path for later
    // tests.
    QVERIFY(QFile::remove(env.downloadDir()));
}

void TestUpdateManifest::installerArguments()
{
    QCOMPARE(defaultInstallerArguments(), (QStringList{QStringLiteral("/VERYSILENT"), QStringLiteral("/NORESTART"),
                                                       QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/RELAUNCHAPP")}));
    // The folder is appended as a fifth argument, after the defaults and in the platform's own
    // separators.
    const QStringList withDir = installerArgumentsWithInstallDir(defaultInstallerArguments());
    QCOMPARE(withDir.size(), 5);
    QCOMPARE(withDir.last(), QStringLiteral("/DIR=") + QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    // A slash or a dash, either letter case, outer spaces and a missing value all count as a
    // folder already given. The list must then come back unchanged, without a second folder.
    for (const char *given : {"/DIR", " -dir ", "/dir=C:\\x", "-DIR=y"}) {
        const QStringList args{QStringLiteral("/S"), QLatin1String(given)};
        QVERIFY2(hasInstallDirArgument(args), given);
        QCOMPARE(installerArgumentsWithInstallDir(args), args);
    }
    // The first only begins with the same letters and the second lacks the leading sign, so
    // neither names the folder.
    QVERIFY(!hasInstallDirArgument({QStringLiteral("/DIRECTORY=x"), QStringLiteral("DIR=x")}));
}

void TestUpdateManifest::writeAllStopsOnFailure()
{
    QBuffer ok;
    ok.open(QIODevice::WriteOnly);
    QString error;
    QVERIFY(writeAll(&ok, "abcdef", &error));
    QCOMPARE(ok.data(), QByteArray("abcdef"));
    // Half of the six bytes go in, then the device refuses; writeAll must stop there and report
    // the device's own text.
    FailDevice full(3);
    QVERIFY(!writeAll(&full, "abcdef", &error));
    QCOMPARE(error, QStringLiteral("disk full"));
}

// Only the status installer_started is a success; another status in a readable object is a failure
// with a message.
void TestUpdateManifest::receipt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("message");
    QTest::newRow("started") << QByteArray(R"({"code":0,"installer":"/t/a.exe","message":"","status":"installer_started","ts_ms":"1"})")
                             << true << false << QStringLiteral("上次更新安装程序已成功启动。");
    // The spaces around the installer's path are trimmed before it goes into the message.
    QTest::newRow("wait failed") << QByteArray(R"({"code":3,"installer":" /t/a.exe ","status":"error"})")
                                 << true << true << QStringLiteral("上次更新未完成（错误码 3）。请重试更新。\n安装包：/t/a.exe");
    // With no code the message shows -1, and a blank installer drops the second line altogether.
    QTest::newRow("no code, no installer") << QByteArray(R"({"status":"error","installer":"  "})")
                                           << true << true << QStringLiteral("上次更新未完成（错误码 -1）。请重试更新。");
    // The text "2" is not read as a number, so it is treated like a missing code.
    QTest::newRow("code as text") << QByteArray(R"({"status":"x","code":"2"})")
                                  << true << true << QStringLiteral("上次更新未完成（错误码 -1）。请重试更新。");
    // Broken JSON here and a list in the next row both count as no receipt, so there is no message
    // to show.
    QTest::newRow("not json") << QByteArray("{\"status\":") << false << false << QString();
    QTest::newRow("array") << QByteArray("[1]") << false << false << QString();
}

void TestUpdateManifest::receipt()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, found);
    QFETCH(bool, failed);
    QFETCH(QString, message);
    const QString path = InstallReceiptReader::defaultPath();
    QVERIFY(path.endsWith(QLatin1String("/remoteupdate/last-install-receipt.json")));
    QVERIFY(writeFile(path, content));
    const auto r = InstallReceiptReader::readAndRemove(path);
    QCOMPARE(r.found, found);
    QCOMPARE(r.failed, failed);
    QCOMPARE(r.message, message);
    QVERIFY(!QFile::exists(path)); // gone, whether understood or not
    // The second read finds nothing, which keeps an outcome from being shown again at a later
    // start.
    QVERIFY(!InstallReceiptReader::readAndRemove(path).found);
}

void TestUpdateManifest::hostileReceiptAndKeyFiles_data()
{
    HostileFile::addRows({"fifo", "zero", "urandom", "large"});
}

// Neither the receipt nor the signing key may hold the start on a pipe or
// read a device without end.
void TestUpdateManifest::hostileReceiptAndKeyFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString receipt = dir.filePath(QStringLiteral("receipt.json"));
    const QString key = dir.filePath(QStringLiteral("public.pem"));
    // Both readers get the same kind of file, since each of them runs during the start.
    for (const QString &path : {receipt, key})
        QVERIFY(HostileFile::make(kind, path, 100 * 1024));
    // Started before the two reads, so a read that blocks shows up as a gap.
    GuiStallDetector detector;
    detector.start();
    QVERIFY(!InstallReceiptReader::readAndRemove(receipt).found);
    QVERIFY(readManifestPublicKey(key).isEmpty());
    // The reads ran without the event loop; it has to turn again before the gap is asked for.
    QTest::qWait(50);
    QVERIFY(detector.longestGapMs() < GuiStallDetector::bound());
    QVERIFY(!QFileInfo::exists(receipt)); // removed, so the next start is not held either
}

void TestUpdateManifest::receiptTextsAreTranslated()
{
    QTranslator en;
    QVERIFY(KavroI18n::loadCatalogue(en, QStringLiteral("en_US")));
    // Installed before parsing, because the message text is chosen while the receipt is parsed.
    QVERIFY(QCoreApplication::installTranslator(&en));
    const auto r = InstallReceiptReader::parse(R"({"status":"error","code":4,"installer":"/t/a.exe"})");
    // Taken out before the comparison, so a mismatch cannot leave English texts active for other
    // tests.
    QCoreApplication::removeTranslator(&en);
    QCOMPARE(r.message, QStringLiteral("The last update was not completed (error code 4). Please try the update "
                                       "again.\nInstallation package: /t/a.exe"));
}

// The QCoreApplication made here also supplies the applicationDirPath() that the /DIR= check
// relies on.
QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "tst_UpdateManifest.moc"
