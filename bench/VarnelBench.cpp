// Speed of the layers library: drawing a gradient fill over a 4096² canvas
// against the same float drawing path writing one colour, merging ten
// visible 2048² layers against one composite of the same region (a merge
// composites once), and new solid fill and adjustment layers on a small
// against a huge canvas.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Examples/ExamplePackage.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Layers/Actions/LayerActions.h"
#include "Features/Layers/Commands/AdjustmentLayerCommands.h"
#include "Features/Layers/Content/GradientFillHandler.h"
#include "Features/Layers/Model/LayerOps.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin;
using namespace tavrin::core;
using namespace tavrin::layers;

namespace {

/// Edits continue on the main thread through its event loop, which needs the application object.
void varnelBenchApplication()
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

constexpr std::int64_t kGradientEdge = 4096;

/// The radial gradient of the benchmark: three colour stops whose midpoints
/// are not neutral, and a bent opacity ramp.
GradientFillModel varnelBenchRadial()
{
    GradientFillModel model = GradientFillModel::defaultModel();
    model.kind = GradientFillModel::Kind::radial;
    model.stops = {{0, 0.3f, {1, 0, 0, 1}}, {0.5f, 0.7f, {0, 1, 0, 1}}, {1, 0.5f, {0, 0, 1, 1}}};
    model.alphaStops = {{0, 0.25f, 1}, {1, 0.5f, 0.2f}};
    return model.sanitized();
}

void BM_GradientFillGrid(benchmark::State& state)
{
    varnelBenchApplication();
    const std::int64_t edge = state.range(0);
    const DocumentState document(CanvasInfo({edge, edge}, {}, 72), {}, {});
    const GradientFillModel linear = GradientFillModel::defaultModel();
    const GradientFillModel radial = varnelBenchRadial();
    for (auto _ : state) {
        EditContext context(document, {}, {}, {});
        for (const GradientFillModel* model : {&linear, &radial}) {
            TileGrid grid = runSync(GradientFillHandler::grid(*model, document.canvas, context));
            benchmark::DoNotOptimize(grid.tiles().size());
        }
    }
    state.SetItemsProcessed(state.iterations() * edge * edge * 2);
}
BENCHMARK(BM_GradientFillGrid)->Arg(kGradientEdge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawSurfaceConstant(benchmark::State& state)
{
    varnelBenchApplication();
    const std::int64_t edge = state.range(0);
    const DocumentState document(CanvasInfo({edge, edge}, {}, 72), {}, {});
    const PixelRect rect(0, 0, edge, edge);
    for (auto _ : state) {
        EditContext context(document, {}, {}, {});
        for (int pass = 0; pass < 2; ++pass) {
            EditContext::FloatRowDrawing drawing{[](const EditContext::FloatRow& row) {
                for (std::int64_t x = 0; x < row.width; ++x) row.pixels[x] = {0.25f, 0.5f, 0.125f, 0.5f};
            }};
            TileGrid grid = runSync(context.draw(EditContext::newGrid(TileFormat::rgba16Float, {0, 0, 0, 0}), rect,
                                                 RenderOptions(RenderBlend::replace, std::nullopt, std::nullopt),
                                                 std::move(drawing)));
            benchmark::DoNotOptimize(grid.tiles().size());
        }
    }
    state.SetItemsProcessed(state.iterations() * edge * edge * 2);
}
BENCHMARK(BM_DrawSurfaceConstant)->Arg(kGradientEdge)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same path writing a colour that changes along each row, so every tile
/// is stored as pixels, as a gradient's are: the cost of the drawing itself
/// beside that of storing tiles.
void BM_DrawSurfaceRamp(benchmark::State& state)
{
    varnelBenchApplication();
    const std::int64_t edge = state.range(0);
    const DocumentState document(CanvasInfo({edge, edge}, {}, 72), {}, {});
    const PixelRect rect(0, 0, edge, edge);
    for (auto _ : state) {
        EditContext context(document, {}, {}, {});
        for (int pass = 0; pass < 2; ++pass) {
            EditContext::FloatRowDrawing drawing{[edge](const EditContext::FloatRow& row) {
                for (std::int64_t x = 0; x < row.width; ++x) {
                    const float v = float(row.x + x) / float(edge);
                    row.pixels[x] = {v, v, v, 1};
                }
            }};
            TileGrid grid = runSync(context.draw(EditContext::newGrid(TileFormat::rgba16Float, {0, 0, 0, 0}), rect,
                                                 RenderOptions(RenderBlend::replace, std::nullopt, std::nullopt),
                                                 std::move(drawing)));
            benchmark::DoNotOptimize(grid.tiles().size());
        }
    }
    state.SetItemsProcessed(state.iterations() * edge * edge * 2);
}
BENCHMARK(BM_DrawSurfaceRamp)->Arg(kGradientEdge)->Unit(benchmark::kMillisecond)->UseRealTime();

/// `count` half-transparent layers of `edge`², each with colours of its own.
DocumentState varnelBenchLayers(std::int64_t count, std::int64_t edge)
{
    std::vector<LayerNode> layers;
    LayerPixelMap pixels;
    const PixelRect rect(0, 0, edge, edge);
    for (std::int64_t i = 0; i < count; ++i) {
        LayerNode node(LayerID::make(), "layer " + std::to_string(i), LayerKind::pixel());
        RGBABuffer b{rect, std::vector<Float4>(std::size_t(edge * edge))};
        tbb::parallel_for(std::int64_t(0), edge, [&](std::int64_t y) {
            for (std::int64_t x = 0; x < edge; ++x) {
                const float a = 0.5f + 0.5f * float((x + y + i) % 7) / 7;
                b.pixels[std::size_t(y * edge + x)] = {a * float((x + i) % 251) / 251, a * float(y % 241) / 241,
                                                       a * 0.5f, a};
            }
        });
        pixels[node.id] = LayerPixels{TileGrid(TileFormat::rgba16Float).writing(b), std::nullopt};
        layers.push_back(std::move(node));
    }
    return DocumentState(CanvasInfo({edge, edge}, {}, 72), std::move(layers), std::move(pixels));
}

/// One untimed composite after building the layers: the memory the set-up
/// freed has gone back to the system, and the first run after it pays for
/// faulting fresh pages in and for waking the worker threads. Both the merge
/// and its baseline start measuring after it, so neither carries that cost.
void varnelBenchWarmUp(const DocumentState& document, std::int64_t edge)
{
    EditContext context(document, {}, {}, {});
    TileGrid grid = runSync(context.composite(document, CompositeSource::visible(), PixelRect(0, 0, edge, edge)));
    benchmark::DoNotOptimize(grid.tiles().size());
}

void varnelBenchMergeVisible(benchmark::State& state, std::int64_t count, std::int64_t edge)
{
    varnelBenchApplication();
    const DocumentState document = varnelBenchLayers(count, edge);
    varnelBenchWarmUp(document, edge);
    for (auto _ : state) {
        DocumentState working = document;
        EditContext context(working, {}, {}, {});
        runSync(LayerOps::mergeVisible(working, context));
        benchmark::DoNotOptimize(working.layers.size());
    }
    state.SetItemsProcessed(state.iterations() * count * edge * edge);
}

void varnelBenchCompositeVisible(benchmark::State& state, std::int64_t count, std::int64_t edge)
{
    varnelBenchApplication();
    const DocumentState document = varnelBenchLayers(count, edge);
    varnelBenchWarmUp(document, edge);
    for (auto _ : state) {
        EditContext context(document, {}, {}, {});
        TileGrid grid = runSync(context.composite(document, CompositeSource::visible(), PixelRect(0, 0, edge, edge)));
        benchmark::DoNotOptimize(grid.tiles().size());
    }
    state.SetItemsProcessed(state.iterations() * count * edge * edge);
}

const auto* const varnelBenchMerge =
    benchmark::RegisterBenchmark("BM_MergeVisible/10x2048", varnelBenchMergeVisible, 10, 2048)
        ->Unit(benchmark::kMillisecond)
        
        ->UseRealTime();
const auto* const varnelBenchComposite =
    benchmark::RegisterBenchmark("BM_CompositeVisible/10x2048", varnelBenchCompositeVisible, 10, 2048)
        ->Unit(benchmark::kMillisecond)
        
        ->UseRealTime();

} // namespace


/// A new solid fill layer as one undo step in a 50-layer document whose
/// canvas edge is the argument: the fill and its mask are uniform grids, so
/// the canvas size should barely matter.
void BM_NewSolidFillLayer(benchmark::State& state)
{
    varnelBenchApplication();
    static HistoryMemoryPool pool(std::uint64_t(64) << 30);
    const std::int64_t edge = state.range(0);
    std::vector<LayerNode> layers;
    std::unordered_map<LayerID, LayerPixels> pixels;
    for (int i = 0; i < 50; ++i) {
        layers.emplace_back(LayerID::make(), "Layer " + std::to_string(i + 1), LayerKind::pixel());
        pixels[layers.back().id] = LayerPixels::emptyColor();
    }
    const DocumentState document(CanvasInfo({edge, edge}, {}, 72), layers, pixels);
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<DocumentSession> session =
            DocumentSession::make(document, nullptr, nullptr, nullptr, "Bench", &pool);
        LayerActions actions(*session);
        state.ResumeTiming();
        runSync(actions.newSolidFillLayer({1, 0, 0, 0.5f}, std::nullopt, LayerBlendMode::normal, 1));
        benchmark::DoNotOptimize(session->state().layers.size());
    }
}
BENCHMARK(BM_NewSolidFillLayer)->Arg(100)->Arg(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The recorded step of a new adjustment layer replayed inside one edit of
/// the session, as an action's commit runs it.
Task<void> varnelBenchReplayMake(const FeatureRegistry* registry, OpaqueContent parameters, DocumentState& state,
                                 EditContext& edit)
{
    ActionStepContext step(state, &edit, std::move(parameters), RecordedTarget::activeLayer(),
                           const_cast<FeatureRegistry*>(registry), nullptr, nullptr, nullptr, nullptr, nullptr);
    co_await AdjustmentLayerCommands::replayMake(step);
    state = std::move(step.state);
}

/// The "layers.newAdjustment" replay and its commit in a 50-layer document
/// whose canvas edge is the argument: the new mask is a uniform grid, so the
/// canvas size should barely matter.
void BM_AdjustmentReplayMake(benchmark::State& state)
{
    varnelBenchApplication();
    static HistoryMemoryPool pool(std::uint64_t(64) << 30);
    static const FeatureRegistry* registry = [] {
        auto* made = new FeatureRegistry;
        made->registerAdjustment(std::make_shared<ExampleExposure>());
        return made;
    }();
    const std::int64_t edge = state.range(0);
    std::vector<LayerNode> layers;
    std::unordered_map<LayerID, LayerPixels> pixels;
    for (int i = 0; i < 50; ++i) {
        layers.emplace_back(LayerID::make(), "Layer " + std::to_string(i + 1), LayerKind::pixel());
        pixels[layers.back().id] = LayerPixels::emptyColor();
    }
    const DocumentState document(CanvasInfo({edge, edge}, {}, 72), layers, pixels);
    const OpaqueContent parameters = registry->adjustment("example.exposure")->defaultContent();
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<DocumentSession> session =
            DocumentSession::make(document, nullptr, nullptr, nullptr, "Bench", &pool);
        state.ResumeTiming();
        DocumentEditing::Body body = [parameters](DocumentState& working, EditContext& edit) {
            return varnelBenchReplayMake(registry, parameters, working, edit);
        };
        runSync(session->perform(LocalizedString("Layers", "bench", "New Adjustment Layer"), std::nullopt,
                                 HistoryKind::edit, 0, nullptr, std::move(body)));
        benchmark::DoNotOptimize(session->state().layers.size());
    }
}
BENCHMARK(BM_AdjustmentReplayMake)->Arg(100)->Arg(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
