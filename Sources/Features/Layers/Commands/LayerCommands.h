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
