// Headset and receiver updates end to end: the exported C functions, the
// real I/O thread and the simulated receiver beneath the HID layer.
#include "CorantTestSupport.h"

#include "libcorant/AuthSettings.h"
#include "libcorant/corant.h"

#include <QtTest>

#include <functional>

using SimReceiver::Fault;

namespace {

constexpr int kHeadset = 1; // shares channel 1 with the receiver's link replies
constexpr int kReceiver = 2;
// Update operation codes, as setUpdateFault and unplugAfter take them and as recorded frames carry
// them in opcode. The answer to a block request has 0xE5, which is written out where it is
// checked.
constexpr std::uint8_t kTargetInfo = 0x03, kSwitch = 0x0B, kFileInfo = 0xE1, kCheck = 0xE2, kEnter = 0xE3,
                       kResult = 0xE6;
// These go to setLinkFault and not to setUpdateFault; the two take separate sets of numbers.
constexpr int kList = 2, kMode = 1, kConnect = 4, kDisconnect = 5;

// Both sides get this key and kAddress: init() hands them to the host through AuthSettings,
// baseConfig() to the simulator. Tests make a handshake fail by changing the simulator's key
// alone.
const Corant::Block16 kKey{{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
                            0xF0, 0x0F}};
const Corant::Address6 kAddress{{0xC0, 0xFF, 0xEE, 0x12, 0x34, 0x56}};

// Takes the callbacks of one update run. The library hands back the user pointer u, which table()
// sets to this object, and the static functions cast it back. There is no lock, so the vectors are
// for reading only once the executor has been destroyed, as the update helpers do.
struct Recorder
{
    std::vector<std::string> finals; // "finish" or "error <code> <message>"
    std::vector<int> progress;
    int starts = 0;

    static void start(void *u) { ++static_cast<Recorder *>(u)->starts; }
    static void finish(void *u) { static_cast<Recorder *>(u)->finals.push_back("finish"); }
    static void progressed(void *u, int p, int total)
    {
        // QCOMPARE returns from the callback when it fails, so a step on another scale than 100 is
        // not recorded.
        QCOMPARE(total, 100);
        static_cast<Recorder *>(u)->progress.push_back(p);
    }
    static void error(void *u, int code, const char *message)
    {
        static_cast<Recorder *>(u)->finals.push_back("error " + std::to_string(code) + " " + message);
    }
    // The table keeps a bare pointer to this object, so the Recorder must stay in place until the
    // executor is gone. The three null slots are callbacks these tests do not follow.
    OtaCallbacks table() { return OtaCallbacks{this, start, finish, nullptr, progressed, nullptr, nullptr, error}; }

    // Equal neighbours pass: progress may repeat a value but not fall back.
    bool progressIsOrdered() const { return std::is_sorted(progress.begin(), progress.end()); }
    // True if the points occur in progress in this order, whatever lies between them. One forward
    // scan is enough: with progress 0, 1, 2, 3, 48 the points {3, 48} match, while {3, 4} get
    // stuck at the second point and give false. An empty list of points is met by any progress.
    bool passesThrough(std::vector<int> points) const
    {
        std::size_t at = 0;
        for (int p : progress)
            if (at < points.size() && p == points[at])
                ++at;
        return at == points.size();
    }
};

// Fills the image from a linear congruential generator with a fixed start value, so each run sees
// the same bytes and a block sent from the wrong offset shows up as a difference. The byte comes
// from bits 16 to 23, as the low bits of such a generator repeat after short cycles. The unsigned
// multiplication may wrap, which is well defined.
std::vector<std::uint8_t> makeImage(std::size_t n)
{
    std::vector<std::uint8_t> image(n);
    std::uint32_t x = 0x1234567;
    for (auto &b : image) {
        x = x * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return image;
}

// Gives the common starting point that tests alter before start(). The headset and the receiver
// get copies of the same target, so both announce the image's size and ask for blocks of 494 until
// a test changes one of them.
SimReceiver::Config baseConfig(std::size_t imageSize)
{
    SimReceiver::Config c;
    c.authKey = kKey;
    c.authAddress = kAddress;
    // The second field says whether the headset is online: read_online_device lists ids 1 and 3,
    // but not 5.
    c.headsets.push_back({kHeadset, true, false, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, "Alpha"});
    c.headsets.push_back({3, true, true, {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6}, std::string(255, 'n')});
    c.headsets.push_back({5, false, false, {}, "Offline"});
    SimReceiver::UpdateTarget t;
    t.imageSize = static_cast<std::uint32_t>(imageSize);
    // Names the slice from byte 16 up to but not including byte 24, which headsetUpdate expects in
    // the permission check.
    t.fileInfoOffset = 16;
    t.fileInfoLength = 8;
    t.plan.blockSizes = {494};
    c.targets[kHeadset] = t;
    c.targets[kReceiver] = t;
    return c;
}

} // namespace

// The tests follow one path: adapt a config, build the simulator with start(), arm faults on it if
// wanted, then call the exported functions. Results are judged from both ends, by the callbacks a
// recorder object collected and by what the simulator in m_rx received. updateHeadset,
// updateReceiver and runPostStage each open and destroy their own executor, so the state that
// lasts from one run to the next is in the simulator and in AuthSettings.
class TstCorantUpdates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readOnlineDeviceListsClients();
    void readOnlineDeviceWithNobodyOnline();
    void headsetUpdate_data();
    void headsetUpdate();
    void headsetErrors_data();
    void headsetErrors();
    void receiverTwoStages();
    void receiverStartingInPostMode();
    void receiverOneStage();
    void receiverErrors_data();
    void receiverErrors();
    void interruptedUpdatesComplete_data();
    void interruptedUpdatesComplete();

private:
    void start(SimReceiver::Config config);
    Recorder updateHeadset(int clientId, bool authBefore, bool authAfter);
    Recorder updateReceiver(bool &requiresPostStep, bool authBefore = true, bool authPost = true);
    Recorder runPostStage(bool authPost = true);
    std::string postModePath();
    void expectImage(int channel, int pass);

    // m_rx works on this environment's backend, so it is declared after it and destroyed before
    // it; cleanup() keeps the same order.
    std::unique_ptr<CorantTest::SimEnvironment> m_env;
    std::unique_ptr<SimReceiver::SimReceiver> m_rx;
    // The one image serves for the loader pass and the main pass alike, so expectImage compares
    // both with it.
    std::vector<std::uint8_t> m_image = makeImage(5000);
};

// Runs before each test function and each data row. The receiver is not built here, because its
// config is moved into it and the tests differ in that config.
void TstCorantUpdates::init()
{
    m_env = std::make_unique<CorantTest::SimEnvironment>();
    Corant::AuthSettings s;
    s.key = kKey;
    s.address = kAddress;
    Corant::AuthSettings::setCurrent(s);
}

void TstCorantUpdates::cleanup()
{
    m_rx.reset();
    m_env.reset();
    // The settings are static and would outlast the test, so they are cleared for the next one.
    Corant::AuthSettings::setCurrent(std::nullopt);
}

void TstCorantUpdates::start(SimReceiver::Config config)
{
    m_rx = std::make_unique<SimReceiver::SimReceiver>(m_env->backend, std::move(config));
}

// Runs one headset update to its end. The task may use r, table and m_image through the pointers
// it was given, so the executor has to be destroyed before r is returned. If the path cannot be
// opened, the Recorder comes back empty, with starts at 0 and no entry in finals, which the
// callers' checks reject.
Recorder TstCorantUpdates::updateHeadset(int clientId, bool authBefore, bool authAfter)
{
    Recorder r;
    ExecutorHandle h = CreateExecutorHandle(m_rx->devicePath().c_str());
    if (!h)
        return r;
    OtaCallbacks table = r.table();
    ota_update_client(h, clientId, m_image.data(), static_cast<int>(m_image.size()), authBefore, authAfter, &table);
    runAllTask(h);
    DestroyExecutorHandle(h);
    return r;
}

// Works as updateHeadset does, with one more pointer handed out: the task writes through the
// address of requiresPostStep, so the caller's bool must live until this returns. A true flag
// together with empty finals means that runPostStage has to follow.
Recorder TstCorantUpdates::updateReceiver(bool &requiresPostStep, bool authBefore, bool authPost)
{
    Recorder r;
    ExecutorHandle h = CreateExecutorHandle(m_rx->devicePath().c_str());
    if (!h)
        return r;
    OtaCallbacks table = r.table();
    ota_update_dongle(h, kReceiver, m_image.data(), static_cast<int>(m_image.size()), authBefore, authPost, &table,
                      &requiresPostStep);
    runAllTask(h);
    DestroyExecutorHandle(h);
    return r;
}

// Asks twice: a call with a null array yields the number of interfaces, the second fills an array
// of that size. If the second count differs, nothing is searched and the result is empty, just as
// when no path has the hint.
std::string TstCorantUpdates::postModePath()
{
    // As the coordination finds it: the listed path that holds the post-mode hint.
    const int n = iterAllHidDevice(nullptr);
    // std::max keeps a negative count from turning into a huge vector size.
    std::vector<HidInterfaceInfo> items(static_cast<std::size_t>(std::max(n, 0)));
    std::string found;
    if (iterAllHidDevice(items.data()) == n)
        for (const auto &i : items)
            if (QByteArray(i.devicePath).toLower().contains("vid_3654"))
                found = i.devicePath;
    // found is a string of its own by now, so the entries can be released.
    DestroyDeviceInfo(items.data(), n);
    return found;
}

// Opens the receiver under its post-mode path and runs the second stage alone. With no such path,
// as after unplug(), it returns an empty Recorder, which interruptedUpdatesComplete counts on.
Recorder TstCorantUpdates::runPostStage(bool authPost)
{
    Recorder r;
    const std::string path = postModePath();
    ExecutorHandle h = path.empty() ? nullptr : CreateExecutorHandle(path.c_str());
    if (!h)
        return r;
    OtaCallbacks table = r.table();
    const TaskReference ref = ota_update_dongle_single_post(h, kReceiver, m_image.data(),
                                                            static_cast<int>(m_image.size()), authPost, &table);
    // The tests expect a null reference. Any other is noted as one more entry in finals, so that
    // the callers' checks of that list fail.
    if (ref)
        r.finals.push_back("the post stage handed back a task");
    runAllTask(h);
    DestroyExecutorHandle(h);
    return r;
}

// Pass 0 is the loader's, pass 1 the main one. The bytes alone are not enough: the pass must also
// have been completed. A failed QVERIFY marks the test as failed but returns only from this
// helper, so the caller runs on.
void TstCorantUpdates::expectImage(int channel, int pass)
{
    QVERIFY(m_rx->completedPasses(channel, pass) > 0);
    QVERIFY(m_rx->received(channel, pass) == m_image);
}

namespace {

struct OnlineResult
{
    int calls = 0;
    std::vector<ClientInfoEntry> entries;
    bool nullWhenEmpty = false;

    static void refresh(void *u, int count, const ClientInfoEntry *e)
    {
        auto *self = static_cast<OnlineResult *>(u);
        ++self->calls;
        // Recorded apart from entries, since an empty vector would not tell a null pointer from an
        // empty array.
        self->nullWhenEmpty = count == 0 && e == nullptr;
        // With count 0 and a null pointer the range is empty and just clears the vector.
        self->entries.assign(e, e + count);
    }
};

} // namespace

// Checks the content of the list and then a failed query on the same executor. Entry 0 is the
// receiver, followed by the online headsets in the order of the config.
void TstCorantUpdates::readOnlineDeviceListsClients()
{
    start(baseConfig(m_image.size()));
    OnlineResult result;
    ReadOnlineCallbacks table{&result, nullptr, OnlineResult::refresh, nullptr};
    ExecutorHandle h = CreateExecutorHandle(m_rx->devicePath().c_str());
    QVERIFY(h);
    QVERIFY(read_online_device(h, &table));
    runAllTask(h);
    // The results are read with no waiting, so this relies on runAllTask returning only after the
    // queued task is done.
    QCOMPARE(result.calls, 1);
    QCOMPARE(result.entries.size(), std::size_t(3)); // the receiver and the two online headsets
    QCOMPARE(int(result.entries[0].id), kReceiver);
    QCOMPARE(int(result.entries[1].id), kHeadset);
    QCOMPARE(QByteArray(result.entries[1].name), QByteArray("Alpha"));
    QCOMPARE(result.entries[1].address[0], std::uint8_t(0xA1));
    QCOMPARE(result.entries[1].address[5], std::uint8_t(0xA6));
    QCOMPARE(result.entries[1].supportOta, std::uint8_t(0));
    QCOMPARE(int(result.entries[2].id), 3);
    QCOMPARE(qstrlen(result.entries[2].name), 247u); // a 255-byte name arrives cut, terminated

    // A failed read calls nothing.
    m_rx->setLinkFault(kList, Fault::Malformed);
    // Reset in place: the table still points at this object, so the second run counts into it from
    // 0.
    result = OnlineResult{};
    read_online_device(h, &table);
    runAllTask(h);
    QCOMPARE(result.calls, 0);
    DestroyExecutorHandle(h);
}

// The receiver itself is taken off the list too, or the count would not be 0. An empty list is a
// valid answer and calls back once with a null pointer, unlike a failed query, which makes no
// call.
void TstCorantUpdates::readOnlineDeviceWithNobodyOnline()
{
    SimReceiver::Config c = baseConfig(m_image.size());
    c.listReceiver = false;
    c.headsets = {{4, false, false, {}, "Away"}};
    start(c);
    OnlineResult result;
    ReadOnlineCallbacks table{&result, nullptr, OnlineResult::refresh, nullptr};
    ExecutorHandle h = CreateExecutorHandle(m_rx->devicePath().c_str());
    read_online_device(h, &table);
    runAllTask(h);
    DestroyExecutorHandle(h);
    QCOMPARE(result.calls, 1);
    QVERIFY(result.nullWhenEmpty);
}

// The first three columns choose the course of the update, the other four shape the block requests
// in the simulator's plan.
void TstCorantUpdates::headsetUpdate_data()
{
    QTest::addColumn<bool>("loader");
    QTest::addColumn<bool>("authBefore");
    QTest::addColumn<bool>("authAfter");
    QTest::addColumn<std::vector<std::uint16_t>>("blocks");
    QTest::addColumn<std::uint32_t>("base");
    QTest::addColumn<int>("repeatEvery");
    QTest::addColumn<bool>("notice");

    using V = std::vector<std::uint16_t>;
    QTest::newRow("main pass") << false << false << false << V{494} << 0u << 0 << true;
    QTest::newRow("main pass, authenticated") << false << true << false << V{1006} << 0u << 0 << true;
    QTest::newRow("loader then main") << true << true << true << V{494} << 0u << 0 << true;
    QTest::newRow("loader, no second handshake") << true << false << false << V{4078} << 0u << 0 << true;
    // A base of 200 in an image of 5000 bytes leaves 4800 bytes to compare.
    QTest::newRow("mixed blocks, base and repeats") << false << false << false << V{46, 300, 1006} << 200u << 3
                                                    << true;
    // A base of 9000 lies past the 5000 bytes of the image, so the test compares no bytes and
    // allows no progress between 5 and 98.
    QTest::newRow("base beyond the size") << false << false << false << V{494} << 9000u << 0 << true;
    QTest::newRow("no size notice") << false << false << false << V{494} << 0u << 0 << false;
}

// Runs an update that must succeed and checks callbacks, bytes and progress against the row. The
// progress expected depends on the path: rows with a loader, rows whose transfer can be counted,
// and the rest.
void TstCorantUpdates::headsetUpdate()
{
    QFETCH(bool, loader);
    QFETCH(bool, authBefore);
    QFETCH(bool, authAfter);
    QFETCH(std::vector<std::uint16_t>, blocks);
    QFETCH(std::uint32_t, base);
    QFETCH(int, repeatEvery);
    QFETCH(bool, notice);
    SimReceiver::Config c = baseConfig(m_image.size());
    auto &t = c.targets[kHeadset];
    t.loaderFirst = loader;
    t.plan.blockSizes = blocks;
    t.plan.base = base;
    t.plan.repeatEvery = repeatEvery;
    t.plan.sizeNotice = notice;
    // The permission check gets the slice the file information names.
    t.expectedCheckBytes = SimReceiver::Bytes(m_image.begin() + 16, m_image.begin() + 24);
    start(c);

    const Recorder r = updateHeadset(kHeadset, authBefore, authAfter);
    QCOMPARE(r.starts, 1);
    QCOMPARE(r.finals, std::vector<std::string>{"finish"});
    QVERIFY(r.progressIsOrdered());
    QCOMPARE(r.progress.back(), 100);
    // With a base of 0 the whole image must have arrived. With a base inside the image only the
    // bytes from there to the end are compared.
    if (base == 0) {
        expectImage(kHeadset, 1);
    } else if (base < m_image.size()) {
        const auto got = m_rx->received(kHeadset, 1);
        QVERIFY(std::equal(got.begin() + base, got.end(), m_image.begin() + base));
    }
    if (loader) {
        expectImage(kHeadset, 0);
        // The loader's pass takes the scale up to 39. The steps between the two passes then go one
        // by one, and 46 is asked for only with a second handshake.
        std::vector<int> points{0, 1, 2, 3, 39, 40, 41, 42, 43, 44, 45};
        if (authAfter)
            points.push_back(46);
        for (int p : {47, 48, 98, 99, 100})
            points.push_back(p);
        QVERIFY(r.passesThrough(points));
        QVERIFY(!r.passesThrough({3, 4})); // the main pass starts at 48
    } else if (base < m_image.size() && notice) {
        // Without a loader the main transfer has the range from 4 to 98 instead of 48 to 98.
        QVERIFY(r.passesThrough({0, 1, 2, 3, 4, 98, 99, 100}));
    } else {
        // Nothing to count: the transfer reports its start at most, no steps.
        for (int p : r.progress)
            QVERIFY(p <= 4 || p >= 99);
    }
    if (authBefore)
        QVERIFY(m_rx->authPassed(kHeadset));
}

// Each row names the one final callback expected. setup changes the config before the simulator
// exists, knob acts on the simulator once it is built, and a row may use both. Some rows expect
// "finish": unusual replies that must not count as failures.
void TstCorantUpdates::headsetErrors_data()
{
    QTest::addColumn<std::function<void(SimReceiver::Config &)>>("setup");
    QTest::addColumn<std::function<void(SimReceiver::SimReceiver &)>>("knob");
    QTest::addColumn<int>("clientId");
    QTest::addColumn<bool>("authBefore");
    QTest::addColumn<bool>("authAfter");
    QTest::addColumn<QString>("expected");

    using Setup = std::function<void(SimReceiver::Config &)>;
    using Knob = std::function<void(SimReceiver::SimReceiver &)>;
    const Setup plain = [](SimReceiver::Config &) {};
    const Setup loader = [](SimReceiver::Config &c) { c.targets[kHeadset].loaderFirst = true; };
    const Knob none = [](SimReceiver::SimReceiver &) {};
    // Captures by value, because the returned function is stored in the table and called after
    // this one has returned. skip lets that many requests with the same opcode through first:
    // kTargetInfo with skip 1 spares the query before the loader and hits the one after the
    // reconnection.
    const auto update = [](std::uint8_t op, Fault f, int skip = 0) {
        return Knob([=](SimReceiver::SimReceiver &rx) { rx.setUpdateFault(op, f, 1, skip); });
    };
    const auto link = [](int op, Fault f, int skip = 0) {
        return Knob([=](SimReceiver::SimReceiver &rx) { rx.setLinkFault(op, f, 1, skip); });
    };
    // Changes the simulator's key while the host keeps kKey. authBefore and authAfter decide which
    // handshake runs into it.
    const Knob wrongKey = [](SimReceiver::SimReceiver &rx) { rx.setAuthKey(Corant::Block16{}); };

    // The texts are compared letter by letter, so the underscores count: no_client_found stands
    // for a list query that failed, no client found for a list that lacks the client or shows it
    // offline.
    QTest::newRow("list query fails") << plain << link(kList, Fault::Drop) << kHeadset << false << false
                                      << "error 1 no_client_found";
    QTest::newRow("headset not listed") << plain << none << 7 << false << false << "error 1 no client found";
    QTest::newRow("headset offline") << plain << none << 5 << false << false << "error 1 no client found";
    // Ids above 15 do not fit the channel field. Cut to four bits, 17 would become 1, which is
    // kHeadset and online, so the id must be refused and not masked.
    QTest::newRow("id beyond the channel field") << plain << none << 17 << false << false
                                                 << "error 1 no client found";
    QTest::newRow("handshake fails") << plain << wrongKey << kHeadset << true << false << "error 2 auth failed";
    QTest::newRow("target info") << plain << update(kTargetInfo, Fault::Drop) << kHeadset << false << false
                                 << "error 3 client error";
    QTest::newRow("file info") << plain << update(kFileInfo, Fault::ShortPayload) << kHeadset << false << false
                               << "error 3 client_error";
    // 4996 plus the length of 8 ends at 5004, four bytes past the image.
    QTest::newRow("file info beyond the image")
        << Setup([](SimReceiver::Config &c) { c.targets[kHeadset].fileInfoOffset = 4996; }) << none << kHeadset
        << false << false << "error 3 client_error";
    // With a length of 0 no image byte is needed, so even an offset of 70000 is accepted and the
    // check carries the single byte 0x02.
    QTest::newRow("empty slice past the image end: the status byte alone")
        << Setup([](SimReceiver::Config &c) {
               c.targets[kHeadset].fileInfoOffset = 70000;
               c.targets[kHeadset].fileInfoLength = 0;
               c.targets[kHeadset].expectedCheckBytes = SimReceiver::Bytes{0x02};
           })
        << none << kHeadset << false << false << "finish";
    QTest::newRow("permission check") << plain << update(kCheck, Fault::WrongSn) << kHeadset << false << false
                                      << "error 3 client error";
    QTest::newRow("refused") << Setup([](SimReceiver::Config &c) { c.targets[kHeadset].verdict = 1; }) << none
                             << kHeadset << false << false << "error 4 not allow";
    QTest::newRow("loader transfer")
        << Setup([](SimReceiver::Config &c) {
               c.targets[kHeadset].loaderFirst = true;
               c.targets[kHeadset].plan.stopAfterBlocks = 2;
           })
        << none << kHeadset << false << false << "error 3 client error";
    QTest::newRow("loader block beyond the image")
        << Setup([](SimReceiver::Config &c) {
               c.targets[kHeadset].loaderFirst = true;
               c.targets[kHeadset].plan.outOfImageAfter = 1;
           })
        << none << kHeadset << false << false << "error 3 client error";
    QTest::newRow("loader result") << loader << update(kResult, Fault::Drop) << kHeadset << false << false
                                   << "error 3 client error";
    QTest::newRow("loader status")
        << Setup([](SimReceiver::Config &c) {
               c.targets[kHeadset].loaderFirst = true;
               c.targets[kHeadset].loaderStatus = 0x33;
           })
        << none << kHeadset << false << false << "error 1 failed to update loader";
    QTest::newRow("loader finished the update")
        << Setup([](SimReceiver::Config &c) {
               c.targets[kHeadset].loaderFirst = true;
               c.targets[kHeadset].loaderStatus = 9;
           })
        << none << kHeadset << false << false << "finish";
    QTest::newRow("switch mode") << loader << update(kSwitch, Fault::WrongSn) << kHeadset << false << false
                                 << "error 3 switch mode error";
    // The first list query looks up the client. skip 1 lets it pass, so the failure falls on the
    // wait for the headset to leave.
    QTest::newRow("list fails while leaving") << loader << link(kList, Fault::Drop, 1) << kHeadset << false << false
                                              << "error 1 failed to read client";
    QTest::newRow("connect") << loader << link(kConnect, Fault::Malformed) << kHeadset << false << false
                             << "error 3 connect";
    QTest::newRow("never comes back")
        << Setup([](SimReceiver::Config &c) {
               c.targets[kHeadset].loaderFirst = true;
               c.neverRejoin = true;
           })
        << none << kHeadset << false << false << "error 1 failed to reconnect client";
    // Rejoining takes three polls, and three list queries are let through, so the fourth fails
    // while the host still waits for the headset.
    QTest::newRow("list fails while coming back")
        << Setup([](SimReceiver::Config &c) {
               c.targets[kHeadset].loaderFirst = true;
               c.rejoinAfterPolls = 3;
           })
        << link(kList, Fault::Drop, 3) << kHeadset << false << false << "error 1 failed to read client";
    // The first handshake is turned off, so the wrong key is met only after the reconnection.
    QTest::newRow("second handshake") << loader << wrongKey << kHeadset << false << true << "error 3 auth";
    QTest::newRow("target info after reconnection") << loader << update(kTargetInfo, Fault::Drop, 1) << kHeadset
                                                    << false << false << "error 3 query";
    QTest::newRow("nothing left after the loader")
        << Setup([](SimReceiver::Config &c) {
               c.targets[kHeadset].loaderFirst = true;
               c.targets[kHeadset].finishedAfterLoader = true;
           })
        << none << kHeadset << false << false << "finish";
    QTest::newRow("enter update") << plain << update(kEnter, Fault::Drop) << kHeadset << false << false
                                  << "error 3 enter update";
    QTest::newRow("main transfer")
        << Setup([](SimReceiver::Config &c) { c.targets[kHeadset].plan.responseInsteadOfRequest = true; }) << none
        << kHeadset << false << false << "error 3 update file";
    QTest::newRow("main block beyond the image")
        << Setup([](SimReceiver::Config &c) { c.targets[kHeadset].plan.outOfImageAfter = 3; }) << none << kHeadset
        << false << false << "error 3 update file";
    // Announces 5100 bytes against the 5000 handed over. headsetErrors also checks that the host
    // answers no block request in this case.
    QTest::newRow("image shorter than announced")
        << Setup([](SimReceiver::Config &c) { c.targets[kHeadset].imageSize += 100; }) << none << kHeadset << false
        << false << "error 3 update file";
    QTest::newRow("main result") << plain << update(kResult, Fault::Drop) << kHeadset << false << false
                                 << "error 3 query";
    QTest::newRow("status 0x05") << Setup([](SimReceiver::Config &c) { c.targets[kHeadset].mainStatus = 0x05; })
                                 << none << kHeadset << false << false << "error 3 update failed: status 0x05";
    QTest::newRow("status 0x1f") << Setup([](SimReceiver::Config &c) { c.targets[kHeadset].mainStatus = 0x1F; })
                                 << none << kHeadset << false << false << "error 3 update failed: status 0x1f";
    QTest::newRow("disconnect") << plain << link(kDisconnect, Fault::Drop) << kHeadset << false << false
                                << "error 3 failed to disconnect";
    // The same setting as in "never comes back" but without a loader, so here it is the wait after
    // the main pass that fails.
    QTest::newRow("not back after the update")
        << Setup([](SimReceiver::Config &c) { c.neverRejoin = true; }) << none << kHeadset << false << false
        << "error 1 failed to reconnect client";
}

// setup has to run before start(), which moves the config into the simulator, and knob after it,
// because it needs m_rx.
void TstCorantUpdates::headsetErrors()
{
    QFETCH(std::function<void(SimReceiver::Config &)>, setup);
    QFETCH(std::function<void(SimReceiver::SimReceiver &)>, knob);
    QFETCH(int, clientId);
    QFETCH(bool, authBefore);
    QFETCH(bool, authAfter);
    QFETCH(QString, expected);
    SimReceiver::Config c = baseConfig(m_image.size());
    setup(c);
    start(c);
    knob(*m_rx);
    const Recorder r = updateHeadset(clientId, authBefore, authAfter);
    QCOMPARE(r.starts, 1);
    QCOMPARE(r.finals, std::vector<std::string>{expected.toStdString()}); // exactly one final callback
    QVERIFY(r.progressIsOrdered());

    // Nothing from outside the image went out, and a bad id sent nothing at all.
    for (const auto &f : m_rx->recorded())
        if (f.update && f.update->opcode == 0xE5 && !f.update->command)
            QVERIFY(f.update->payload.size() <= m_image.size());
    if (clientId > 15)
        QVERIFY(m_rx->recorded().empty());
    // The row is found by its name, so renaming it in headsetErrors_data alone would drop this
    // check without any failure. The same holds for the check below.
    if (QTest::currentDataTag() == QByteArray("image shorter than announced")) {
        for (const auto &f : m_rx->recorded())
            QVERIFY(!(f.update && f.update->opcode == 0xE5 && !f.update->command)); // no block answered
    }
    if (QTest::currentDataTag() == QByteArray("file info beyond the image")) {
        for (const auto &f : m_rx->recorded())
            QVERIFY(!(f.update && f.update->opcode == kCheck));
    }
}

// The receiver's loader pass ends in a restart under a new path, so one executor cannot see the
// update through. The first stage sets requiresPostStep and makes no final callback; the second
// opens the new path through runPostStage.
void TstCorantUpdates::receiverTwoStages()
{
    SimReceiver::Config c = baseConfig(m_image.size());
    c.targets[kReceiver].loaderFirst = true;
    c.targets[kReceiver].plan.blockSizes = {1006};
    start(c);
    const std::string firstPath = m_rx->devicePath();
    bool requiresPostStep = false;
    const Recorder stage1 = updateReceiver(requiresPostStep);
    QCOMPARE(stage1.starts, 1);
    QVERIFY(stage1.finals.empty()); // handed over to the post stage
    QVERIFY(requiresPostStep);
    QCOMPARE(stage1.progress.back(), 40);
    expectImage(kReceiver, 0);
    QTRY_COMPARE(m_rx->reenumerations(), 1); // it restarts a moment after the switch
    QVERIFY(m_rx->devicePath() != firstPath);

    const Recorder stage2 = runPostStage();
    QCOMPARE(stage2.starts, 0);
    QCOMPARE(stage2.finals, std::vector<std::string>{"finish"});
    // The second stage passes 39 although the first ended at 40, so the order is checked within
    // each Recorder and not across the two.
    QVERIFY(stage2.passesThrough({39, 40, 98, 99, 100}));
    QVERIFY(stage2.progressIsOrdered());
    expectImage(kReceiver, 1);
    // The final command has no answer: the device may still be handling it when the
    // host reports the finish.
    QTRY_COMPARE(m_rx->mode(), std::uint8_t(0)); // restarted into the new firmware
}

// In mode 1 the receiver is past its loader already, so a single updateReceiver call does the
// rest: the progress has no 1 in it, the flag stays false and no post stage follows.
void TstCorantUpdates::receiverStartingInPostMode()
{
    SimReceiver::Config c = baseConfig(m_image.size());
    c.mode = 1;
    start(c);
    bool requiresPostStep = false;
    const Recorder r = updateReceiver(requiresPostStep, true, false);
    QCOMPARE(r.starts, 1);
    QCOMPARE(r.finals, std::vector<std::string>{"finish"});
    QVERIFY(!requiresPostStep);
    QVERIFY(r.passesThrough({0, 39, 40, 98, 99, 100}));
    QVERIFY(!r.passesThrough({1}));
    expectImage(kReceiver, 1);
}

void TstCorantUpdates::receiverOneStage()
{
    start(baseConfig(m_image.size()));
    // Starts as true, so that the check below shows the task wrote false and did not just leave
    // the flag alone.
    bool requiresPostStep = true;
    const Recorder r = updateReceiver(requiresPostStep);
    QCOMPARE(r.finals, std::vector<std::string>{"finish"});
    QVERIFY(!requiresPostStep); // cleared when the main pass begins
    QVERIFY(r.passesThrough({0, 1, 2, 3, 4, 98, 99, 100}));
    QVERIFY(m_rx->authPassed(kReceiver));
    expectImage(kReceiver, 1);
}

// keepsFlag tells whether requiresPostStep, set to true beforehand, is still true at the end. It
// is false for failures from the main pass on, since the flag is cleared when that pass begins.
// The post rows do not use it.
void TstCorantUpdates::receiverErrors_data()
{
    QTest::addColumn<bool>("postMode");
    QTest::addColumn<std::function<void(SimReceiver::SimReceiver &)>>("knob");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("keepsFlag");

    using Knob = std::function<void(SimReceiver::SimReceiver &)>;
    const auto update = [](std::uint8_t op, Fault f) {
        return Knob([=](SimReceiver::SimReceiver &rx) { rx.setUpdateFault(op, f); });
    };
    // Changes the receiver's target on the simulator already built, as this table has no setup
    // column.
    const auto target = [](std::function<void(SimReceiver::UpdateTarget &)> change) {
        return Knob([=](SimReceiver::SimReceiver &rx) { rx.mutateTarget(kReceiver, change); });
    };
    // This row and the next two make one query fail in three ways, each with its own text: no
    // reply, a malformed reply, and a command that could not be written.
    QTest::newRow("mode query unanswered") << false << Knob([](SimReceiver::SimReceiver &rx) {
        rx.setLinkFault(kMode, Fault::Drop);
    }) << "error 3 command timeout" << true;
    QTest::newRow("mode query malformed") << false << Knob([](SimReceiver::SimReceiver &rx) {
        rx.setLinkFault(kMode, Fault::Malformed);
    }) << "error 3 invalid reply" << true;
    QTest::newRow("mode query not written") << false << Knob([](SimReceiver::SimReceiver &rx) {
        rx.setWriteStalled(true);
    }) << "error 3 command write failed" << true;
    QTest::newRow("handshake") << false << Knob([](SimReceiver::SimReceiver &rx) { rx.setAuthKey({}); })
                               << "error 2 auth failed" << true;
    QTest::newRow("target info") << false << update(kTargetInfo, Fault::Drop) << "error 3 query" << true;
    // The slice starts at byte 16 and has 6000 bytes, so it ends at 6016, past the 5000 of the
    // image.
    QTest::newRow("file info beyond the image")
        << false << target([](SimReceiver::UpdateTarget &t) { t.fileInfoLength = 6000; }) << "error 3 query" << true;
    QTest::newRow("refused") << false << target([](SimReceiver::UpdateTarget &t) { t.verdict = 2; })
                             << "error 4 not allow" << true;
    // loaderFirst is needed for the update to reach the mode switch at all.
    QTest::newRow("switch mode") << false << Knob([](SimReceiver::SimReceiver &rx) {
        rx.mutateTarget(kReceiver, [](SimReceiver::UpdateTarget &t) { t.loaderFirst = true; });
        rx.setUpdateFault(kSwitch, Fault::AsCommand);
    }) << "error 3 switch mode" << true;
    QTest::newRow("main transfer") << false << target([](SimReceiver::UpdateTarget &t) { t.plan.stopAfterBlocks = 1; })
                                   << "error 3 dongle read file" << false;
    // The receiver's text pads the status with a space, 0x 5, where the headset's has a zero,
    // 0x05. A two-digit status such as 0x1f looks the same in both.
    QTest::newRow("status 0x05") << false << target([](SimReceiver::UpdateTarget &t) { t.mainStatus = 5; })
                                 << "error 3 update failed: status 0x 5" << false;
    // The post stage reports each of its failures too.
    QTest::newRow("post: handshake") << true << Knob([](SimReceiver::SimReceiver &rx) { rx.setAuthKey({}); })
                                     << "error 3 auth" << true;
    QTest::newRow("post: target info") << true << update(kTargetInfo, Fault::Drop) << "error 3 query" << true;
    QTest::newRow("post: enter update") << true << update(kEnter, Fault::Drop) << "error 3 enter update" << true;
    QTest::newRow("post: transfer") << true << target([](SimReceiver::UpdateTarget &t) { t.plan.outOfImageAfter = 0; })
                                    << "error 3 dongle read file" << true;
    QTest::newRow("post: result") << true << update(kResult, Fault::Drop) << "error 3 read result" << true;
    QTest::newRow("post: status 0x1f") << true << target([](SimReceiver::UpdateTarget &t) { t.mainStatus = 0x1F; })
                                       << "error 3 update failed: status 0x1f" << true;
}

// Post rows run only the second stage, which reports no start, and return early. The others go
// through updateReceiver and compare the flag as well.
void TstCorantUpdates::receiverErrors()
{
    QFETCH(bool, postMode);
    QFETCH(std::function<void(SimReceiver::SimReceiver &)>, knob);
    QFETCH(QString, expected);
    QFETCH(bool, keepsFlag);
    SimReceiver::Config c = baseConfig(m_image.size());
    // Mode 1 puts the receiver under its post-mode path from the beginning, where runPostStage
    // looks for it.
    c.mode = postMode ? 1 : 0;
    start(c);
    knob(*m_rx);
    if (postMode) {
        const Recorder r = runPostStage(true);
        QCOMPARE(r.starts, 0);
        QCOMPARE(r.finals, std::vector<std::string>{expected.toStdString()});
        return;
    }
    bool requiresPostStep = true; // a value the task must leave alone before its main pass
    const Recorder r = updateReceiver(requiresPostStep, true, true);
    QCOMPARE(r.starts, 1);
    QCOMPARE(r.finals, std::vector<std::string>{expected.toStdString()});
    QCOMPARE(requiresPostStep, keepsFlag);
}

// where selects the branch in the test, so a new value needs its own code there; the row names
// serve only the reader.
void TstCorantUpdates::interruptedUpdatesComplete_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("headset: during the loader transfer") << "loader";
    QTest::newRow("headset: after the mode switch") << "switch";
    QTest::newRow("headset: during the main transfer") << "main";
    QTest::newRow("receiver: between its stages") << "stages";
    QTest::newRow("receiver: during the post transfer") << "post";
}

// Cuts an update off at the given point, plugs the device in again and demands that a plain second
// run ends with "finish". The simulator lives through both runs, so the second meets whatever
// state the first left behind.
void TstCorantUpdates::interruptedUpdatesComplete()
{
    QFETCH(QString, where);
    SimReceiver::Config c = baseConfig(m_image.size());
    c.targets[kHeadset].loaderFirst = true;
    c.targets[kReceiver].loaderFirst = true;
    if (where == "loader" || where == "main")
        c.targets[kHeadset].plan.unplugAfterBlocks = 3;
    start(c);

    if (where == "stages" || where == "post") {
        bool requiresPostStep = false;
        // The first stage must hand over without a final callback, or the interruption below would
        // not come after it.
        QCOMPARE(updateReceiver(requiresPostStep).finals.size(), std::size_t(0));
        QVERIFY(requiresPostStep);
        QTRY_COMPARE(m_rx->reenumerations(), 1);
        // Unplugged between the stages, the receiver has no path and runPostStage makes no
        // callback. Unplugged during the transfer, it was opened already, so the run must report
        // one final.
        if (where == "stages") {
            m_rx->unplug();
            QVERIFY(runPostStage().finals.empty()); // nothing to open
        } else {
            m_rx->mutateTarget(kReceiver, [](SimReceiver::UpdateTarget &t) { t.plan.unplugAfterBlocks = 2; });
            QCOMPARE(runPostStage().finals.size(), std::size_t(1));
        }
        m_rx->replug();
        // A second run finds the receiver in its post mode and finishes inline.
        requiresPostStep = false;
        const Recorder again = updateReceiver(requiresPostStep);
        QCOMPARE(again.finals, std::vector<std::string>{"finish"});
        expectImage(kReceiver, 1);
        return;
    }

    if (where == "switch")
        m_rx->unplugAfter(kSwitch);
    // The -1 takes back the unplugging set above, so that a whole run goes through before the
    // count of 3 is armed for the next one.
    if (where == "main") {
        // The plug comes out in the main pass, not in the loader's.
        m_rx->mutateTarget(kHeadset, [](SimReceiver::UpdateTarget &t) { t.plan.unplugAfterBlocks = -1; });
        const Recorder first = updateHeadset(kHeadset, true, true);
        QCOMPARE(first.finals, std::vector<std::string>{"finish"});
        m_rx->mutateTarget(kHeadset, [](SimReceiver::UpdateTarget &t) { t.plan.unplugAfterBlocks = 3; });
    }
    const Recorder first = updateHeadset(kHeadset, true, true);
    QCOMPARE(first.finals.size(), std::size_t(1));
    // The error text depends on where the plug came out, so the test asks only for a single final
    // that is not "finish".
    QVERIFY(first.finals[0] != "finish");
    m_rx->replug();
    const Recorder second = updateHeadset(kHeadset, true, true);
    QCOMPARE(second.finals, std::vector<std::string>{"finish"});
    expectImage(kHeadset, 1);
}

// The tests need no GUI, so main is built on QCoreApplication. The include after it brings in the
// moc output, which a Q_OBJECT class declared in a source file needs.
QTEST_GUILESS_MAIN(TstCorantUpdates)
#include "tst_CorantUpdates.moc"
