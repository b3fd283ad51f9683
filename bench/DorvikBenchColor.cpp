// Speed of the colour mask engine: a colour match over a 4096 × 4096
// in-memory image (4 colours, 1 exclusion, tolerance 40; and with a radius
// and 8 points) against the same band loop without scoring; and the
// connectivity fill of an 8192 × 8192 candidate against one linear pass over
// the same bytes.
#include "Core/Imaging/Image.h"
#include "Features/Selection/Model/ColorMaskEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace tavrin;

namespace {

/// A picture of patches in a few colours with noise, so that pixels score in
/// every way (full, partial, none, excluded).
const core::Image& colorBenchImage(std::int64_t edge)
{
    static std::int64_t madeEdge = 0;
    static core::Image image;
    if (madeEdge == edge) return image;
    const float palette[6][4] = {{0.9f, 0.1f, 0.1f, 1}, {0.1f, 0.8f, 0.2f, 1}, {0.2f, 0.3f, 0.9f, 1},
                                 {0.95f, 0.9f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}};
    std::vector<float> pixels(std::size_t(edge * edge * 4));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.15f, 0.15f);
    for (std::int64_t y = 0; y < edge; ++y)
        for (std::int64_t x = 0; x < edge; ++x) {
            const float* c = palette[((x / 37) + (y / 53) * 3) % 6];
            float* p = pixels.data() + std::size_t((y * edge + x) * 4);
            for (int i = 0; i < 3; ++i) p[i] = c[i] + noise(random);
            p[3] = 1;
        }
    image = core::Image::fromPixels(std::move(pixels), core::PixelRect(0, 0, edge, edge));
    madeEdge = edge;
    return image;
}

selection::ColorMaskSpec colorBenchSpec(bool localized, std::int64_t edge)
{
    selection::ColorMaskSpec spec;
    spec.colors = {{0.9f, 0.1f, 0.1f, 1}, {0.1f, 0.8f, 0.2f, 1}, {0.2f, 0.3f, 0.9f, 1}, {0.95f, 0.9f, 0.2f, 1}};
    spec.excludedColors = {{0.85f, 0.15f, 0.1f, 1}};
    spec.tolerance = 40;
    if (localized) {
        for (int i = 0; i < 8; ++i)
            spec.points.push_back({double(edge) * (i + 0.5) / 8, double(edge) * ((i * 3) % 8 + 0.5) / 8});
        spec.radius = double(edge) / 10;
    }
    return spec;
}

void BM_ColorMaskMatch(benchmark::State& state)
{
    const std::int64_t edge = state.range(0);
    const core::Image& image = colorBenchImage(edge);
    const selection::ColorMaskSpec spec = colorBenchSpec(false, edge);
    for (auto _ : state) benchmark::DoNotOptimize(selection::ColorMaskEngine::matchBlocking(image, edge, edge, spec));
}
BENCHMARK(BM_ColorMaskMatch)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorMaskMatchLocalized(benchmark::State& state)
{
    const std::int64_t edge = state.range(0);
    const core::Image& image = colorBenchImage(edge);
    const selection::ColorMaskSpec spec = colorBenchSpec(true, edge);
    for (auto _ : state) benchmark::DoNotOptimize(selection::ColorMaskEngine::matchBlocking(image, edge, edge, spec));
}
BENCHMARK(BM_ColorMaskMatchLocalized)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorMaskBandRenderOnly(benchmark::State& state)
{
    const std::int64_t edge = state.range(0);
    const core::Image& image = colorBenchImage(edge);
    for (auto _ : state) {
        std::vector<std::uint8_t> result(std::size_t(edge * edge), 0);
        auto consume = [&](const selection::ColorMaskEngine::Band& band, const selection::MaskColor* pixels) {
            benchmark::DoNotOptimize(pixels);
            result[std::size_t(band.first * edge)] = 1;
        };
        selection::ColorMaskEngine::forEachBand(image, edge, edge, selection::ColorMaskEngine::bandBudget, consume);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(BM_ColorMaskBandRenderOnly)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

struct ConnectBenchMasks {
    std::vector<std::uint8_t> seed, candidate;
};

/// Random discs cover about half of the candidate; seeds sit on 1 % of the pixels.
const ConnectBenchMasks& connectBenchMasks(std::int64_t edge)
{
    static std::int64_t madeEdge = 0;
    static ConnectBenchMasks masks;
    if (madeEdge == edge) return masks;
    const std::size_t count = std::size_t(edge * edge);
    masks.candidate.assign(count, 0);
    masks.seed.assign(count, 0);
    std::mt19937_64 random(11);
    std::uniform_int_distribution<std::int64_t> position(0, edge - 1);
    std::uniform_int_distribution<std::int64_t> radius(4, 40);
    const std::int64_t discs = edge * edge / 1500;
    for (std::int64_t d = 0; d < discs; ++d) {
        const std::int64_t cx = position(random), cy = position(random), r = radius(random);
        for (std::int64_t y = std::max<std::int64_t>(0, cy - r); y <= std::min(edge - 1, cy + r); ++y)
            for (std::int64_t x = std::max<std::int64_t>(0, cx - r); x <= std::min(edge - 1, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    masks.candidate[std::size_t(y * edge + x)] = std::uint8_t(128 + (x + y) % 128);
    }
    for (std::size_t i = 0; i < count / 100; ++i) masks.seed[std::size_t(position(random) * edge + position(random))] = 255;
    madeEdge = edge;
    return masks;
}

void BM_KeepConnected(benchmark::State& state)
{
    const std::int64_t edge = state.range(0);
    const ConnectBenchMasks& masks = connectBenchMasks(edge);
    for (auto _ : state)
        benchmark::DoNotOptimize(selection::ColorMaskEngine::keepConnected(masks.seed, masks.candidate, edge, edge));
}
BENCHMARK(BM_KeepConnected)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ByteMaskLinearPass(benchmark::State& state)
{
    const std::int64_t edge = state.range(0);
    const ConnectBenchMasks& masks = connectBenchMasks(edge);
    for (auto _ : state) {
        std::vector<std::uint8_t> out(masks.candidate.size());
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = masks.seed[i] ? 255 : masks.candidate[i];
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ByteMaskLinearPass)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
