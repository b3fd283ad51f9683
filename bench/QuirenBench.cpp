// Speed of the transform library: moving the selected pixels of a large layer
// against the plain whole-pixel move of a grid as large as the selection (the
// selection move lifts, clears, moves and puts down pixels and moves the
// outline, all bounded by the selection, not by the layer); a quarter turn of
// the canvas against one read of its layer; and one drag frame of a selection
// preview against rendering the layer's remainder alone.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Imaging/CoreImageBridge.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/Tools/TransformPreview.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin;
using namespace tavrin::core;

namespace {

/// Edits continue on the main thread through its event loop, which needs the application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "QuirenBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
}

constexpr std::int64_t kLayerEdge = 4096;

/// An opaque grid over `rect` whose colours vary from pixel to pixel.
TileGrid opaqueGrid(const PixelRect& rect)
{
    RGBABuffer b{rect, std::vector<Float4>(std::size_t(rect.width * rect.height))};
    tbb::parallel_for(std::int64_t(0), rect.height, [&](std::int64_t y) {
        for (std::int64_t x = 0; x < rect.width; ++x)
            b.pixels[std::size_t(y * rect.width + x)] = {float(x % 251) / 251, float(y % 241) / 241, 0.5f, 1};
    });
    return TileGrid(TileFormat::rgba16Float).writing(b);
}

void BM_SelectionContentMove(benchmark::State& state)
{
    ensureApplication();
    const std::int64_t edge = state.range(0);
    const PixelRect selected(1000, 1000, edge, edge);
    LayerNode layer(LayerID::make(), "layer", LayerKind::pixel());
    LayerPixelMap pixels{{layer.id, LayerPixels{opaqueGrid(PixelRect(0, 0, kLayerEdge, kLayerEdge)), std::nullopt}}};
    MaskBuffer coverage{selected, std::vector<float>(std::size_t(edge * edge), 1.0f)};
    DocumentState document(CanvasInfo({kLayerEdge, kLayerEdge}, {}, 72), {layer}, pixels,
                           Selection(TileGrid::mask(0).writing(coverage), selected));
    const AffineTransform move = AffineTransform::translation(13, 7);
    for (auto _ : state) {
        DocumentState working = document;
        EditContext context(working, {}, {}, {});
        runSync(transform::TransformOps::transformSelectionContent(layer.id, move, Interpolation::nearest, working,
                                                                   context));
        benchmark::DoNotOptimize(working.pixels.size());
    }
    state.SetItemsProcessed(state.iterations() * edge * edge);
}
BENCHMARK(BM_SelectionContentMove)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GridTranslate(benchmark::State& state)
{
    ensureApplication();
    const std::int64_t edge = state.range(0);
    const TileGrid grid = opaqueGrid(PixelRect(1000, 1000, edge, edge));
    const DocumentState document(CanvasInfo({kLayerEdge, kLayerEdge}, {}, 72), {}, {});
    const AffineTransform move = AffineTransform::translation(13, 7);
    for (auto _ : state) {
        EditContext context(document, {}, {}, {});
        TileGrid moved = runSync(context.transform(grid, move, Interpolation::nearest));
        benchmark::DoNotOptimize(moved.tiles().size());
    }
    state.SetItemsProcessed(state.iterations() * edge * edge);
}
BENCHMARK(BM_GridTranslate)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A document with one fully painted layer of edge × edge.
DocumentState paintedDocument(std::int64_t edge, LayerNode& layer)
{
    layer = LayerNode(LayerID::make(), "layer", LayerKind::pixel());
    LayerPixelMap pixels{{layer.id, LayerPixels{opaqueGrid(PixelRect(0, 0, edge, edge)), std::nullopt}}};
    return DocumentState(CanvasInfo({edge, edge}, {}, 72), {layer}, pixels);
}

void BM_CanvasRotate90CW(benchmark::State& state)
{
    ensureApplication();
    LayerNode layer;
    const DocumentState document = paintedDocument(state.range(0), layer);
    for (auto _ : state) {
        DocumentState working = document;
        EditContext context(working, {}, {}, {});
        runSync(transform::TransformOps::rotateCanvas(transform::OrthogonalTransform::rotate90CW, working, context));
        benchmark::DoNotOptimize(working.pixels.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_CanvasRotate90CW)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Every pixel of the painted layer read once, row band by row band.
void BM_TileGridReadAll(benchmark::State& state)
{
    LayerNode layer;
    const std::int64_t edge = state.range(0);
    const DocumentState document = paintedDocument(edge, layer);
    const TileGrid& grid = *document.pixels.at(layer.id).color;
    constexpr std::int64_t kBand = 256;
    for (auto _ : state) {
        tbb::parallel_for(std::int64_t(0), edge / kBand, [&](std::int64_t band) {
            RGBABuffer rows{PixelRect(0, band * kBand, edge, kBand), {}};
            grid.readRGBA(rows.rect, rows);
            benchmark::DoNotOptimize(rows.pixels.data());
        });
    }
    state.SetItemsProcessed(state.iterations() * edge * edge);
}
BENCHMARK(BM_TileGridReadAll)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A selection preview prepared over a painted edge × edge layer whose middle
/// half is selected, and the document it was prepared from.
struct PreparedSelectionPreview {
    std::shared_ptr<DocumentSession> session;
    std::unique_ptr<transform::TransformPreview> preview;
    std::int64_t edge = 0;
};

PreparedSelectionPreview preparedSelectionPreview(std::int64_t edge)
{
    ensureApplication();
    LayerNode layer;
    DocumentState state = paintedDocument(edge, layer);
    const PixelRect selected(edge / 4, edge / 4, edge / 2, edge / 2);
    MaskBuffer coverage{selected, std::vector<float>(std::size_t(selected.width * selected.height), 1.0f)};
    state.selection = Selection(TileGrid::mask(0).writing(coverage), selected);
    PreparedSelectionPreview prepared;
    prepared.edge = edge;
    prepared.session = DocumentSession::make(state, nullptr, nullptr, nullptr, "QuirenBench");
    prepared.preview =
        std::make_unique<transform::TransformPreview>(transform::TransformTarget::selection(layer.id), state);
    runSync(prepared.preview->prepare(*prepared.session, state));
    return prepared;
}

/// One drag frame: the floating pixels moved (nearest) over the remainder, rendered over the whole canvas.
void BM_SelectionPreviewFrame(benchmark::State& state)
{
    const PreparedSelectionPreview prepared = preparedSelectionPreview(state.range(0));
    const PixelRect canvas(0, 0, prepared.edge, prepared.edge);
    double step = 0;
    for (auto _ : state) {
        step += 1;
        const Image frame = *prepared.preview->composedImage(AffineTransform::translation(13 + step, 7), true);
        RGBABuffer pixels = CoreImageEngine::render(frame, canvas, prepared.edge);
        benchmark::DoNotOptimize(pixels.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * prepared.edge * prepared.edge);
}
BENCHMARK(BM_SelectionPreviewFrame)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The remainder alone rendered over the whole canvas.
void BM_RenderImage(benchmark::State& state)
{
    const PreparedSelectionPreview prepared = preparedSelectionPreview(state.range(0));
    const PixelRect canvas(0, 0, prepared.edge, prepared.edge);
    for (auto _ : state) {
        RGBABuffer pixels = CoreImageEngine::render(*prepared.preview->remainder(), canvas, prepared.edge);
        benchmark::DoNotOptimize(pixels.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * prepared.edge * prepared.edge);
}
BENCHMARK(BM_RenderImage)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
