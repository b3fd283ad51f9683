// Apply Image and the grey conversion of imported Photoshop steps, replayed on
// an opaque layer of n × n, against one colour-matrix pass of the engine over
// the same layer through the edit context's image operation (the same read,
// chunking and write back, with the cheapest per-pixel work). Bars: Apply
// Image at most 2×, grey at most 1.5× the colour-matrix pass of the same run.
#include "App/ActionMappings/ImageMenuActionMappings.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Editing/EditContext.h"
#include "Core/IO/FeatureRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace tavrin;
using namespace tavrin::app;

namespace {

/// An opaque layer whose colour varies over its width and height, written in bands.
core::TileGrid replayBenchLayer(std::int64_t n, float tint)
{
    core::TileGrid grid(core::TileFormat::rgba16Float);
    const std::int64_t band = 256;
    for (std::int64_t top = 0; top < n; top += band) {
        const core::PixelRect rect(0, top, n, std::min(band, n - top));
        core::RGBABuffer buffer = core::RGBABuffer::uninitialized(rect);
        for (std::int64_t y = 0; y < rect.height; ++y)
            for (std::int64_t x = 0; x < n; ++x) {
                const float u = float(x) / float(n);
                const float v = float(top + y) / float(n);
                buffer.pixels[std::size_t(y * n + x)] = core::Float4{u, v, tint, 1};
            }
        grid = grid.writing(buffer);
    }
    return grid;
}

/// Layer "T" (active), and with `withSource` layer "S" above it.
core::DocumentState replayBenchDocument(std::int64_t n, bool withSource)
{
    core::LayerNode target(core::LayerID::make(), "T", core::LayerKind::pixel());
    std::vector<core::LayerNode> layers{target};
    core::LayerPixelMap pixels;
    pixels[target.id] = core::LayerPixels{replayBenchLayer(n, 0.25f), std::nullopt};
    if (withSource) {
        core::LayerNode source(core::LayerID::make(), "S", core::LayerKind::pixel());
        pixels[source.id] = core::LayerPixels{replayBenchLayer(n, 0.75f), std::nullopt};
        layers.push_back(source);
    }
    return core::DocumentState(core::CanvasInfo({n, n}, core::ColorProfile::sRGB(), 72), std::move(layers),
                               std::move(pixels), std::nullopt, target.id);
}

core::FeatureRegistry& replayBenchRegistry()
{
    static core::FeatureRegistry registry;
    static const bool registered = [] {
        ImageMenuActionMappings::registerIn(registry);
        return true;
    }();
    (void)registered;
    return registry;
}

template <typename Record>
void replayBenchRun(benchmark::State& state, const char* id, const Record& record, core::RecordedTarget target,
                    bool withSource)
{
    const core::DocumentState document = replayBenchDocument(state.range(0), withSource);
    core::FeatureRegistry& registry = replayBenchRegistry();
    const core::OpaqueContent parameters = core::OpaqueContent::encoding(id, 1, record);
    auto replay = [&] {
        core::EditContext edit(document, {}, {}, {});
        core::ActionStepContext step(document, &edit, parameters, target, &registry, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
        core::runSync(registry.command(id)->replay(step));
        benchmark::DoNotOptimize(step.state.pixels.size());
    };
    // The first pass also pays for fresh tile memory; it is not measured.
    replay();
    for (auto _ : state) replay();
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_ApplyImageReplay(benchmark::State& state)
{
    replayBenchRun(state, ImageMenuActionMappings::applyImageID,
                   ActionApplyImageParameters{"S", ActionApplyImageParameters::Calculation::subtract, 1, 0, true},
                   core::RecordedTarget::activeLayer(), true);
}
BENCHMARK(BM_ApplyImageReplay)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_GrayscaleReplay(benchmark::State& state)
{
    replayBenchRun(state, ImageMenuActionMappings::convertModeID,
                   ActionConvertModeParameters{ActionConvertModeParameters::Mode::grayscale},
                   core::RecordedTarget::document(), false);
}
BENCHMARK(BM_GrayscaleReplay)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ColorMatrixPass(benchmark::State& state)
{
    const core::DocumentState document = replayBenchDocument(state.range(0), false);
    const core::LayerID layer = document.layers[0].id;
    core::ColorMatrix matrix;
    matrix.red = {0.5f, 0.25f, 0.25f, 0};
    matrix.bias = {0.1f, 0, 0, 0};
    auto pass = [&] {
        core::EditContext edit(document, {}, {}, {});
        core::DocumentState working = document;
        core::EditContext::MarginFunction margin = [](double) -> std::int64_t { return 0; };
        core::EditContext::ImageOperation operation = [matrix](const core::Image& input,
                                                               const core::FilterRenderContext&) {
            return input.applyingColorMatrix(matrix);
        };
        core::runSync(edit.applyImageOperation(layer, working, std::move(margin), std::move(operation)));
        benchmark::DoNotOptimize(working.pixels.size());
    };
    pass();
    for (auto _ : state) pass();
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ColorMatrixPass)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
