// Speed of the effects' pointwise engine: a 4096 × 4096 float layer rendered
// through the image engine plainly (the baseline), through a cached Levels
// adjustment and through a cached 65-point colour table. The tables are built
// before timing; every iteration looks them up again, as a render does.
// Also: what one slider step of a Hue/Saturation preview costs (a 65-point
// table built without the cache) against applying a cached table to a
// 1024 × 1024 image, and Threshold's own recipe on the 4096 × 4096 layer.
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Engine/ColorCube.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin;

namespace {

constexpr std::int64_t benchEdge = 4096;

core::Image noiseLayer(std::int64_t edge)
{
    std::vector<float> pixels(std::size_t(edge * edge * 4));
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        float v[4];
        for (float& c : v) {
            state = state * 1664525u + 1013904223u;
            c = float(state >> 8) / float(1u << 24);
        }
        // Premultiplied: no colour above its alpha.
        const float a = 0.25f + 0.75f * v[3];
        for (int c = 0; c < 3; ++c) pixels[i + std::size_t(c)] = v[c] * a;
        pixels[i + 3] = a;
    }
    return core::Image::fromPixels(std::move(pixels), core::PixelRect(0, 0, edge, edge));
}

const core::Image& benchLayer()
{
    static const core::Image layer = noiseLayer(benchEdge);
    return layer;
}

void renderEach(benchmark::State& state, const std::function<core::Image()>& image, std::int64_t edge = benchEdge)
{
    const core::PixelRect rect(0, 0, edge, edge);
    std::vector<float> out(std::size_t(edge * edge * 4));
    for (auto _ : state) {
        image().render(rect, out.data(), edge * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * edge * edge * 16);
}

void BM_EngineReadBaseline(benchmark::State& state)
{
    const core::Image& layer = benchLayer();
    renderEach(state, [&] { return layer; });
}

void BM_LevelsApply4096(benchmark::State& state)
{
    const core::Image& layer = benchLayer();
    const effects::LevelsAdjustment levels;
    effects::LevelsParameters p;
    p.master.inputBlack = 12;
    p.master.inputWhite = 230;
    p.red.gamma = 1.4;
    p.blue.outputWhite = 240;
    const core::FilterRenderContext context;
    levels.apply(layer, p, context);  // builds and caches the table
    renderEach(state, [&] { return levels.apply(layer, p, context); });
}

void BM_ColorCubeApply65(benchmark::State& state)
{
    const core::Image& layer = benchLayer();
    const effects::ColorCube::Transfer mixing = [](const effects::ColorCube::RGB& c) {
        return effects::ColorCube::RGB{0.6f * c[0] + 0.4f * c[1], c[1] * c[2], 1 - 0.5f * (c[0] + c[2])};
    };
    const auto table = [&] { return effects::ColorCube::data("bench.cube", "{}", 65, mixing); };
    table();
    renderEach(state, [&] { return effects::ColorCube::apply(layer, table(), 65); });
}

void BM_ColorCubeApply65_1024(benchmark::State& state)
{
    static const core::Image layer = noiseLayer(1024);
    const effects::ColorCube::Transfer mixing = [](const effects::ColorCube::RGB& c) {
        return effects::ColorCube::RGB{0.6f * c[0] + 0.4f * c[1], c[1] * c[2], 1 - 0.5f * (c[0] + c[2])};
    };
    const auto table = [&] { return effects::ColorCube::data("bench.cube", "{}", 65, mixing); };
    table();
    renderEach(state, [&] { return effects::ColorCube::apply(layer, table(), 65); }, 1024);
}

void BM_CubeBuildHueSaturation65(benchmark::State& state)
{
    effects::HueSaturationParameters p;
    p.hue = 10;
    p.saturation = 15;
    for (auto kind : effects::hueSaturationRangeKinds) {
        p[kind].hue = 20;
        p[kind].saturation = -30;
        p[kind].lightness = 10;
    }
    const effects::HueSaturationAdjustment adjustment;
    for (auto _ : state) {
        // The transfer is made again per step, as a changed slider does.
        auto table = effects::ColorCube::buildData(65, adjustment.transfer(p));
        benchmark::DoNotOptimize(table->data());
    }
}

void BM_ThresholdApply4096(benchmark::State& state)
{
    const core::Image& layer = benchLayer();
    const effects::ThresholdAdjustment threshold;
    const effects::ThresholdParameters p{140};
    const core::FilterRenderContext context;
    threshold.apply(layer, p, context);  // builds and caches the step curve
    renderEach(state, [&] { return threshold.apply(layer, p, context); });
}

} // namespace

BENCHMARK(BM_EngineReadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LevelsApply4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorCubeApply65)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorCubeApply65_1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CubeBuildHueSaturation65)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThresholdApply4096)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
