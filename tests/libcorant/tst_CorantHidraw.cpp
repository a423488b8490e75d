// The Linux HID layer's time-outs and interruptions, on a FIFO standing in
// for a hidraw node (both are character streams opened by path).
#include "libcorant/HidapiBackend.h"
#include "libcorant/corant.h"

#include <QtTest>

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Corant;
using namespace std::chrono_literals;

// The tests open the FIFO by path, and the connection reads back what it wrote itself. An empty
// FIFO makes a read block and a full one a write, until a time-out, a wake or a cancel ends the
// call. hidIdProperty does without the FIFO and checks parseHidId alone.
class TstCorantHidraw : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsPutTheReportIdBack();
    void writesAreBoundedByTheirTimeOut();
    void wakeAndCancelEndBlockedCalls();
    void executorOnTheRealLayerStopsInTime();
    void hidIdProperty_data();
    void hidIdProperty();

private:
    QTemporaryDir m_dir;
    std::string m_fifo;
};

void TstCorantHidraw::init()
{
    // QtTest calls this before each test function and data row. The unlink comes first because
    // mkfifo fails on a path that exists.
    m_fifo = (m_dir.path() + "/hidraw-fifo").toStdString();
    ::unlink(m_fifo.c_str());
    QCOMPARE(::mkfifo(m_fifo.c_str(), 0600), 0);
}

void TstCorantHidraw::cleanup()
{
    ::unlink(m_fifo.c_str());
}

void TstCorantHidraw::readsPutTheReportIdBack()
{
    HidapiBackend backend;
    auto c = backend.open(m_fifo + "#vid_0001&pid_0002&mi_00"); // opened by the part before '#'
    QVERIFY(c);
    std::uint8_t buffer[65];
    QCOMPARE(c->read(buffer, sizeof buffer, 20), int(HidConnection::Timeout));
    Report out{};
    // A byte equal to its index makes a shift by one visible in the comparison below.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(i);
    QCOMPARE(c->write(out.data(), 64, 100), 64); // a device without report ids: 64 bytes a report
    // 65 is the 64 bytes written plus a report id of 0 that the read puts in front, so the data
    // starts at buffer + 1.
    QCOMPARE(c->read(buffer, sizeof buffer, 100), 65);
    QCOMPARE(buffer[0], std::uint8_t(0));
    QVERIFY(std::equal(out.begin(), out.begin() + 64, buffer + 1));
    QVERIFY(!backend.open(m_fifo + ".missing"));
}

void TstCorantHidraw::writesAreBoundedByTheirTimeOut()
{
    HidapiBackend backend;
    auto c = backend.open(m_fifo);
    QVERIFY(c);
    Report r{};
    int result = 0;
    // Counts the writes that went through; the cap of 10000 ends the test if none times out. A
    // Linux pipe holds 64 KiB by default, which is 1024 reports of 64 bytes.
    int writes = 0;
    // Nobody drains the stream: it fills up, and then a write times out.
    while ((result = c->write(r.data(), r.size(), 50)) > 0)
        QVERIFY(++writes < 10000);
    QCOMPARE(result, int(HidConnection::Timeout));
    QVERIFY(writes > 0);
}

void TstCorantHidraw::wakeAndCancelEndBlockedCalls()
{
    HidapiBackend backend;
    auto c = backend.open(m_fifo);
    QVERIFY(c);
    std::uint8_t buffer[65];
    // The wake comes before the read and must be kept for it, so that the read ends as Woken and
    // not as Timeout.
    c->wakeRead();
    QCOMPARE(c->read(buffer, sizeof buffer, 5000), int(HidConnection::Woken));
    QCOMPARE(c->read(buffer, sizeof buffer, 10), int(HidConnection::Timeout)); // the wake is used up

    // The bound of 2 s lies far above the 50 ms before the cancel and far below the read's own 10
    // s.
    const auto start = std::chrono::steady_clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(50ms);
        c->cancel();
    });
    QCOMPARE(c->read(buffer, sizeof buffer, 10000), int(HidConnection::Cancelled));
    canceller.join();
    QVERIFY(std::chrono::steady_clock::now() - start < 2s);
    Report r{};
    QCOMPARE(c->write(r.data(), r.size(), 10000), int(HidConnection::Cancelled)); // for good
}

void TstCorantHidraw::executorOnTheRealLayerStopsInTime()
{
    const std::string path = m_fifo + "#vid_0001&pid_0002&mi_00";
    ExecutorHandle h = CreateExecutorHandle(path.c_str());
    QVERIFY(h);
    runAllTask(h);
    QTest::qWait(20); // the I/O thread is blocked in its read now
    // Only the destruction is timed. Nothing answers on the FIFO, so the blocked read has to be
    // broken off.
    const auto start = std::chrono::steady_clock::now();
    DestroyExecutorHandle(h);
    QVERIFY(std::chrono::steady_clock::now() - start < 500ms);
}

void TstCorantHidraw::hidIdProperty_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("bus");
    QTest::addColumn<uint>("vid");
    QTest::addColumn<uint>("pid");
    QTest::newRow("usb receiver") << QByteArray("0003:00000124:0000EF01") << true << 3u << 0x0124u << 0xEF01u;
    QTest::newRow("bluetooth, lower case") << QByteArray("0005:00003654:00004a55") << true << 5u << 0x3654u << 0x4A55u;
    // 0x00010124 does not fit std::uint16_t. Cut to 16 bits it would pass for 0x0124, so it must
    // be refused. The zeros in refused rows are not compared.
    QTest::newRow("vendor beyond 16 bits") << QByteArray("0003:00010124:0000EF01") << false << 0u << 0u << 0u;
    QTest::newRow("trailing text") << QByteArray("0003:00000124:0000EF01x") << false << 0u << 0u << 0u;
    QTest::newRow("two fields") << QByteArray("0003:00000124") << false << 0u << 0u << 0u;
    QTest::newRow("empty") << QByteArray("") << false << 0u << 0u << 0u;
}

void TstCorantHidraw::hidIdProperty()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    unsigned bus = 0;
    std::uint16_t vid = 0, pid = 0;
    QCOMPARE(parseHidId(text.constData(), bus, vid, pid), ok);
    if (ok) {
        QTEST(uint(bus), "bus");
        QTEST(uint(vid), "vid");
        QTEST(uint(pid), "pid");
    }
}

QTEST_GUILESS_MAIN(TstCorantHidraw)
#include "tst_CorantHidraw.moc"
