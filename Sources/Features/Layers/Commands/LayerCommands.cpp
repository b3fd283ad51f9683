#include "Features/Layers/Commands/LayerCommands.h"

#include "Features/Layers/Actions/CommandRecording.h"
#include "Features/Layers/Actions/RecordedLayerDialog.h"
#include "Features/Layers/Actions/RecordedLayerSteps.h"
#include "Features/Layers/Dialogs/LayerDialog.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerNaming.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

namespace tavrin::layers::LayerCommands
{

namespace
{

using core::DocumentState;

/// What a registered perform holds for the life of the program.
struct LayerCommandHeld {
    bool recordable = false;
    std::string id;
    std::function<std::optional<core::OpaqueContent>(const DocumentState&)> parameters;
    Perform perform;
};

core::Task<void> layerCommandPerform(std::shared_ptr<const LayerCommandHeld> held, core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    std::shared_ptr<const core::RecordedCommand> command;
    if (held->recordable && dynamic_cast<core::DocumentSession*>(document)) {
        std::optional<core::OpaqueContent> parameters;
        if (held->parameters) parameters = held->parameters(DocumentState(document->state()));
        command = std::make_shared<const core::RecordedCommand>(held->id, std::move(parameters),
                                                                core::RecordedTarget::activeLayer());
    }
    LayerActions actions(*document);
    std::function<core::Task<void>()> run = [held, &context, &actions] { return held->perform(context, actions); };
    co_await recordingNextCommit(*document, std::move(command), std::move(run));
}

core::Task<void> layerCommandReplay(std::function<core::Task<void>(DocumentState&, core::EditContext&)> replay,
                                    core::ActionStepContext& step)
{
    co_await step.update(std::move(replay));
}

std::optional<std::string> layerCommandName(const std::optional<core::OpaqueContent>& parameters, bool groupName)
{
    if (!parameters) return std::nullopt;
    const std::string name =
        groupName ? parameters->decode<RecordedGroupName>().name : parameters->decode<RecordedCopyName>().name;
    return core::NamedContent::usable(name);
}

core::Task<void> layerCommandNewGroup(DocumentState& state, std::optional<std::string> name)
{
    LayerOps::addGroup(name, core::LayerBlendMode::passThrough, 1, state);
    co_return;
}

core::Task<void> layerCommandRemove(DocumentState& state, std::vector<core::LayerID> ids)
{
    if (!LayerOps::canDelete(ids, state)) throw lastLayerRefusal();
    state.remove(ids);
    LayerOps::normalizeClipping(state);
    co_return;
}

core::Task<void> layerCommandDialogPerform(Perform perform, core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    LayerActions actions(*document);
    co_await perform(context, actions);
}

core::Task<void> layerCommandDialogStep(RecordedLayerDialog recorded, std::string commandID,
                                        std::optional<core::LayerID> layer, DocumentState& state)
{
    recorded.replay(commandID, state, layer);
    co_return;
}

core::Task<void> layerCommandPresent(LayerDialogModel::Kind kind, core::CommandContext& context)
{
    LayerDialog::present(kind, context);
    co_return;
}

/// Opens the dialog of `kind` for the active layer; nothing without one.
core::Task<void> layerCommandPresentForActive(LayerDialogModel::Kind::Case kind, core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const std::optional<core::LayerNode> active = document->state().activeLayer();
    if (!active) co_return;
    LayerDialog::present({kind, active->id}, context);
}

bool layerCommandHasActiveLayer(const DocumentState& state) { return state.activeLayer().has_value(); }

bool layerCommandAlways(const DocumentState&) { return true; }

core::ShortcutKey layerCommandShortcut(std::string_view text) { return *core::ShortcutKey::parsing(text); }

core::Task<void> layerCommandRefuse(std::string key, std::string text)
{
    throw core::EditError::unsupported(LayersStrings::s(key, text));
    co_return;
}

} // namespace

bool isEnabled(core::CommandContext& context, const StateTest& enabled)
{
    core::DocumentEditing* document = context.document();
    if (!document) return false;
    if (const auto* session = dynamic_cast<const core::DocumentSession*>(document);
        session && session->isBlockedByJob())
        return false;
    return !enabled || enabled(DocumentState(document->state()));
}

void add(core::FeatureRegistry& registry, std::string id, core::LocalizedString title, Options options)
{
    auto held = std::make_shared<LayerCommandHeld>();
    held->recordable = bool(options.step) || bool(options.replay);
    held->id = id;
    held->parameters = std::move(options.parameters);
    held->perform = std::move(options.perform);
    std::shared_ptr<const LayerCommandHeld> frozen = held;

    std::function<std::optional<std::string>(core::CommandContext&)> dynamicTitle;
    if (options.dynamicTitle)
        dynamicTitle =
            [title = std::move(options.dynamicTitle)](core::CommandContext& context) -> std::optional<std::string> {
            core::DocumentEditing* document = context.document();
            if (!document) return std::nullopt;
            return title(DocumentState(document->state()));
        };
    std::function<core::Task<void>(core::ActionStepContext&)> replay;
    if (options.step)
        replay = std::move(options.step);
    else if (options.replay)
        replay = [body = std::move(options.replay)](core::ActionStepContext& step) {
            return layerCommandReplay(body, step);
        };
    registry.registerCommand(core::CommandDescriptor(
        std::move(id), std::move(title), std::move(options.symbol), std::move(options.shortcut),
        std::move(dynamicTitle), std::move(options.state),
        [enabled = std::move(options.enabled)](core::CommandContext& context) { return isEnabled(context, enabled); },
        std::move(replay), [frozen](core::CommandContext& context) { return layerCommandPerform(frozen, context); }));
}

void addStepOnly(core::FeatureRegistry& registry, std::string id, core::LocalizedString title, std::string symbol,
                 std::string refusalKey, std::string refusalText,
                 std::function<core::Task<void>(core::ActionStepContext&)> replay)
{
    registry.registerCommand(core::CommandDescriptor(
        std::move(id), std::move(title), std::move(symbol), std::nullopt, nullptr, nullptr,
        [](core::CommandContext&) { return false; }, std::move(replay),
        [key = std::move(refusalKey), text = std::move(refusalText)](core::CommandContext&) {
            return layerCommandRefuse(key, text);
        }));
}

void addDialog(core::FeatureRegistry& registry, std::string id, core::LocalizedString title,
               std::optional<std::string> symbol, std::optional<core::ShortcutKey> shortcut, StateTest enabled,
               Perform perform)
{
    std::function<core::Task<void>(core::ActionStepContext&)> replay = [id](core::ActionStepContext& step) {
        return replayDialog(id, step);
    };
    registry.registerCommand(core::CommandDescriptor(
        std::move(id), std::move(title), std::move(symbol), std::move(shortcut), nullptr, nullptr,
        [enabled = std::move(enabled)](core::CommandContext& context) { return isEnabled(context, enabled); },
        std::move(replay),
        [perform = std::move(perform)](core::CommandContext& context) {
            return layerCommandDialogPerform(perform, context);
        }));
}

core::Task<void> replayDialog(std::string commandID, core::ActionStepContext& step)
{
    RecordedLayerDialog recorded = step.decode<RecordedLayerDialog>();
    const std::optional<core::LayerID> layer = step.target.resolve(step.state);
    auto body = [recorded = std::move(recorded), commandID = std::move(commandID), layer](DocumentState& state) {
        return layerCommandDialogStep(recorded, commandID, layer, state);
    };
    co_await step.update(std::move(body));
}

core::Task<void> performDuplicate(core::CommandContext& context, LayerActions& actions)
{
    core::DocumentEditing& document = actions.document();
    if (LayerOps::topLevelTargets(document.state()).size() < 2) {
        LayerDialog::present(LayerDialogModel::Kind::duplicate(), context);
        co_return;
    }
    std::shared_ptr<const core::RecordedCommand> command;
    if (dynamic_cast<core::DocumentSession*>(&document)) {
        try {
            // The whole document as target: replayed, it copies every
            // top-level target of the value it plays on, not the active layer alone.
            command = std::make_shared<const core::RecordedCommand>(core::RecordedCommand::encoding(
                std::string(duplicateID), 1, RecordedLayerDialog{}, core::RecordedTarget::document()));
        } catch (const std::exception&) {
            command = nullptr;
        }
    }
    std::function<core::Task<void>()> run = [&actions] { return actions.duplicate(std::nullopt); };
    co_await recordingNextCommit(document, std::move(command), std::move(run));
}

const std::string& viaCopyID()
{
    static const std::string id(core::WellKnownID::Command::layerViaCopy);
    return id;
}

bool canCopyToLayer(const DocumentState& state)
{
    const std::optional<core::LayerNode> active = state.activeLayer();
    return active && (!state.selection || active->kind.hasColorPixels());
}

bool canCutToLayer(const DocumentState& state)
{
    const std::optional<core::LayerNode> active = state.activeLayer();
    return active && active->kind.kind() == core::LayerKind::Case::pixel && state.selection &&
           !active->locks.blocksPixelEdits() && !active->locks.contains(core::LayerLocks::transparency);
}

std::optional<std::string> deleteTitle(const DocumentState& state)
{
    if (LayerOps::topLevelTargets(state).size() < 2) return std::nullopt;
    return LayersStrings::s("layers.cmd.deleteMany", "Delete Layers");
}

core::Task<void> replayNewLayer(DocumentState& state, core::EditContext&)
{
    LayerOps::addPixelLayer(std::nullopt, core::LayerBlendMode::normal, 1, false, state);
    co_return;
}

core::Task<void> replayNewGroup(core::ActionStepContext& step)
{
    const std::optional<std::string> name = layerCommandName(step.parameters, true);
    auto body = [name](DocumentState& state) { return layerCommandNewGroup(state, name); };
    co_await step.update(std::move(body));
}

core::Task<void> replayViaCopy(core::ActionStepContext& step)
{
    const std::optional<std::string> name = layerCommandName(step.parameters, false);
    auto body = [name](DocumentState& state, core::EditContext& edit) {
        return LayerOps::layerViaCopy(state, edit, name);
    };
    co_await step.update(std::move(body));
}

core::Task<void> replayDelete(core::ActionStepContext& step)
{
    const std::vector<core::LayerID> ids = LayerOps::stepTargets(step.target, step.state);
    auto body = [ids](DocumentState& state) { return layerCommandRemove(state, ids); };
    co_await step.update(std::move(body));
}

core::Task<void> replayDeleteHidden(DocumentState& state, core::EditContext&)
{
    co_await layerCommandRemove(state, LayerOps::hiddenLayerIDs(state));
}

void registerNew(core::FeatureRegistry& registry)
{
    addDialog(registry, std::string(newID), LayersStrings::r("layers.cmd.new", "Layer…"), "plus.square",
              layerCommandShortcut("shift+cmd+n"), layerCommandAlways, [](core::CommandContext& context, LayerActions&) {
                  return layerCommandPresent(LayerDialogModel::Kind::newLayer(), context);
              });
    {
        Options o;
        o.symbol = "plus.square";
        o.shortcut = layerCommandShortcut("alt+shift+cmd+n");
        o.enabled = layerCommandAlways;
        o.replay = replayNewLayer;
        o.perform = [](core::CommandContext&, LayerActions& actions) {
            return actions.newLayer(std::nullopt, core::LayerBlendMode::normal, 1, false);
        };
        add(registry, std::string(newNoDialogID), LayersStrings::r("layers.cmd.newNoDialog", "Layer (No Dialog)"),
            std::move(o));
    }
    addDialog(registry, std::string(newGroupID), LayersStrings::r("layers.cmd.newGroup", "Group…"), "folder",
              std::nullopt, layerCommandAlways, [](core::CommandContext& context, LayerActions&) {
                  return layerCommandPresent(LayerDialogModel::Kind::newGroup(), context);
              });
    {
        Options o;
        o.symbol = "folder";
        o.enabled = layerCommandAlways;
        o.step = replayNewGroup;
        o.perform = [](core::CommandContext&, LayerActions& actions) {
            return actions.newGroup(std::nullopt, core::LayerBlendMode::passThrough, 1);
        };
        add(registry, std::string(newGroupNoDialogID), LayersStrings::r("layers.cmd.newGroupNoDialog", "New Group"),
            std::move(o));
    }
    {
        Options o;
        o.symbol = "plus.square.on.square";
        o.shortcut = layerCommandShortcut("cmd+j");
        o.enabled = canCopyToLayer;
        o.step = replayViaCopy;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.layerViaCopy(); };
        add(registry, viaCopyID(), LayersStrings::r("layers.cmd.viaCopy", "Layer via Copy"), std::move(o));
    }
    {
        Options o;
        o.symbol = "scissors";
        o.shortcut = layerCommandShortcut("shift+cmd+j");
        o.enabled = canCutToLayer;
        o.replay = [](DocumentState& state, core::EditContext& edit) { return LayerOps::layerViaCut(state, edit); };
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.layerViaCut(); };
        add(registry, std::string(viaCutID), LayersStrings::r("layers.cmd.viaCut", "Layer via Cut"), std::move(o));
    }
    registry.registerMenuItem({std::string(newID), core::MenuSectionID("layer/new#main"), 10});
    registry.registerMenuItem({std::string(newNoDialogID), core::MenuSectionID("layer/new#main"), 15});
    registry.registerMenuItem({std::string(newGroupID), core::MenuSectionID("layer/new#main"), 20});
    registry.registerMenuItem({viaCopyID(), core::MenuSectionID("layer/new#main"), 30});
    registry.registerMenuItem({std::string(viaCutID), core::MenuSectionID("layer/new#main"), 40});
    registry.registerMenuItem({viaCopyID(), core::MenuSectionID("context.canvas.selection#main"), 40});
    registry.registerMenuItem({std::string(viaCutID), core::MenuSectionID("context.canvas.selection#main"), 50});
}

void registerLayerItems(core::FeatureRegistry& registry)
{
    addDialog(registry, std::string(duplicateID), LayersStrings::r("layers.cmd.duplicate", "Duplicate Layer…"),
              "plus.square.on.square", std::nullopt,
              [](const DocumentState& state) { return !LayerOps::targets(state).empty(); }, performDuplicate);
    {
        Options o;
        o.symbol = "trash";
        o.dynamicTitle = deleteTitle;
        o.enabled = [](const DocumentState& state) {
            return LayerOps::canDelete(LayerOps::topLevelTargets(state), state);
        };
        o.step = replayDelete;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.remove(std::nullopt); };
        add(registry, std::string(deleteID), LayersStrings::r("layers.cmd.delete", "Delete Layer"), std::move(o));
    }
    {
        Options o;
        o.symbol = "trash";
        o.enabled = [](const DocumentState& state) {
            const std::vector<core::LayerID> hidden = LayerOps::hiddenLayerIDs(state);
            return !hidden.empty() && LayerOps::canDelete(hidden, state);
        };
        o.replay = replayDeleteHidden;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return actions.removeHidden(); };
        add(registry, std::string(deleteHiddenID), LayersStrings::r("layers.cmd.deleteHidden", "Delete Hidden Layers"),
            std::move(o));
    }
    addDialog(registry, std::string(propertiesID), LayersStrings::r("layers.cmd.properties", "Layer Properties…"),
              "slider.horizontal.3", std::nullopt, layerCommandHasActiveLayer,
              [](core::CommandContext& context, LayerActions&) {
                  return layerCommandPresentForActive(LayerDialogModel::Kind::Case::properties, context);
              });
    addDialog(registry, std::string(renameID), LayersStrings::r("layers.cmd.rename", "Rename…"), "pencil",
              std::nullopt, layerCommandHasActiveLayer, [](core::CommandContext& context, LayerActions&) {
                  return layerCommandPresentForActive(LayerDialogModel::Kind::Case::rename, context);
              });
    registry.registerMenuItem({std::string(duplicateID), core::MenuSectionID("layer#new"), 20});
    registry.registerMenuItem({std::string(deleteID), core::MenuSectionID("layer#new"), 30});
    registry.registerMenuItem({std::string(deleteHiddenID), core::MenuSectionID("layer#new"), 31});
    registry.registerMenuItem({std::string(propertiesID), core::MenuSectionID("layer#new"), 40});
}

} // namespace tavrin::layers::LayerCommands
