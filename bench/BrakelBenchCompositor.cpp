// Speed of the compositor: the visible composite of a document of twenty pixel
// layers with varied content, opacities and blend modes, against just reading
// the same layers' pixels over the same rectangle without blending.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Compositing/Compositor.h"
#include "TwentyLayerDocument.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace tavrin::core;

namespace {

using bench::kEdge;
using bench::kLayers;
using Document = bench::TwentyLayerDocument;

void BM_CompositeVisible20Layers(benchmark::State& state)
{
    const Document& doc = Document::shared();
    const CompositeInputs inputs(DocumentState(CanvasInfo({kEdge, kEdge}, {}, 72), doc.layers, doc.pixels));
    const PixelRect rect(0, 0, kEdge, kEdge);
    for (auto _ : state) {
        RGBABuffer out = Compositor::composite(inputs, CompositeSource::visible(), rect);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kEdge * kEdge * kLayers);
}

void BM_ReadLayersBaseline(benchmark::State& state)
{
    const Document& doc = Document::shared();
    const PixelRect rect(0, 0, kEdge, kEdge);
    for (auto _ : state) {
        for (const TileGrid& grid : doc.grids) {
            RGBABuffer out = grid.readRGBA(rect);
            benchmark::DoNotOptimize(out.pixels.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kEdge * kEdge * kLayers);
}

} // namespace

BENCHMARK(BM_CompositeVisible20Layers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadLayersBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
