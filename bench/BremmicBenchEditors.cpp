// Speed of opening an effect editor: the first frame of the Black & White
// editor (8 stages) holds only its placeholder, against building every row of
// the same editor at once (the baseline).
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Editors/EditorSupport.h"
#include "Features/Effects/Editors/EffectEditors.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace tavrin;
using namespace tavrin::effects;

namespace {

void editorBenchApplication()
{
    static int argc = 1;
    static char name[] = "BremmicBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QApplication app(argc, argv);
    }
}

ParameterBinding<BlackWhiteParameters> editorBenchBinding(std::shared_ptr<BlackWhiteParameters> record)
{
    ParameterBinding<BlackWhiteParameters> binding;
    binding.get = [record] { return *record; };
    binding.set = [record](BlackWhiteParameters v) { *record = v; };
    return binding;
}

/// The baseline: every row built at once, as outside a staged editor.
void BM_EffectEditor_BlackWhiteAllRows(benchmark::State& state)
{
    editorBenchApplication();
    auto record = std::make_shared<BlackWhiteParameters>();
    record->tint = true;
    StagedEditor::setScheduler([](std::chrono::milliseconds, QObject*, std::function<void()> work) { work(); });
    const auto maker = *EffectEditors::editor<BlackWhiteParameters>("effects.blackWhite");
    for (auto _ : state) {
        std::unique_ptr<QWidget> editor(maker(editorBenchBinding(record), nullptr));
        editor->show();
        benchmark::DoNotOptimize(editor.get());
    }
    StagedEditor::resetScheduler();
}
BENCHMARK(BM_EffectEditor_BlackWhiteAllRows)->Unit(benchmark::kMicrosecond);

/// The first frame: the placeholder only, the content waits for its stage.
void BM_EffectEditor_BlackWhiteFirstFrame(benchmark::State& state)
{
    editorBenchApplication();
    auto record = std::make_shared<BlackWhiteParameters>();
    record->tint = true;
    StagedEditor::setScheduler([](std::chrono::milliseconds, QObject*, std::function<void()>) {});
    const auto maker = *EffectEditors::editor<BlackWhiteParameters>("effects.blackWhite");
    for (auto _ : state) {
        std::unique_ptr<QWidget> editor(maker(editorBenchBinding(record), nullptr));
        editor->show();
        benchmark::DoNotOptimize(editor.get());
    }
    StagedEditor::resetScheduler();
}
BENCHMARK(BM_EffectEditor_BlackWhiteFirstFrame)->Unit(benchmark::kMicrosecond);

} // namespace
