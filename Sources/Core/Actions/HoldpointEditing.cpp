#include "Core/Actions/HoldpointEditing.h"

#include "Core/Extensibility/WellKnownID.h"
#include "Core/Support/CoreErrors.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace tavrin::core {
namespace {

template <class Record>
std::optional<RecordedCommand> holdpointRecording(std::string_view commandID, const Record& record)
{
    try {
        return RecordedCommand::encoding(std::string(commandID), 1, record, RecordedTarget::document());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

LocalizedString HoldpointEditing::addHoldpointTitle() { return CoreStrings::r("history.holdpoint.add", "Create Snapshot"); }
LocalizedString HoldpointEditing::restoreHoldpointTitle()
{
    return CoreStrings::r("history.holdpoint.restore", "Back to Snapshot");
}
LocalizedString HoldpointEditing::deleteHoldpointTitle()
{
    return CoreStrings::r("history.holdpoint.delete", "Delete Snapshot");
}
LocalizedString HoldpointEditing::renameHoldpointTitle()
{
    return CoreStrings::r("history.holdpoint.rename", "Rename Snapshot");
}

std::vector<DocumentHoldpoint> HoldpointEditing::holdpoints(const DocumentTransactions& document)
{
    return document.currentState().holdpoints;
}

Task<DocumentHoldpoint> HoldpointEditing::addHoldpoint(DocumentTransactions& document, std::optional<std::string> name)
{
    const auto step = holdpointRecording(WellKnownID::FoundationCommand::addHoldpoint, RecordedHoldpoint{name});
    auto made = std::make_shared<std::optional<DocumentHoldpoint>>();
    Task<void> change = document.updateHoldpoints(step, [made, name](DocumentState& state) {
        *made = state.addHoldpoint(name);
    });
    co_await std::move(change);
    if (!*made) throw EditError::tooLarge();
    co_return std::move(**made);
}

Task<void> HoldpointEditing::restoreHoldpoint(DocumentTransactions& document, QUuid id)
{
    const std::optional<DocumentHoldpoint> found = document.currentState().holdpoint(id);
    if (!found) co_return;
    const std::string shown = found->displayName();
    const auto step = holdpointRecording(WellKnownID::FoundationCommand::restoreHoldpoint, RecordedHoldpointReference{shown});
    Task<void> edit = document.perform(restoreHoldpointTitle(), std::string("clock.arrow.circlepath"), HistoryKind::edit,
                                       step, [id, shown](DocumentState& state) {
                                           if (!state.restoreHoldpoint(id)) throw EditError::holdpointNotFound(shown);
                                       });
    co_await std::move(edit);
}

Task<void> HoldpointEditing::renameHoldpoint(DocumentTransactions& document, QUuid id, std::optional<std::string> name)
{
    const std::optional<DocumentHoldpoint> found = document.currentState().holdpoint(id);
    if (!found) co_return;
    // An empty text is not the same as no name: renaming an unnamed one to "" goes on.
    if (found->name == name) co_return;
    const std::string shown = found->displayName();
    const auto step =
        holdpointRecording(WellKnownID::FoundationCommand::renameHoldpoint, RecordedHoldpointRename{name.value_or("")});
    Task<void> change = document.updateHoldpoints(step, [id, name, shown](DocumentState& state) {
        if (!state.renameHoldpoint(id, name)) throw EditError::holdpointNotFound(shown);
        state.currentHoldpointID = id;
    });
    co_await std::move(change);
}

Task<void> HoldpointEditing::removeHoldpoint(DocumentTransactions& document, QUuid id)
{
    const std::optional<DocumentHoldpoint> found = document.currentState().holdpoint(id);
    if (!found) co_return;
    const auto step =
        holdpointRecording(WellKnownID::FoundationCommand::deleteHoldpoint, RecordedHoldpointReference{found->displayName()});
    Task<void> change = document.updateHoldpoints(step, [id](DocumentState& state) { state.removeHoldpoint(id); });
    co_await std::move(change);
}

void HoldpointActionCommands::replay(std::string_view commandID, ActionStepContext& context)
{
    DocumentState& state = context.state;
    if (commandID == WellKnownID::FoundationCommand::addHoldpoint) {
        std::optional<std::string> name;
        try {
            name = context.decode<RecordedHoldpoint>().name;
        } catch (const std::exception&) {
            // Unreadable parameters: an unnamed holdpoint.
        }
        state.addHoldpoint(name);
    } else if (commandID == WellKnownID::FoundationCommand::restoreHoldpoint) {
        const auto reference = context.decode<RecordedHoldpointReference>();
        const auto found = state.holdpoint(std::string_view(reference.name));
        if (!found) throw EditError::holdpointNotFound(reference.name);
        state.restoreHoldpoint(found->id);
    } else if (commandID == WellKnownID::FoundationCommand::renameHoldpoint) {
        const auto rename = context.decode<RecordedHoldpointRename>();
        const auto current = state.currentHoldpoint();
        if (!current) throw EditError::holdpointNotFound(rename.name);
        state.renameHoldpoint(current->id, rename.name);
    } else if (commandID == WellKnownID::FoundationCommand::deleteHoldpoint) {
        const auto reference = context.decode<RecordedHoldpointReference>();
        const auto found = state.holdpoint(std::string_view(reference.name));
        if (!found) throw EditError::holdpointNotFound(reference.name);
        state.removeHoldpoint(found->id);
    } else {
        throw EditError::unsupported(std::string(commandID));
    }
}

} // namespace tavrin::core
