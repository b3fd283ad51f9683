#pragma once
// What the layers panel asks about placeholder frame layers in one document
// value: the state a frame row shows (filled, linked into a placement group,
// naming a source the document lacks, shown by how many frames) and a stamp
// that changes only when any of that changes anywhere in the tree. Pure
// queries: nothing here edits a document or keeps a cache.
//
// Thread safety: main thread only (each query recomputes from its argument).
#include "Core/Model/DocumentState.h"
#include "Core/Model/FrameContent.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::layers::FrameOps {

struct RowState {
    /// The frame holds an image.
    bool isFilled = false;
    /// The frame belongs to a placement group.
    bool isGrouped = false;
    /// The frame names a source the document does not hold.
    bool isMissingSource = false;
    /// Frames showing the same source, this one included; 1 for an empty frame.
    std::int64_t sharedCount = 1;

    bool operator==(const RowState&) const = default;
};

/// Every frame layer whose payload decodes, with its content, in walk order
/// (each node followed by the nodes inside it, bottom to top).
std::vector<std::pair<core::LayerID, core::FrameContent>> frames(const core::DocumentState& state);
/// The frames showing the same source as `layer` (the layer alone when it is
/// empty, not a frame or missing).
std::vector<core::LayerID> sharingSource(const core::LayerID& layer, const core::DocumentState& state);
/// The frame names a source the document does not hold.
bool isMissingSource(const core::FrameContent& content, const core::DocumentState& state);
/// The row state of a frame layer; none for any other layer.
std::optional<RowState> rowState(const core::LayerID& layer, const core::DocumentState& state);
/// Changes when a frame is added, removed or moved, filled or emptied, joins or
/// leaves a group, or its source comes or goes. Compared only within one run.
std::uint64_t stamp(const core::DocumentState& state);

} // namespace tavrin::layers::FrameOps
