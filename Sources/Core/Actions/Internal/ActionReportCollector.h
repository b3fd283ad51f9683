#pragma once
// Gathers the report of one run while the player plays it: step lines,
// warnings, whether the run was aborted, and the note a replay left for the
// step being played.
//
// Thread safety: main thread only (one collector per run).
#include "Core/Actions/ActionRunReport.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

struct ActionReportCollector {
    std::vector<ActionStepReport> steps;
    std::vector<std::string> warnings;
    bool aborted = false;
    std::optional<std::string> pendingNote;

    /// Appends a step line; a performed step takes the pending note (and
    /// becomes performedWithNote). The pending note is cleared either way.
    void add(ActionStepReport report);
    /// Adds `text` to the pending note, after one blank when there is one.
    void note(const std::string& text);
    /// The finished report of the run of `actionName`.
    ActionRunReport report(std::string actionName) const;
};

} // namespace tavrin::core
