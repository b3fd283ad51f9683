// Speed of the exact median against the plain way of computing it, each
// window gathered and sorted per channel for every pixel (both through the
// same engine tiles and threads), on a 1024 × 1024 layer at radius 2 and 10.
// Also Add Noise on the 4096 × 4096 layer of BM_EngineReadBaseline (the same
// pixels, built the same way), which reads the layer once.
#include "Features/Effects/Engine/Generators.h"
#include "Features/Effects/Filters/NoiseFilters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace tavrin;

namespace {

core::Image noiseBenchLayer(std::int64_t edge)
{
    std::vector<float> pixels(std::size_t(edge * edge * 4));
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        float v[4];
        for (float& c : v) {
            state = state * 1664525u + 1013904223u;
            c = float(state >> 8) / float(1u << 24);
        }
        const float a = 0.25f + 0.75f * v[3];
        for (int c = 0; c < 3; ++c) pixels[i + std::size_t(c)] = v[c] * a;
        pixels[i + 3] = a;
    }
    return core::Image::fromPixels(std::move(pixels), core::PixelRect(0, 0, edge, edge));
}

const core::Image& medianBenchLayer()
{
    static const core::Image layer = noiseBenchLayer(1024);
    return layer;
}

void renderNoiseBench(benchmark::State& state, const core::Image& image, std::int64_t edge)
{
    const core::PixelRect rect(0, 0, edge, edge);
    std::vector<float> out(std::size_t(edge * edge * 4));
    for (auto _ : state) {
        image.render(rect, out.data(), edge * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

/// Every window gathered into four arrays and each sorted, pixel by pixel.
core::Image sortPerPixelMedian(const core::Image& source, std::int64_t r, const core::PixelRect& area)
{
    auto provide = [source, r](const core::PixelRect& region, float* out, std::int64_t rowStride) {
        const core::PixelRect grown = region.insetBy(-r, -r);
        const std::vector<float> in = source.render(grown, core::Threading::single);
        const std::int64_t side = 2 * r + 1;
        std::vector<float> window[4];
        for (auto& w : window) w.resize(std::size_t(side * side));
        for (std::int64_t y = 0; y < region.height; ++y)
            for (std::int64_t x = 0; x < region.width; ++x) {
                std::size_t k = 0;
                for (std::int64_t dy = 0; dy < side; ++dy)
                    for (std::int64_t dx = 0; dx < side; ++dx, ++k)
                        for (int c = 0; c < 4; ++c)
                            window[c][k] = in[std::size_t(((y + dy) * grown.width + x + dx) * 4 + c)];
                for (int c = 0; c < 4; ++c) {
                    std::sort(window[c].begin(), window[c].end());
                    out[y * rowStride + x * 4 + c] = window[c][window[c].size() / 2];
                }
            }
    };
    return core::Image::fromProvider(area, std::move(provide));
}

core::FilterRenderContext noiseBenchContext(std::int64_t edge)
{
    return core::FilterRenderContext(1, 5, core::RectF{0, 0, double(edge), double(edge)},
                                     core::AffineTransform::identity());
}

void BM_MedianExact(benchmark::State& state)
{
    const effects::MedianParameters p{double(state.range(0))};
    renderNoiseBench(state, effects::MedianFilter().apply(medianBenchLayer(), p, noiseBenchContext(1024)), 1024);
}

void BM_MedianSortPerPixel(benchmark::State& state)
{
    const core::Image& layer = medianBenchLayer();
    const core::PixelRect area(0, 0, 1024, 1024);
    renderNoiseBench(state, sortPerPixelMedian(layer.clampedToExtent(), state.range(0), area), 1024);
}

void BM_AddNoise4096(benchmark::State& state)
{
    static const core::Image layer = noiseBenchLayer(4096);
    const effects::AddNoiseParameters p{25, "gaussian", false, 0};
    renderNoiseBench(state, effects::AddNoiseFilter().apply(layer, p, noiseBenchContext(4096)), 4096);
}

} // namespace

BENCHMARK(BM_MedianExact)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MedianSortPerPixel)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddNoise4096)->Unit(benchmark::kMillisecond)->UseRealTime();
