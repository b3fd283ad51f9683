#pragma once
// How every layer command reaches the registry: the builders give each one
// the shared enabled rule (never without a document, never while a blocking
// job runs), dynamic titles on the current value, recording of the step the
// command commits, and replay. The registration functions below state only
// what differs from command to command.
//
// Thread safety: registration, enabled tests, titles, perform and replay run
// on the main thread.
#include "Features/Layers/Actions/LayerActions.h"

#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Model/OpaqueContent.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {
class ActionStepContext;
class CommandContext;
class FeatureRegistry;
class Pasteboard;
} // namespace tavrin::core

namespace tavrin::layers::LayerCommands {

using StateTest = std::function<bool(const core::DocumentState&)>;
/// The actions stay alive until the task the perform returns has finished.
using Perform = std::function<core::Task<void>(core::CommandContext&, LayerActions&)>;

/// What `add` takes beside the identifier and title; every member but
/// `enabled` and `perform` may stay empty.
struct Options {
    std::optional<std::string> symbol;
    std::optional<core::ShortcutKey> shortcut;
    std::function<std::optional<std::string>(const core::DocumentState&)> dynamicTitle;
    std::function<core::MenuItemState(core::CommandContext&)> state;
    StateTest enabled;
    std::function<std::optional<core::OpaqueContent>(const core::DocumentState&)> parameters;
    std::function<core::Task<void>(core::DocumentState&, core::EditContext&)> replay;
    std::function<core::Task<void>(core::ActionStepContext&)> step;
    Perform perform;
};

/// Registers an ordinary command. It is recordable when `step` or `replay`
/// is given: its perform then hands the session the step to record for its
/// next commit and withdraws it when the perform ends, however it ends.
void add(core::FeatureRegistry& registry, std::string id, core::LocalizedString title, Options options);

/// Registers a command that opens the layer dialog. Its perform hands over
/// no step (the dialog records its own on OK); its replay makes a recorded
/// dialog step again on the step's working value for the step's target.
void addDialog(core::FeatureRegistry& registry, std::string id, core::LocalizedString title,
               std::optional<std::string> symbol, std::optional<core::ShortcutKey> shortcut, StateTest enabled,
               Perform perform);

/// Registers a command that exists only for played action steps: never
/// enabled, in no menu, its perform refuses with the "Layers" text of
/// `refusalKey` (EditError::unsupported) and `replay` does the work.
void addStepOnly(core::FeatureRegistry& registry, std::string id, core::LocalizedString title, std::string symbol,
                 std::string refusalKey, std::string refusalText,
                 std::function<core::Task<void>(core::ActionStepContext&)> replay);

/// The shared enabled rule around a command's own test.
bool isEnabled(core::CommandContext& context, const StateTest& enabled);

inline constexpr std::string_view newID = "layers.new";
inline constexpr std::string_view newNoDialogID = "layers.newNoDialog";
inline constexpr std::string_view newGroupID = "layers.newGroup";
inline constexpr std::string_view newGroupNoDialogID = "layers.newGroupNoDialog";
inline constexpr std::string_view viaCutID = "layers.viaCut";
inline constexpr std::string_view duplicateID = "layers.duplicate";
inline constexpr std::string_view deleteID = "layers.delete";
inline constexpr std::string_view deleteHiddenID = "layers.deleteHidden";
inline constexpr std::string_view propertiesID = "layers.properties.dialog";
inline constexpr std::string_view renameID = "layers.rename";
inline constexpr std::string_view rasterizeID = "layers.rasterize";
inline constexpr std::string_view groupID = "layers.group";
inline constexpr std::string_view ungroupID = "layers.ungroup";
inline constexpr std::string_view toggleHiddenID = "layers.toggleHidden";
inline constexpr std::string_view lockAllID = "layers.lockAll";
inline constexpr std::string_view mergeDownID = "layers.mergeDown";
inline constexpr std::string_view mergeVisibleID = "layers.mergeVisible";
inline constexpr std::string_view mergeVisibleToNewID = "layers.mergeVisibleToNew";
inline constexpr std::string_view mergeSelectedToNewID = "layers.mergeSelectedToNew";
inline constexpr std::string_view flattenID = "layers.flatten";
inline constexpr std::string_view selectAllID = "layers.selectAll";
inline constexpr std::string_view selectNoneID = "layers.selectNone";
inline constexpr std::string_view selectAboveID = "layers.selectAbove";
inline constexpr std::string_view selectBelowID = "layers.selectBelow";
inline constexpr std::string_view newFillSolidID = "layers.newFillSolid";
inline constexpr std::string_view newFillGradientID = "layers.newFillGradient";
inline constexpr std::string_view setFillID = "layers.setFill";
inline constexpr std::string_view pasteIntoID = "layers.pasteInto";
inline constexpr std::string_view styleEditID = "layers.style.edit";
inline constexpr std::string_view styleDeleteAllID = "layers.style.deleteAll";
inline constexpr std::string_view styleCopyID = "layers.style.copy";
inline constexpr std::string_view stylePasteID = "layers.style.paste";
inline constexpr std::string_view styleDisableAllID = "layers.style.disableAll";
/// "layers.viaCopy", the identifier other packages run the command by.
const std::string& viaCopyID();

/// Layer via copy: an active layer, and either no selection or an active
/// layer with colour pixels.
bool canCopyToLayer(const core::DocumentState& state);
/// Layer via cut: an active pixel layer whose pixels and transparency may be
/// edited, and a selection.
bool canCutToLayer(const core::DocumentState& state);
/// "Delete Layers" for two or more top-level targets, none otherwise.
std::optional<std::string> deleteTitle(const core::DocumentState& state);

/// The commands that make layers, with their places in Layer ▸ New and the
/// canvas context menu.
void registerNew(core::FeatureRegistry& registry);
/// Duplicate, delete, delete hidden, layer properties and rename, with their
/// places in the Layer menu.
void registerLayerItems(core::FeatureRegistry& registry);

/// Rasterize, group, hide, arrange, lock, merge, stamp, flatten and the
/// layer-selection commands, with their places in the Layer menu.
void registerStructure(core::FeatureRegistry& registry);
/// True when at least one target exists and none of them is visible.
bool allTargetsHidden(const core::DocumentState& state);
/// The mask, clipping and load-selection commands.
void registerMasks(core::FeatureRegistry& registry);
/// Edit and clear layer style; registers the clipboard commands, then the
/// places of all five.
void registerStyles(core::FeatureRegistry& registry);
/// Copy and paste layer style, hide or show all effects.
void registerStyleClipboard(core::FeatureRegistry& registry);
/// Solid colour fill layer from the menu; gradient fill and fill change as
/// action steps only.
void registerFill(core::FeatureRegistry& registry);
/// Paste Into in Edit ▸ Paste Special.
void registerPasteInto(core::FeatureRegistry& registry);
/// The layer context menu: commands registered before, and two submenus.
void registerContextMenu(core::FeatureRegistry& registry);
/// Whether the pasteboard offers an image; for the system clipboard the
/// answer is kept until the clipboard announces a change, so that menu
/// validation never waits for another program.
bool pasteboardHasImage(const core::Pasteboard& pasteboard);

/// Replays of the commands without a dialog, on a step's working value.
core::Task<void> replayNewLayer(core::DocumentState& state, core::EditContext& edit);
core::Task<void> replayNewGroup(core::ActionStepContext& step);
core::Task<void> replayViaCopy(core::ActionStepContext& step);
core::Task<void> replayDelete(core::ActionStepContext& step);
core::Task<void> replayDeleteHidden(core::DocumentState& state, core::EditContext& edit);
/// Replays a recorded layer dialog step of `commandID`: fails with "step
/// without parameters" without a payload, with the decoder's error for one
/// that does not decode, and with the target's resolution error.
core::Task<void> replayDialog(std::string commandID, core::ActionStepContext& step);
/// Duplicate: several top-level targets are copied at once, recorded as a
/// dialog step on the whole document; one target opens the dialog.
core::Task<void> performDuplicate(core::CommandContext& context, LayerActions& actions);

} // namespace tavrin::layers::LayerCommands
