#include "Features/Selection/Editing/SavedSelectionEditing.h"

#include "Core/Editing/EditContext.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Model/Guides.h"
#include "Core/Model/HistoryKind.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Selection/SelectionStrings.h"

#include <QString>

#include <algorithm>
#include <set>

namespace tavrin::selection::SavedSelectionEditing {

using namespace core;

namespace {

std::vector<SavedSelection>::iterator firstWithID(std::vector<SavedSelection>& list, const QUuid& id)
{
    return std::find_if(list.begin(), list.end(), [&](const SavedSelection& s) { return s.id == id; });
}

bool containsID(const DocumentState& state, const QUuid& id)
{
    return std::any_of(state.savedSelections.begin(), state.savedSelections.end(),
                       [&](const SavedSelection& s) { return s.id == id; });
}

/// The last entry of that exact name, or the end.
std::vector<SavedSelection>::iterator lastNamed(std::vector<SavedSelection>& list, const std::string& name)
{
    const auto found =
        std::find_if(list.rbegin(), list.rend(), [&](const SavedSelection& s) { return s.name == name; });
    return found == list.rend() ? list.end() : std::prev(found.base());
}

Task<void> combineInto(SavedSelection& entry, const Selection& selection, SelectionMode mode, const CanvasInfo& canvas)
{
    if (mode == SelectionMode::replace)
        entry.mask = selection.mask;
    else
        entry.mask = co_await MaskOps::combine(entry.mask, selection.mask, mode);
    const std::optional<PixelRect> bounds = co_await MaskOps::exactBounds(entry.mask, canvas.rect());
    entry.bounds = bounds.value_or(PixelRect(0, 0, 0, 0));
}

Task<void> appendNew(std::string name, const Selection& selection, DocumentState& state)
{
    if (name.empty()) name = defaultName(state);
    const std::optional<PixelRect> bounds = co_await MaskOps::exactBounds(selection.mask, state.canvas.rect());
    state.savedSelections.emplace_back(QUuid::createUuid(), std::move(name), selection.mask,
                                       bounds.value_or(selection.bounds));
}

Task<void> saveBody(std::string name, std::optional<QUuid> target, SelectionMode mode, Selection selection,
                    DocumentState& state)
{
    const std::string cleaned = cleanedName(name);
    if (target) {
        const auto entry = firstWithID(state.savedSelections, *target);
        if (entry != state.savedSelections.end()) {
            co_await combineInto(*entry, selection, mode, state.canvas);
            co_return;
        }
    }
    co_await appendNew(cleaned, selection, state);
}

} // namespace

std::string defaultName(const DocumentState& state)
{
    const std::string format = SelectionStrings::s("selection.channel.defaultName", "Selection %lld");
    std::set<std::string> names;
    for (const SavedSelection& s : state.savedSelections) names.insert(s.name);
    std::int64_t n = std::int64_t(state.savedSelections.size()) + 1;
    while (names.contains(formatted(format, {FormatArg(n)}))) ++n;
    return formatted(format, {FormatArg(n)});
}

std::string cleanedName(const std::string& name)
{
    return GuideLimits::sanitizedName(QString::fromStdString(name).trimmed().toStdString());
}

Task<bool> save(std::string name, std::optional<QUuid> target, SelectionMode mode, DocumentEditing& document)
{
    const DocumentState& current = document.state();
    if (!current.selection) co_return false;
    if (target && !containsID(current, *target)) co_return false;
    Selection selection = *current.selection;
    DocumentEditing::Body body = [name = std::move(name), target, mode, selection](DocumentState& state,
                                                                                  EditContext&) {
        return saveBody(name, target, mode, selection, state);
    };
    co_await document.perform(SelectionStrings::r("selection.undo.saveChannel", "Save Selection"),
                              std::string("square.and.arrow.down"), HistoryKind::selection, 0, nullptr,
                              std::move(body));
    co_return true;
}

Task<SelectionChange> load(QUuid id, SelectionMode mode, DocumentEditing& document)
{
    if (!containsID(document.state(), id)) co_return SelectionChange::unchanged();
    SelectionEditing::EditBody body = [id, mode](DocumentState& state, EditContext& edit) -> Task<void> {
        const auto entry = firstWithID(state.savedSelections, id);
        if (entry == state.savedSelections.end()) co_return;
        TileGrid mask = entry->mask;
        co_await edit.setSelection(std::move(mask), mode, state);
    };
    co_return co_await SelectionEditing::change(
        document, SelectionStrings::r("selection.undo.loadChannel", "Load Selection"),
        std::string("square.and.arrow.up"), std::move(body));
}

Task<bool> rename(QUuid id, std::string name, DocumentEditing& document)
{
    const std::string cleaned = cleanedName(name);
    if (cleaned.empty()) co_return false;
    const std::vector<SavedSelection>& list = document.state().savedSelections;
    const auto entry = std::find_if(list.begin(), list.end(), [&](const SavedSelection& s) { return s.id == id; });
    if (entry == list.end() || entry->name == cleaned) co_return false;
    DocumentEditing::Body body = [id, cleaned](DocumentState& state, EditContext&) -> Task<void> {
        const auto found = firstWithID(state.savedSelections, id);
        if (found != state.savedSelections.end()) found->name = cleaned;
        co_return;
    };
    co_await document.perform(SelectionStrings::r("selection.undo.renameChannel", "Rename Channel"),
                              std::string("pencil"), HistoryKind::selection, 0, nullptr, std::move(body));
    co_return true;
}

Task<bool> remove(QUuid id, DocumentEditing& document)
{
    if (!containsID(document.state(), id)) co_return false;
    DocumentEditing::Body body = [id](DocumentState& state, EditContext&) -> Task<void> {
        std::erase_if(state.savedSelections, [&](const SavedSelection& s) { return s.id == id; });
        co_return;
    };
    co_await document.perform(SelectionStrings::r("selection.undo.deleteChannel", "Delete Channel"),
                              std::string("trash"), HistoryKind::selection, 0, nullptr, std::move(body));
    co_return true;
}

Task<void> applySave(std::string name, bool intoExisting, SelectionMode mode, DocumentState& state, EditContext&)
{
    if (!state.selection) throw EditError::emptySelection();
    std::string cleaned = cleanedName(name);
    if (cleaned.empty()) cleaned = defaultName(state);
    const Selection selection = *state.selection;
    if (!intoExisting) {
        co_await appendNew(cleaned, selection, state);
        co_return;
    }
    const auto entry = lastNamed(state.savedSelections, cleaned);
    if (entry == state.savedSelections.end()) throw EditError::channelNotFound(cleaned);
    co_await combineInto(*entry, selection, mode, state.canvas);
}

Task<void> applyLoad(std::string name, SelectionMode mode, DocumentState& state, EditContext& edit)
{
    const auto entry = lastNamed(state.savedSelections, name);
    if (entry == state.savedSelections.end()) throw EditError::channelNotFound(name);
    TileGrid mask = entry->mask;
    co_await edit.setSelection(std::move(mask), mode, state);
}

void applyDelete(const std::string& name, DocumentState& state)
{
    const auto entry = lastNamed(state.savedSelections, name);
    if (entry == state.savedSelections.end()) throw EditError::channelNotFound(name);
    const QUuid id = entry->id;
    std::erase_if(state.savedSelections, [&](const SavedSelection& s) { return s.id == id; });
}

} // namespace tavrin::selection::SavedSelectionEditing
