#pragma once
// Expands the nested action calls of an action into one flat list of
// entries before a run, so that every step of a called action gets its own
// number, label, breakpoint and report line. Calls that cannot be expanded
// (not found, empty, a loop, nested too deeply, or past the size limit) stay
// as not-recordable steps whose title says why. Every expanded call gets a
// segment number of its own (the played action's own entries are segment 0).
//
// Thread safety: main thread only (the lookup is a main-thread function).
#include "Core/Actions/RecordedAction.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

struct ActionReportCollector;

namespace NestedActions {

/// Finds a stored action by its name and, when given, the name of its set;
/// null when there is none.
using Lookup = std::function<std::shared_ptr<const RecordedAction>(const std::string& name,
                                                                   const std::optional<std::string>& inSet)>;

/// Calls found deeper than this are not expanded.
inline constexpr int maximumDepth = 7;
/// The most entries an expansion produces before further calls are skipped.
inline constexpr std::size_t maximumEntries = 100000;

struct Expansion {
    std::vector<ActionStepEntry> entries;
    /// One segment number per entry, in the same order.
    std::vector<int> segments;
};

/// Expands `action` for a run. Warnings (one per expanded call, inner calls
/// first, and one when the size limit is reached) go to `collector`.
Expansion expand(const RecordedAction& action, const Lookup& lookup, ActionReportCollector& collector);

} // namespace NestedActions
} // namespace tavrin::core
