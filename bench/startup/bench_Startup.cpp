// Time from process start to the first painted frame, and resident memory
// right after it, for KAVRO's window and for a bare Qt Widgets window with
// one label, side by side in one run. Needs a display: run it as
//     xvfb-run -a build/bench/bench_startup
// Each iteration starts this program again as the window under test
// ("--child kavro" or "--child bare") with private XDG folders. The child
// notes the monotonic clock once its first frame is painted, so the time ends there;
// the counter lifetime_ms is start to exit, closing and teardown included.
#include "app/window/HeadphonesDevice.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// steady_clock is CLOCK_MONOTONIC: the same clock in parent and child.
long long monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Reports once anything in the window has painted, then quits.
class FirstPaint : public QObject
{
public:
    QWidget *window = nullptr;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && !m_seen && widget && widget->window() == window) {
            m_seen = true;
            // Noted once the event loop turns again, so the whole first
            // frame has been painted and flushed.
            QTimer::singleShot(0, qApp, [] {
                std::printf("painted_ns=%lld\n", monotonicNs());
                std::printf("rss_kb=%ld\n", residentKb());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

int runChild(int argc, char **argv, const QString &kind)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KavroBench"));
    QCoreApplication::setApplicationName(QStringLiteral("KAVRO"));
    FirstPaint probe;
    std::unique_ptr<QWidget> window;
    if (kind == QLatin1String("kavro")) {
        window = std::make_unique<HeadphonesDevice>();
    } else {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLabel(QStringLiteral("KAVRO"), window.get()));
        window->resize(1280, 720);
    }
    probe.window = window.get();
    app.installEventFilter(&probe);
    window->show();
    return app.exec();
}

void firstPaint(benchmark::State &state, const char *kind)
{
    QTemporaryDir home;
    long rss = 0;
    double lifetimeMs = 0;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        child.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        const long long startNs = monotonicNs();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(kind)});
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            state.SkipWithError("the window never painted");
            return;
        }
        lifetimeMs += clock.nsecsElapsed() / 1e6;
        const QByteArray out = child.readAllStandardOutput();
        const int paintedAt = out.indexOf("painted_ns=");
        const int at = out.indexOf("rss_kb=");
        if (at < 0 || paintedAt < 0) {
            state.SkipWithError("no report from the window (is there a display?)");
            return;
        }
        const long long paintedNs = out.mid(paintedAt + 11).split('\n').value(0).trimmed().toLongLong();
        state.SetIterationTime((paintedNs - startNs) / 1e9);
        rss = out.mid(at + 7).trimmed().toLong();
    }
    state.counters["rss_kb"] = double(rss);
    state.counters["lifetime_ms"] = lifetimeMs / double(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(firstPaint, bare, "bare")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(firstPaint, kavro, "kavro")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--child") == 0)
            return runChild(argc, argv, QString::fromLatin1(argv[i + 1]));
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
