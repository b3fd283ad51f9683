#pragma once
// What the program remembers of confirmed filter dialogs while it runs: the
// filter the Last Filter command repeats, with its parameters bound, and the
// last confirmed parameters of every filter, by filter identifier, as JSON
// with sorted keys. Shared by all documents; never written to disk, so a new
// start knows no Last Filter and every filter dialog opens at its defaults.
//
// Thread safety: main thread only.
#include "Core/Editing/EditContext.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"
#include "Core/Support/Task.h"
#include "Features/Effects/Dialog/EffectOperation/EffectOperation.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {
class CommandContext;
}

namespace tavrin::effects {

class LastFilterStore {
public:
    struct Record {
        std::string filterID;
        core::LocalizedString title;
        /// JSON with sorted keys; empty when the record could not be encoded.
        std::string parameters;
        core::EditContext::MarginFunction margin;
        core::EditContext::ImageOperation apply;
    };

    static LastFilterStore& shared();

    const std::optional<Record>& record() const { return record_; }
    /// The stored JSON of a filter identifier; none without an entry.
    std::optional<std::string> usedEntry(const std::string& filterID) const;

    /// The filter becomes the Last Filter with `parameters`, which also become
    /// its last used ones (an empty entry when they cannot be encoded).
    template <class P>
    void remember(std::shared_ptr<const core::TypedImageFilter<P>> type, const P& parameters)
    {
        std::string data;
        try {
            data = core::json::dump(core::Json(parameters));
        } catch (const std::exception&) {
            data.clear();
        }
        auto pair = EffectOperation<P>::filter(type).bound(parameters);
        remembering(Record{type->descriptor().id, type->descriptor().title, data, std::move(pair.margin),
                           std::move(pair.apply)});
    }

    /// The last confirmed parameters of the filter; none without an entry or
    /// when the entry no longer reads as the record.
    template <class P>
    std::optional<P> lastUsed(const std::shared_ptr<const core::TypedImageFilter<P>>& type) const
    {
        const auto entry = usedEntry(type->descriptor().id);
        if (!entry || entry->empty()) return std::nullopt;
        try {
            return core::json::parse(*entry).template get<P>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    /// "Last Filter", or "Last Filter: <title>" once a filter is remembered.
    std::string menuTitle() const;

    /// Runs the remembered filter on the context's document as one blocking
    /// job; nothing without a record or a document. Throws
    /// EffectCommandError (filter wording) when the document cannot take it.
    core::Task<void> repeatLast(core::CommandContext& context) const;

    /// Forgets everything (as at start); for tests.
    void clear();

private:
    void remembering(Record record);

    std::optional<Record> record_;
    std::map<std::string, std::string> used_;
};

} // namespace tavrin::effects
