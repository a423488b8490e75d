// The decision flow driven through its fourteen callbacks: which devices it
// updates in which order, its fallbacks, and the one outcome of each run.
#include "ota/engine/OtaUpgradePolicy.h"

#include <QtTest>

#include <deque>

using namespace OtaModule;
using Policy = OtaUpgradePolicy;

namespace {

// The second field stays 0 and shows up as supportOta=0 in the log. The policy updates such a
// client all the same.
ClientInfo client(int channel, const std::string &name = {})
{
    return ClientInfo{static_cast<std::uint8_t>(channel), 0, {}, name};
}

// A scripted world behind the callbacks. Reads pop results off `reads`
// (nullopt: the read fails); when it runs dry the last list stays.
struct World
{
    // These numbers come from the scan callback and are independent of the devices list below, so
    // a test can make the two disagree.
    int matched = 2, total = 5;
    bool autoOpenOk = true;
    std::vector<ClientInfo> clients{client(2, "Rx"), client(0, "A"), client(1, "B")};
    std::deque<std::optional<std::vector<ClientInfo>>> reads;
    std::vector<UsbDeviceInfo> devices{{"", "/p0", ""}, {"", "/p1", ""}};
    // This is what the activePath callback returns. The session link has its own copy in
    // linkActive, which the recovery clears.
    std::string active = "/p0";
    int probeResult = 0;
    std::map<int, std::pair<int, std::string>> remoteFailures; // channel -> code, text
    bool dongleOk = true;

    std::vector<std::string> calls;
    std::vector<std::string> log;
    std::vector<std::pair<int, std::string>> errors;
    std::vector<bool> recorded;
    // The link gets pointers to the three members after it, and the callbacks capture this. A
    // World must therefore stay in place while its context is in use.
    OtaSessionLink link;
    std::string linkActive = "/p0", linkLast;
    std::mutex pathMutex;

    LogFn sink()
    {
        return [this](const std::string &l) { log.push_back(l); };
    }
    bool logged(const std::string &line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // Calls are counted by their beginning, so "remote" covers every channel. "read" does not
    // match "remote 0", as the two differ in the third letter.
    int count(const std::string &prefix) const
    {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string &c) { return c.rfind(prefix, 0) == 0; }));
    }

    Policy::ExecuteContext context(int selected = 0)
    {
        link.activePath = &linkActive;
        link.lastOnlinePath = &linkLast;
        link.pathMutex = &pathMutex;
        Policy::ExecuteContext c;
        // Three known bytes make the size and the hash in the session log line predictable.
        c.remoteImage = {1, 2, 3};
        c.selectedIndex = selected;
        c.sessionLink = &link;
        // The pause between retries is switched off so that recoveries do not slow the tests down.
        c.retryPauseMs = 0;
        c.scanDevices = [this](int *m, int *t) {
            calls.push_back("scan");
            // Both outputs are optional and are written only where the caller asks for them.
            if (m)
                *m = matched;
            if (t)
                *t = total;
            return matched > 0 ? 1 : 0;
        };
        c.onlineClients = [this] { return clients; };
        c.hidDevices = [this] { return devices; };
        c.autoOpen = [this](const LogFn &) {
            calls.push_back("autoOpen");
            return autoOpenOk;
        };
        c.readOnlineDevices = [this](int i, const LogFn &) {
            calls.push_back("read " + std::to_string(i));
            if (reads.empty())
                return true;
            // The result is copied before the pop, since a reference to the front would dangle
            // after it.
            auto r = reads.front();
            reads.pop_front();
            // A failed read leaves the client list as it was. The policy may then still count the
            // clients from an earlier read.
            if (!r)
                return false;
            clients = *r;
            return true;
        };
        c.openDeviceAtIndex = [this](int i, const LogFn &) {
            calls.push_back("open " + std::to_string(i));
            return true;
        };
        c.probeWorkingPath = [this](const std::vector<UsbDeviceInfo> &, const LogFn &) {
            calls.push_back("probe");
            return probeResult;
        };
        c.findIndexByPath = [](const std::vector<UsbDeviceInfo> &d, const std::string &p) {
            for (std::size_t i = 0; i < d.size(); ++i)
                if (d[i].devicePath == p)
                    return int(i);
            return -1;
        };
        c.activePath = [this] { return active; };
        // Code and text are written on failure alone, so on success the policy sees the values it
        // passed in.
        c.runRemoteOta = [this](const ClientInfo &ci, bool, bool, int *code, std::string *text, const LogFn &) {
            calls.push_back("remote " + std::to_string(ci.channel));
            auto it = remoteFailures.find(ci.channel);
            if (it == remoteFailures.end())
                return true;
            *code = it->second.first;
            *text = it->second.second;
            return false;
        };
        c.runDongleOta = [this](int i, bool, bool, const LogFn &) {
            calls.push_back("dongle " + std::to_string(i));
            return dongleOk;
        };
        c.clearOnlineState = [this] { calls.push_back("clear"); };
        c.recordResult = [this](bool ok, const LogFn &) { recorded.push_back(ok); };
        c.reportError = [this](Policy::ErrorCode code, const std::string &m) { errors.push_back({code, m}); };
        return c;
    }

    // Returns the first stage line of the run, or an empty string when the run ended before
    // writing one.
    std::string stageLine() const
    {
        for (const std::string &l : log)
            if (l.rfind("Stage status => ", 0) == 0)
                return l;
        return {};
    }
    // Code -1 means that nothing was reported. This keeps it apart from a successful run, which
    // reports None with an empty text.
    std::pair<int, std::string> lastError() const { return errors.empty() ? std::pair<int, std::string>{-1, ""} : errors.back(); }
};

} // namespace

// Each test builds its own World and checks both the calls the policy made and the verdict it
// reported. The order of calls matters as much as their number.
class TstOtaPolicy : public QObject
{
    Q_OBJECT

private slots:
    void remoteOnlyUpdatesEveryHeadsetInOrder();
    void allUpdatesHeadsetsThenReceiver();
    void missingCallbackAbortsBeforeAnyDevice();
    void noMatchedInterface();
    void selectedIndexAfterFailedAutoOpen();
    void precheckRecovery_data();
    void precheckRecovery();
    void headsetFailureStopsBeforeReceiver();
    void receiverIndexFallbacks_data();
    void receiverIndexFallbacks();
    void receiverNotOnTheChosenInterface();
    void remoteRecovery_data();
    void remoteRecovery();
    void gateTable_data();
    void gateTable();
};

// The receiver on channel 2 is skipped, and the headsets are taken in list order, channel 0 before
// channel 1.
void TstOtaPolicy::remoteOnlyUpdatesEveryHeadsetInOrder()
{
    World w;
    w.clients = {client(2, "Rx"), client(0, "A"), client(1, "B")}; // the receiver comes first
    QVERIFY(Policy().execute(w.context(), Policy::RemoteOnly, w.sink()));
    QCOMPARE(w.count("remote"), 2);
    const auto first = std::find(w.calls.begin(), w.calls.end(), "remote 0");
    QVERIFY(first != w.calls.end() && *(first + 1) == "remote 1");
    QCOMPARE(w.count("dongle"), 0);
    // Success is reported as well, as None with an empty text, so that an error from an earlier
    // run does not remain.
    QCOMPARE(w.lastError(), (std::pair<int, std::string>{Policy::None, ""}));
    QCOMPARE(w.stageLine(), std::string("Stage status => scan=success, open_read=success, precheck=success"));
    // The size and the FNV-1a hash belong to the bytes 1, 2, 3 from context(). A wrong or cut
    // image would change the line.
    QVERIFY(w.logged("Remote OTA session check: firmware_size=3 bytes, firmware_fnv1a32=0x56cf37ab, auth1=true, auth2=true"));
    QVERIFY(w.logged("Remote target check: channel=0, supportOta=0, deviceName=A"));
    QVERIFY(w.logged("Remote auto-upgrade finished, total remote devices: 2"));
}

void TstOtaPolicy::allUpdatesHeadsetsThenReceiver()
{
    World w;
    // The selected index is 0, but the path open after the headset updates is the second device.
    // The path wins, since an index may point elsewhere once the devices have been listed again.
    w.active = "/p1";
    QVERIFY(Policy().execute(w.context(0), Policy::All, w.sink()));
    QCOMPARE(w.calls.back(), std::string("dongle 1")); // remapped by the path open after the headsets
    QVERIFY(w.logged("Dongle index remapped by active path after remote: 1"));
    QVERIFY(w.logged("Dongle precheck on selected HID => dongle=yes, remote_count=2"));
    // A run in mode All records exactly one result, which feeds the cooldown of the next automatic
    // run.
    QCOMPARE(w.recorded, std::vector<bool>{true});
    QCOMPARE(w.lastError().first, int(Policy::None));

    World failing;
    // Both headsets succeed here. The receiver's failure alone makes the whole run count as
    // failed.
    failing.dongleOk = false;
    QVERIFY(!Policy().execute(failing.context(0), Policy::All, failing.sink()));
    QCOMPARE(failing.recorded, std::vector<bool>{false});
}

void TstOtaPolicy::missingCallbackAbortsBeforeAnyDevice()
{
    World w;
    Policy::ExecuteContext c = w.context();
    // One empty callback out of the set is enough to refuse the run. Calling an empty
    // std::function later would throw in the middle of an update.
    c.runDongleOta = nullptr;
    QVERIFY(!Policy().execute(c, Policy::All, w.sink()));
    QCOMPARE(w.lastError(), (std::pair<int, std::string>{Policy::InvalidExecuteContext,
                                                          "invalid execute context: missing callbacks"}));
    QCOMPARE(w.log, std::vector<std::string>{"Auto upgrade policy aborted: invalid execute context"});
    // The refused run still counts as a failure and is recorded, although no device was touched.
    QCOMPARE(w.recorded, std::vector<bool>{false});
    QVERIFY(w.calls.empty());
}

void TstOtaPolicy::noMatchedInterface()
{
    World w;
    w.matched = 0;
    QVERIFY(!Policy().execute(w.context(), Policy::All, w.sink()));
    QCOMPARE(w.lastError(), (std::pair<int, std::string>{Policy::NoMatchedHidDevices, "no matched hid devices"}));
    // Stages that were not reached stay "pending", which keeps them apart from a stage that was
    // tried and failed.
    QCOMPARE(w.stageLine(), std::string("Stage status => scan=failed, open_read=pending, precheck=pending"));
    QVERIFY(w.logged("Auto-upgrade session: matched devices=0 / total hid=5"));
    QCOMPARE(w.count("autoOpen"), 0);
}

void TstOtaPolicy::selectedIndexAfterFailedAutoOpen()
{
    World w;
    w.autoOpenOk = false;
    QVERIFY(Policy().execute(w.context(1), Policy::RemoteOnly, w.sink()));
    // After "scan" and "autoOpen" the third call reads the interface the user selected. That read
    // succeeds, so the stage counts as degraded and the update goes on.
    QCOMPARE(w.calls[2], std::string("read 1"));
    QCOMPARE(w.stageLine(), std::string("Stage status => scan=success, open_read=degraded, precheck=success"));

    World none;
    none.autoOpenOk = false;
    // Index -1 means nothing is selected, so there is no second way in after the failed open.
    QVERIFY(!Policy().execute(none.context(-1), Policy::RemoteOnly, none.sink()));
    QCOMPARE(none.lastError().second, std::string("failed to open/read online devices"));
    // The old client list is cleared, as it would otherwise show devices as online that could not
    // be read.
    QCOMPARE(none.count("clear"), 1);
    QCOMPARE(none.stageLine(), std::string("Stage status => scan=success, open_read=failed, precheck=pending"));
}

void TstOtaPolicy::precheckRecovery_data()
{
    QTest::addColumn<QString>("reads"); // f: read fails, 1: both online, 0: only the receiver
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("passes");
    // This row stops at three reads, after two good ones in a row. The other rows use up all four.
    QTest::newRow("fail, pass, pass") << "f11" << 3 << true;
    QTest::newRow("pass, fail, fail, pass: the last count decides") << "1001" << 4 << true;
    QTest::newRow("four failed reads") << "ffff" << 4 << false;
    // The three failed reads leave the list of the first read in place. At the end both devices
    // still count as online, and the gate holds.
    QTest::newRow("pass then failed reads") << "1fff" << 4 << true;
}

void TstOtaPolicy::precheckRecovery()
{
    QFETCH(QString, reads);
    QFETCH(int, attempts);
    QFETCH(bool, passes);
    World w;
    // The run starts with the receiver alone, which fails the gate of mode All and so starts the
    // recovery.
    w.clients = {client(2, "Rx")};
    for (QChar c : reads) {
        if (c == 'f')
            w.reads.push_back(std::nullopt);
        else if (c == '1')
            w.reads.push_back(std::vector<ClientInfo>{client(2), client(0)});
        else
            w.reads.push_back(std::vector<ClientInfo>{client(2)});
    }
    w.dongleOk = true;
    const bool ok = Policy().execute(w.context(0), Policy::All, w.sink());
    QVERIFY(w.logged("Precheck recovery: online state is unstable, rescanning and probing all matched HID paths..."));
    // One scan belongs to the normal start and one to the recovery.
    QCOMPARE(w.count("scan"), 2);
    QCOMPARE(w.count("probe"), 1);
    // Reads of the recovery, then the receiver's pre-read when the gate held.
    QCOMPARE(w.count("read"), attempts + (passes ? 1 : 0));
    QCOMPARE(ok, passes);
    if (passes) {
        // The gate held only after a recovery, so the stage is marked degraded, although the
        // update goes ahead.
        QCOMPARE(w.stageLine(), std::string("Stage status => scan=success, open_read=success, precheck=degraded"));
    } else {
        QCOMPARE(w.lastError().second, std::string("precheck failed: dongle/remote not both online"));
        QVERIFY(w.logged("Auto upgrade blocked: single active device must have Dongle online and at least 1 remote online"));
        // Only the row with four failed reads gets here. No read replaced the starting list, so
        // the receiver still counts as online with no headset beside it.
        QVERIFY(w.logged("Current online status => dongle=yes, remote_count=0"));
        QCOMPARE(w.stageLine(), std::string("Stage status => scan=success, open_read=success, precheck=failed"));
    }
}

void TstOtaPolicy::headsetFailureStopsBeforeReceiver()
{
    World w;
    w.remoteFailures[0] = {3, "client error"};
    // The last path that worked is the second device, while the first one is selected. The
    // recovery should return to the former.
    w.linkLast = "/p1";
    QVERIFY(!Policy().execute(w.context(0), Policy::All, w.sink()));
    // The first report is checked because it must hold the device's own code and text as the
    // cause.
    QCOMPARE(w.errors.front(), (std::pair<int, std::string>{Policy::RemoteOtaFailed, "client error"}));
    QVERIFY(w.logged("Auto upgrade stopped: remote OTA failed, Dongle OTA will not start (channel 0, error 3)"));
    QVERIFY(w.logged("Remote failure reason: client error"));
    // The failure on channel 0 also stops the run before channel 1, not just before the receiver.
    QCOMPARE(w.count("remote"), 1);
    QCOMPARE(w.count("dongle"), 0);
    // The recovery reopened the last working path and read it twice.
    QVERIFY(w.logged("Remote recovery: closing current session and rebuilding executor..."));
    // The path is cleared because the session it belonged to was closed.
    QVERIFY(w.linkActive.empty());
    QCOMPARE(w.calls[w.calls.size() - 3], std::string("open 1"));
    QCOMPARE(w.calls.back(), std::string("read 1"));
    QVERIFY(w.logged("Remote recovery completed"));
    QCOMPARE(w.recorded, std::vector<bool>{false});

    World remoteOnly;
    // Channel 0 succeeds and channel 1 fails without a text, so the policy puts in its own
    // message.
    remoteOnly.remoteFailures[1] = {-1, ""};
    QVERIFY(!Policy().execute(remoteOnly.context(0), Policy::RemoteOnly, remoteOnly.sink()));
    QCOMPARE(remoteOnly.lastError().second, std::string("remote ota failed"));
    // The receiver is not mentioned, since it was never part of a run in this mode.
    QVERIFY(remoteOnly.logged("Auto upgrade stopped: remote OTA failed (channel 1, error -1)"));
}

// The index is looked for in steps: the active path, the selected index, then a probe. Each row
// takes away the earlier choices so that a later one has to decide.
void TstOtaPolicy::receiverIndexFallbacks_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("active");
    QTest::addColumn<int>("probe");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("index");
    // The path is no longer listed, but index 1 is valid for two devices and is kept.
    QTest::newRow("active path gone, index kept")
        << 1 << "/gone" << -1 << "Dongle active path not found in latest snapshot, fallback to index strategy" << 1;
    // When the probe finds nothing either, the first device is tried as a last resort.
    QTest::newRow("no index, no path, probe finds nothing")
        << -1 << "" << -1 << "Dongle index fallback: selected index invalid, probing working HID path..." << 0;
    // Index 7 lies outside the two devices and is treated like no selection.
    QTest::newRow("no index, probe finds the second") << 7 << "" << 1
                                                      << "Dongle index selected for OTA: 1" << 1;
}

void TstOtaPolicy::receiverIndexFallbacks()
{
    QFETCH(int, selected);
    QFETCH(QString, active);
    QFETCH(int, probe);
    QFETCH(QString, line);
    QFETCH(int, index);
    World w;
    w.active = active.toStdString();
    w.probeResult = probe;
    QVERIFY(Policy().execute(w.context(selected), Policy::DongleOnly, w.sink()));
    QVERIFY(w.logged(line.toStdString()));
    QCOMPARE(w.calls.back(), "dongle " + std::to_string(index));

    World empty;
    // The scan still reports two matches, so the run gets as far as choosing an index. With an
    // empty list even the last resort, index 0, does not exist.
    empty.devices.clear();
    empty.active.clear();
    empty.probeResult = -1;
    QVERIFY(!Policy().execute(empty.context(selected), Policy::DongleOnly, empty.sink()));
    QCOMPARE(empty.lastError().second, std::string("no valid dongle index selected"));
}

void TstOtaPolicy::receiverNotOnTheChosenInterface()
{
    World w;
    w.clients = {client(2), client(0)};
    // The starting list has a receiver and passes the gate. This answer to the read just before
    // the update replaces it, so the policy must check again on the chosen interface.
    w.reads = {std::vector<ClientInfo>{client(0), client(1)}}; // the pre-read sees only headsets
    w.matched = 1;
    QVERIFY(!Policy().execute(w.context(0), Policy::DongleOnly, w.sink()));
    QCOMPARE(w.lastError().second, std::string("selected HID has no dongle online before dongle ota"));
    // Sending a receiver image to an interface without a receiver has to be prevented, so the
    // update must not have started.
    QCOMPARE(w.count("dongle"), 0);

    World broken;
    // A read that fails gets a message of its own, apart from a read that works but finds no
    // receiver.
    broken.reads = {std::nullopt};
    QVERIFY(!Policy().execute(broken.context(0), Policy::DongleOnly, broken.sink()));
    QCOMPARE(broken.lastError().second, std::string("pre-dongle read failed on selected HID"));
}

void TstOtaPolicy::remoteRecovery_data()
{
    QTest::addColumn<QString>("last");    // last online path
    QTest::addColumn<int>("probe");       // what the probe finds
    QTest::addColumn<bool>("devices");    // matched interfaces after the rescan
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("reads");   // outcomes of the two reads
    QTest::addColumn<int>("opened");      // index opened, -1 none
    QTest::addColumn<QString>("line");
    QTest::newRow("last path known") << "/p1" << -1 << true << true << "11" << 1 << "Remote recovery completed";
    QTest::newRow("probe finds the second") << "" << 1 << true << true << "11" << 1 << "Remote recovery completed";
    // With neither a last path nor a probe result the first device is opened, so index 0 is
    // expected even though the open fails.
    QTest::newRow("nothing found, open fails") << "" << -1 << true << false << "11" << 0
                                               << "Remote recovery failed: cannot reopen active HID path";
    // The second read succeeds, but both are needed for a full recovery. The result is reported as
    // partial.
    QTest::newRow("first read fails") << "/p0" << -1 << true << true << "01" << 0
                                      << "Remote recovery partial: online refresh did not fully stabilize";
    QTest::newRow("no interface left") << "/p0" << 0 << false << true << "11" << -1
                                       << "Remote recovery failed: no matched HID devices found";
}

void TstOtaPolicy::remoteRecovery()
{
    QFETCH(QString, last);
    QFETCH(int, probe);
    QFETCH(bool, devices);
    QFETCH(bool, opens);
    QFETCH(QString, reads);
    QFETCH(int, opened);
    QFETCH(QString, line);
    std::string active = "/p0", lastPath = last.toStdString();
    // The first and last pointers are null, so the recovery has to work for a link that carries
    // just the two paths.
    OtaSessionLink link{nullptr, &active, &lastPath, nullptr};
    const std::vector<UsbDeviceInfo> list = devices ? std::vector<UsbDeviceInfo>{{"", "/p0", ""}, {"", "/p1", ""}}
                                                    : std::vector<UsbDeviceInfo>{};
    // The counter doubles as the position in the row's string, so each read takes the next
    // outcome.
    int openedIndex = -1, read = 0;
    std::vector<std::string> log;
    Policy::recoverRemoteSession(
        link, [] {}, [&] { return list; },
        [&](int i, const LogFn &) {
            openedIndex = i;
            return opens;
        },
        [&](int, const LogFn &) { return reads.at(read++) == '1'; },
        [&](const std::vector<UsbDeviceInfo> &, const LogFn &) { return probe; },
        [](const std::vector<UsbDeviceInfo> &d, const std::string &p) {
            for (std::size_t i = 0; i < d.size(); ++i)
                if (d[i].devicePath == p)
                    return int(i);
            return -1;
        },
        [&](const std::string &l) { log.push_back(l); }, 0);
    // The active path is cleared in every row, also where the recovery fails, so no caller goes on
    // with a closed session.
    QVERIFY(active.empty());
    QCOMPARE(log.front(), std::string("Remote recovery: closing current session and rebuilding executor..."));
    // The last line carries the verdict, whatever was logged on the way.
    QCOMPARE(QString::fromStdString(log.back()), line);
    QCOMPARE(openedIndex, opened);
    // Reads follow a successful open and then number two, even when the first fails. Without an
    // open there are none.
    QCOMPARE(read, opened >= 0 && opens ? 2 : 0);
}

// Mode All needs the receiver and at least one headset. The other two modes look just at the
// device they update and ignore the rest.
void TstOtaPolicy::gateTable_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("dongle");
    QTest::addColumn<int>("remotes");
    QTest::addColumn<bool>("open");
    QTest::newRow("all, both") << int(Policy::All) << true << 1 << true;
    QTest::newRow("all, no headset") << int(Policy::All) << true << 0 << false;
    QTest::newRow("all, no receiver") << int(Policy::All) << false << 2 << false;
    QTest::newRow("remote only") << int(Policy::RemoteOnly) << false << 1 << true;
    QTest::newRow("remote only, none") << int(Policy::RemoteOnly) << true << 0 << false;
    QTest::newRow("dongle only") << int(Policy::DongleOnly) << true << 0 << true;
    // An unknown mode keeps the gate closed even with both kinds online, so a bad value cannot
    // start an update.
    QTest::newRow("unknown mode") << 9 << true << 3 << false;
}

void TstOtaPolicy::gateTable()
{
    QFETCH(int, mode);
    QFETCH(bool, dongle);
    QFETCH(int, remotes);
    QFETCH(bool, open);
    QCOMPARE(Policy::isGateSatisfied(static_cast<Policy::Mode>(mode), dongle, remotes), open);
    bool d = false;
    int r = -1;
    QCOMPARE(countOnlineClients({client(2), client(0), client(5)}, &d, &r), 2);
    QVERIFY(d);
    // Both outputs may be null when the caller needs just the returned count, and an empty list
    // counts as zero.
    QCOMPARE(countOnlineClients({}, nullptr, nullptr), 0);
}

QTEST_GUILESS_MAIN(TstOtaPolicy)
#include "tst_OtaPolicy.moc"
