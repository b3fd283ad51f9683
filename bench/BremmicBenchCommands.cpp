// Speed of the effect commands around their pixel work:
// - Invert applied at once (document check, recorded step, blocking job and
//   its history entry) against the edit context's image operation with
//   Invert on the same 4096 × 4096 layer, without a job;
// - Auto Tone's measuring (the histogram of an 8192 × 4096 document at scale
//   0.25 and the Levels record; the image needs no correction, so nothing is
//   applied) against the offscreen renderer's histogram of the same document
//   at the same scale.
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"
#include "Features/Effects/Editors/EffectsSource.h"
#include "Features/Effects/EffectsPackage/EffectsCommands.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <tbb/parallel_for.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

using namespace tavrin;

namespace {

void commandsBenchApplication()
{
    static int argc = 1;
    static char name[] = "BremmicBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// Opaque noise; with `extremes`, the top 64 rows black and the bottom 64
// white, so the histogram, also of the reduced image, spans the full range.
std::shared_ptr<core::DocumentSession> commandsBenchDocument(std::int64_t width, std::int64_t height, bool extremes)
{
    const core::PixelRect rect(0, 0, width, height);
    core::RGBABuffer buffer{rect, std::vector<core::Float4>(std::size_t(rect.width * rect.height))};
    tbb::parallel_for(std::int64_t(0), rect.height, [&](std::int64_t y) {
        std::uint32_t state = std::uint32_t(y) * 2654435761u + 17;
        for (std::int64_t x = 0; x < rect.width; ++x) {
            core::Float4& p = buffer.pixels[std::size_t(y * rect.width + x)];
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                p[c] = float(state >> 8) / float(1u << 24);
            }
            if (extremes && y < 64) p = {0, 0, 0, 1};
            if (extremes && y >= rect.height - 64) p = {1, 1, 1, 1};
            p[3] = 1;
        }
    });
    const core::LayerNode layer(core::LayerID::make(), "noise", core::LayerKind::pixel());
    core::LayerPixelMap pixels;
    pixels[layer.id] = core::LayerPixels{core::TileGrid(core::TileFormat::rgba16Float).writing(buffer), std::nullopt};
    core::DocumentState state(core::CanvasInfo({width, height}, core::ColorProfile::sRGB(), 72), {layer},
                              std::move(pixels), std::nullopt, layer.id);
    static core::HistoryMemoryPool pool(std::uint64_t(32) << 30);
    return core::DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Bench", &pool);
}

// The command context of a window showing `session`; nothing else is asked of it.
class CommandsBenchContext final : public core::CommandContext {
public:
    explicit CommandsBenchContext(std::shared_ptr<core::DocumentSession> session) : session_(std::move(session)) {}
    core::DocumentEditing* document() override { return session_.get(); }
    core::FeatureRegistry& registry() override { throw std::logic_error("unused"); }
    core::ColorState& colors() override { throw std::logic_error("unused"); }
    core::ViewportModel* viewport() override { return nullptr; }
    core::SettingsStore& settings() override { throw std::logic_error("unused"); }
    core::JobCenter& jobs() override { throw std::logic_error("unused"); }
    core::DocumentOpening& documents() override { throw std::logic_error("unused"); }
    void presentSheet(const core::ViewRequest&) override {}
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string&, const core::LocalizedString&,
                                                          const core::ViewRequest&) override
    {
        return nullptr;
    }
    void presentWindow(const std::string&, const core::LocalizedString&, const core::ViewRequest&) override {}
    void showHUD(const core::LocalizedString&) override {}
    void announce(const std::string&) override {}
    void setPreview(const std::optional<core::LayerPreview>&, const core::LayerID&) override {}
    void openSettings(const std::optional<std::string>&) override {}
    void activateTool(const std::string&) override {}
    core::Task<void> perform(std::string) override { co_return; }

private:
    std::shared_ptr<core::DocumentSession> session_;
};

const std::shared_ptr<core::DocumentSession>& invertBenchDocument()
{
    static const auto session = commandsBenchDocument(4096, 4096, false);
    return session;
}

const std::shared_ptr<core::DocumentSession>& autoBenchDocument()
{
    static const auto session = commandsBenchDocument(8192, 4096, true);
    return session;
}

effects::EffectOperation<effects::InvertParameters> invertBenchOperation()
{
    static const auto type = std::make_shared<const effects::InvertAdjustment>();
    return effects::EffectOperation<effects::InvertParameters>::adjustment(type);
}

core::Task<void> invertBenchEdit(core::EditContext& edit, core::LayerID layer, core::DocumentState& working)
{
    auto pair = invertBenchOperation().bound({});
    co_await edit.applyImageOperation(std::move(layer), working, std::move(pair.margin), std::move(pair.apply));
}

void BM_EditContextInvert4096(benchmark::State& state)
{
    commandsBenchApplication();
    const auto& session = invertBenchDocument();
    const core::DocumentState start = session->state();
    const core::LayerID layer = *start.activeLayerID;
    for (auto _ : state) {
        auto edit = session->makeEditContext(start);
        core::DocumentState working = start;
        core::runSync(invertBenchEdit(*edit, layer, working));
        benchmark::DoNotOptimize(working);
    }
}

void BM_ApplyImmediatelyInvert4096(benchmark::State& state)
{
    commandsBenchApplication();
    const auto& session = invertBenchDocument();
    CommandsBenchContext context(session);
    const auto title = core::LocalizedString("Effects", "effects.invert", "Invert");
    for (auto _ : state) {
        core::runSync(effects::EffectDialogs::applyImmediately<effects::InvertParameters>(
            invertBenchOperation(), {}, title, context, std::string("effects.adjust.invert")));
        state.PauseTiming();
        core::runSync(session->undo());
        state.ResumeTiming();
    }
}

void BM_OffscreenHistogram8192x4096Quarter(benchmark::State& state)
{
    commandsBenchApplication();
    const auto& session = autoBenchDocument();
    const core::DocumentState document = session->state();
    for (auto _ : state) {
        auto histogram = core::runSync(
            session->renderer()->histogram(document, effects::EffectsSource::source(document), std::nullopt, 0.25));
        benchmark::DoNotOptimize(histogram);
    }
}

void BM_AutoTone8192x4096(benchmark::State& state)
{
    commandsBenchApplication();
    const auto& session = autoBenchDocument();
    CommandsBenchContext context(session);
    const std::size_t entries = session->history().entries().size();
    for (auto _ : state) core::runSync(effects::EffectsCommands::runAuto(effects::AutoAdjustments::Kind::tone, context));
    if (session->history().entries().size() != entries) state.SkipWithError("the image was corrected");
}

} // namespace

BENCHMARK(BM_EditContextInvert4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyImmediatelyInvert4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OffscreenHistogram8192x4096Quarter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoTone8192x4096)->Unit(benchmark::kMillisecond)->UseRealTime();
