#pragma once
// The run report of an action imported from Photoshop, joined with its import
// plan: every line shows the step's label, the fidelity decided at import,
// the outcome of the run and a reason, and the summary tells a clean run from
// one whose result differs from Photoshop's.
//
// Thread safety: a plain value; any thread.
#include "Core/Actions/ActionRunReport.h"
#include "Core/Actions/ForeignStepTranslation.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

struct ImportedActionPlan;

struct ImportedRunLog {
    struct Line {
        std::int64_t number = 0;
        std::string label;
        ForeignStepFidelity fidelity = ForeignStepFidelity::adopted;
        ActionStepReport::Outcome outcome = ActionStepReport::Outcome::performed();
        std::optional<std::string> reason;
        bool operator==(const Line&) const = default;
    };

    std::string actionName;
    std::vector<Line> lines;
    std::vector<std::string> warnings;
    bool wasAborted = false;

    ImportedRunLog() = default;
    /// One line per step of the report; the plan's step of the same number
    /// gives label, fidelity and reason.
    ImportedRunLog(const ImportedActionPlan& plan, const ActionRunReport& report);

    std::int64_t performedCount() const;
    /// Performed lines whose step was approximated at import.
    std::int64_t approximatedCount() const;
    /// Skipped or failed lines.
    std::int64_t skippedCount() const;
    std::string summary() const;

    bool operator==(const ImportedRunLog&) const = default;
};

} // namespace tavrin::core
