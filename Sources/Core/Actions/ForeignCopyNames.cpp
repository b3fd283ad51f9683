#include "Core/Actions/ForeignCopyNames.h"

#include "Core/Actions/ForeignAutomaticLayerNames.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/ForeignDescriptor.h"

#include <algorithm>
#include <set>
#include <vector>

namespace tavrin::core::ForeignCopyNames {

namespace Names = ForeignAutomaticLayerNames;

std::map<int, std::string> bindings(const ForeignAction& action)
{
    std::vector<int> enabled;
    for (std::size_t i = 0; i < action.steps.size(); ++i)
        if (action.steps[i].isEnabled) enabled.push_back(static_cast<int>(i));
    const auto& producing = Names::copyProducingEvents();
    const bool copies = std::any_of(enabled.begin(), enabled.end(),
                                    [&](int i) { return producing.count(action.steps[i].event) > 0; });
    if (!copies) return {};

    std::set<std::string> assigned;
    std::map<std::string, int> firstMention;
    for (int i : enabled) {
        for (std::string& name : Names::assignedNames(action.steps[i])) assigned.insert(std::move(name));
        for (std::string& name : Names::orderedReferencedLayerNames(action.steps[i]))
            firstMention.emplace(std::move(name), i);
    }

    const auto& layerClasses = RecordedTarget::foreignLayerClasses();
    std::map<int, std::vector<std::string>> candidatesOfStep;
    std::map<std::string, std::vector<int>> producersOfName;
    for (std::size_t position = 0; position < enabled.size(); ++position) {
        const int i = enabled[position];
        const ForeignStep& step = action.steps[i];
        if (!producing.count(step.event)) continue;
        if (const auto cls = step.targetClass(); cls && !layerClasses.count(*cls)) continue;
        if (!Names::assignedNames(step).empty()) continue;
        auto source = Names::namedLayer(step.reference ? &*step.reference : nullptr);
        if (!source && position > 0) {
            const ForeignStep& previous = action.steps[enabled[position - 1]];
            if (previous.event == "select")
                source = Names::namedLayer(previous.reference ? &*previous.reference : nullptr);
        }
        if (!source) continue;
        for (std::string_view marker : copyMarkers) {
            const std::string candidate = *source + std::string(marker);
            if (assigned.count(candidate)) continue;
            const auto mention = firstMention.find(candidate);
            if (mention == firstMention.end() || mention->second <= i) continue;
            candidatesOfStep[i].push_back(candidate);
            producersOfName[candidate].push_back(i);
        }
    }

    std::map<int, std::string> result;
    for (const auto& [step, candidates] : candidatesOfStep)
        if (candidates.size() == 1 && producersOfName[candidates.front()].size() == 1)
            result.emplace(step, candidates.front());
    return result;
}

} // namespace tavrin::core::ForeignCopyNames
