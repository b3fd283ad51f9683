// Speed of the document session: an edit that changes one tile of one layer,
// through commit, history push and display snapshot, on the twenty-layer
// document of the compositor benchmark and on a one-layer document of the same
// size (the cost should follow the change, not the document); and the display
// snapshot published after such an edit on its own.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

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

BENCHMARK(BM_PerformOneTileEdit20Layers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformOneTileEdit1Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplaySnapshotAfterEdit)->Unit(benchmark::kMicrosecond);

} // namespace
