// Speed of the feature registry's look-ups, which run on every key press and
// every menu validation: a registry of 500 commands and 60 tools answers
// 10,000 mixed look-ups (a command by identifier, a tool by identifier, and a
// key press turned into a shortcut and looked up among the menu's shortcuts
// and the reserved ones). The "per_lookup" counter is the average time.
#include <tbb/global_control.h>

#include "Core/Extensibility/RegistryRules.h"
#include "Core/IO/FeatureRegistry.h"

#include <Qt>
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

using namespace tavrin::core;

namespace {

constexpr int kCommands = 500;
constexpr int kTools = 60;
constexpr int kLookups = 10000;

void BM_RegistryLookups(benchmark::State& state)
{
    FeatureRegistry registry;
    const char* areas[] = {"layers", "paint", "selection", "effects", "text"};
    std::vector<std::string> commandIDs, toolIDs;
    for (int i = 0; i < kCommands; ++i) {
        commandIDs.push_back(std::string(areas[i % 5]) + ".command" + std::to_string(i));
        CommandDescriptor command(commandIDs.back(), CoreStrings::r("c", "C"));
        if (i < 26 * 4)
            command.shortcut = ShortcutKey(std::string(1, char('a' + i % 26)),
                                           (i / 26 & 1 ? Modifier::shift : 0) | (i / 52 ? Modifier::option : 0) |
                                               Modifier::command);
        registry.registerCommand(std::move(command));
    }
    for (int i = 0; i < kTools; ++i) {
        toolIDs.push_back(std::string(areas[i % 5]) + ".tool" + std::to_string(i));
        registry.registerTool({toolIDs.back(), CoreStrings::r("t", "T"), "hammer", ToolGroupID("paint.g"), i, nullptr});
    }
    // The menu's key equivalents, as the menu builder collects them once.
    std::unordered_map<ShortcutKey, std::string> shortcuts;
    for (const auto& [id, command] : registry.commands())
        if (command.shortcut) shortcuts.emplace(*command.shortcut, id);

    std::int64_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < kLookups; ++i) {
            switch (i % 3) {
            case 0: found += registry.command(commandIDs[std::size_t(i * 7 % kCommands)]) != nullptr; break;
            case 1: found += registry.tool(toolIDs[std::size_t(i * 11 % kTools)]) != nullptr; break;
            default: {
                const auto key = ShortcutKey::fromQtKey(Qt::Key_A + i % 26, Qt::ControlModifier | Qt::ShiftModifier);
                found += !ShortcutRules::systemReserved().contains(*key) && shortcuts.contains(*key);
            }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["per_lookup"] =
        benchmark::Counter(double(state.iterations()) * kLookups, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_RegistryLookups)->Unit(benchmark::kMicrosecond);
