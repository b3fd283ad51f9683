// Cost of copying a document value and of pushing a one-tile change onto the
// undo history, on a large and a small document: both must not grow with the
// document's size.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/global_control.h>

#include "Core/History/HistoryStack.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tavrin::core;

namespace {

// `layers` pixel layers whose grids hold a tile at every coordinate of a
// `tilesPerSide` square (one shared tile object, so the benchmark needs
// little memory while the maps have their full size).
DocumentState document(int layers, int tilesPerSide)
{
    RGBABuffer pattern{PixelRect(0, 0, 256, 256), std::vector<Float4>(65536)};
    for (std::size_t i = 0; i < pattern.pixels.size(); ++i)
        pattern.pixels[i] = {float(i % 256) / 255, float(i / 256) / 255, 0.5f, 1};
    const auto tile = TileGrid(TileFormat::rgba16Float).writing(pattern)[TileCoord(0, 0)]->sharedTile();
    std::vector<LayerNode> nodes;
    LayerPixelMap::Map pixels;
    for (int l = 0; l < layers; ++l) {
        LayerNode node(LayerID::make(), "Layer", LayerKind::pixel());
        TileGrid grid(TileFormat::rgba16Float);
        for (int y = 0; y < tilesPerSide; ++y)
            for (int x = 0; x < tilesPerSide; ++x) grid.setEntry(TileCoord(x, y), TileRef::tile(tile));
        pixels[node.id] = LayerPixels{grid, std::nullopt};
        nodes.push_back(node);
    }
    const std::int64_t side = std::int64_t(tilesPerSide) * 256;
    return DocumentState(CanvasInfo{PixelSize{side, side}, ColorProfile::sRGB(), 72}, nodes, pixels);
}

void copyDocument(benchmark::State& state, int tilesPerSide)
{
    const DocumentState source = document(30, tilesPerSide);
    for (auto _ : state) {
        DocumentState copy = source;
        benchmark::DoNotOptimize(copy);
    }
}

void BM_CopyDocumentLarge(benchmark::State& state) { copyDocument(state, 64); }
void BM_CopyDocumentSmall(benchmark::State& state) { copyDocument(state, 4); }

// Each step writes one 256 × 256 area of the first layer and pushes the
// result, as an edit's commit does.
void pushOneTile(benchmark::State& state, int tilesPerSide)
{
    DocumentState current = document(1, tilesPerSide);
    HistoryStack stack(current, "Open", 50);
    RGBABuffer area{PixelRect(0, 0, 256, 256), std::vector<Float4>(65536, Float4{0.2f, 0.4f, 0.6f, 1})};
    const LayerID layer = current.layers.front().id;
    std::int64_t step = 0;
    for (auto _ : state) {
        area.pixels[0][0] = float(step % 1000) / 1000; // a new tile every time
        area.rect.x = (step % tilesPerSide) * 256;
        ++step;
        DocumentState next = current;
        LayerPixels& pixels = next.pixels[layer];
        pixels.color = pixels.color->writing(area);
        stack.push(next, HistoryEntry::make("Paint"));
        current = std::move(next);
    }
    state.counters["tileBytes"] = double(stack.tileBytes());
}

void BM_HistoryPushOneTileLarge(benchmark::State& state) { pushOneTile(state, 64); }
void BM_HistoryPushOneTileSmall(benchmark::State& state) { pushOneTile(state, 4); }

} // namespace

BENCHMARK(BM_CopyDocumentLarge);
BENCHMARK(BM_CopyDocumentSmall);
BENCHMARK(BM_HistoryPushOneTileLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPushOneTileSmall)->Unit(benchmark::kMicrosecond);
