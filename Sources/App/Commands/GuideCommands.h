#pragma once
// The View menu's display and snapping switches (rulers, extras and what
// they show, snapping and its targets) and the guide commands (new guide,
// clear guides, lock guides). The switches are user settings shared by
// every window; the guides and their lock belong to the document and change
// as undoable, recordable steps.
//
// Thread safety: main thread only.
namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::app::GuideCommands {

/// Thirteen commands, each followed by its one menu placement.
void registerIn(core::FeatureRegistry& registry);

} // namespace tavrin::app::GuideCommands
