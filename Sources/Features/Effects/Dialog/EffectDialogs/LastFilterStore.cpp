#include "Features/Effects/Dialog/EffectDialogs/LastFilterStore.h"

#include "Core/Support/MainThread.h"
#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <QString>

namespace tavrin::effects {

LastFilterStore& LastFilterStore::shared()
{
    core::assertMainThread();
    static LastFilterStore store;
    return store;
}

std::optional<std::string> LastFilterStore::usedEntry(const std::string& filterID) const
{
    const auto found = used_.find(filterID);
    if (found == used_.end()) return std::nullopt;
    return found->second;
}

void LastFilterStore::remembering(Record record)
{
    used_[record.filterID] = record.parameters;
    record_ = std::move(record);
}

std::string LastFilterStore::menuTitle() const
{
    if (!record_) return EffectsStrings::s("effects.lastFilter", "Last Filter");
    const std::string format = EffectsStrings::s("effects.lastFilter.named", "Last Filter: %@");
    return QString::fromStdString(format)
        .replace(QStringLiteral("%@"), QString::fromStdString(record_->title.resolved()))
        .toStdString();
}

core::Task<void> LastFilterStore::repeatLast(core::CommandContext& context) const
{
    if (!record_) co_return;
    auto document = EffectDialogs::detail::documentOf(context);
    if (!document) co_return;
    // A copy: a filter confirmed while this one runs replaces the record.
    const Record record = *record_;
    co_await EffectDialogs::run(std::move(document), record.title, true, record.margin, record.apply);
}

void LastFilterStore::clear()
{
    record_.reset();
    used_.clear();
}

} // namespace tavrin::effects
