// Speed of the layers panel: a thumbnail of a fully tiled square grid of
// growing size against 12,544 plain pixel reads (what a 56-pixel thumbnail
// reads, so the render should stay flat in the canvas size), and the three
// change stamps the list computes on every revision of a 1,000-layer
// document against one walk over all its nodes.
#include "Core/Model/DocumentState.h"
#include "Core/Storage/TileRef.h"
#include "Core/Storage/Tiles.h"
#include "Features/Layers/Model/FrameOps.h"
#include "Features/Layers/Model/LayerMetadata.h"
#include "Features/Layers/Panel/ThumbnailCache.h"
#include "Features/Layers/Styles/LayerStyleOps.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace tavrin;
using namespace tavrin::core;
using namespace tavrin::layers;

namespace {

void panelBenchApplication()
{
    static int argc = 1;
    static char name[] = "VarnelBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        // The panel's benchmarks need widgets, so every benchmark shares one widget application.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: at exit Qt's own statics may already be gone.
        new QApplication(argc, argv);
    }
}

/// A square colour grid of `edge` pixels whose every tile is stored (one
/// shared tile of varied halves, so memory stays small at any size).
TileGrid panelBenchGrid(std::int64_t edge)
{
    auto tile = std::make_shared<Tile>(TileID::make(), TileFormat::rgba16Float);
    std::uint16_t* data = tile->mutableData();
    for (std::size_t i = 0; i < tile->halfCount(); ++i) data[i] = std::uint16_t(0x3000 + (i * 7) % 0x0c00);
    const std::shared_ptr<const Tile> shared = tile;
    TileGrid grid(TileFormat::rgba16Float);
    const std::int32_t tiles = std::int32_t((edge + Tile::size - 1) / Tile::size);
    for (std::int32_t y = 0; y < tiles; ++y)
        for (std::int32_t x = 0; x < tiles; ++x) grid.setEntry(TileCoord(x, y), TileRef::tile(shared));
    return grid;
}

void BM_ThumbnailRender(benchmark::State& state)
{
    const std::int64_t edge = state.range(0);
    const TileGrid grid = panelBenchGrid(edge);
    const CanvasInfo canvas({edge, edge}, {}, 72);
    for (auto _ : state) {
        auto image = ThumbnailCache::render(grid, canvas, 56, false);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_ThumbnailRender)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

void BM_TileGridPixelReads_12544(benchmark::State& state)
{
    const std::int64_t edge = 16384;
    const TileGrid grid = panelBenchGrid(edge);
    for (auto _ : state) {
        Float4 sum{};
        // Four reads for each pixel of a 56 × 56 picture, spread over the grid.
        for (int y = 0; y < 112; ++y)
            for (int x = 0; x < 112; ++x) {
                const Float4 p = grid.pixel(std::int64_t(x) * edge / 112, std::int64_t(y) * edge / 112);
                for (int c = 0; c < 4; ++c) sum[c] += p[c];
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TileGridPixelReads_12544)->Unit(benchmark::kMicrosecond);

/// A document of `count` layers: a fifth of them in groups of four, every
/// tenth with a style, every seventh with a label.
DocumentState panelBenchDocument(std::int64_t count)
{
    std::vector<LayerNode> layers;
    for (std::int64_t i = 0; i < count;) {
        if (i % 5 == 0 && i + 4 < count) {
            std::vector<LayerNode> children;
            for (int k = 0; k < 4; ++k, ++i) children.emplace_back(LayerID::make(), "child", LayerKind::pixel());
            layers.emplace_back(LayerID::make(), "group", LayerKind::group(std::move(children), false));
            ++i;
            continue;
        }
        LayerNode node(LayerID::make(), "layer", LayerKind::pixel());
        if (i % 10 == 1) node.effects = std::vector<OpaqueContent>{OpaqueContent("effects.dropShadow", 1, "{}")};
        layers.push_back(std::move(node));
        ++i;
    }
    DocumentState state(CanvasInfo({64, 64}, {}, 72), std::move(layers), {});
    std::vector<LayerID> labelled;
    const std::vector<LayerID> all = state.allLayerIDs();
    for (std::size_t i = 0; i < all.size(); i += 7) labelled.push_back(all[i]);
    LayerMetadata::setLabelColor(LayerLabelColor::blue, labelled, state);
    return state;
}

void BM_OutlineRevisionStamps(benchmark::State& state)
{
    panelBenchApplication();
    const DocumentState document = panelBenchDocument(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(LayerStyleOps::stamp(document));
        benchmark::DoNotOptimize(FrameOps::stamp(document));
        benchmark::DoNotOptimize(LayerMetadata::labelStamp(document));
    }
}
BENCHMARK(BM_OutlineRevisionStamps)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_AllNodesWalk(benchmark::State& state)
{
    panelBenchApplication();
    const DocumentState document = panelBenchDocument(state.range(0));
    for (auto _ : state) {
        const std::vector<LayerNode> nodes = document.allNodes();
        benchmark::DoNotOptimize(nodes.data());
    }
}
BENCHMARK(BM_AllNodesWalk)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
