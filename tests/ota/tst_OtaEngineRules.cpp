// The engine's rules that need no device: first error wins, the cooldown,
// stage checks, hex formatting, package choice, progress lines and the
// matching of the preferred receiver path.
#include "ota/engine/FirmwarePackages.h"
#include "ota/engine/OtaFormat.h"
#include "ota/engine/OtaSessionRunner.h"
#include "ota/engine/OtaUpgradeManager.h"
#include "platform/MonotonicClock.h"

#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace OtaModule;
using Code = OtaUpgradeManager::ErrorCode;

namespace {

// The sink captures this object's address, so a Lines must stay in place and outlive every LogFn
// taken from it.
struct Lines
{
    std::vector<std::string> lines;
    LogFn sink()
    {
        return [this](const std::string &l) { lines.push_back(l); };
    }
};

// Age is given in seconds before now, so a smaller number means a newer package. A failed QVERIFY
// returns from this helper, not from the test that called it.
void writeFile(const QString &path, const QByteArray &bytes, int ageSeconds)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing comes before the time stamp is set. Otherwise buffered bytes could reach the disk
    // afterwards and move the modification time back to now.
    f.close();
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(ageSeconds);
    std::filesystem::last_write_time(path.toStdString(), when);
}

std::string asString(const std::vector<std::uint8_t> &v)
{
    return std::string(v.begin(), v.end());
}

} // namespace

// Qt Test runs the private slots in the order declared here and feeds each row of a slot ending in
// _data to the slot it is named after. Tests that need a manager build their own, so no stored
// error or cooldown passes from one to the next.
class TstOtaEngineRules : public QObject
{
    Q_OBJECT

private slots:
    void firstErrorWins();
    void cooldownDelays_data();
    void cooldownDelays();
    void cooldownBlocksUntilItPasses();
    void missingPackagesAndTheCooldown();
    void stageChecks();
    void hexWidth();
    void packageChoice();
    void preparedImages();
    void packageNames_data();
    void packageNames();
    void progressLines_data();
    void progressLines();
    void donglePathMatching_data();
    void donglePathMatching();
};

void TstOtaEngineRules::firstErrorWins()
{
    OtaUpgradeManager m{OtaUpgradeConfig{}};
    // An empty text selects the built-in message for the code, here "precheck failed".
    m.setError(Code::PrecheckFailed, "");
    // An error is already stored, so both the new code and its text are dropped. This keeps the
    // root cause visible when later steps fail as a consequence.
    m.setError(Code::RemoteOtaFailed, "later");
    QCOMPARE(m.lastErrorMessage(), std::string("precheck failed"));
    // None is the one code here that gets past the stored error. It clears the slot, and the next
    // failure can be recorded again.
    m.setError(Code::None, "");
    QCOMPARE(m.lastErrorMessage(), std::string());
    m.setError(Code::DongleOtaFailed, "caller's text");
    QCOMPARE(m.lastErrorMessage(), std::string("caller's text"));
    m.setError(Code::None, "");
    // The cast makes a code without a message of its own. With an empty text it must still give a
    // readable message rather than an empty one.
    m.setError(static_cast<Code>(11), "");
    QCOMPARE(m.lastErrorMessage(), std::string("unknown failure"));
}

void TstOtaEngineRules::cooldownDelays_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("max");
    QTest::addColumn<QList<int>>("delays");
    // The delay doubles with each failure in a row and is then capped: the fifth would be 2000 *
    // 16 = 32000 ms, so 30000 is used and stays.
    QTest::newRow("defaults") << 2000 << 30000 << QList<int>{2000, 4000, 8000, 16000, 30000, 30000};
    // The cap applies to the first delay too, so a base of 40000 ms is never armed as such.
    QTest::newRow("base above the cap") << 40000 << 30000 << QList<int>{30000, 30000};
    // The third delay would be 12000 ms and is cut to 10000.
    QTest::newRow("cap reached by doubling") << 3000 << 10000 << QList<int>{3000, 6000, 10000};
}

void TstOtaEngineRules::cooldownDelays()
{
    QFETCH(int, base);
    QFETCH(int, max);
    QFETCH(QList<int>, delays);
    OtaUpgradeConfig c;
    c.cooldownBaseMs = base;
    c.cooldownMaxMs = max;
    // The manual clock is not advanced in this test. The failures therefore count up by
    // themselves, without any cooldown running out in between.
    Platform::ManualClock clock;
    OtaTimings t;
    t.clock = &clock;
    OtaUpgradeManager m(c, t);
    Lines log;
    for (int i = 0; i < delays.size(); ++i)
        m.recordAutoUpgradeResult(false, log.sink());
    // Each recorded failure writes exactly one line, which lets the loop below use the index as
    // the failure number.
    QCOMPARE(int(log.lines.size()), delays.size());
    for (int i = 0; i < delays.size(); ++i)
        QCOMPARE(QString::fromStdString(log.lines[i]),
                 QStringLiteral("Auto upgrade cooldown armed: %1 ms (consecutive failures=%2)")
                     .arg(delays[i])
                     .arg(i + 1));
    // A success ends the cooldown at once: the check on the next line passes although no time has
    // gone by.
    m.recordAutoUpgradeResult(true, log.sink());
    QVERIFY(m.checkCooldown(log.sink()));
    // The failure count restarts as well. This failure is number 1 again and gets the first delay
    // of the row, not the next doubled one.
    m.recordAutoUpgradeResult(false, log.sink());
    QCOMPARE(QString::fromStdString(log.lines.back()),
             QStringLiteral("Auto upgrade cooldown armed: %1 ms (consecutive failures=1)").arg(delays[0]));
}

void TstOtaEngineRules::cooldownBlocksUntilItPasses()
{
    Platform::ManualClock clock;
    OtaTimings t;
    t.clock = &clock;
    OtaUpgradeManager m(OtaUpgradeConfig{}, t);
    Lines log;
    m.recordAutoUpgradeResult(false, log.sink());
    // The default first delay is 2000 ms, so after 500 ms the blocked check has to report 1500 ms
    // left.
    clock.advanceMs(500);
    QVERIFY(!m.checkCooldown(log.sink()));
    QCOMPARE(log.lines.back(), std::string("Auto upgrade blocked by cooldown: retry after 1500 ms"));
    // This lands exactly on the end of the cooldown, 500 + 1500 = 2000 ms. The end itself already
    // counts as passed.
    clock.advanceMs(1500);
    // A check that passes stays silent, so the number of lines must not change across it.
    const std::size_t before = log.lines.size();
    QVERIFY(m.checkCooldown(log.sink()));
    QCOMPARE(log.lines.size(), before);

    // A mode-All run inside the cooldown touches nothing and says why.
    m.recordAutoUpgradeResult(false, log.sink());
    // No device is set up here. The cooldown is looked at before devices and packages, so its
    // message is the one stored.
    QVERIFY(!m.runAutoUpgrade(-1, true, true, log.sink()));
    QCOMPARE(m.lastErrorMessage(), std::string("auto upgrade blocked by cooldown"));
}

void TstOtaEngineRules::missingPackagesAndTheCooldown()
{
    Platform::ManualClock clock;
    OtaTimings t;
    t.clock = &clock;
    OtaUpgradeConfig c;
    // With a folder that does not exist, both packages are missing and each run ends before it
    // needs a device.
    c.firmwareDir = "__no_such_folder__";
    OtaUpgradeManager m(c, t);
    Lines log;
    // The headset package is checked first, so its message is stored although the receiver package
    // is missing too. As a failed run in mode All, this also arms the 2000 ms cooldown.
    QVERIFY(!m.runAutoUpgrade(-1, true, true, log.sink()));
    QCOMPARE(m.lastErrorMessage(), std::string("remote firmware not found"));
    QVERIFY(std::find(log.lines.begin(), log.lines.end(), "Remote firmware not found in firmware directory")
            != log.lines.end());
    clock.advanceMs(1000);
    // Half of the cooldown is left. The message differs from the first run's, so a new run drops
    // the old error before it stores its own; otherwise the first error would still win.
    QVERIFY(!m.runAutoUpgrade(-1, true, true, log.sink()));
    QCOMPARE(m.lastErrorMessage(), std::string("auto upgrade blocked by cooldown"));
    // The other modes neither check nor arm the cooldown.
    QVERIFY(!m.runAutoUpgrade(-1, true, true, OtaUpgradePolicy::DongleOnly, log.sink()));
    QCOMPARE(m.lastErrorMessage(), std::string("dongle firmware not found"));
    // A prepared headset image gets the next run past the first package check, so that it reaches
    // the receiver's.
    m.setPreparedRemoteFirmware({1});
    clock.advanceMs(1000); // past the first cooldown: the dongle package is missing next
    // Exactly 2000 ms have passed since the first failure. The run gets through because neither
    // the blocked run nor the receiver-only run in between pushed the end of the cooldown back.
    QVERIFY(!m.runAutoUpgrade(-1, true, true, log.sink()));
    QCOMPARE(m.lastErrorMessage(), std::string("dongle firmware not found"));
}

void TstOtaEngineRules::stageChecks()
{
    OtaUpgradeManager m{OtaUpgradeConfig{}};
    Lines log;
    std::atomic<bool> cancelled{false}, stopped{false};
    // With both flags down the stage may go on. The stage name is passed in because it becomes
    // part of the error text and the log line.
    QVERIFY(m.checkStage("Dongle OTA stage-1", cancelled, stopped, log.sink()));
    stopped = true;
    QVERIFY(!m.checkStage("Dongle OTA stage-1", cancelled, stopped, log.sink()));
    QCOMPARE(m.lastErrorMessage(), std::string("Dongle OTA stage-1 stopped"));
    // The stop flag is still set from above, so this also fixes the precedence: with both flags
    // up, the stage counts as cancelled.
    cancelled = true;
    // Without this reset the "stopped" error would stay stored and keep out the one from the next
    // check.
    m.setError(Code::None, "");
    QVERIFY(!m.checkStage("Dongle OTA post stage", cancelled, stopped, log.sink()));
    QCOMPARE(log.lines.back(), std::string("Dongle OTA post stage cancelled"));
}

void TstOtaEngineRules::hexWidth()
{
    QCOMPARE(formatHexWidth(0x1A, 4), std::string("001a"));
    QCOMPARE(formatHexWidth(0x4A55, 4), std::string("4a55"));
    // The width is a minimum. Six digits stay six digits, since cutting them to four would show a
    // different number.
    QCOMPARE(formatHexWidth(0x123456, 4), std::string("123456"));
    // A negative value is printed as its 32-bit two's complement pattern, without a sign.
    QCOMPARE(formatHexWidth(-1, 8), std::string("ffffffff"));
}

// The files are laid out so that each selection rule has one that would win without it: age,
// upper-case extension, empty content, foreign extension and a folder with a package name.
void TstOtaEngineRules::packageChoice()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + "/headset_v2.ufw", "new headset", 10);
    // The upper-case extension still makes this a package. It serves as the older headset
    // candidate in the fallback further down.
    writeFile(d + "/headset_v1.UFW", "old headset", 100);
    // The name decides the device. "Dongle" is matched without regard to case, and a package
    // without that word belongs to the headset.
    writeFile(d + "/Dongle_A.ufw", "dongle a", 50);
    writeFile(d + "/dongle_empty.ufw", "", 1); // newest receiver package, but empty
    writeFile(d + "/dongle.txt", "not a package", 0);
    // A folder can carry the extension as well. It is newer than the headset files and must not be
    // taken for the newest package.
    QVERIFY(QDir(d).mkdir("x.ufw"));

    FirmwareImage image;
    std::string path;
    QVERIFY(findFirmwareFile(d.toStdString(), false, image, path));
    QCOMPARE(asString(image.bytes), std::string("new headset"));
    QCOMPARE(path, (d + "/headset_v2.ufw").toStdString());
    // The empty file is newer, 1 second against 50, but is passed over, so the older package with
    // content is returned.
    QVERIFY(findFirmwareFile(d.toStdString(), true, image, path));
    QCOMPARE(asString(image.bytes), std::string("dongle a"));

    // An unreadable newest package falls back to the next older one.
    QFile::setPermissions(d + "/headset_v2.ufw", QFileDevice::Permissions{});
    // An account such as root can read the file whatever its permission bits say. The fallback is
    // tested only where the file really cannot be opened.
    if (!QFile(d + "/headset_v2.ufw").open(QIODevice::ReadOnly)) {
        QVERIFY(findFirmwareFile(d.toStdString(), false, image, path));
        QCOMPARE(asString(image.bytes), std::string("old headset"));
    }

    QVERIFY(!findFirmwareFile((d + "/missing").toStdString(), false, image, path));
    // Both outputs still held a result from the calls above. A failed search has to empty them, or
    // a caller could go on with a stale image.
    QVERIFY(image.bytes.empty() && image.path.empty() && path.empty());
}

void TstOtaEngineRules::preparedImages()
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/dongle.ufw", "disk dongle", 5);
    OtaUpgradeConfig c;
    c.firmwareDir = dir.path().toStdString();
    OtaUpgradeManager m(c);
    Lines log;
    // No headset package is on the disk, so the preparation below can succeed only by using these
    // bytes.
    m.setPreparedRemoteFirmware({1, 2, 3});
    m.setPreparedDongleFirmware({}); // nothing prepared: the disk decides
    QVERIFY(m.prepareFirmware(log.sink()));
    QCOMPARE(log.lines.front(), std::string("Using prepared remote firmware: 3 bytes"));
    QCOMPARE(asString(m.dongleFirmware().bytes), std::string("disk dongle"));
    QVERIFY(std::find(log.lines.begin(), log.lines.end(), "Remote firmware prepared in memory: 3 bytes")
            != log.lines.end());

    // After a reset the disk is read again; a failed load empties the image.
    m.resetFirmware();
    // The folder holds just the receiver package, so the headset load fails once the prepared
    // bytes are gone.
    QVERIFY(!m.loadRemoteFirmware(log.sink()));
    QVERIFY(m.remoteFirmware().bytes.empty());
    // With the file removed, the load must also leave the image empty instead of keeping an
    // earlier one.
    QFile::remove(dir.path() + "/dongle.ufw");
    QVERIFY(!m.loadDongleFirmware(log.sink()));
    QVERIFY(m.dongleFirmware().bytes.empty());
    QVERIFY(!m.prepareFirmware(log.sink()));

    // Two prepared images: the four lines in their order.
    m.setPreparedRemoteFirmware({1});
    m.setPreparedDongleFirmware({2, 2});
    // Cleared so that the comparison below covers this one call, including the absence of any
    // further line.
    log.lines.clear();
    QVERIFY(m.prepareFirmware(log.sink()));
    QCOMPARE(log.lines, (std::vector<std::string>{"Using prepared remote firmware: 1 bytes",
                                                  "Using prepared dongle firmware: 2 bytes",
                                                  "Remote firmware prepared in memory: 1 bytes",
                                                  "Dongle firmware prepared in memory: 2 bytes"}));
}

// The last extension decides, in any case, and something must stand before it. With just ".ufw"
// the leading dot belongs to the name, so there is no extension at all.
void TstOtaEngineRules::packageNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("package");
    QTest::newRow("lower") << "fw/a.ufw" << true;
    QTest::newRow("upper") << "A.UFW" << true;
    QTest::newRow("backslash folder") << "C:\\fw\\b.Ufw" << true;
    QTest::newRow("no extension") << "ufw" << false;
    QTest::newRow("only a leading dot") << "dir/.ufw" << false;
    QTest::newRow("other extension") << "a.ufw.bak" << false;
    QTest::newRow("dot dot") << ".." << false;
}

void TstOtaEngineRules::packageNames()
{
    QFETCH(QString, path);
    QFETCH(bool, package);
    QCOMPARE(isUfwFile(path.toStdString()), package);
}

// Targets are 0 for the headset, 1 for the receiver and 2 for both. With both, the headset fills 0
// to 50 percent and the receiver 50 to 100, so the bar does not jump back between the two updates.
void TstOtaEngineRules::progressLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("percent"); // -1: not a progress line for the target

    const QString dongle = "Dongle OTA progress: %1/%2";
    const QString remote = "Remote OTA progress (channel 1): %1/%2";
    QTest::newRow("receiver alone") << dongle.arg(37).arg(100) << 1 << 37;
    // The receiver's half starts at 50: 50 + 37 / 2 with integer division gives 50 + 18 = 68.
    QTest::newRow("receiver in both") << dongle.arg(37).arg(100) << 2 << 68;
    QTest::newRow("receiver, headset target") << dongle.arg(37).arg(100) << 0 << -1;
    QTest::newRow("headset capped") << remote.arg(150).arg(100) << 0 << 100;
    QTest::newRow("headset in both, full") << remote.arg(100).arg(100) << 2 << 50;
    QTest::newRow("receiver in both, zero") << dongle.arg(0).arg(100) << 2 << 50;
    // A target outside 0 to 2 is treated like the receiver alone: 20 of 40 gives 50, and the
    // headset line in the next row is refused.
    QTest::newRow("other target, receiver") << dongle.arg(20).arg(40) << 7 << 50;
    QTest::newRow("other target, headset") << remote.arg(20).arg(40) << 7 << -1;
    // A total of zero is refused before it can become a divisor.
    QTest::newRow("total zero") << dongle.arg(1).arg(0) << 1 << -1;
    QTest::newRow("no digit before slash") << "Dongle OTA progress: x/100" << 1 << -1;
    QTest::newRow("slash last") << "Dongle OTA progress: 5/" << 1 << -1;
    // Eleven digits do not fit a 32-bit int, so the line is refused rather than read as an
    // overflowed number.
    QTest::newRow("eleven digits") << dongle.arg("12345678901").arg(100) << 1 << -1;
    QTest::newRow("no progress word") << "Dongle OTA finished 5/100" << 1 << -1;
    QTest::newRow("too short") << "gress1/2" << 1 << -1;
    QTest::newRow("digits at the start") << "50/100 Dongle OTA progress" << 1 << 50;
}

void TstOtaEngineRules::progressLines()
{
    QFETCH(QString, line);
    QFETCH(int, target);
    QFETCH(int, percent);
    // No row expects -5, so a parser that reports success without writing its result is noticed.
    int got = -5;
    const bool parsed = parseOtaProgressLine(line.toStdString(), target, &got);
    QCOMPARE(parsed, percent >= 0);
    if (parsed)
        QCOMPARE(got, percent);
    // Without a place for the result the call returns false, even for a line that parses.
    QVERIFY(!parseOtaProgressLine(line.toStdString(), target, nullptr));
}

void TstOtaEngineRules::donglePathMatching_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("index");
    // The two paths share their vendor and product ids. Just the node and the mi_ token can tell
    // them apart.
    const QStringList two{"/dev/hidraw1#vid_0124&pid_ef01&mi_00", "/dev/hidraw2#vid_0124&pid_ef01&mi_01"};
    QTest::newRow("empty hint") << two << "" << -1;
    QTest::newRow("case and backslash")
        << QStringList{"\\\\?\\hid#vid_0124&pid_ef01&mi_03"} << "\\\\?\\HID#VID_0124&PID_EF01&MI_03" << 0;
    // The full path is not in the list because the node number differs. The mi_01 token then picks
    // the second entry.
    QTest::newRow("interface token") << two << "/dev/hidraw9#vid_0124&pid_ef01&mi_01" << 1;
    QTest::newRow("token nowhere") << two << "/dev/x#vid_0124&pid_ef01&mi_05" << -1;
    // A path without a token is no match for a hint that has one, even when it is the sole device.
    QTest::newRow("paths without token") << QStringList{"/dev/hidraw1"} << "/dev/x&mi_01" << -1;
}

void TstOtaEngineRules::donglePathMatching()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, hint);
    QFETCH(int, index);
    std::vector<UsbDeviceInfo> devices;
    for (const QString &p : paths)
        devices.push_back({"", p.toStdString(), ""});
    QCOMPARE(matchDonglePath(devices, hint.toStdString()), index);
}

// This main sets up a core application without a GUI, so the test runs without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstOtaEngineRules)
#include "tst_OtaEngineRules.moc"
