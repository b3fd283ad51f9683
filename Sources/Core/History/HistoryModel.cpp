#include "Core/History/HistoryModel.h"

#include "Core/Support/CoreStrings.h"
#include "Core/Support/MainThread.h"

namespace tavrin::core {

std::string HoldpointSummary::displayName() const
{
    if (name && !name->empty()) return *name;
    return CoreStrings::s("history.holdpoint.automaticName", "Snapshot %lld", {FormatArg(static_cast<long long>(number))});
}

bool HistoryModel::canRedo() const
{
    const std::int64_t index = currentIndex();
    return index < static_cast<std::int64_t>(entries().size()) - 1;
}

std::optional<std::string> HistoryModel::undoTitle() const
{
    const std::int64_t index = currentIndex();
    if (index < 1) return std::nullopt;
    const auto& list = entries();
    // The session keeps the index inside the list; answer none should it not.
    if (index >= static_cast<std::int64_t>(list.size())) return std::nullopt;
    return list[static_cast<std::size_t>(index)].title;
}

std::optional<std::string> HistoryModel::redoTitle() const
{
    const std::int64_t index = currentIndex();
    const auto& list = entries();
    if (index >= static_cast<std::int64_t>(list.size()) - 1) return std::nullopt;
    if (index + 1 < 0) return std::nullopt;
    return list[static_cast<std::size_t>(index + 1)].title;
}

void HistoryModel::setEntries(std::vector<HistoryEntry> entries)
{
    assertMainThread();
    entries_.set(std::move(entries));
}

void HistoryModel::setCurrentIndex(std::int64_t index)
{
    assertMainThread();
    currentIndex_.set(index);
}

void HistoryModel::sync(const HistoryStack& stack)
{
    setEntries(stack.entries());
    setCurrentIndex(static_cast<std::int64_t>(stack.current()));
}

void HistoryModel::setHoldpoints(std::vector<HoldpointSummary> holdpoints)
{
    assertMainThread();
    holdpoints_.set(std::move(holdpoints));
}

} // namespace tavrin::core
