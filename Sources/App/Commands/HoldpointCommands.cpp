#include "App/Commands/HoldpointCommands.h"

#include "App/AppStrings.h"
#include "App/Windows/HoldpointRenameDialog.h"
#include "Core/Actions/HoldpointEditing.h"
#include "Core/Actions/SessionTransactions.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"

#include <optional>
#include <string>

namespace tavrin::app::HoldpointCommands {
namespace {

using core::CommandContext;
using core::DocumentHoldpoint;
using core::Task;

std::optional<core::SessionTransactions> transactionsOf(CommandContext& context)
{
    auto* session = dynamic_cast<core::DocumentSession*>(context.document());
    if (!session) return std::nullopt;
    return core::SessionTransactions(session->shared_from_this());
}

/// The snapshot taken most recently: the end of the list.
std::optional<DocumentHoldpoint> lastHoldpoint(const core::DocumentState& state)
{
    if (state.holdpoints.empty()) return std::nullopt;
    return state.holdpoints.back();
}

/// The snapshot made or restored last, which need not be the newest.
std::optional<DocumentHoldpoint> currentHoldpoint(const core::DocumentState& state)
{
    if (!state.currentHoldpointID) return std::nullopt;
    return state.holdpoint(*state.currentHoldpointID);
}

Task<void> create(CommandContext& context)
{
    std::optional<core::SessionTransactions> document = transactionsOf(context);
    if (!document) co_return;
    Task<DocumentHoldpoint> adding = core::HoldpointEditing::addHoldpoint(*document, std::nullopt);
    const DocumentHoldpoint made = co_await std::move(adding);
    context.announce(AppStrings::s("cmd.addHoldpoint.done", "Snapshot \u201C%@\u201D created", {made.displayName()}));
}

Task<void> restoreLast(CommandContext& context)
{
    std::optional<core::SessionTransactions> document = transactionsOf(context);
    if (!document) co_return;
    const std::optional<DocumentHoldpoint> last = lastHoldpoint(document->currentState());
    if (!last) co_return;
    // The name is taken now: the restore may change what the list holds.
    const std::string shown = last->displayName();
    co_await core::HoldpointEditing::restoreHoldpoint(*document, last->id);
    context.announce(AppStrings::s("cmd.restoreHoldpoint.done", "Back to snapshot \u201C%@\u201D", {shown}));
}

Task<void> rename(CommandContext& context)
{
    std::optional<core::SessionTransactions> document = transactionsOf(context);
    if (!document) co_return;
    const std::optional<DocumentHoldpoint> current = currentHoldpoint(document->currentState());
    if (!current) co_return;
    Task<std::optional<std::string>> asking = HoldpointRenameDialog::ask(context, current->displayName());
    const std::optional<std::string> name = co_await std::move(asking);
    if (!name) co_return;
    // The snapshot chosen before the sheet opened; gone meanwhile, nothing happens.
    co_await core::HoldpointEditing::renameHoldpoint(*document, current->id, *name);
}

Task<void> removeLast(CommandContext& context)
{
    std::optional<core::SessionTransactions> document = transactionsOf(context);
    if (!document) co_return;
    const std::optional<DocumentHoldpoint> last = lastHoldpoint(document->currentState());
    if (!last) co_return;
    co_await core::HoldpointEditing::removeHoldpoint(*document, last->id);
}

Task<void> replay(std::string commandID, core::ActionStepContext& step)
{
    core::HoldpointActionCommands::replay(commandID, step);
    co_return;
}

bool hasHoldpoints(CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    return document && !document->state().holdpoints.empty();
}

void add(core::FeatureRegistry& registry, std::string_view id, core::LocalizedString title, const char* symbol,
         std::function<bool(CommandContext&)> isEnabled, std::function<Task<void>(CommandContext&)> perform)
{
    const std::string commandID(id);
    core::CommandDescriptor descriptor(
        commandID, std::move(title), std::string(symbol), std::nullopt, {}, {}, std::move(isEnabled),
        [commandID](core::ActionStepContext& step) { return replay(commandID, step); }, std::move(perform));
    registry.registerCommand(std::move(descriptor));
}

} // namespace

void registerIn(core::FeatureRegistry& registry)
{
    namespace ids = core::WellKnownID::FoundationCommand;
    add(registry, ids::addHoldpoint, AppStrings::r("cmd.addHoldpoint", "Create Snapshot"), "camera",
        [](CommandContext& context) { return context.document() != nullptr; }, create);
    registry.registerMenuItem({std::string(ids::addHoldpoint), core::MenuSectionID("edit#undo"), 40});
    add(registry, ids::restoreHoldpoint, AppStrings::r("cmd.restoreHoldpoint", "Back to Last Snapshot"),
        "clock.arrow.circlepath", hasHoldpoints, restoreLast);
    registry.registerMenuItem({std::string(ids::restoreHoldpoint), core::MenuSectionID("edit#undo"), 50});
    add(registry, ids::renameHoldpoint, AppStrings::r("cmd.renameHoldpoint", "Rename Snapshot\u2026"), "pencil",
        [](CommandContext& context) {
            core::DocumentEditing* document = context.document();
            return document && currentHoldpoint(document->state()).has_value();
        },
        rename);
    add(registry, ids::deleteHoldpoint, AppStrings::r("cmd.deleteHoldpoint", "Delete Snapshot"), "trash",
        hasHoldpoints, removeLast);
}

} // namespace tavrin::app::HoldpointCommands
