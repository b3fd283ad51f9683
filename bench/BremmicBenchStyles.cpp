// Speed of the layer styles: the drop shadow of an antialiased disc (spread 0,
// distance 5, so a blur of σ = size / 3 and a fractional move) against the
// engine's blur of the same coverage at that σ over the same rectangle; and
// one 256 × 256 tile of a 2048 × 2048 document whose layer carries the four
// default styles, with a cold and a warm style cache, against the same layer
// without styles.
#include "Core/Compositing/Compositor.h"
#include "Core/Compositing/Internal/CompositeCaches.h"
#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsPackage.h"
#include "Features/Effects/Styles/LayerStyles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace tavrin;

namespace {

constexpr std::int64_t shadowBenchEdge = 1536;

/// Coverage of a disc of radius 0.35 × edge around the centre, antialiased.
float discCoverage(std::int64_t x, std::int64_t y, std::int64_t edge)
{
    const double c = double(edge) / 2, d = std::hypot(double(x) + 0.5 - c, double(y) + 0.5 - c);
    return float(std::clamp(0.35 * double(edge) + 0.5 - d, 0.0, 1.0));
}

const core::Image& shadowBenchCoverage()
{
    static const core::Image coverage = [] {
        std::vector<float> pixels(std::size_t(shadowBenchEdge * shadowBenchEdge * 4));
        for (std::int64_t y = 0; y < shadowBenchEdge; ++y)
            for (std::int64_t x = 0; x < shadowBenchEdge; ++x)
                for (int c = 0; c < 4; ++c)
                    pixels[std::size_t((y * shadowBenchEdge + x) * 4 + c)] = discCoverage(x, y, shadowBenchEdge);
        return core::Image::fromPixels(std::move(pixels), core::PixelRect(0, 0, shadowBenchEdge, shadowBenchEdge));
    }();
    return coverage;
}

void renderShadowBench(benchmark::State& state, const core::Image& image)
{
    const core::PixelRect rect(0, 0, shadowBenchEdge, shadowBenchEdge);
    std::vector<float> out(std::size_t(shadowBenchEdge * shadowBenchEdge * 4));
    for (auto _ : state) {
        image.render(rect, out.data(), shadowBenchEdge * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_DropShadowRender(benchmark::State& state)
{
    effects::DropShadowParameters p;
    p.size = double(state.range(0));
    const core::FilterRenderContext context(1, 0, shadowBenchCoverage().extent(), core::AffineTransform::identity());
    renderShadowBench(state, effects::DropShadowStyle().render(shadowBenchCoverage(), shadowBenchCoverage(), p, context));
}

/// The baseline: the engine's blur of the coverage at σ = size / 3, cropped.
void BM_EngineBlurShadowSize(benchmark::State& state)
{
    const core::Image& coverage = shadowBenchCoverage();
    renderShadowBench(state, coverage.gaussianBlurred(double(state.range(0)) / 3).cropped(coverage.extent()));
}

// ------------------------------------------------------------ composite

constexpr std::int64_t styledDocEdge = 2048;

struct StyledBenchDocument {
    core::LayerNode layer{core::LayerID::make(), "disc", core::LayerKind::pixel()};
    core::TileGrid pixels = core::TileGrid(core::TileFormat::rgba16Float);

    StyledBenchDocument()
    {
        core::RGBABuffer disc{core::PixelRect(0, 0, styledDocEdge, styledDocEdge),
                              std::vector<core::Float4>(std::size_t(styledDocEdge * styledDocEdge))};
        for (std::int64_t y = 0; y < styledDocEdge; ++y)
            for (std::int64_t x = 0; x < styledDocEdge; ++x) {
                const float a = discCoverage(x, y, styledDocEdge);
                disc.pixels[std::size_t(y * styledDocEdge + x)] = {0.2f * a, 0.5f * a, 0.8f * a, a};
            }
        pixels = pixels.writing(disc);
    }

    core::CompositeInputs inputs(bool styled) const
    {
        core::LayerNode shown = layer;
        if (styled)
            shown.effects = std::vector<core::OpaqueContent>{
                effects::DropShadowStyle().content({}), effects::OuterGlowStyle().content({}),
                effects::StrokeLayerStyle().content({}), effects::ColorOverlayStyle().content({})};
        std::unordered_map<core::LayerID, core::LayerPixels> stored;
        stored[layer.id] = {pixels, std::nullopt};
        core::CompositeInputs in(core::DocumentState(core::CanvasInfo({styledDocEdge, styledDocEdge}, {}, 72),
                                                     {shown}, stored));
        for (const core::LayerEffectType& type : effects::EffectsPackage::layerEffects())
            in.effectResolver.types[type->descriptor().id] = type;
        return in;
    }
};

const StyledBenchDocument& styledBenchDocument()
{
    static const StyledBenchDocument doc;
    return doc;
}

// A tile across the disc's edge, where every style has something to draw.
const core::PixelRect styledBenchTile(1024 + 512 + 128, 1024 - 128, 256, 256);

void BM_PlainLayerComposite(benchmark::State& state)
{
    const core::CompositeInputs inputs = styledBenchDocument().inputs(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(core::Compositor::composite(inputs, core::CompositeSource::visible(), styledBenchTile));
}

/// Argument 0: a fresh style cache each time (cold); 1: the cache already holds the tile (warm).
void BM_StyledLayerComposite(benchmark::State& state)
{
    core::CompositeInputs inputs = styledBenchDocument().inputs(true);
    const bool warm = state.range(0) == 1;
    inputs.effectCache = core::LayerEffectCache::make(core::defaultCompositeCacheBudget);
    if (warm) core::Compositor::composite(inputs, core::CompositeSource::visible(), styledBenchTile);
    for (auto _ : state) {
        if (!warm) inputs.effectCache = core::LayerEffectCache::make(core::defaultCompositeCacheBudget);
        benchmark::DoNotOptimize(core::Compositor::composite(inputs, core::CompositeSource::visible(), styledBenchTile));
    }
}

} // namespace

BENCHMARK(BM_DropShadowRender)->Arg(5)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineBlurShadowSize)->Arg(5)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLayerComposite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StyledLayerComposite)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
