// Speed of the whole-layer pixel algorithms on a 4096 × 4096 layer: resampling
// (against just reading the layer and writing a grid of the result's size),
// colour conversion of a grid, feathering a mask, and measuring a histogram.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Imaging/Resampler.h"
#include "Core/Storage/ColorConversion.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

using namespace tavrin::core;

namespace {

constexpr std::int64_t kEdge = 4096;

RGBABuffer layerPixels()
{
    RGBABuffer b{PixelRect(0, 0, kEdge, kEdge), PixelBuffer<Float4>(std::size_t(kEdge * kEdge))};
    tbb::parallel_for(std::int64_t(0), kEdge, [&](std::int64_t y) {
        std::uint32_t state = std::uint32_t(y * 7919 + 1);
        for (std::int64_t x = 0; x < kEdge; ++x) {
            state = state * 1664525u + 1013904223u;
            const float a = 0.5f + 0.5f * float(state >> 24) / 255.0f;
            b.pixels[std::size_t(y * kEdge + x)] = {a * float(x) / kEdge, a * float(y) / kEdge, a * float((x ^ y) & 255) / 255, a};
        }
    });
    return b;
}

const TileGrid& layer()
{
    static const TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(layerPixels());
    return grid;
}

// The resampler's whole-grid form awaits worker threads through the event loop.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "BrakelBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

void BM_ResampleLanczosHalf(benchmark::State& state)
{
    ensureApplication();
    const TileGrid& grid = layer();
    for (auto _ : state) {
        TileGrid out = runSync(Resampler::transformed(grid, AffineTransform::scale(0.5, 0.5), Interpolation::lanczos));
        benchmark::DoNotOptimize(&out);
    }
}

void BM_ResampleRotate30Bicubic(benchmark::State& state)
{
    ensureApplication();
    const TileGrid& grid = layer();
    const AffineTransform turn = AffineTransform::rotation(std::numbers::pi / 6);
    for (auto _ : state) {
        TileGrid out = runSync(Resampler::transformed(grid, turn, Interpolation::bicubic));
        benchmark::DoNotOptimize(&out);
    }
}

void BM_ResampleBaseline(benchmark::State& state)
{
    const TileGrid& grid = layer();
    const PixelRect half(0, 0, kEdge / 2, kEdge / 2);
    for (auto _ : state) {
        const RGBABuffer source = grid.readRGBA(PixelRect(0, 0, kEdge, kEdge));
        RGBABuffer result = RGBABuffer::uninitialized(half);
        tbb::parallel_for(std::int64_t(0), half.height, [&](std::int64_t y) {
            std::copy_n(source.pixels.data() + y * kEdge, half.width, result.pixels.data() + y * half.width);
        });
        TileGrid out = TileGrid(TileFormat::rgba16Float).writing(result);
        benchmark::DoNotOptimize(&out);
    }
}

void BM_ConvertGridP3ToSRGB(benchmark::State& state)
{
    const TileGrid& grid = layer();
    for (auto _ : state) {
        TileGrid out = ColorConversion::convertSync(grid, ColorProfile::displayP3(), ColorProfile::sRGB());
        benchmark::DoNotOptimize(&out);
    }
}

void BM_FeatherMaskRadius32(benchmark::State& state)
{
    static const TileGrid mask = MaskOps::fromAlphaSync(layer());
    for (auto _ : state) {
        TileGrid out = MaskOps::featherSync(mask, 32);
        benchmark::DoNotOptimize(&out);
    }
}

void BM_Histogram4096(benchmark::State& state)
{
    LayerNode node(LayerID::make(), "layer", LayerKind::pixel());
    const LayerID id = node.id;
    std::unordered_map<LayerID, LayerPixels> pixels{{id, LayerPixels{layer(), std::nullopt}}};
    const CompositeInputs inputs(DocumentState(CanvasInfo({kEdge, kEdge}, {}, 72), {std::move(node)}, std::move(pixels)));
    for (auto _ : state) {
        const Histogram h = Histogram::of(
            OffscreenRenderer::renderScaled(inputs, CompositeSource::layer(id), PixelRect(0, 0, kEdge, kEdge), 1), false);
        benchmark::DoNotOptimize(h.pixelCount());
    }
}

} // namespace

BENCHMARK(BM_ResampleLanczosHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleRotate30Bicubic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertGridP3ToSRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FeatherMaskRadius32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Histogram4096)->Unit(benchmark::kMillisecond)->UseRealTime();
