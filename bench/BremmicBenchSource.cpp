// Speed of the automatic levels of the effect editors on a 4000 × 3000 canvas:
// the whole of `autoLevels` (composite, reduced read-back, a 4096-bin
// histogram and the clip points) against the reduced read-back alone.
#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"
#include "Features/Effects/Editors/EffectsSource.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <tbb/parallel_for.h>

#include <cstdint>
#include <memory>

using namespace tavrin;

namespace {

constexpr std::int64_t sourceBenchWidth = 4000;
constexpr std::int64_t sourceBenchHeight = 3000;

// Pixels are composited and read on workers; the task comes back to the main
// thread through its event loop, which needs the application object.
void sourceBenchApplication()
{
    static int argc = 1;
    static char name[] = "BremmicBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// One opaque pixel layer of noise over the whole canvas, active.
std::shared_ptr<core::DocumentSession> sourceBenchDocument()
{
    static std::shared_ptr<core::DocumentSession> session = [] {
        const core::PixelRect rect(0, 0, sourceBenchWidth, sourceBenchHeight);
        core::RGBABuffer buffer{rect, std::vector<core::Float4>(std::size_t(rect.width * rect.height))};
        tbb::parallel_for(std::int64_t(0), rect.height, [&](std::int64_t y) {
            std::uint32_t state = std::uint32_t(y) * 2654435761u + 17;
            for (std::int64_t x = 0; x < rect.width; ++x) {
                core::Float4& p = buffer.pixels[std::size_t(y * rect.width + x)];
                for (int c = 0; c < 3; ++c) {
                    state = state * 1664525u + 1013904223u;
                    p[c] = float(state >> 8) / float(1u << 24);
                }
                p[3] = 1;
            }
        });
        const core::LayerNode layer(core::LayerID::make(), "noise", core::LayerKind::pixel());
        core::LayerPixelMap pixels;
        pixels[layer.id] = core::LayerPixels{core::TileGrid(core::TileFormat::rgba16Float).writing(buffer), std::nullopt};
        core::DocumentState state(core::CanvasInfo({sourceBenchWidth, sourceBenchHeight}, core::ColorProfile::sRGB(), 72),
                                  {layer}, std::move(pixels), std::nullopt, layer.id);
        static core::HistoryMemoryPool pool(std::uint64_t(16) << 30);
        return core::DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Bench", &pool);
    }();
    return session;
}

void BM_EffectsSourcePixels_4000x3000(benchmark::State& state)
{
    sourceBenchApplication();
    const auto session = sourceBenchDocument();
    for (auto _ : state) {
        auto pixels = core::runSync(effects::EffectsSource::pixels(*session, effects::EffectsSource::autoLevelsMaxSide));
        benchmark::DoNotOptimize(pixels);
    }
}

void BM_AutoLevels_4000x3000(benchmark::State& state)
{
    sourceBenchApplication();
    const auto session = sourceBenchDocument();
    for (auto _ : state) {
        auto levels = core::runSync(effects::EffectsSource::autoLevels(*session, effects::LevelsParameters{}));
        benchmark::DoNotOptimize(levels);
    }
}

} // namespace

BENCHMARK(BM_EffectsSourcePixels_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoLevels_4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();
