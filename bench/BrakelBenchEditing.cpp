// Speed of document edits through the edit context: flattening the twenty-layer
// document of the compositor benchmark, a contiguous flood fill over a large
// layer, and a Gaussian blur filter applied to a layer (chunks, margins and
// writing tiles back) against the raw blur of the engine.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Editing/EditContext.h"
#include "TwentyLayerDocument.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin::core;

namespace {

/// Edits continue on the main thread through its event loop, which needs the
/// application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "BrakelBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
}

void BM_FlattenTwentyLayers(benchmark::State& state)
{
    ensureApplication();
    const auto& doc = bench::TwentyLayerDocument::shared();
    const DocumentState document(CanvasInfo({bench::kEdge, bench::kEdge}, {}, 72), doc.layers, doc.pixels);
    for (auto _ : state) {
        DocumentState working = document;
        EditContext context(working, {}, {}, {});
        runSync(context.flatten(working));
        benchmark::DoNotOptimize(working.layers.data());
    }
    state.SetItemsProcessed(state.iterations() * bench::kEdge * bench::kEdge * bench::kLayers);
}

constexpr std::int64_t kLarge = 4096;

/// A 4096 × 4096 layer of large flat regions: four quadrants of different
/// colours, the centre quadrant's colour reaching around a few bars of another.
TileGrid regionsLayer()
{
    RGBABuffer b{PixelRect(0, 0, kLarge, kLarge), std::vector<Float4>(std::size_t(kLarge * kLarge))};
    tbb::parallel_for(std::int64_t(0), kLarge, [&](std::int64_t y) {
        for (std::int64_t x = 0; x < kLarge; ++x) {
            Float4 p = x < kLarge / 2 ? (y < kLarge / 2 ? Float4{0.9f, 0.1f, 0.1f, 1} : Float4{0.1f, 0.9f, 0.1f, 1})
                                      : (y < kLarge / 2 ? Float4{0.1f, 0.1f, 0.9f, 1} : Float4{0.2f, 0.2f, 0.2f, 1});
            // Bars inside the seed's region make the span fill branch around them.
            if (x >= kLarge / 2 && y >= kLarge / 2 && (x / 64) % 8 == 3 && (y / 256) % 2 == 0)
                p = {1, 1, 1, 1};
            b.pixels[std::size_t(y * kLarge + x)] = p;
        }
    });
    return TileGrid(TileFormat::rgba16Float).writing(b);
}

void BM_FloodFillContiguous4096(benchmark::State& state)
{
    const TileGrid layer = regionsLayer();
    const PixelRect bounds(0, 0, kLarge, kLarge);
    const FloodFillOptions options(32, true, true, 1);
    for (auto _ : state) {
        TileGrid mask = FloodFill::run(layer, {double(kLarge / 2) + 0.5, double(kLarge / 2) + 0.5}, options, bounds);
        benchmark::DoNotOptimize(mask.tiles().size());
    }
    state.SetItemsProcessed(state.iterations() * kLarge * kLarge);
}

struct GaussianParameters {
    double sigma = 10;
    bool operator==(const GaussianParameters&) const = default;
};

class GaussianFilter : public TypedImageFilter<GaussianParameters> {
public:
    const FilterDescriptor& descriptor() const override { return descriptor_; }
    std::int64_t margin(const GaussianParameters& p, double scale) const override
    {
        return GaussianBlur::radius(p.sigma * scale);
    }
    Image apply(const Image& image, const GaussianParameters& p, const FilterRenderContext&) const override
    {
        return image.gaussianBlurred(p.sigma);
    }

private:
    FilterDescriptor descriptor_{"bench.gaussian", {}, FilterCategory::blur, 0, true};
};

TileGrid noiseLayer()
{
    RGBABuffer b{PixelRect(0, 0, kLarge, kLarge), std::vector<Float4>(std::size_t(kLarge * kLarge))};
    tbb::parallel_for(std::int64_t(0), kLarge, [&](std::int64_t y) {
        std::uint32_t s = std::uint32_t(y * 2654435761u + 1);
        for (std::int64_t x = 0; x < kLarge; ++x) {
            Float4& p = b.pixels[std::size_t(y * kLarge + x)];
            for (float& v : p) {
                s = s * 1664525u + 1013904223u;
                v = float(s >> 8) / float(1u << 24);
            }
            p[0] *= p[3];
            p[1] *= p[3];
            p[2] *= p[3];
        }
    });
    return TileGrid(TileFormat::rgba16Float).writing(b);
}

void BM_GaussianFilterLayer4096(benchmark::State& state)
{
    ensureApplication();
    LayerNode layer(LayerID::make(), "noise", LayerKind::pixel());
    const DocumentState document(CanvasInfo({kLarge, kLarge}, {}, 72), {layer},
                                 {{layer.id, LayerPixels{noiseLayer(), std::nullopt}}});
    const auto filter = std::make_shared<const GaussianFilter>();
    for (auto _ : state) {
        DocumentState working = document;
        EditContext context(working, {}, {}, {});
        runSync(context.applyFilter(filter, GaussianParameters{10}, layer.id, working));
        benchmark::DoNotOptimize(working.pixels.size());
    }
    state.SetItemsProcessed(state.iterations() * kLarge * kLarge);
}

} // namespace

BENCHMARK(BM_FlattenTwentyLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloodFillContiguous4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianFilterLayer4096)->Unit(benchmark::kMillisecond)->UseRealTime();
