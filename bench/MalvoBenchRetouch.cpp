// Speed of the retouching post-processes: the healing correction, the spot
// fill and the dodge over a 1024 × 1024 stroke area (a textured layer under a
// disc-shaped stroke) through the stroke engine's merge, against the same
// merge with a post-process that returns the painted image.
#include "Core/Painting/BrushStrokeSession.h"
#include "Features/Paint/Engine/HealingProcessor.h"
#include "Features/Paint/Engine/SpotHealingProcessor.h"
#include "Features/Paint/Engine/ToneBrushProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

using namespace tavrin;
using namespace tavrin::core;

namespace {

constexpr std::int64_t retouchSide = 1024;

struct RetouchBenchStroke {
    DocumentState state;
    std::unique_ptr<BrushStrokeSession> stroke;
};

/// A textured 1024 × 1024 layer and one dab of diameter 1024 in its middle.
RetouchBenchStroke retouchStroke()
{
    LayerNode node(LayerID::make(), "layer", LayerKind::pixel());
    const PixelRect all(0, 0, retouchSide, retouchSide);
    TileGrid grid = TileGrid::filled(RGBAColor(0.5, 0.5, 0.5, 1), all);
    RGBABuffer buffer = grid.readRGBA(all);
    for (std::int64_t y = 0; y < retouchSide; ++y)
        for (std::int64_t x = 0; x < retouchSide; ++x) {
            const float t = float((x * 37 + y * 91) % 97) / 97.f;
            buffer.pixels[std::size_t(y * retouchSide + x)] = {0.3f + 0.4f * t, 0.5f, 0.7f - 0.4f * t, 1};
        }
    std::unordered_map<LayerID, LayerPixels> pixels;
    pixels[node.id] = {grid.writing(buffer), std::nullopt};
    const LayerID id = node.id;
    RetouchBenchStroke s{DocumentState(CanvasInfo(PixelSize{retouchSide, retouchSide}, {}, 72), {node}, pixels), nullptr};
    BrushStrokeStyle style;
    style.tip.diameter = float(retouchSide);
    style.tip.hardness = 0.8f;
    style.tip.spacing = 1;
    style.source = StrokeSource::color(RGBAColor{0.9f, 0.2f, 0.1f, 1});
    s.stroke = std::make_unique<BrushStrokeSession>(style, StrokeTarget::layerPixels(id), s.state,
                                                    std::weak_ptr<StrokeHost>(), AdjustmentResolver{},
                                                    LayerEffectResolver{}, 1, false);
    PointerSample sample;
    sample.location = {retouchSide / 2.0, retouchSide / 2.0};
    s.stroke->add(sample);
    return s;
}

void runRetouchMerge(benchmark::State& state, const BrushStrokeSession::PostProcess& post)
{
    const RetouchBenchStroke s = retouchStroke();
    const BrushStrokeSession::MergeJob job = s.stroke->mergeJob(s.state, post);
    for (auto _ : state) {
        TileGrid merged = job.run();
        benchmark::DoNotOptimize(merged.tiles().size());
    }
    state.SetItemsProcessed(state.iterations() * retouchSide * retouchSide);
}

void BM_PostProcessIdentity(benchmark::State& state)
{
    runRetouchMerge(state, [](const Image& painted, const Image&, const Image&, const FilterRenderContext&) {
        return painted;
    });
}

void BM_HealPostProcess(benchmark::State& state)
{
    runRetouchMerge(state, paint::HealingProcessor::postProcess(double(state.range(0))));
}

void BM_SpotFill_contentAware(benchmark::State& state)
{
    runRetouchMerge(state, paint::SpotHealingProcessor::postProcess(
                               paint::SpotHealingProcessor::sigmas(double(state.range(0)), paint::SpotHealMode::contentAware)));
}

void BM_TonePostProcess(benchmark::State& state)
{
    runRetouchMerge(state, paint::ToneBrushProcessor::postProcess(paint::ToneBrushProcessor::Kind::dodge,
                                                                  paint::ToneRange::midtones, true, false));
}

} // namespace

BENCHMARK(BM_PostProcessIdentity)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HealPostProcess)->ArgName("d")->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpotFill_contentAware)
    ->Name("BM_SpotFill/contentAware")
    ->ArgName("d")
    ->Arg(16)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TonePostProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
