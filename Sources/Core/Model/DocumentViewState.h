#pragma once
// Small values the document interface passes around: the per-document view
// choices of the layers panel, how an imported picture is fitted onto the
// canvas, and the process-wide table of close handlers.
//
// Thread safety: the records are values; DocumentLifecycle is main-thread only.
#include "Core/Model/DocumentState.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

/// The layers panel's view choices of one document.
struct DocumentViewState {
    std::optional<LayerID> activeLayerID;
    std::vector<LayerID> selectedLayerIDs;
    LayerEditTarget activeEditTarget = LayerEditTarget::pixels;
    /// Disclosure state of group rows.
    std::unordered_map<LayerID, bool> expandedGroups;

    DocumentViewState() = default;
    /// Without a selection list the selection is the active layer alone (or
    /// empty); a given list is used unchanged.
    DocumentViewState(std::optional<LayerID> activeLayerID, std::optional<std::vector<LayerID>> selectedLayerIDs,
                      LayerEditTarget activeEditTarget = LayerEditTarget::pixels,
                      std::unordered_map<LayerID, bool> expandedGroups = {});
    /// The document's active and selected layers and edit target; no expanded groups.
    explicit DocumentViewState(const DocumentState& state);

    bool operator==(const DocumentViewState&) const = default;
};

/// How an imported picture is fitted onto the canvas.
enum class PlacementMode : std::uint8_t { fit, fill, original, atOrigin };

/// Handlers told when a document window is about to close.
namespace DocumentLifecycle {
/// Stores `handler` under `key`, replacing an earlier one with that key.
void onWillClose(const std::string& key, std::function<void(const DocumentID&)> handler);
/// Calls every stored handler once with `document`.
void documentWillClose(const DocumentID& document);
} // namespace DocumentLifecycle

} // namespace tavrin::core
