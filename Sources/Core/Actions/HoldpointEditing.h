#pragma once
// The holdpoint operations of an open document: take a holdpoint, go back to
// one, rename one, delete one; each recorded as an action step. Taking,
// renaming and deleting change only the holdpoint list and the current
// holdpoint, outside the undo timeline; going back is one undoable edit.
// And the replay of recorded holdpoint steps.
//
// Thread safety: main thread only.
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/DocumentTransactions.h"

#include <QUuid>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core::HoldpointEditing {

LocalizedString addHoldpointTitle();
LocalizedString restoreHoldpointTitle();
LocalizedString deleteHoldpointTitle();
LocalizedString renameHoldpointTitle();

std::vector<DocumentHoldpoint> holdpoints(const DocumentTransactions& document);
/// Fails with EditError::tooLarge when the document holds 100 holdpoints.
Task<DocumentHoldpoint> addHoldpoint(DocumentTransactions& document, std::optional<std::string> name);
/// One history entry; nothing for an unknown id.
Task<void> restoreHoldpoint(DocumentTransactions& document, QUuid id);
/// Makes the holdpoint current; nothing for an unknown id or an unchanged name.
Task<void> renameHoldpoint(DocumentTransactions& document, QUuid id, std::optional<std::string> name);
/// Nothing for an unknown id.
Task<void> removeHoldpoint(DocumentTransactions& document, QUuid id);

} // namespace tavrin::core::HoldpointEditing

namespace tavrin::core::HoldpointActionCommands {
/// Replays a recorded holdpoint step on the action's working value.
void replay(std::string_view commandID, ActionStepContext& context);
} // namespace tavrin::core::HoldpointActionCommands
