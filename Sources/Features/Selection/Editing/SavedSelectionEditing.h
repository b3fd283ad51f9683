#pragma once
// Named selections stored with the document ("channels"): saving the
// selection as a new one or into an existing one, loading, renaming and
// deleting them, each as one undo step; and the replay forms that work on a
// playing action's working copy and find entries by name.
//
// Thread safety: main thread only.
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/Selection.h"
#include "Core/Support/Task.h"
#include "Features/Selection/Editing/SelectionEditing.h"

#include <QUuid>

#include <optional>
#include <string>

namespace tavrin::core {
class EditContext;
}

namespace tavrin::selection::SavedSelectionEditing {

/// "Selection N" with N counted from the number of entries + 1 past every name in use.
std::string defaultName(const core::DocumentState& state);
/// Trimmed of white space and cut to 255 characters.
std::string cleanedName(const std::string& name);

/// Stores the selection as a new entry, or combines it by `mode` into the entry `target`.
core::Task<bool> save(std::string name, std::optional<QUuid> target, core::SelectionMode mode,
                      core::DocumentEditing& document);
core::Task<SelectionChange> load(QUuid id, core::SelectionMode mode, core::DocumentEditing& document);
core::Task<bool> rename(QUuid id, std::string name, core::DocumentEditing& document);
core::Task<bool> remove(QUuid id, core::DocumentEditing& document);

/// Replay forms: emptySelection without a selection, channelNotFound for a
/// name that no entry has; of several entries with one name the last is used.
core::Task<void> applySave(std::string name, bool intoExisting, core::SelectionMode mode, core::DocumentState& state,
                           core::EditContext& edit);
core::Task<void> applyLoad(std::string name, core::SelectionMode mode, core::DocumentState& state,
                           core::EditContext& edit);
void applyDelete(const std::string& name, core::DocumentState& state);

} // namespace tavrin::selection::SavedSelectionEditing
