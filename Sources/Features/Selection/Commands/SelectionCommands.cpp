#include "Features/Selection/Commands/SelectionCommands.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Selection/Editing/SelectionEditing.h"
#include "Features/Selection/SelectionStrings.h"

#include <exception>

namespace tavrin::selection::SelectionCommands {

using namespace core;

namespace {

const std::string selectAllID = "selection.all";
const std::string deselectID(WellKnownID::Command::deselect);
const std::string reselectID = "selection.reselect";
const std::string inverseID(WellKnownID::Command::inverse);

using Operation = Task<SelectionChange> (*)(DocumentEditing&);

bool documentOpen(CommandContext& context) { return context.document() != nullptr; }

bool hasSelection(CommandContext& context)
{
    DocumentEditing* document = context.document();
    return document && document->selectionBounds().has_value();
}

bool hasLastSelection(CommandContext& context)
{
    DocumentEditing* document = context.document();
    return document && document->state().lastSelection.has_value();
}

void clearPendingRecording(CommandContext& context)
{
    if (auto* session = dynamic_cast<DocumentSession*>(context.document())) session->recordNextCommit(nullptr);
}

Task<void> basicPerform(std::string commandID, Operation operation, CommandContext& context)
{
    recordParameterless(commandID, context);
    std::exception_ptr failure;
    try {
        if (DocumentEditing* document = context.document()) {
            const SelectionChange result = co_await operation(*document);
            if (result.isChanged()) context.announce(SelectionAnnouncer::text(result.bounds));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A command that committed nothing leaves no recording behind for a later edit.
    clearPendingRecording(context);
    if (failure) std::rethrow_exception(failure);
}

Task<void> selectAllBody(DocumentState& state, EditContext& edit)
{
    co_await edit.setSelection(TileGrid::mask(1), SelectionMode::replace, state);
}

Task<void> deselectBody(DocumentState& state, EditContext& edit)
{
    co_await edit.setSelection(std::nullopt, SelectionMode::replace, state);
}

Task<void> replaySelectAll(ActionStepContext& step) { co_await step.update(selectAllBody); }
Task<void> replayDeselect(ActionStepContext& step) { co_await step.update(deselectBody); }
Task<void> replayReselect(ActionStepContext& step) { co_await step.update(SelectionEditing::applyReselect); }
Task<void> replayInverse(ActionStepContext& step) { co_await step.update(SelectionEditing::applyInverse); }

CommandDescriptor basic(const std::string& id, LocalizedString title, std::optional<std::string> symbol,
                        ShortcutKey shortcut, std::function<bool(CommandContext&)> enabled,
                        std::function<Task<void>(ActionStepContext&)> replay, Operation operation)
{
    return CommandDescriptor(id, std::move(title), std::move(symbol), std::move(shortcut), {}, {}, std::move(enabled),
                             std::move(replay),
                             [id, operation](CommandContext& context) { return basicPerform(id, operation, context); });
}

} // namespace

void recordParameterless(const std::string& commandID, CommandContext& context)
{
    auto* session = dynamic_cast<DocumentSession*>(context.document());
    if (!session) return;
    session->recordNextCommit(std::make_shared<const RecordedCommand>(commandID, RecordedTarget::selection()));
}

void registerBasicCommands(FeatureRegistry& registry)
{
    const ModifierFlags shiftCommand = Modifier::shift | Modifier::command;
    registry.registerCommand(basic(selectAllID, SelectionStrings::r("selection.cmd.all", "Select All"),
                                   std::string("checkmark.rectangle"), ShortcutKey("a", Modifier::command),
                                   documentOpen, replaySelectAll, SelectionEditing::selectAll));
    registry.registerSystemAction("selectAll:", selectAllID);
    registry.registerCommand(basic(deselectID, SelectionStrings::r("selection.cmd.deselect", "Deselect"),
                                   std::string("rectangle.dashed"), ShortcutKey("d", Modifier::command), hasSelection,
                                   replayDeselect, SelectionEditing::deselect));
    registry.registerCommand(basic(reselectID, SelectionStrings::r("selection.cmd.reselect", "Reselect"), std::nullopt,
                                   ShortcutKey("d", shiftCommand), hasLastSelection, replayReselect,
                                   SelectionEditing::reselect));
    registry.registerCommand(basic(inverseID, SelectionStrings::r("selection.cmd.inverse", "Inverse"), std::nullopt,
                                   ShortcutKey("i", shiftCommand), hasSelection, replayInverse,
                                   SelectionEditing::inverse));
}

void registerPlacements(FeatureRegistry& registry)
{
    registry.registerMenuItem({selectAllID, MenuSectionID("select#basic"), 10});
    registry.registerMenuItem({deselectID, MenuSectionID("select#basic"), 20});
    registry.registerMenuItem({reselectID, MenuSectionID("select#basic"), 30});
    registry.registerMenuItem({inverseID, MenuSectionID("select#basic"), 40});
    registry.registerMenuItem({deselectID, MenuSectionID("context.canvas.selection#main"), 10});
    registry.registerMenuItem({inverseID, MenuSectionID("context.canvas.selection#main"), 20});
    registry.registerMenuItem({"selection.modify.feather", MenuSectionID("context.canvas.selection#main"), 30});
    registry.registerMenuItem({selectAllID, MenuSectionID("context.canvas.default#main"), 10});
    registry.registerMenuItem({"selection.colorRange", MenuSectionID("select#subject"), 20});
    registry.registerMenuItem({"selection.grow", MenuSectionID("select#modify"), 20});
    registry.registerMenuItem({"selection.similar", MenuSectionID("select#modify"), 30});
    registry.registerMenuItem({"selection.saveSelection", MenuSectionID("select#save"), 10});
    registry.registerMenuItem({"selection.loadSelection", MenuSectionID("select#save"), 20});
}

} // namespace tavrin::selection::SelectionCommands
