// Speed of painting without a brush on a 4096 × 4096 layer: the compositor's
// fills (the opaque shortcut, a blend mode, a clip) against reading the
// layer's tiles into floats, and gradients rendered through the edit context
// against a constant colour rendered the same way.
#include "Core/Editing/EditContext.h"
#include "Features/Paint/Engine/GradientRendering.h"
#include "Features/Paint/Engine/PaintCompositor.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace tavrin;

namespace {

constexpr std::int64_t kFillEdge = 4096;

/// Edits continue on the main thread through its event loop, which needs the application object.
void malvoFillBenchApplication()
{
    static int argc = 1;
    static char name[] = "MalvoBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
}

/// A layer of real tiles: a colour ramp over the whole canvas, so no tile is solid.
const core::TileGrid& malvoFillLayer()
{
    static const core::TileGrid grid = [] {
        core::RGBABuffer buffer = core::RGBABuffer::uninitialized(core::PixelRect(0, 0, kFillEdge, kFillEdge));
        for (std::int64_t y = 0; y < kFillEdge; ++y)
            for (std::int64_t x = 0; x < kFillEdge; ++x)
                buffer.pixels[std::size_t(y * kFillEdge + x)] = {float(x) / kFillEdge, float(y) / kFillEdge, 0.5f, 1};
        return core::TileGrid(core::TileFormat::rgba16Float).writing(buffer);
    }();
    return grid;
}

core::DocumentState malvoFillDocument(core::LayerID layer)
{
    core::LayerNode node(layer, "Layer", core::LayerKind::pixel());
    core::LayerPixelMap pixels;
    pixels[layer] = {malvoFillLayer(), std::nullopt};
    return core::DocumentState(core::CanvasInfo({kFillEdge, kFillEdge}, {}, 72), {node}, pixels, std::nullopt, layer);
}

/// A soft clip: the canvas inset by 64 pixels, its outer 64 pixels at half coverage.
core::Selection malvoFillClip()
{
    core::MaskBuffer buffer{core::PixelRect(64, 64, kFillEdge - 128, kFillEdge - 128),
                            std::vector<float>(std::size_t((kFillEdge - 128) * (kFillEdge - 128)), 1.0f)};
    for (std::int64_t y = 0; y < buffer.rect.height; ++y)
        for (std::int64_t x = 0; x < buffer.rect.width; ++x)
            if (x < 64 || y < 64 || x >= buffer.rect.width - 64 || y >= buffer.rect.height - 64)
                buffer.values[std::size_t(y * buffer.rect.width + x)] = 0.5f;
    return core::Selection(core::TileGrid::mask(0).writing(buffer), buffer.rect);
}

/// The floor: every tile of the layer read into floats.
void BM_ReadRGBA4096(benchmark::State& state)
{
    const core::TileGrid& grid = malvoFillLayer();
    core::RGBABuffer out;
    for (auto _ : state) {
        grid.readRGBA(core::PixelRect(0, 0, kFillEdge, kFillEdge), out);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kFillEdge * kFillEdge);
}
BENCHMARK(BM_ReadRGBA4096)->Unit(benchmark::kMillisecond)->UseRealTime();

enum class FillCase { opaqueNormal, multiply, clip };

void BM_CompositorFill(benchmark::State& state, FillCase which)
{
    malvoFillBenchApplication();
    const core::LayerID layer = core::LayerID::make();
    const core::DocumentState start = malvoFillDocument(layer);
    const core::LayerBlendMode mode = which == FillCase::multiply ? core::LayerBlendMode::multiply
                                                                  : core::LayerBlendMode::normal;
    std::optional<core::Selection> clip;
    if (which == FillCase::clip) clip = malvoFillClip();
    for (auto _ : state) {
        core::DocumentState working = start;
        core::EditContext edit(working, {}, {}, {});
        const bool painted = core::runSync(paint::PaintCompositor::composite(
            paint::PaintFillSource::color(core::RGBAColor{0.8f, 0.2f, 0.1f, 1}), mode, 1.0f, clip, layer, working,
            edit));
        benchmark::DoNotOptimize(painted);
    }
    state.SetItemsProcessed(state.iterations() * kFillEdge * kFillEdge);
}
BENCHMARK_CAPTURE(BM_CompositorFill, opaqueNormal, FillCase::opaqueNormal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CompositorFill, multiply, FillCase::multiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CompositorFill, clip, FillCase::clip)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Renders `image` over the whole canvas into an empty layer grid through the edit context.
void malvoRenderThroughEdit(benchmark::State& state, const core::Image& image)
{
    malvoFillBenchApplication();
    const core::LayerID layer = core::LayerID::make();
    const core::DocumentState start = malvoFillDocument(layer);
    const core::PixelRect canvas(0, 0, kFillEdge, kFillEdge);
    for (auto _ : state) {
        core::EditContext edit(start, {}, {}, {});
        core::RenderOptions options(core::RenderBlend::replace, std::nullopt, std::nullopt);
        const core::TileGrid grid = core::runSync(
            edit.render(image, core::EditContext::newGrid(core::TileFormat::rgba16Float, {0, 0, 0, 0}), canvas, options));
        benchmark::DoNotOptimize(grid.tiles().size());
    }
    state.SetItemsProcessed(state.iterations() * kFillEdge * kFillEdge);
}

void BM_ConstantImageRender(benchmark::State& state)
{
    malvoRenderThroughEdit(state, core::Image::solid({0.4f, 0.3f, 0.2f, 0.8f}));
}
BENCHMARK(BM_ConstantImageRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GradientRender(benchmark::State& state, paint::GradientKind kind)
{
    std::vector<paint::GradientRamp::Sample> samples(paint::GradientRamp::sampleCount);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float t = float(i) / 1023;
        samples[i] = {t, 1 - t, 0.5f * t, 0.5f + 0.5f * t};
    }
    paint::GradientSpec spec;
    spec.start = {1000, 1500};
    spec.end = {3000, 2500};
    spec.kind = kind;
    spec.dither = true;
    spec.ramp = std::make_shared<const paint::GradientRamp>(std::move(samples));
    malvoRenderThroughEdit(state, spec.image(core::PixelRect(0, 0, kFillEdge, kFillEdge), kFillEdge));
}
BENCHMARK_CAPTURE(BM_GradientRender, linear, paint::GradientKind::linear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GradientRender, radial, paint::GradientKind::radial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GradientRender, angle, paint::GradientKind::angle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GradientRender, reflected, paint::GradientKind::reflected)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_GradientRender, diamond, paint::GradientKind::diamond)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
