// The exported C functions over the simulated HID layer.
#include "CorantTestSupport.h"
#include "corant_reentry.h"

#include "libcorant/corant.h"

#include <QtTest>

namespace {

// The callbacks receive its address as their user pointer and cast it back, so it must outlive the
// executor that may call them.
struct Calls
{
    int starts = 0, finishes = 0, errors = 0, progress = 0, refreshes = 0;
};

void onStart(void *u) { ++static_cast<Calls *>(u)->starts; }
void onFinish(void *u) { ++static_cast<Calls *>(u)->finishes; }
void onError(void *u, int, const char *) { ++static_cast<Calls *>(u)->errors; }
void onProgress(void *u, int, int) { ++static_cast<Calls *>(u)->progress; }
void onRefresh(void *u, int, const ClientInfoEntry *) { ++static_cast<Calls *>(u)->refreshes; }

// Both the path and the interface number in it depend on n, so records with different n can be
// attached together and told apart.
Corant::HidInterfaceRecord record(int n)
{
    return {"HID\\VID_2E8A&PID_0101", "/dev/hidraw-x" + std::to_string(n) + "#vid_2e8a&pid_0101&mi_0" + std::to_string(n),
            "Receiver " + std::to_string(n)};
}

} // namespace

class TstCorantExports : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts with no interface attached and adds the ones it needs.
    void init() { m_env = std::make_unique<CorantTest::SimEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void listsInterfaces();
    void fillNeverWritesPastTheCountedEntries();
    void nullAndOutOfRangeArguments();
    void utf16Export();
    void queuedTaskNeverRunCallsNothing();
    void callbacksReenterTheirExecutor();

private:
    std::unique_ptr<CorantTest::SimEnvironment> m_env;
};

void TstCorantExports::listsInterfaces()
{
    m_env->backend->attach(record(0));
    m_env->backend->attach(record(1));
    // A null array only asks for the count, which the caller uses to size the array for the second
    // call.
    const int n = iterAllHidDevice(nullptr);
    QCOMPARE(n, 2);
    std::vector<HidInterfaceInfo> items(static_cast<std::size_t>(n));
    QCOMPARE(iterAllHidDevice(items.data()), n);
    QCOMPARE(QByteArray(items[1].devicePath), QByteArray("/dev/hidraw-x1#vid_2e8a&pid_0101&mi_01"));
    QCOMPARE(QByteArray(items[1].hardwareId), QByteArray("HID\\VID_2E8A&PID_0101"));
    QCOMPARE(QByteArray(items[0].name), QByteArray("Receiver 0"));
    // Releases the strings of each entry and sets the pointers back to null. The array itself
    // still belongs to the caller.
    DestroyDeviceInfo(items.data(), n);
    QVERIFY(items[0].devicePath == nullptr);

    // The listed path opens; one that names no interface does not.
    ExecutorHandle h = CreateExecutorHandle("/dev/hidraw-x1#vid_2e8a&pid_0101&mi_01");
    QVERIFY(h);
    runAllTask(h); // nothing queued: returns at once
    DestroyExecutorHandle(h);
    QVERIFY(!CreateExecutorHandle("/dev/hidraw-none#vid_2e8a&pid_0101&mi_00"));
}

void TstCorantExports::fillNeverWritesPastTheCountedEntries()
{
    m_env->backend->attach(record(0));
    const int n = iterAllHidDevice(nullptr);
    QCOMPARE(n, 1);
    // The caller's array was counted for one entry, but two interfaces now exist. The fill call
    // must stop at the earlier count, though it returns the new one.
    m_env->backend->attach(record(1)); // plugged in between the two calls
    HidInterfaceInfo items[2] = {{nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}};
    char sentinel = 'x';
    // A marker in the entry past the count: any write there would replace this pointer or set the
    // path beside it.
    items[1].name = &sentinel;
    QCOMPARE(iterAllHidDevice(items), 2); // the true count: the caller sees the change
    QVERIFY(items[0].devicePath != nullptr);
    QVERIFY(items[1].name == &sentinel && items[1].devicePath == nullptr);
    // Only the one filled entry is destroyed. The second holds a pointer to a local char, which
    // must not be freed.
    DestroyDeviceInfo(items, 1);

}

void TstCorantExports::nullAndOutOfRangeArguments()
{
    Calls calls;
    // The fields are filled by position, and some callbacks are left null on purpose, so tasks
    // also run with those slots empty.
    OtaCallbacks ota{&calls, onStart, onFinish, nullptr, onProgress, nullptr, nullptr, onError};
    ReadOnlineCallbacks online{&calls, nullptr, onRefresh, nullptr};
    const uint8_t image[4] = {1, 2, 3, 4};

    DestroyExecutorHandle(nullptr);
    runAllTask(nullptr);
    QVERIFY(!CreateExecutorHandle(nullptr));
    DestroyDeviceInfo(nullptr, 5);
    HidInterfaceInfo one{nullptr, nullptr, nullptr};
    DestroyDeviceInfo(&one, -1);
    FreeString(nullptr);
    QVERIFY(!getUtf16(nullptr));
    QVERIFY(!read_online_device(nullptr, &online));
    // Without an executor these calls return false and queue nothing, which is why the counters
    // later cover only the tasks queued on a real handle.
    QVERIFY(!ota_update_client(nullptr, 1, image, 4, false, false, &ota));
    QVERIFY(!ota_update_dongle(nullptr, 2, image, 4, false, false, &ota, nullptr));
    QVERIFY(!ota_update_dongle_single_post(nullptr, 2, image, 4, false, &ota));

    m_env->backend->attach(record(0));
    ExecutorHandle h = CreateExecutorHandle(record(0).devicePath.c_str());
    QVERIFY(h);
    // A null callback structure is refused at the call itself, even on a valid handle, since a
    // task would have no way to report.
    QVERIFY(!read_online_device(h, nullptr));
    QVERIFY(!ota_update_client(h, 1, image, 4, false, false, nullptr));
    QVERIFY(!ota_update_dongle(h, 2, image, 4, false, false, nullptr, nullptr));
    // A missing image, a negative size, a missing flag: the task runs and
    // fails through its error callback.
    QVERIFY(ota_update_client(h, 1, nullptr, 100, false, false, &ota));
    QVERIFY(ota_update_client(h, 1, image, -5, false, false, &ota));
    QVERIFY(ota_update_dongle(h, 2, image, 4, false, false, &ota, nullptr));
    runAllTask(h);
    QCOMPARE(calls.starts, 3);
    QCOMPARE(calls.errors, 3);
    QCOMPARE(calls.finishes, 0);
    DestroyExecutorHandle(h);
}

void TstCorantExports::utf16Export()
{
    // An empty string yields a buffer holding just the terminator, unlike a null argument, which
    // yields null. Both buffers in this test are handed back through FreeString.
    uint16_t *empty = getUtf16("");
    QVERIFY(empty && empty[0] == 0);
    FreeString(empty);
    // The bytes c3 a9 decode to 0xE9 and e4 b8 ad to 0x4E2D, so six input bytes become three units
    // and a terminator.
    uint16_t *w = getUtf16("h\xc3\xa9\xe4\xb8\xad");
    QVERIFY(w);
    QCOMPARE(w[0], uint16_t('h'));
    QCOMPARE(w[1], uint16_t(0xE9));
    QCOMPARE(w[2], uint16_t(0x4E2D));
    QCOMPARE(w[3], uint16_t(0));
    FreeString(w);
}

void TstCorantExports::queuedTaskNeverRunCallsNothing()
{
    m_env->backend->attach(record(0));
    Calls calls;
    OtaCallbacks ota{&calls, onStart, onFinish, nullptr, onProgress, nullptr, nullptr, onError};
    ExecutorHandle h = CreateExecutorHandle(record(0).devicePath.c_str());
    const uint8_t image[4] = {1, 2, 3, 4};
    ota_update_client(h, 1, image, 4, false, false, &ota);
    DestroyExecutorHandle(h);
    // The counters only ever go up, so a zero sum means each of them is zero: destroying a queued
    // task reports neither a start nor an error.
    QCOMPARE(calls.starts + calls.errors + calls.finishes + calls.progress, 0);
}

void TstCorantExports::callbacksReenterTheirExecutor()
{
    m_env->backend->attach(record(0));
    // Zero-filled, so it is a valid empty string even if the check writes nothing. Its text
    // becomes the failure message when the check returns nonzero.
    char why[160] = {0};
    QVERIFY2(corant_reentry_check(record(0).devicePath.c_str(), why, int(sizeof why)) == 0, why);
}

QTEST_GUILESS_MAIN(TstCorantExports)
#include "tst_CorantExports.moc"
