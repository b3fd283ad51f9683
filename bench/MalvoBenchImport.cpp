// Speed of the preset import's commit and of the gradient catalogue: 20,000
// tiny brush tips committed in batches against one library write of the
// finished group, and a 1024-sample ramp against the 1024 colour look-ups alone.
#include "Core/Model/ColorState.h"
#include "Core/Painting/BrushLibrary.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Model/PresetCatalogs.h"
#include "Features/Paint/Photoshop/PhotoshopImportRunner.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace tavrin;

namespace {

void malvoImportBenchApplication()
{
    static int argc = 1;
    static char name[] = "MalvoBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
}

paint::PhotoshopParsedFile importBenchTips(std::int64_t count)
{
    paint::PhotoshopParsedFile file;
    file.kind = paint::PhotoshopPresetKind::brushes;
    file.setName = "Bench";
    for (std::int64_t i = 0; i < count; ++i) {
        core::BrushLibrary::ImportedTip tip;
        tip.name = "Tip";
        tip.mask = core::BrushTipMask::make("", 1, 1, {std::uint8_t(i)});
        file.tips.push_back(std::move(tip));
    }
    return file;
}

/// The commit of `count` parsed 1 × 1 bitmap tips into a fresh library.
void BM_ImportCommitBrushes(benchmark::State& state)
{
    malvoImportBenchApplication();
    const paint::PhotoshopParsedFile file = importBenchTips(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const std::filesystem::path folder = dir.path().toStdString();
        state.ResumeTiming();
        core::runSync(paint::PhotoshopImportRunner::commit(file, folder, {}, {}, {}));
    }
}
BENCHMARK(BM_ImportCommitBrushes)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

/// The baseline: the finished group with all its masks written once.
void BM_BrushLibraryWriteOnce(benchmark::State& state)
{
    malvoImportBenchApplication();
    const paint::PhotoshopParsedFile file = importBenchTips(state.range(0));
    std::vector<core::BrushTipResource> tips;
    core::BrushLibrary::Masks masks;
    for (const auto& tip : file.tips) {
        const core::Uuid id = core::Uuid::random();
        tips.emplace_back(id, tip.name, core::BrushTipResource::Shape::bitmap(core::uuidString(id) + ".png", 1, 1),
                          tip.diameter, tip.spacing, tip.angle, tip.roundness, tip.dynamics,
                          std::vector<core::BrushImportNote>{});
        masks.emplace(id, tip.mask);
    }
    const core::BrushGroup group(core::Uuid::random(), "Bench", tips, 0, true);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const std::filesystem::path folder = dir.path().toStdString();
        state.ResumeTiming();
        core::BrushLibrary::write(group, masks, folder);
    }
}
BENCHMARK(BM_BrushLibraryWriteOnce)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

paint::GradientDefinition importBenchGradient()
{
    std::vector<paint::GradientColorStop> colours;
    for (int i = 0; i < 8; ++i)
        colours.emplace_back(i / 7.0, 0.3 + 0.05 * i, core::RGBAColor(float(i) / 7, 1 - float(i) / 7, 0.5f, 1));
    std::vector<paint::GradientAlphaStop> alphas = {{0, 0.5, 1}, {0.5, 0.4, 0.2}, {1, 0.5, 1}};
    return paint::GradientDefinition(core::Uuid::random(), "Bench", colours, alphas, false, false);
}

/// A new ramp every time: each iteration asks with another foreground colour.
void BM_GradientCatalog_MakeRamp(benchmark::State& state)
{
    malvoImportBenchApplication();
    const paint::GradientDefinition definition = importBenchGradient();
    paint::GradientCatalog catalog(std::filesystem::path("/nonexistent/tavrin-bench-gradients"));
    core::ColorState colors;
    std::uint32_t n = 0;
    for (auto _ : state) {
        colors.setForeground({float(++n % 100000) / 100000.0f, 0, 0, 1});  // negligible beside the ramp
        auto ramp = catalog.ramp(definition, colors);
        benchmark::DoNotOptimize(ramp);
    }
}
BENCHMARK(BM_GradientCatalog_MakeRamp);

/// The baseline: the 1024 colour look-ups alone.
void BM_GradientDefinition_Color1024(benchmark::State& state)
{
    const paint::GradientDefinition definition = importBenchGradient();
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) {
            core::RGBAColor c = definition.colorAt(double(i) / 1023.0, core::RGBAColor::black, core::RGBAColor::white);
            benchmark::DoNotOptimize(c);
        }
    }
}
BENCHMARK(BM_GradientDefinition_Color1024);

} // namespace
