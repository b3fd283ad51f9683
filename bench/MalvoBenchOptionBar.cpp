// Speed of the brush tool's options bar: a refresh with an unchanged value
// against building the bar and its first refresh (offscreen), and the build
// of each section alone, the step the window's options bar times.
#include "Features/Paint/UI/OptionsBars.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace tavrin;

namespace {

constexpr paint::StrokeToolFeatures::Flags brushFeatures = 0x1407F;

void ensureOptionBarApplication()
{
    static int argc = 1;
    static char name[] = "MalvoBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Never destroyed: a QApplication ended by the exit handlers crashes in Qt GUI's own clean-up.
        new QApplication(argc, argv);
    }
}

void buildAll(paint::OptionBarView<paint::StrokeOptions>& bar)
{
    for (const auto& s : paint::OptionBars::strokeSections(brushFeatures)) s.build(bar);
}

/// The baseline: the whole brush bar built, refreshed and measured.
void BM_OptionBar_BuildBrush(benchmark::State& state)
{
    ensureOptionBarApplication();
    paint::ToolOptionsStore<paint::StrokeOptions> store(paint::PaintSettings::brush);
    for (auto _ : state) {
        std::unique_ptr<QWidget> bar(paint::OptionBars::make<paint::StrokeOptions>(store, buildAll, {}));
        benchmark::DoNotOptimize(bar.get());
    }
}
BENCHMARK(BM_OptionBar_BuildBrush)->Unit(benchmark::kMicrosecond);

/// A refresh of the built bar whose value did not change.
void BM_OptionBar_RefreshUnchanged(benchmark::State& state)
{
    ensureOptionBarApplication();
    paint::ToolOptionsStore<paint::StrokeOptions> store(paint::PaintSettings::brush);
    std::unique_ptr<paint::OptionBarView<paint::StrokeOptions>> bar(
        paint::OptionBars::make<paint::StrokeOptions>(store, buildAll, {}));
    for (auto _ : state) {
        bar->refresh();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OptionBar_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

/// One section of the brush bar built and refreshed alone; the argument is its position.
void BM_OptionBar_BuildBrushSection(benchmark::State& state)
{
    ensureOptionBarApplication();
    paint::ToolOptionsStore<paint::StrokeOptions> store(paint::PaintSettings::brush);
    const auto sections = paint::OptionBars::strokeSections(brushFeatures);
    const auto& section = sections.at(std::size_t(state.range(0)));
    state.SetLabel(section.id);
    for (auto _ : state) {
        std::unique_ptr<QWidget> bar(paint::OptionBars::make<paint::StrokeOptions>(store, section.build, {}));
        benchmark::DoNotOptimize(bar.get());
    }
}
BENCHMARK(BM_OptionBar_BuildBrushSection)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

} // namespace
