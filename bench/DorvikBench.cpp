// Speed of the selection edits on a 4096 × 4096 canvas: the whole Feather
// edit (extension beyond the canvas edge, feather, limit to the canvas)
// against the bare feather of the same mask; and the tile-identity test of
// the one-undo-step wrapper against comparing the same masks pixel by pixel.
#include "Core/Editing/EditContext.h"
#include "Core/Imaging/MaskOps.h"
#include "Features/Selection/Editing/SelectionEditing.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin;

namespace {

void dorvikBenchApplication()
{
    static int argc = 1;
    static char name[] = "DorvikBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
}

/// A selection of the canvas's lower right quarter and a bit more: it
/// touches the right and the bottom edge.
core::Selection dorvikEdgeSelection(std::int64_t edge)
{
    const core::PixelRect rect(edge / 3, edge / 3, edge - edge / 3, edge - edge / 3);
    core::MaskBuffer ones{rect, std::vector<float>(std::size_t(rect.width * rect.height), 1.0f)};
    return core::Selection(core::TileGrid::mask(0).writing(ones), rect);
}

void BM_SelectionModify_Feather(benchmark::State& state)
{
    dorvikBenchApplication();
    const std::int64_t edge = state.range(0);
    const double radius = double(state.range(1));
    core::DocumentState document(core::CanvasInfo({edge, edge}, {}, 72), {}, {}, dorvikEdgeSelection(edge));
    for (auto _ : state) {
        core::DocumentState working = document;
        core::EditContext edit(working, {}, {}, {});
        core::runSync(selection::SelectionEditing::applyModify(selection::SelectionModification::feather(radius),
                                                               working, edit));
        benchmark::DoNotOptimize(working.selection);
    }
}
BENCHMARK(BM_SelectionModify_Feather)->Args({4096, 10})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MaskOps_Feather(benchmark::State& state)
{
    dorvikBenchApplication();
    const std::int64_t edge = state.range(0);
    const double radius = double(state.range(1));
    const core::Selection selection = dorvikEdgeSelection(edge);
    for (auto _ : state) benchmark::DoNotOptimize(core::runSync(core::MaskOps::feather(selection.mask, radius)));
}
BENCHMARK(BM_MaskOps_Feather)->Args({4096, 10})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectionSame(benchmark::State& state)
{
    const core::Selection a = dorvikEdgeSelection(4096);
    const core::Selection b = a;
    for (auto _ : state) benchmark::DoNotOptimize(selection::SelectionEditing::same(a, b));
}
BENCHMARK(BM_SelectionSame)->Unit(benchmark::kMicrosecond);

void BM_MaskPixelCompare(benchmark::State& state)
{
    const core::Selection a = dorvikEdgeSelection(4096);
    const core::Selection b = a;
    const core::PixelRect canvas(0, 0, 4096, 4096);
    for (auto _ : state) {
        const core::MaskBuffer pa = a.mask.readMask(canvas);
        const core::MaskBuffer pb = b.mask.readMask(canvas);
        benchmark::DoNotOptimize(pa.values == pb.values);
    }
}
BENCHMARK(BM_MaskPixelCompare)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
