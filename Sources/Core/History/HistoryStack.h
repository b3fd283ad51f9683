#pragma once
// The undo history of one open document: every committed step stores the
// whole document value it produced, with an entry naming the step.
//
// Stored values share their tiles (and the trees that map them) until one
// side writes, so a step costs what it changed. The stack counts the bytes of
// every distinct tile object and every distinct embedded source its values
// refer to, once however many values share them; the memory pool budgets and
// trims across all open documents with these counts. Counting walks shared
// structure by identity: a pixel map, tile map, block or chunk that an
// earlier stored value already counted adds a reference, not a walk, so a
// push costs what the step changed, not what the document holds.
//
// Holdpoints live outside the undo timeline: every stored value carries the
// document's current holdpoint list.
//
// Thread safety: main thread only.
#include "Core/Model/DocumentState.h"
#include "Core/Model/HistoryKind.h"

#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

struct RecordedCommand;
class Tile;

/// One step of the history list.
struct HistoryEntry {
    QUuid id;
    std::string title;
    /// Symbol name shown with the entry.
    std::optional<std::string> symbol;
    HistoryKind kind = HistoryKind::edit;
    /// The recorded form of the step, when it has one; shared and never changed.
    std::shared_ptr<const RecordedCommand> command;

    /// A new entry with a fresh id.
    static HistoryEntry make(std::string title, std::optional<std::string> symbol = std::nullopt,
                             HistoryKind kind = HistoryKind::edit,
                             std::shared_ptr<const RecordedCommand> command = nullptr);

    /// Commands compare by identity: an entry is one step, made once.
    bool operator==(const HistoryEntry&) const = default;
};

class HistoryStack {
public:
    /// One state, the opening: an entry with the title, symbol "photo", kind edit.
    HistoryStack(DocumentState initial, std::string title, std::int64_t maxSteps);
    ~HistoryStack();
    HistoryStack(const HistoryStack&) = delete;
    HistoryStack& operator=(const HistoryStack&) = delete;

    const std::vector<DocumentState>& states() const { return states_; }
    const std::vector<HistoryEntry>& entries() const { return entries_; }
    std::size_t current() const { return current_; }
    std::int64_t maxSteps() const { return maxSteps_; }
    void setMaxSteps(std::int64_t steps) { maxSteps_ = steps; }
    /// Bytes of the distinct tile objects the stored states refer to.
    std::int64_t tileBytes() const { return tileBytes_; }
    /// Bytes of the distinct embedded source files the stored states refer to.
    std::int64_t sourceBytes() const { return sourceBytes_; }
    bool hasRedo() const { return current_ + 1 < states_.size(); }

    /// Appends a step: drops the redo states, keeps the step limit, mirrors
    /// the new state's holdpoints into every stored state.
    void push(DocumentState state, HistoryEntry entry);
    std::optional<DocumentState> undo();
    std::optional<DocumentState> redo();
    /// None for the current index or one outside the list.
    std::optional<DocumentState> jump(std::int64_t index);
    /// Overwrites the view fields of the current state only (active and
    /// selected layers, edit target, the expansion of its groups); every
    /// other field stays, so an uncommitted change in `from` is not taken
    /// over. No entry, no count changes.
    void replaceCurrentViewState(const DocumentState& from);
    /// Gives every stored state the holdpoints and current holdpoint of `state`.
    void mirrorHoldpoints(const DocumentState& state);
    /// One text per holdpoint ("ID|number|name") and one for the current
    /// holdpoint's id ("–" without one); equal signatures, equal holdpoints.
    static std::vector<std::string> holdpointSignature(const DocumentState& state);

    /// Removes the newest redo state, if any (for the memory pool).
    void dropNewestRedo();
    /// Removes the oldest state while more than two remain and the current
    /// one is not the first (for the memory pool).
    void dropOldest();

    /// The counted tile objects of one state, each occurrence once: the colour
    /// and mask grids of every layer, the selection and the last selection,
    /// then the same of each holdpoint's snapshot. Solid entries do not count.
    static void forEachTile(const DocumentState& state, const std::function<void(const Tile&)>& visit);
    /// The embedded sources of one state and its snapshots, each id once.
    static void forEachSource(const DocumentState& state,
                              const std::function<void(const SourceID&, const DocumentSource&)>& visit);

    /// Number of references counted for a tile object (0 when not counted).
    std::int64_t referenceCount(const Tile& tile) const;

    /// Run by the memory pool after it shortened this stack.
    std::function<void()> onTrim;

private:
    void retain(const DocumentState& state);
    void release(const DocumentState& state);
    void trimToStepLimit();

    std::vector<DocumentState> states_;
    std::vector<HistoryEntry> entries_;
    std::size_t current_ = 0;
    std::int64_t maxSteps_ = 50;
    std::int64_t tileBytes_ = 0;
    std::int64_t sourceBytes_ = 0;
    // Counts by identity: shared nodes (pixel maps, tile-map tables, blocks,
    // chunks), tile objects, and sources by id (one per state).
    std::unordered_map<const void*, std::int64_t> nodeRefs_;
    std::unordered_map<const Tile*, std::int64_t> tileRefs_;
    std::unordered_map<SourceID, std::int64_t> sourceRefs_;
};

} // namespace tavrin::core
