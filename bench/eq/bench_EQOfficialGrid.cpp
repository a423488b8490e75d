#include "api/EQEffect.h"
#include "eq/official/EQSoundListController.h"
#include "eq/ui/official/EQOfficialPresetContent.h"
#include "eq/ui/official/EqPresetCardPanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

QList<EarphoneApi::EQEffect> presets(int count, int firstIndex, int indexes)
{
    QList<EarphoneApi::EQEffect> out;
    for (int i = 0; i < count; ++i) {
        EarphoneApi::EQEffect e;
        e.id = QStringLiteral("p%1_%2").arg(firstIndex).arg(i);
        e.name = QStringLiteral("预设%1").arg(i);
        e.gain = QString::number(firstIndex + i % indexes);
        out.append(e);
    }
    return out;
}

// A pair of lists of the service (half music, half game) reaching the
// official presets page with both sections shown, and the layout pass that
// follows: what a start with a cached list of that length costs.
void BM_ListsToCardGrids(benchmark::State &state)
{
    const int total = int(state.range(0));
    const QList<EarphoneApi::EQEffect> music = presets(total / 2, 1, 10);
    const QList<EarphoneApi::EQEffect> game = presets(total - total / 2, 11, 89);
    QWidget window;
    auto *page = new EQOfficialPresetContent(&window);
    page->setPlaceholderMode(false);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(page->musicSection());
    layout->addWidget(page->gameSection());
    window.resize(1080, 720);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("the page was never exposed");
    for (auto _ : state) {
        emit page->soundListController()->officialSoundsLoaded(music, game);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * total);
}
BENCHMARK(BM_ListsToCardGrids)->Arg(12)->Arg(1200)->Arg(2400)->Arg(4800)->Arg(9600)->Unit(benchmark::kMillisecond);

} // namespace
