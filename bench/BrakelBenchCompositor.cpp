// Speed of the compositor: the visible composite of a document of twenty pixel
// layers with varied content, opacities and blend modes, against just reading
// the same layers' pixels over the same rectangle without blending.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Compositing/Compositor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace tavrin::core;

namespace {

constexpr std::int64_t kEdge = 2048;
constexpr int kLayers = 20;

const LayerBlendMode kModes[] = {LayerBlendMode::normal,     LayerBlendMode::multiply,  LayerBlendMode::screen,
                                 LayerBlendMode::overlay,    LayerBlendMode::softLight, LayerBlendMode::colorDodge,
                                 LayerBlendMode::darken,     LayerBlendMode::lighten,   LayerBlendMode::hardLight,
                                 LayerBlendMode::difference};

// Layer i: noise, gradients, a half-covered layer, a shape with transparent
// surroundings, or a flat colour; premultiplied.
RGBABuffer layerPixels(int i)
{
    RGBABuffer b{PixelRect(0, 0, kEdge, kEdge), std::vector<Float4>(std::size_t(kEdge * kEdge))};
    tbb::parallel_for(std::int64_t(0), kEdge, [&](std::int64_t y) {
        std::uint32_t state = std::uint32_t(y * 7919 + i * 104729 + 1);
        for (std::int64_t x = 0; x < kEdge; ++x) {
            state = state * 1664525u + 1013904223u;
            const float noise = float(state >> 8) / float(1u << 24);
            const float fx = float(x) / kEdge, fy = float(y) / kEdge;
            Float4 p{};
            switch (i % 5) {
            case 0: p = {noise, fx, fy, 1}; break;
            case 1: p = {fx, fy, 0.5f, 0.5f + 0.5f * fx}; break;
            case 2: p = x < kEdge / 2 ? Float4{noise, noise, fx, 1} : Float4{0, 0, 0, 0}; break;
            case 3: {
                const float d = std::hypot(fx - 0.5f, fy - 0.5f);
                const float a = d < 0.3f ? 1 : 0;
                p = {0.8f * a, 0.3f * a, noise * a, a};
                break;
            }
            default: p = {0.2f, 0.6f, 0.9f, 1}; break;
            }
            // Premultiply.
            b.pixels[std::size_t(y * kEdge + x)] = {p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3]};
        }
    });
    return b;
}

struct Document {
    std::vector<LayerNode> layers;
    std::unordered_map<LayerID, LayerPixels> pixels;
    std::vector<TileGrid> grids;

    Document()
    {
        for (int i = 0; i < kLayers; ++i) {
            LayerNode node(LayerID::make(), "layer", LayerKind::pixel());
            node.blendMode = kModes[i % 10];
            node.opacity = 0.55f + 0.45f * float((i * 7) % 10) / 9.0f;
            TileGrid grid = TileGrid(TileFormat::rgba16Float).writing(layerPixels(i));
            pixels[node.id] = {grid, std::nullopt};
            grids.push_back(std::move(grid));
            layers.push_back(std::move(node));
        }
    }

    static const Document& shared()
    {
        static const Document document;
        return document;
    }
};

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
