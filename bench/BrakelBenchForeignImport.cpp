// Speed of planning the import of a Photoshop action set: a set of generated
// 50-step actions that make pixel, adjustment and fill layers, duplicate
// layers and call them by their automatic and copy names, planned whole,
// against a deep copy of the same set as the baseline.
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/ForeignActionImporter.h"
#include "Core/IO/FeatureRegistry.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tavrin::core;

namespace {

using BenchForm = ForeignReference::Form;

ForeignStep benchStep(std::string event, ForeignReference reference,
                      std::vector<std::pair<std::string, ForeignValue>> entries = {})
{
    entries.insert(entries.begin(), {"null", ForeignValue::reference(reference)});
    return ForeignStep{event, "", true, false, ForeignObject(event, std::move(entries)), std::move(reference)};
}

ForeignStep benchMake(const std::string& cls, const std::string& type)
{
    std::vector<std::pair<std::string, ForeignValue>> usng;
    if (!type.empty()) usng.emplace_back("Type", ForeignValue::object(ForeignObject(type, {})));
    return benchStep("make", ForeignReference(cls, BenchForm::classOnly()),
                     {{"Usng", ForeignValue::object(ForeignObject(cls, std::move(usng)))}});
}

ForeignStep benchSelect(const std::string& name)
{
    return benchStep("select", ForeignReference("Lyr ", BenchForm::named(name)));
}

/// Ten blocks of five steps: a layer made, selected, duplicated and its copy
/// selected; an adjustment and a fill layer made and called by name.
ForeignAction benchAction(std::size_t index)
{
    ForeignAction action;
    action.id = Uuid::random();
    action.name = "Action " + std::to_string(index);
    for (int k = 1; k <= 5; ++k) {
        const std::string n = std::to_string(k);
        action.steps.push_back(benchMake("Lyr ", ""));
        action.steps.push_back(benchMake("AdjL", "Crvs"));
        action.steps.push_back(benchSelect("Layer " + n));
        action.steps.push_back(benchStep("duplicate", ForeignReference("Lyr ", BenchForm::current())));
        action.steps.push_back(benchSelect("Layer " + n + " copy"));
        action.steps.push_back(benchStep("fill", ForeignReference("Lyr ", BenchForm::current()),
                                         {{"Opct", ForeignValue::measure({ForeignUnit("#Prc"), 50})}}));
        action.steps.push_back(benchSelect("Curves " + n));
        action.steps.push_back(benchMake("contentLayer", "solidColorLayer"));
        action.steps.push_back(benchSelect("Color Fill " + n));
        action.steps.push_back(benchStep("set", ForeignReference("Lyr ", BenchForm::current()),
                                         {{"T   ", ForeignValue::object(ForeignObject(
                                                       "Lyr ", {{"Opct", ForeignValue::integer(80)}}))}}));
    }
    return action;
}

ForeignActionSet benchSet(std::size_t count)
{
    ForeignActionSet set;
    set.id = Uuid::random();
    set.name = "Generated";
    set.actions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) set.actions.push_back(benchAction(i));
    return set;
}

Task<void> benchNoReplay(ActionStepContext&) { co_return; }

void benchRegister(FeatureRegistry& registry)
{
    for (const char* id : {"bench.make", "bench.duplicate", "bench.fill"})
        registry.registerCommand(CommandDescriptor(id, LocalizedString("Core", id, id), std::nullopt, std::nullopt, {},
                                                   {}, {}, benchNoReplay));
    registry.registerForeignCommand(ForeignCommandMapping::plain("make", std::nullopt, "bench.make"));
    registry.registerForeignCommand(ForeignCommandMapping::plain("duplicate", std::nullopt, "bench.duplicate"));
    registry.registerForeignCommand(ForeignCommandMapping::plain("fill", std::nullopt, "bench.fill"));
}

void BM_ImportPlanSet(benchmark::State& state)
{
    const ForeignActionSet set = benchSet(static_cast<std::size_t>(state.range(0)));
    FeatureRegistry registry;
    benchRegister(registry);
    for (auto _ : state) {
        ImportedActionSetPlan plan =
            ForeignActionImporter::plan(set, registry, ForeignMeasureContext::unknownDocument(), {});
        benchmark::DoNotOptimize(plan);
    }
    state.SetComplexityN(state.range(0));
}

void BM_ForeignSetCopy(benchmark::State& state)
{
    const ForeignActionSet set = benchSet(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ForeignActionSet copy = set;
        benchmark::DoNotOptimize(copy);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_ImportPlanSet)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ForeignSetCopy)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();
