#include "eq/EQResponseMath.h"

#include <benchmark/benchmark.h>

// One recomputation of the curve editor's main curve: ten points summed
// over the 1024-point grid, then clipped to the plot box. A drag step
// costs about eleven of these.
static void BM_SummedTenPointsClipped(benchmark::State &state)
{
    const QList<EQResponseBand> bands{
        {"Low Shelf", 31, 0.7, 6},  {"Peaking", 62, 1.2, 8},     {"Peaking", 125, 0.7, 10},
        {"Peaking", 250, 2, -4},    {"Peaking", 500, 0.7, 3},    {"High Pass", 20, 0.7, 0},
        {"Peaking", 2000, 4, -12},  {"Peaking", 4000, 0.7, 9},   {"High Shelf", 8000, 0.7, 5},
        {"Low Pass", 16000, 0.7, 0},
    };
    for (auto _ : state) {
        QList<QList<QPointF>> segments = EQResponseMath::clippedResponse(bands);
        benchmark::DoNotOptimize(segments);
    }
}
BENCHMARK(BM_SummedTenPointsClipped)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
