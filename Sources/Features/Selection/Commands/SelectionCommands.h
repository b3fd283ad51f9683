#pragma once
// The selection commands and their menu items: Select All, Deselect, Reselect
// and Inverse (recorded as parameterless steps on the selection), the five
// Modify commands, Colour Range, Grow, Similar, Save and Load Selection
// (recorded with their parameters), each replayable on the working copy of a
// playing action.
//
// Thread safety: main thread only.
#include "Core/Support/Task.h"
#include "Features/Selection/Editing/SelectionServices.h"

#include <string>

namespace tavrin::core {
class ActionStepContext;
class CommandContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::selection::SelectionCommands {

/// Select All, Deselect, Reselect and Inverse, and binds "selectAll:" to Select All.
void registerBasicCommands(core::FeatureRegistry& registry);
/// Border, Smooth, Expand, Contract and Feather (Shift+F6), each with its
/// item in Select ▸ Modify.
void registerModifyCommands(core::FeatureRegistry& registry);
/// Colour Range, Grow and Similar.
void registerColorCommands(core::FeatureRegistry& registry);
/// Save Selection and Load Selection.
void registerChannelCommands(core::FeatureRegistry& registry);
/// The six commands that only replay recorded steps: never enabled, in no menu.
void registerActionOnlyCommands(core::FeatureRegistry& registry);
/// The menu items of the commands registered here.
void registerPlacements(core::FeatureRegistry& registry);
/// Sets the session's pending recording to a parameterless step of `commandID`.
void recordParameterless(const std::string& commandID, core::CommandContext& context);


// Perform functions of the commands that ask first. Each ends silently when
// there is nothing to work on or the sheet is cancelled; the step it records
// is pending only while its edit runs, whatever the edit's outcome.

/// Asks the modify value (starting at the last one used), remembers it, records
/// and applies the modification.
core::Task<void> modifyWithDialog(ModifyDialogSpec spec, core::CommandContext& context);
/// Asks the colour range, remembers its options, records the parameters
/// relative to the canvas and selects the range.
core::Task<void> colorRangeWithDialog(core::CommandContext& context);
/// Grow (contiguous) or Similar with the magic wand's tolerance.
core::Task<void> growCommand(core::CommandContext& context, bool contiguous);
/// The replay of Grow and Similar: the recorded tolerance, else the wand's, else 32.
core::Task<void> replayGrow(core::ActionStepContext& step, bool contiguous);
/// Asks where to store the selection and stores it; announces the channel.
core::Task<void> saveSelectionWithDialog(core::CommandContext& context);
/// Asks which channel to load and how; renames and deletions from the sheet
/// take effect at once, each as its own undo step.
core::Task<void> loadSelectionWithDialog(core::CommandContext& context);

} // namespace tavrin::selection::SelectionCommands
