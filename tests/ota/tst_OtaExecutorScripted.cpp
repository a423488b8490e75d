// The binding to libcorant and the runs' verdicts in the cases only the
// scripted stand-in of the C interface can produce: tasks ending without a
// final callback, errors with null texts, odd client lists, a list that
// changes between the count and the fill call, handlers that throw.
#include "ScriptedCorant.h"

#include "ota/engine/OtaExecutor.h"
#include "ota/engine/OtaSessionRunner.h"
#include "ota/engine/OtaUpgradeManager.h"

#include <QtTest>

#include <stdexcept>

using namespace OtaModule;
namespace SC = ScriptedCorant;

namespace {

// Its ids contain the targetHint used by config(), which makes this interface index 0 of the
// matched devices.
const std::string kPath = "/dev/hidraw-s0#vid_0124&pid_ef01&mi_03";

// The content depends on the length alone, so a test can compare what arrived with a fresh call.
// Values wrap at 256: index 37 gives 259, stored as 3.
std::vector<std::uint8_t> image(std::size_t n = 64)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(i * 7);
    return v;
}

struct Lines
{
    std::vector<std::string> lines;
    LogFn sink()
    {
        return [this](const std::string &l) { lines.push_back(l); };
    }
    bool has(const std::string &text) const
    {
        // Whole lines are compared, so a caller must give the complete text, not a part of it.
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

// The folder does not exist, so images can come only from the prepared ones. Two reopen attempts 1
// ms apart let a missing post-mode device fail quickly.
OtaUpgradeConfig config()
{
    OtaUpgradeConfig c;
    c.targetHint = "vid_0124&pid_ef01";
    c.firmwareDir = "__no_such_folder__";
    c.postModeReopenAttempts = 2;
    c.postModeReopenIntervalMs = 1;
    return c;
}

} // namespace

// The scripted library is shared by all tests, so behaviours and interfaces set in one would reach
// the next without init().
class TstOtaExecutorScripted : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before each data row. The reset has
    // to come first, as it would otherwise wipe the interface and the keys set after it.
    void init()
    {
        SC::reset();
        SC::addInterface(kPath);
        SC::script().postModeKeys = {"pid_0201"}; // the receiver's post-mode ids
    }

    void runWhileClosed();
    void firstErrorOfTwoTasksFailsTheRun();
    void handlerExceptionsBecomeFailures_data();
    void handlerExceptionsBecomeFailures();
    void errorWithNullTextAndEmptySlot();
    void clientListShapes_data();
    void clientListShapes();
    void submitRefusals();
    void reopenDropsQueuedTasks();
    void enumerationCountMismatch();
    void silentEndIsAFailure_data();
    void silentEndIsAFailure();
    void silentEndThroughTheRunner();
    void receiverRunFailures_data();
    void receiverRunFailures();
    void throwingLogSinkStaysInside();
};

// A run without a handle fails with error code 0 and without the callback flag. A caller must
// therefore test ok and not take a code of 0 for success.
void TstOtaExecutorScripted::runWhileClosed()
{
    OtaExecutor e;
    const OtaExecutor::RunResult r = e.runAllTasks();
    QVERIFY(!r.ok);
    QVERIFY(!r.callbackFailed);
    QCOMPARE(r.errorCode, 0);
    QCOMPARE(r.errorMessage, std::string("executor handle is null"));
}

void TstOtaExecutorScripted::firstErrorOfTwoTasksFailsTheRun()
{
    // The behaviours are used in submit order: the first task fails with code 3, the second
    // finishes.
    SC::script().updates = {SC::fails(3, "client error"), SC::finishes()};
    OtaExecutor e;
    QVERIFY(e.open(kPath));
    int finished = 0;
    OtaExecutor::OtaHandlers h;
    h.onFinish = [&] { ++finished; };
    QVERIFY(e.submitClientOta(1, image(), true, false, h));
    QVERIFY(e.submitClientOta(3, image(), false, true, h));
    // One run works through both tasks, and the failure of the first does not stop the second. The
    // finish handler is thus called once while the run as a whole fails with the first task's code
    // and text.
    const OtaExecutor::RunResult r = e.runAllTasks();
    QCOMPARE(finished, 1);
    QVERIFY(!r.ok);
    QVERIFY(r.callbackFailed);
    QCOMPARE(r.errorCode, 3);
    QCOMPARE(r.errorMessage, std::string("client error"));
    const auto calls = SC::updateCalls();
    QCOMPARE(calls.size(), std::size_t(2));
    QCOMPARE(calls[0].channel, 1);
    // The two flags differ on purpose, so swapped arguments would show up here.
    QVERIFY(calls[0].auth1 && !calls[0].auth2);
    QVERIFY(calls[1].image == image());

    // The next run starts from a fresh state.
    QVERIFY(e.submitClientOta(1, image(), true, true, h));
    // A leftover error from the run before would make this one fail, as the first error decides
    // the verdict.
    QVERIFY(e.runAllTasks().ok);
}

// An exception derived from std::exception adds its what() text to the message. Anything else that
// is thrown gets a fixed text.
void TstOtaExecutorScripted::handlerExceptionsBecomeFailures_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("message");
    QTest::newRow("std::exception") << true << "onProgress: callback threw exception - abc";
    QTest::newRow("anything else") << false << "onProgress: callback threw exception - unknown exception";
}

void TstOtaExecutorScripted::handlerExceptionsBecomeFailures()
{
    QFETCH(bool, standard);
    QFETCH(QString, message);
    OtaExecutor e;
    QVERIFY(e.open(kPath));
    bool finished = false;
    OtaExecutor::OtaHandlers h;
    // The handler is reached through callbacks of a C interface, which an exception must not
    // cross. The binding catches it and keeps it for the verdict.
    h.onProgress = [standard](int, int) {
        if (standard)
            throw std::runtime_error("abc");
        throw 42;
    };
    h.onFinish = [&] { finished = true; };
    QVERIFY(e.submitDongleSinglePost(image(), true, h));
    const OtaExecutor::RunResult r = e.runAllTasks();
    QVERIFY(finished); // the library went on as if the handler had returned
    // The finish callback did arrive, yet the run does not count as good, because a handler failed
    // on the way.
    QVERIFY(!r.ok);
    QCOMPARE(r.errorCode, kHandlerThrewCode);
    QCOMPARE(QString::fromStdString(r.errorMessage), message);
}

void TstOtaExecutorScripted::errorWithNullTextAndEmptySlot()
{
    // Building a std::string from a null pointer is undefined, so the binding has to turn the null
    // text into an empty one.
    SC::script().updates = {SC::fails(4, nullptr)};
    OtaExecutor e;
    QVERIFY(e.open(kPath));
    // Handlers are optional. The error still reaches the verdict with its code 4 when no one
    // listens for it.
    OtaExecutor::OtaHandlers h; // every slot empty
    QVERIFY(e.submitClientOta(1, image(), false, false, h));
    const OtaExecutor::RunResult r = e.runAllTasks();
    QVERIFY(!r.ok);
    QCOMPARE(r.errorCode, 4);
    QCOMPARE(r.errorMessage, std::string());

    // A throwing error handler leaves the library's code and text.
    SC::script().updates = {SC::fails(2, "auth failed")};
    h.onError = [](int, const std::string &) { throw std::runtime_error("ignored"); };
    QVERIFY(e.submitClientOta(1, image(), false, false, h));
    // The library reported its error before the handler threw. Code 2 therefore stays and is not
    // replaced by kHandlerThrewCode.
    const OtaExecutor::RunResult again = e.runAllTasks();
    QCOMPARE(again.errorCode, 2);
    QCOMPARE(again.errorMessage, std::string("auth failed"));
}

void TstOtaExecutorScripted::clientListShapes_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("nullEntries");
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("delivered");
    // Zero clients with a null list is a valid answer: the handler is called once with an empty
    // list, which tells the caller that nobody is online.
    QTest::newRow("nobody, null list") << 0 << true << 1 << 0;
    // A positive count without entries contradicts itself. The handler is not called, so the
    // caller does not take it for an empty list.
    QTest::newRow("two, null list") << 2 << true << 0 << 0;
    QTest::newRow("negative count") << -1 << false << 0 << 0;
    QTest::newRow("two") << 2 << false << 1 << 2;
}

void TstOtaExecutorScripted::clientListShapes()
{
    QFETCH(int, count);
    QFETCH(bool, nullEntries);
    QFETCH(int, calls);
    QFETCH(int, delivered);
    // Static storage keeps the array valid for as long as the script may hold its address. The
    // rows share it, so both entries are filled anew each time.
    static ClientInfoEntry entries[2];
    entries[0] = SC::entry(2, "Receiver");
    entries[1] = SC::entry(1, "");
    // The name fills its array without a terminating zero. Reading must stop at the array's end,
    // which gives the 248 characters expected below.
    std::memset(entries[1].name, 'x', sizeof entries[1].name); // no terminator
    SC::script().reads = {SC::listsRaw(count, nullEntries ? nullptr : entries)};
    OtaExecutor e;
    QVERIFY(e.open(kPath));
    int called = 0;
    std::vector<ClientInfo> got;
    OtaExecutor::ReadOnlineHandlers h;
    h.onRefreshClientInfo = [&](const std::vector<ClientInfo> &c) {
        ++called;
        got = c;
    };
    QVERIFY(e.submitReadOnline(h));
    // A malformed list is dropped without failing the run, so this holds for every row.
    QVERIFY(e.runAllTasks().ok);
    QCOMPARE(called, calls);
    QCOMPARE(int(got.size()), delivered);
    if (delivered == 2) {
        QCOMPARE(int(got[0].channel), 2);
        QCOMPARE(got[0].name, std::string("Receiver"));
        // The scripted entry derives its address from the channel. For channel 2, byte 5 is 2 * 16
        // + 5 = 37.
        QCOMPARE(got[0].address[5], std::uint8_t(2 * 16 + 5));
        QCOMPARE(got[1].name, std::string(248, 'x'));
    }
}

void TstOtaExecutorScripted::submitRefusals()
{
    OtaExecutor e;
    OtaExecutor::OtaHandlers h;
    bool post = false;
    QVERIFY(!e.submitClientOta(1, image(), true, true, h)); // closed
    QVERIFY(!e.submitReadOnline({}));
    QVERIFY(e.open(kPath));
    QVERIFY(!e.submitClientOta(1, {}, true, true, h));
    // The null pointer is the place for the answer whether a post stage follows. Without it the
    // caller could not learn that, so the submit is refused.
    QVERIFY(!e.submitDongleOta(image(), true, true, h, nullptr));
    QVERIFY(!e.submitDongleSinglePost({}, true, h));
    QVERIFY(e.submitDongleOta(image(), true, true, h, &post));
    // A failed open does not fall back to the earlier handle; the executor is closed afterwards.
    QVERIFY(!e.open("/dev/none#vid_0000&pid_0000&mi_00"));
    QVERIFY(!e.isOpen());
    QCOMPARE(SC::updateCalls().size(), std::size_t(1));
}

void TstOtaExecutorScripted::reopenDropsQueuedTasks()
{
    OtaExecutor e;
    QVERIFY(e.open(kPath));
    bool started = false;
    OtaExecutor::OtaHandlers h;
    h.onStart = [&] { started = true; };
    QVERIFY(e.submitClientOta(1, image(), true, true, h));
    QVERIFY(e.open(kPath)); // a new handle: the old one's tasks are gone
    const OtaExecutor::RunResult r = e.runAllTasks();
    // A run with nothing queued succeeds, unlike a run without a handle. The ok alone therefore
    // does not prove that an update took place.
    QVERIFY(r.ok);
    QVERIFY(!started);
}

// Devices are listed with two calls, one for the count and one that fills an array of that size. A
// change in between gives an empty result instead of a partial one.
void TstOtaExecutorScripted::enumerationCountMismatch()
{
    SC::addInterface("/dev/hidraw-s1#vid_0124&pid_ef01&mi_00");
    QCOMPARE(OtaExecutor::listHidDevices().size(), std::size_t(2));
    QCOMPARE(OtaExecutor::listHidDevices()[1].name, std::string("Receiver"));

    // The array has room for two while the fill call reports three. Releasing three would go past
    // its end, so two are released.
    SC::script().countOverrides = {2, 3}; // one appeared in between
    QVERIFY(OtaExecutor::listHidDevices().empty());
    QCOMPARE(SC::destroyedInfoCount(), 2); // released, capped at the array

    // Room for two, but one entry was filled. Just that one may be released, as the other holds
    // nothing.
    SC::script().countOverrides = {2, 1}; // one vanished
    QVERIFY(OtaExecutor::listHidDevices().empty());
    QCOMPARE(SC::destroyedInfoCount(), 1);

    // A negative count is an error code in place of a size and must not reach an allocation.
    SC::script().countOverrides = {-1};
    QVERIFY(OtaExecutor::listHidDevices().empty());
}

// Each row ends one kind of task without a finish or error callback. A return from the library is
// not enough to call an update done.
void TstOtaExecutorScripted::silentEndIsAFailure_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("headset") << "headset" << "remote ota ended without a final callback";
    QTest::newRow("receiver, one stage") << "stage1" << "dongle ota ended without a final callback";
    QTest::newRow("receiver, post stage") << "post" << "dongle ota post stage ended without a final callback";
}

void TstOtaExecutorScripted::silentEndIsAFailure()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    // The post-mode interface is present from the start, so the reopen after stage 1 can succeed.
    // Its path carries the pid_0201 key set in init().
    SC::addInterface("/dev/hidraw-s0p#vid_3654&pid_0201&mi_03");
    OtaUpgradeManager m(config());
    // Opening by index refers to the list this call builds, so it has to come before the first
    // open.
    m.enumerateMatchedHidDevices();
    Lines log;
    if (what == "headset") {
        m.setPreparedRemoteFirmware(image());
        QVERIFY(m.loadRemoteFirmware(log.sink()));
        QVERIFY(m.openDeviceAtIndex(0, log.sink()));
        SC::script().updates = {SC::endsSilently()};
        int code = 0;
        std::string text;
        QVERIFY(!m.runRemoteOtaForClient(ClientInfo{1, 0, {}, "A"}, true, true, &code, &text, log.sink()));
        QCOMPARE(QString::fromStdString(text), message);
        // The text goes to the caller and also into the log, so both must carry the same reason.
        QVERIFY(log.has("Auto upgrade stopped: remote OTA callback error: " + text));
        return;
    }
    m.setPreparedDongleFirmware(image());
    // The post-mode interface answers as the receiver when it is reopened.
    const auto answersAsReceiver = [] { SC::script().reads = {SC::lists({SC::entry(2, "Receiver")})}; };
    // Reads are used up by the run. The script is filled before this run and again before the
    // second one below.
    answersAsReceiver();
    SC::script().updates = what == "stage1" ? std::vector<SC::UpdateBehaviour>{SC::endsSilently()}
                                            : std::vector<SC::UpdateBehaviour>{SC::handsOverToPostStep(),
                                                                               SC::endsSilently()};
    QVERIFY(!m.runDongleOta(0, true, true, log.sink()));
    QCOMPARE(QString::fromStdString(m.lastErrorMessage()), message);
    QVERIFY(!log.has("Dongle OTA finished (no post step)"));

    // The same stages with their final callback succeed; after its post
    // stage the receiver leaves its post-mode ids.
    const SC::UpdateBehaviour finishesAndRestarts = [](const OtaCallbacks &table, const SC::UpdateCall &call,
                                                       bool *requiresPostStep) {
        // The finish callback comes first, and then the interface is taken away. This is the order
        // of a device that reports success and restarts.
        SC::finishes()(table, call, requiresPostStep);
        auto &list = SC::script().interfaces;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const HidInterfaceInfo &i) { return std::string(i.devicePath).find("pid_0201") != std::string::npos; }),
                   list.end());
    };
    answersAsReceiver();
    SC::script().updates = what == "stage1" ? std::vector<SC::UpdateBehaviour>{SC::finishes()}
                                            : std::vector<SC::UpdateBehaviour>{SC::handsOverToPostStep(),
                                                                               finishesAndRestarts};
    QVERIFY(m.runDongleOta(0, true, true, log.sink()));
    // The same manager failed just before. The empty message shows that a new run starts by
    // clearing the old error.
    QCOMPARE(m.lastErrorMessage(), std::string());
}

void TstOtaExecutorScripted::receiverRunFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    QTest::newRow("closed, index outside the list") << "closed" << "failed to open selected dongle";
    QTest::newRow("stage 1 error") << "error" << "auth failed";
    // An error without text would leave the user with an empty message, so a general one takes its
    // place.
    QTest::newRow("stage 1 error without text") << "silentError" << "dongle ota callback reported failure";
    QTest::newRow("post-mode device never comes") << "nopost" << "post step failed: cannot reopen post mode device";
    // An empty message in this column stands for a run that must succeed.
    QTest::newRow("open, index outside the list") << "open" << "";
}

void TstOtaExecutorScripted::receiverRunFailures()
{
    QFETCH(QString, what);
    QFETCH(QString, message);
    OtaUpgradeManager m(config());
    m.enumerateMatchedHidDevices();
    m.setPreparedDongleFirmware(image());
    Lines log;
    int index = 0;
    // The list has one entry, so index 5 is outside it. With no open device there is nothing to
    // fall back on.
    if (what == "closed")
        index = 5;
    if (what == "open") {
        QVERIFY(m.openDeviceAtIndex(0, log.sink()));
        // The same bad index does no harm here, as the device opened before is used and the index
        // is not needed.
        index = 5;
    }
    if (what == "error")
        SC::script().updates = {SC::fails(2, "auth failed")};
    if (what == "silentError")
        SC::script().updates = {SC::fails(3, "")};
    // The receiver asks for a post stage, but no interface with post-mode ids exists in this test.
    // Both reopen attempts come up empty.
    if (what == "nopost")
        SC::script().updates = {SC::handsOverToPostStep()};
    const int opensBefore = int(SC::opened().size());
    const bool ok = m.runDongleOta(index, true, false, log.sink());
    // Success and an empty error message must go together in each row.
    QCOMPARE(ok, message.isEmpty());
    QCOMPARE(QString::fromStdString(m.lastErrorMessage()), message);
    if (what == "error")
        QVERIFY(log.has("Dongle OTA failed(2): auth failed"));
    if (what == "open") {
        QCOMPARE(int(SC::opened().size()), opensBefore); // the open executor was used as it was
        QVERIFY(SC::updateCalls().back().auth1 && !SC::updateCalls().back().auth2);
    }
}

void TstOtaExecutorScripted::silentEndThroughTheRunner()
{
    const std::vector<ClientInfoEntry> online{SC::entry(2, "Receiver"), SC::entry(1, "Alpha")};
    // Every read takes one behaviour off the list. Eight copies keep both devices online through
    // all reads the session makes.
    SC::script().reads = std::vector<SC::ReadBehaviour>(8, SC::lists(online));
    SC::script().updates = {SC::endsSilently()};
    OtaSessionRunnerConfig c;
    // The cast assigns just the engine part of the configuration. The runner's own fields are set
    // on the lines after it.
    static_cast<OtaUpgradeConfig &>(c) = config();
    c.target = 0;
    c.preparedRemoteImage = image();
    OtaTimings t;
    // The pauses are set to zero so that the session does not really wait.
    t.settleBeforeUpgradeMs = t.settleSecondReadMs = t.precheckRetryPauseMs = 0;
    std::vector<int> percents;
    const OtaSessionRunnerResult r = runOtaSession(c, {}, [&](int p) { percents.push_back(p); }, t);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, std::string("remote ota ended without a final callback"));
    // A failed session stops at the last value reached. It must not report 100, or the display
    // would show a finished update.
    QCOMPARE(percents, std::vector<int>{10});
}

void TstOtaExecutorScripted::throwingLogSinkStaysInside()
{
    OtaUpgradeManager m(config());
    m.enumerateMatchedHidDevices();
    m.setPreparedRemoteFirmware(image());
    // Every single log line throws, so any line written without protection is found by the calls
    // below.
    const LogFn throwing = [](const std::string &) { throw std::runtime_error("sink"); };
    QVERIFY(m.loadRemoteFirmware(throwing));
    QVERIFY(m.openDeviceAtIndex(0, throwing));
    int code = -7;
    std::string text;
    bool ok = false;
    // Without the catch an escaping exception would leave the test function. Here it becomes a
    // failure that names the cause.
    try {
        ok = m.runRemoteOtaForClient(ClientInfo{1, 0, {}, "A"}, true, true, &code, &text, throwing);
    } catch (...) {
        QFAIL("a line of the headset run let the sink's exception out");
    }
    QVERIFY(ok); // the update itself finished
    // The start value -7 is nobody's result, so reading 0 shows that the code was really written
    // on success.
    QCOMPARE(code, 0);
}

QTEST_GUILESS_MAIN(TstOtaExecutorScripted)
#include "tst_OtaExecutorScripted.moc"
