#pragma once
// The selection commands and their menu items: Select All, Deselect, Reselect
// and Inverse in the Select menu and the canvas context menus, each recordable
// as a parameterless step on the selection and replayable on the working copy
// of a playing action.
//
// Thread safety: main thread only.
#include <string>

namespace tavrin::core {
class CommandContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::selection::SelectionCommands {

/// Select All, Deselect, Reselect and Inverse, and binds "selectAll:" to Select All.
void registerBasicCommands(core::FeatureRegistry& registry);
/// The six commands that only replay recorded steps: never enabled, in no menu.
void registerActionOnlyCommands(core::FeatureRegistry& registry);
/// The menu items of the commands registered here.
void registerPlacements(core::FeatureRegistry& registry);
/// Sets the session's pending recording to a parameterless step of `commandID`.
void recordParameterless(const std::string& commandID, core::CommandContext& context);

} // namespace tavrin::selection::SelectionCommands
