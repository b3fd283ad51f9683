#pragma once
// The observable mirror of one document's undo history, for the history
// panel, the undo and redo menu items with their titles, and the holdpoint
// list. The document session writes the entries and the current index from
// its history stack; the document model writes the holdpoints from the
// document value. Nobody else writes it.
//
// Thread safety: main thread only.
#include "Core/History/HistoryStack.h"
#include "Core/Support/Observation.h"

#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

/// One holdpoint as the history panel lists it.
struct HoldpointSummary {
    QUuid id;
    std::optional<std::string> name;
    std::int64_t number = 1;

    /// The name when it is not empty (spaces count as a name), otherwise
    /// "Snapshot <number>", localized.
    std::string displayName() const;

    bool operator==(const HoldpointSummary&) const = default;
};

class HistoryModel {
public:
    HistoryModel() = default;
    HistoryModel(const HistoryModel&) = delete;
    HistoryModel& operator=(const HistoryModel&) = delete;

    /// One entry per kept state, oldest first; the redo branch follows the current one.
    const std::vector<HistoryEntry>& entries() const { return entries_.get(); }
    /// Position in `entries` of the document's current state.
    std::int64_t currentIndex() const { return currentIndex_.get(); }
    const std::vector<HoldpointSummary>& holdpoints() const { return holdpoints_.get(); }

    bool canUndo() const { return currentIndex() > 0; }
    bool canRedo() const;
    /// The title of the step undo takes back; none when there is none.
    std::optional<std::string> undoTitle() const;
    /// The title of the step redo makes again; none when there is none.
    std::optional<std::string> redoTitle() const;

    /// Written by the session's history sync; each notifies only when it differs.
    void setEntries(std::vector<HistoryEntry> entries);
    void setCurrentIndex(std::int64_t index);
    /// Takes the stack's entries, then its current index.
    void sync(const HistoryStack& stack);
    /// Written by the document model from the document value.
    void setHoldpoints(std::vector<HoldpointSummary> holdpoints);

    const Observable<std::vector<HistoryEntry>>& entriesProperty() const { return entries_; }
    const Observable<std::int64_t>& currentIndexProperty() const { return currentIndex_; }
    const Observable<std::vector<HoldpointSummary>>& holdpointsProperty() const { return holdpoints_; }

private:
    Observable<std::vector<HistoryEntry>> entries_;
    Observable<std::int64_t> currentIndex_{0};
    Observable<std::vector<HoldpointSummary>> holdpoints_;
};

} // namespace tavrin::core
