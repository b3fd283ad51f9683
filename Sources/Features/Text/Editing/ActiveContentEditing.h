#pragma once
// The program-wide registry of layers whose text is being edited on the
// canvas, and the commits that inspectors deferred for a layer: when editing
// on the canvas begins, the layer's deferred commits run at once, so the
// edit starts from a document that already holds them. Views observe the
// edited layers.
//
// `HistoryMarker` notes where a document stands in its history, so a live
// edit can tell whether the history moved under it.
//
// Thread safety: main thread only.
#include "Core/Model/Layers.h"
#include "Core/Support/Observation.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <unordered_map>

namespace tavrin::core {
class DocumentEditing;
class HistoryModel;
class HistoryStack;
} // namespace tavrin::core

namespace tavrin::text {

class ActiveContentEditing {
public:
    static ActiveContentEditing& shared();

    /// Open editing runs per layer; a layer is listed while its count is at least 1.
    core::Observable<std::unordered_map<core::LayerID, int>> layers;

    /// Runs and forgets the layer's deferred commits, then counts one more run.
    void begin(const core::LayerID& layer);
    /// Counts one run less; nothing for a layer that is not listed.
    void end(const core::LayerID& layer);
    /// Stores the owner's commit for the layer, replacing its earlier one.
    void registerPending(const core::LayerID& layer, const void* owner, std::function<void()> commit);
    void clearPending(const core::LayerID& layer, const void* owner);
    bool hasPending(const core::LayerID& layer) const { return pending_.count(layer) > 0; }

private:
    std::unordered_map<core::LayerID, std::unordered_map<const void*, std::function<void()>>> pending_;
};

struct HistoryMarker {
    /// The id of the entry the document is at; none outside the entries.
    std::optional<QUuid> currentEntryID;

    HistoryMarker() = default;
    explicit HistoryMarker(const core::HistoryModel& history);
    explicit HistoryMarker(const core::HistoryStack& history);
    /// Where the document's history stands; an empty marker for a document
    /// that keeps no history of its own.
    static HistoryMarker of(const core::DocumentEditing& document);
    bool operator==(const HistoryMarker&) const = default;
};

} // namespace tavrin::text
