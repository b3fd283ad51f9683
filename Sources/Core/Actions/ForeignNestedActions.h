#pragma once
// Steps of a Photoshop action that play another action, settled against the
// whole set once every action of it is planned: a call of an action of the
// set becomes the editor's play-action step, adopted when the called action
// runs without gaps, approximated when it has gaps; a call that loops back or
// names an action outside the set is not carried over.
//
// Thread safety: main thread, as the importer that calls it; no shared state.
#include "Core/Actions/ForeignActionImporter.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

/// Photoshop's localisable names: "$$$/path=Default" reads as "Default".
namespace ForeignResourceName {
/// The text after the first "=" of a name starting with "$$$/"; any other name unchanged.
std::string resolved(const std::string& name);
} // namespace ForeignResourceName

namespace ForeignNestedActions {

struct Call {
    /// The called action's set, when the step names one.
    std::optional<std::string> set;
    std::string action;
    bool operator==(const Call&) const = default;
};

/// The set and action a "play" step calls; none for other steps and for a
/// step without a non-empty action name.
std::optional<Call> call(const ForeignStep& step);

/// The plans (one per action of `set`, in its order) with every play step
/// rewritten against the set. Other steps and plans come back as they were.
std::vector<ImportedActionPlan> resolve(std::vector<ImportedActionPlan> plans, const ForeignActionSet& set);

namespace Reasons {
std::string nestedNeedsTheSet();
std::string nestedCycle(const std::string& action);
std::string nestedUnknown(const std::string& action);
std::string nestedHasGaps(const std::string& action, std::int64_t adopted, std::int64_t total);
} // namespace Reasons

} // namespace ForeignNestedActions
} // namespace tavrin::core
