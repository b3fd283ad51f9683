// Speed of the document session: an edit that changes one tile of one layer,
// through commit, history push and display snapshot, on the twenty-layer
// document of the compositor benchmark and on a one-layer document of the same
// size (the cost should follow the change, not the document); and the display
// snapshot published after such an edit on its own. With an observable
// document model bound to the session, a one-tile edit and a change of the
// active layer must cost the same on a document of 30 layers × 4096 tiles as
// on one of 30 layers × 16 tiles: the model update follows what changed.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Editing/DocumentModelBinding.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "TwentyLayerDocument.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin::core;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "BrakelBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
}

/// A simulated large machine, so the history never trims for memory.
HistoryMemoryPool& roomyPool()
{
    static HistoryMemoryPool pool(std::uint64_t(256) << 30);
    return pool;
}

std::shared_ptr<DocumentSession> benchSession(int layers)
{
    ensureApplication();
    const auto& doc = bench::TwentyLayerDocument::shared();
    std::vector<LayerNode> nodes(doc.layers.begin(), doc.layers.begin() + layers);
    std::unordered_map<LayerID, LayerPixels> pixels;
    for (const LayerNode& node : nodes) pixels[node.id] = doc.pixels.at(node.id);
    DocumentState state(CanvasInfo({bench::kEdge, bench::kEdge}, {}, 72), std::move(nodes), std::move(pixels));
    return DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Bench", &roomyPool());
}

/// One tile of varied pixels per value of `round`.
RGBABuffer tilePixels(int round)
{
    RGBABuffer b{PixelRect(512, 512, 256, 256), std::vector<Float4>(256 * 256)};
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = {float((i + std::size_t(round)) % 251) / 251.0f, 0.5f, float(round % 7) / 7.0f, 1};
    return b;
}

Task<void> writeTile(LayerID layer, const RGBABuffer* pixels, DocumentState& s)
{
    LayerPixels& p = s.pixels[layer];
    p.color = p.color->writing(*pixels);
    co_return;
}

const LocalizedString kTitle("Core", "bench.edit", "Edit");

void performOneTileEdits(benchmark::State& state, int layers)
{
    auto session = benchSession(layers);
    const LayerID layer = session->state().layers[std::size_t(layers / 2)].id;
    const RGBABuffer tiles[2] = {tilePixels(0), tilePixels(1)};
    int round = 0;
    for (auto _ : state) {
        const RGBABuffer* pixels = &tiles[round++ % 2];
        DocumentSession::Body body = [layer, pixels](DocumentState& s, EditContext&) {
            return writeTile(layer, pixels, s);
        };
        runSync(session->perform(kTitle, std::nullopt, HistoryKind::edit, std::move(body)));
        DisplaySnapshot snapshot = session->makeDisplaySnapshot();
        benchmark::DoNotOptimize(snapshot.inputs.state.layers.data());
    }
}

void BM_PerformOneTileEdit20Layers(benchmark::State& state) { performOneTileEdits(state, bench::kLayers); }
void BM_PerformOneTileEdit1Layer(benchmark::State& state) { performOneTileEdits(state, 1); }

void BM_DisplaySnapshotAfterEdit(benchmark::State& state)
{
    auto session = benchSession(bench::kLayers);
    const LayerID layer = session->state().layers[10].id;
    const RGBABuffer tiles[2] = {tilePixels(0), tilePixels(1)};
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const RGBABuffer* pixels = &tiles[round++ % 2];
        DocumentSession::Body body = [layer, pixels](DocumentState& s, EditContext&) {
            return writeTile(layer, pixels, s);
        };
        runSync(session->perform(kTitle, std::nullopt, HistoryKind::edit, std::move(body)));
        state.ResumeTiming();
        DisplaySnapshot snapshot = session->makeDisplaySnapshot();
        benchmark::DoNotOptimize(snapshot.inputs.state.layers.data());
    }
}

// `layers` pixel layers whose grids hold a tile at every coordinate of a
// `tilesPerSide` square (one shared tile object, so the benchmark needs
// little memory while the tile maps have their full size).
DocumentState tiledDocument(int layers, int tilesPerSide)
{
    RGBABuffer pattern{PixelRect(0, 0, 256, 256), std::vector<Float4>(65536)};
    for (std::size_t i = 0; i < pattern.pixels.size(); ++i)
        pattern.pixels[i] = {float(i % 256) / 255, float(i / 256) / 255, 0.5f, 1};
    const auto tile = TileGrid(TileFormat::rgba16Float).writing(pattern)[TileCoord(0, 0)]->sharedTile();
    std::vector<LayerNode> nodes;
    LayerPixelMap::Map pixels;
    for (int l = 0; l < layers; ++l) {
        LayerNode node(LayerID::make(), "Layer " + std::to_string(l), LayerKind::pixel());
        TileGrid grid(TileFormat::rgba16Float);
        for (int y = 0; y < tilesPerSide; ++y)
            for (int x = 0; x < tilesPerSide; ++x) grid.setEntry(TileCoord(x, y), TileRef::tile(tile));
        pixels[node.id] = LayerPixels{grid, std::nullopt};
        nodes.push_back(node);
    }
    const std::int64_t side = std::int64_t(tilesPerSide) * 256;
    DocumentState state(CanvasInfo{PixelSize{side, side}, ColorProfile::sRGB(), 72}, nodes, pixels);
    state.setActiveLayer(nodes.front().id);
    return state;
}

struct BoundDocument {
    std::shared_ptr<DocumentSession> session;
    std::shared_ptr<DocumentModel> model;
};

BoundDocument boundDocument(int tilesPerSide)
{
    ensureApplication();
    auto session = DocumentSession::make(tiledDocument(30, tilesPerSide), nullptr, nullptr, nullptr, "Bench",
                                         &roomyPool());
    auto model = bindDocumentModel(session);
    return {std::move(session), std::move(model)};
}

void performOneTileEditBound(benchmark::State& state, int tilesPerSide)
{
    const BoundDocument doc = boundDocument(tilesPerSide);
    const LayerID layer = doc.session->state().layers[15].id;
    const RGBABuffer tiles[2] = {tilePixels(0), tilePixels(1)};
    int round = 0;
    for (auto _ : state) {
        const RGBABuffer* pixels = &tiles[round++ % 2];
        DocumentSession::Body body = [layer, pixels](DocumentState& s, EditContext&) {
            return writeTile(layer, pixels, s);
        };
        runSync(doc.session->perform(kTitle, std::nullopt, HistoryKind::edit, std::move(body)));
    }
    state.counters["pixelRevision"] = double(doc.model->layer(layer)->pixelRevision());
}

void BM_PerformOneTileEditBoundModelLarge(benchmark::State& state) { performOneTileEditBound(state, 64); }
void BM_PerformOneTileEditBoundModelSmall(benchmark::State& state) { performOneTileEditBound(state, 4); }

void selectAnotherLayerBound(benchmark::State& state, int tilesPerSide)
{
    const BoundDocument doc = boundDocument(tilesPerSide);
    const LayerID layers[2] = {doc.session->state().layers[3].id, doc.session->state().layers[20].id};
    int round = 0;
    for (auto _ : state) {
        const LayerID& next = layers[round++ % 2];
        doc.session->setViewState(DocumentViewState(next, std::nullopt));
    }
    if (doc.model->activeLayerID() != layers[(round - 1) % 2]) state.SkipWithError("the model did not follow");
}

void BM_SelectAnotherLayerBoundModelLarge(benchmark::State& state) { selectAnotherLayerBound(state, 64); }
void BM_SelectAnotherLayerBoundModelSmall(benchmark::State& state) { selectAnotherLayerBound(state, 4); }

BENCHMARK(BM_PerformOneTileEdit20Layers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformOneTileEdit1Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplaySnapshotAfterEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformOneTileEditBoundModelLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformOneTileEditBoundModelSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectAnotherLayerBoundModelLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectAnotherLayerBoundModelSmall)->Unit(benchmark::kMicrosecond);

} // namespace
