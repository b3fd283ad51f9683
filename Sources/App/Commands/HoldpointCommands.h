#pragma once
// The snapshot commands: create a snapshot, go back to the last one, rename
// the current one, delete the last one. The snapshots, their limit, their
// recording and replay belong to the document; these commands choose the
// snapshot, call the document and tell the user what happened.
//
// Thread safety: main thread only.
namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::app::HoldpointCommands {

/// Create and back-to-last with their placements in "edit#undo"; rename and
/// delete without a menu placement.
void registerIn(core::FeatureRegistry& registry);

} // namespace tavrin::app::HoldpointCommands
