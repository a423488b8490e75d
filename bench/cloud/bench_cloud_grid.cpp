// The cloud card grid, offscreen: paints, a like, an append, avatar
// arrivals, a scroll through 600 rows, a description's wrap, and the memory
// of 300 huge avatars.
//
//     build/bench/bench_cloud_grid
//     build/bench/bench_cloud_grid --benchmark_filter=Scroll

#include "cloud/cards/CloudAvatarStore.h"
#include "cloud/cards/EQCloudCardListView.h"
#include "cloud/cards/EQCloudGameCardDelegate.h"
#include "cloud/cards/GameCard.h"
#include "cloud/list/EQCloudListModel.h"
#include "standin/CloudSeed.h"
#include "standin/StandinService.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>

using EarphoneApi::CloudEQItem;

namespace {

// Fifteen owners' avatars, served once and downloaded before any timing:
// the grid is measured with its avatars in the store, as after a first view.
// The shared fixtures hold widgets and sockets, so main ends them while the
// application object still exists.
std::unique_ptr<Standin::StandinService> g_avatarService;

Standin::StandinService &avatarService()
{
    std::unique_ptr<Standin::StandinService> &service = g_avatarService;
    if (!service) {
        service = std::make_unique<Standin::StandinService>();
        service->start();
        Standin::CloudSeed seed(*service);
        GameCard loader;
        for (int k = 0; k < 15; ++k) {
            const QString url = seed.serveAvatar(QStringLiteral("avatar%1").arg(k), 96).toString();
            loader.setAvatarSource(url);
            QTest::qWaitFor([&] { return !CloudAvatarStore::instance().isPending(url); }, 10000);
        }
    }
    return *service;
}

QString avatarUrl(int k)
{
    return avatarService().rootUrl().resolved(QUrl(QStringLiteral("/avatars/avatar%1.png").arg(k))).toString();
}

CloudEQItem item(int id)
{
    CloudEQItem i;
    i.id = QString::number(id);
    i.name = QStringLiteral("预设 %1").arg(id);
    i.nickName = QStringLiteral("作者%1").arg(id % 7);
    i.desc = QStringLiteral("脚步声更清楚，低频收紧。\n适合夜间对局。");
    i.sc1_name = "FPS";
    i.sc2_name = QStringLiteral("音乐");
    i.download_num = QString::number(1000 - id);
    i.like_num = "12";
    i.coll_num = "3";
    i.isDownload = "0";
    i.isLike = "0";
    i.isColl = "0";
    i.iconUrl = avatarUrl(id % 15);
    return i;
}

QList<CloudEQItem> items(int first, int count)
{
    QList<CloudEQItem> out;
    for (int i = 0; i < count; ++i)
        out << item(first + i);
    return out;
}

// A grid as the page shows it: 1056 wide, three rows of cards.
struct Grid
{
    explicit Grid(int rows = 600)
    {
        model.setItems(items(1, rows), rows);
        delegate = new EQCloudGameCardDelegate(&view);
        view.setModel(&model);
        view.setItemDelegate(delegate);
        delegate->setView(&view);
        view.resize(1056 + 24, 534);
        view.show();
        QTest::qWaitForWindowExposed(&view);
        QTest::qWait(400); // past the row snapping and the resize guard
        view.viewport()->repaint();
    }
    // One frame as the program has it: the paint, then the events it posted
    // (a benchmark that never returns to the event loop would let them pile
    // up and time the queue instead of the cards).
    void paint()
    {
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }

    EQCloudListModel model;
    EQCloudCardListView view;
    EQCloudGameCardDelegate *delegate = nullptr;
};

std::unique_ptr<Grid> g_grid;

Grid &grid()
{
    if (!g_grid)
        g_grid = std::make_unique<Grid>();
    return *g_grid;
}

void reportPercentiles(benchmark::State &state, std::vector<double> ms, const char *prefix)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double p) { return ms[std::min(ms.size() - 1, size_t(p * (ms.size() - 1) + 0.5))]; };
    state.counters[std::string(prefix) + "p50_ms"] = at(0.5);
    state.counters[std::string(prefix) + "p95_ms"] = at(0.95);
    state.counters[std::string(prefix) + "max_ms"] = ms.back();
}

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

void BM_ColdFullViewportPaint(benchmark::State &state)
{
    Grid &g = grid();
    g.view.verticalScrollBar()->setValue(0);
    int cards = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g.delegate->invalidateCardCache();
        const int before = g.delegate->renderCount();
        state.ResumeTiming();
        g.paint();
        cards = g.delegate->renderCount() - before;
    }
    state.counters["cards"] = cards;
}
BENCHMARK(BM_ColdFullViewportPaint)->Unit(benchmark::kMillisecond);

void BM_WarmRepaint(benchmark::State &state)
{
    Grid &g = grid();
    g.view.verticalScrollBar()->setValue(0);
    g.paint();
    for (auto _ : state)
        g.paint();
}
BENCHMARK(BM_WarmRepaint)->Unit(benchmark::kMillisecond);

void BM_LikeWhileFullViewport(benchmark::State &state)
{
    Grid &g = grid();
    g.view.verticalScrollBar()->setValue(0);
    g.paint();
    int status = 1;
    int redrawn = 0;
    for (auto _ : state) {
        const int before = g.delegate->renderCount();
        g.model.updateItem(2, 2, status);
        g.paint();
        redrawn = g.delegate->renderCount() - before;
        status = 1 - status;
    }
    state.counters["cards_redrawn"] = redrawn;
}
BENCHMARK(BM_LikeWhileFullViewport)->Unit(benchmark::kMillisecond);

void BM_AppendFifteenAtTheEnd(benchmark::State &state)
{
    Grid g(30);
    QScrollBar *bar = g.view.verticalScrollBar();
    int redrawn = 0;
    int next = 31;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setValue(bar->maximum());
        g.paint();
        state.ResumeTiming();
        const int before = g.delegate->renderCount();
        g.model.appendItems(items(next, 15), 100000);
        next += 15;
        g.paint();
        redrawn = g.delegate->renderCount() - before;
    }
    state.counters["cards_redrawn"] = redrawn;
}
BENCHMARK(BM_AppendFifteenAtTheEnd)->Unit(benchmark::kMillisecond);

void BM_FifteenAvatarArrivals(benchmark::State &state)
{
    Grid &g = grid();
    g.view.verticalScrollBar()->setValue(0);
    g.paint();
    CloudAvatarStore &store = CloudAvatarStore::instance();
    int redrawn = 0;
    for (auto _ : state) {
        const int before = g.delegate->renderCount();
        for (int k = 0; k < 15; ++k) {
            emit store.avatarStored(avatarUrl(k), g.delegate->hiddenCard());
            g.paint();
        }
        redrawn = g.delegate->renderCount() - before;
    }
    state.counters["cards_redrawn"] = redrawn;
}
BENCHMARK(BM_FifteenAvatarArrivals)->Unit(benchmark::kMillisecond);

// One grid row per step through the model's rows, once cold and once warm.
// The image cache holds about 330 cards (64 MiB), so a warm pass over 600
// rows finds its cards evicted again; over 300 rows it finds them all.
void BM_ScrollRows(benchmark::State &state)
{
    Grid g(int(state.range(0)));
    QScrollBar *bar = g.view.verticalScrollBar();
    std::vector<double> cold, warm;
    for (auto _ : state) {
        g.delegate->invalidateCardCache();
        for (int pass = 0; pass < 2; ++pass) {
            bar->setValue(0);
            g.paint();
            for (int v = 0; v <= bar->maximum(); v += EQCloudCardListView::kRowHeight) {
                QElapsedTimer t;
                t.start();
                bar->setValue(v);
                g.paint();
                (pass == 0 ? cold : warm).push_back(t.nsecsElapsed() / 1e6);
            }
        }
    }
    reportPercentiles(state, cold, "cold_");
    reportPercentiles(state, warm, "warm_");
}
BENCHMARK(BM_ScrollRows)->Arg(600)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

// The two-line wrap of one description: 348 characters as a share allows,
// and 20,000 zero-width spaces as a hostile share may hold.
void BM_WrapDescription(benchmark::State &state)
{
    QFont font;
    font.setPixelSize(12);
    const QString text = state.range(0) == 0 ? QStringLiteral("脚步声更清楚，低频收紧。").repeated(29)
                                             : QString(20000, QChar(0x200B)) + QStringLiteral("tail");
    for (auto _ : state)
        benchmark::DoNotOptimize(GameCard::wrapTextToTwoLines(text, font, 288));
}
BENCHMARK(BM_WrapDescription)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ResidentAfter300HugeAvatars(benchmark::State &state)
{
    for (auto _ : state) {
        Standin::StandinService service;
        service.start();
        const QByteArray huge = Standin::CloudSeed::solidPng(3000, 3000, 120, 80, 200);
        QStringList urls;
        for (int i = 0; i < 300; ++i)
            urls << service.serveBytes(QStringLiteral("/huge/%1.png").arg(i), huge, "image/png").toString();
        const long before = residentKiB();
        GameCard card;
        for (int i = 0; i < 300; ++i) {
            card.setAvatarSource(urls.at(i));
            QTest::qWaitFor([&] { return !CloudAvatarStore::instance().isPending(urls.at(i)); }, 20000);
        }
        const long after = residentKiB();
        state.counters["cached"] = CloudAvatarStore::instance().cachedCount();
        state.counters["rss_growth_MiB"] = (after - before) / 1024.0;
    }
}
BENCHMARK(BM_ResidentAfter300HugeAvatars)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_grid.reset();
    g_avatarService.reset();
    return 0;
}
