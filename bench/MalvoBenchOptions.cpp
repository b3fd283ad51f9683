// Speed of saving tool options: a change queued in an attached store against
// encoding and writing the options on every change.
#include "Features/Paint/Model/PaintOptions.h"

#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"

#include <benchmark/benchmark.h>

using namespace tavrin;

namespace {

/// The baseline: every change encoded with sorted keys and written to the settings.
void BM_StrokeOptions_EncodeAndStore(benchmark::State& state)
{
    auto defaults = core::UserDefaults::temporary();
    core::SettingsStore settings(*defaults);
    paint::StrokeOptions options = paint::PaintSettings::brush.defaultValue;
    double size = 30;
    for (auto _ : state) {
        size = size >= 500 ? 30 : size + 1;
        options.size = size;
        settings.set(paint::PaintSettings::brush, options);
    }
}
BENCHMARK(BM_StrokeOptions_EncodeAndStore);

/// A new value in an attached store: compared, stored, queued for the delayed write.
void BM_ToolOptionsStore_SetValue(benchmark::State& state)
{
    auto defaults = core::UserDefaults::temporary();
    core::SettingsStore settings(*defaults);
    // No event loop here: the delayed write is never woken, so only the queueing is timed.
    paint::PendingToolOptions::setTiming({nullptr, [](auto, auto) {}});
    paint::ToolOptionsStore<paint::StrokeOptions> store(paint::PaintSettings::brush);
    store.attach(settings);
    double size = 30;
    for (auto _ : state) {
        size = size >= 500 ? 30 : size + 1;
        store.modify([size](paint::StrokeOptions& o) { o.size = size; });
    }
    paint::PendingToolOptions::setTiming({});
}
BENCHMARK(BM_ToolOptionsStore_SetValue);

} // namespace
