// Speed of the neighbourhood filters against the engine work they wrap: the
// Gaussian Blur filter (edge clamp, crops and edge coverage around the blur)
// against the engine's own blur of the same 4096 × 4096 layer, and the square
// Maximum at a small and a large radius, whose cost should not grow with it.
// Also Shadows/Highlights with its default record (a blur of σ 10 for the mask,
// two curves, a colour cube and a masked blend) against that blur alone.
#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/Morphology.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin;

namespace {

constexpr std::int64_t filterBenchEdge = 4096;

const core::Image& filterBenchLayer()
{
    static const core::Image layer = [] {
        std::vector<float> pixels(std::size_t(filterBenchEdge * filterBenchEdge * 4));
        std::uint32_t state = 777;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            state = state * 1664525u + 1013904223u;
            const float a = 0.25f + 0.75f * float(state >> 8) / float(1u << 24);
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                pixels[i + std::size_t(c)] = a * float(state >> 8) / float(1u << 24);
            }
            pixels[i + 3] = a;
        }
        return core::Image::fromPixels(std::move(pixels), core::PixelRect(0, 0, filterBenchEdge, filterBenchEdge));
    }();
    return layer;
}

void renderFilterBench(benchmark::State& state, const core::Image& image)
{
    const core::PixelRect rect(0, 0, filterBenchEdge, filterBenchEdge);
    std::vector<float> out(std::size_t(filterBenchEdge * filterBenchEdge * 4));
    for (auto _ : state) {
        image.render(rect, out.data(), filterBenchEdge * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

core::FilterRenderContext filterBenchContext()
{
    return core::FilterRenderContext(1, 0, core::RectF{0, 0, double(filterBenchEdge), double(filterBenchEdge)},
                                     core::AffineTransform::identity());
}

void BM_GaussianBlurFilter(benchmark::State& state)
{
    const double sigma = double(state.range(0));
    renderFilterBench(state, effects::GaussianBlurFilter().apply(filterBenchLayer(), {sigma}, filterBenchContext()));
}

void BM_EngineBlur(benchmark::State& state)
{
    const double sigma = double(state.range(0));
    const core::RectF extent = filterBenchLayer().extent();
    renderFilterBench(state, filterBenchLayer().gaussianBlurred(sigma).cropped(extent));
}

void BM_MaximumSquare(benchmark::State& state)
{
    const effects::MorphologyParameters parameters{double(state.range(0)), "squareness"};
    renderFilterBench(state, effects::MaximumFilter().apply(filterBenchLayer(), parameters, filterBenchContext()));
}

void BM_ShadowsHighlightsDefault4096(benchmark::State& state)
{
    const effects::ShadowsHighlightsAdjustment adjustment;
    const effects::ShadowsHighlightsParameters defaults;
    // The cubes and curves are built once and then taken from the cache, as in
    // every render after the first.
    adjustment.apply(filterBenchLayer(), defaults, filterBenchContext());
    renderFilterBench(state, adjustment.apply(filterBenchLayer(), defaults, filterBenchContext()));
}

} // namespace

BENCHMARK(BM_ShadowsHighlightsDefault4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlurFilter)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineBlur)->Arg(10)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaximumSquare)->Arg(2)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();
