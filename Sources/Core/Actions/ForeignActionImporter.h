#pragma once
// Turning a decoded Photoshop action into the editor's recorded action plus a
// plan that says, step by step, how faithfully each Photoshop step was carried
// over and why not. Every Photoshop step yields exactly one recorded step and
// one step plan, in the Photoshop order; a step without counterpart becomes a
// step marked as not recordable whose title names the step and the reason.
//
// Thread safety: main thread only (the registry and its mappings live there);
// the plan records are plain values.
#include "Core/Actions/ForeignAutomaticLayerNames.h"
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin::core {

class FeatureRegistry;

/// The plan of one Photoshop step.
struct ImportedStepPlan {
    Uuid id;
    /// Position in the Photoshop action from 1, disabled steps counted.
    std::int64_t number = 0;
    /// The step's display name, or its event when that is empty.
    std::string sourceName;
    std::string event;
    std::optional<std::string> targetClass;
    /// A readable description of the step's reference, for reason texts.
    std::string reference;
    ForeignStepFidelity fidelity = ForeignStepFidelity::unsupported;
    std::optional<std::string> reason;
    std::optional<std::string> commandID;
    bool isEnabled = true;
    bool pausesForDialog = false;
    std::optional<std::string> note;

    bool operator==(const ImportedStepPlan&) const = default;
};

/// The plan of one action; its identity is its recorded action's.
struct ImportedActionPlan {
    std::string name;
    std::optional<std::string> sourceFunctionKey;
    std::vector<ImportedStepPlan> steps;
    RecordedAction action;
    /// A new adjustment layer is labelled after its adjustment here where
    /// Photoshop would number it, and the action never calls it by that name.
    bool adjustmentLayerLabelsDiffer = false;

    RecordedActionID id() const { return action.id; }
    /// The enabled step plans; disabled steps are never counted.
    std::vector<ImportedStepPlan> countedSteps() const;
    std::int64_t countedCount() const;
    std::int64_t disabledCount() const;
    std::int64_t adoptedCount() const;
    std::int64_t approximatedCount() const;
    std::int64_t unsupportedCount() const;
    bool isComplete() const { return approximatedCount() == 0 && unsupportedCount() == 0; }
    bool runsWithDeviations() const { return unsupportedCount() == 0 && approximatedCount() > 0; }
    /// "All n steps run unchanged." or the counts, with the adjustment-label hint.
    std::string headline() const;

    bool operator==(const ImportedActionPlan&) const = default;
};

/// The plan of one action set.
struct ImportedActionSetPlan {
    std::string name;
    std::vector<ImportedActionPlan> actions;

    std::int64_t completeCount() const;
    /// "c of n actions run completely."
    std::string headline() const;

    bool operator==(const ImportedActionSetPlan&) const = default;
};

namespace ForeignActionHints {
/// The note a headline appends when adjustment-layer labels differ.
std::string adjustmentLayerLabel();
} // namespace ForeignActionHints

/// Whether the background layer was turned into a normal layer before a step.
namespace ForeignBackgroundLayer {
/// A "set" of the background layer's property: it becomes a normal layer.
bool isConversion(const ForeignStep& step);
/// A step after which the document may have a background layer again.
bool mayRestoreABackground(const ForeignStep& step);
/// One flag per step: a conversion in an earlier enabled step, not undone since.
std::vector<bool> convertedBefore(const ForeignAction& action);
} // namespace ForeignBackgroundLayer

namespace ForeignActionImporter {

/// Plans every action of the set with the registry's context for these
/// measures and patterns, then settles the steps that play other actions of
/// the set. Main thread.
ImportedActionSetPlan plan(const ForeignActionSet& set, const FeatureRegistry& registry,
                           const ForeignMeasureContext& measures, const PatternLibrary::Listing& patterns);

/// Plans one action: its automatic and copy names are read, and the action is
/// planned again when the run log will resolve names the reading left open.
/// Steps that play another action stay unsupported here. Main thread.
ImportedActionPlan plan(const ForeignAction& action, const FeatureRegistry& registry,
                        const ForeignTranslationContext& context);

/// The planning worker: one pass with the given reading, copy names (0-based
/// step index → name) and names resolvable at run time. Main thread.
ImportedActionPlan plan(const ForeignAction& action, const FeatureRegistry& registry,
                        const ForeignTranslationContext& context, const ForeignAutomaticLayerNames::Reading& reading,
                        const std::map<int, std::string>& copyNames, const std::set<std::string>& resolvedAtRuntime);

/// Translates one step through the built-in rules, the registered mapping
/// and the layer-selection fallback; never fails (a failure is unsupported).
ForeignStepTranslation translate(const ForeignStep& step, const FeatureRegistry& registry,
                                 const ForeignTranslationContext& context);

} // namespace ForeignActionImporter
} // namespace tavrin::core
