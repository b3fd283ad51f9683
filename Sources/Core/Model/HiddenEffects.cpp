#include "Core/Model/HiddenEffects.h"
#include "Core/Support/Json.h"

#include <algorithm>

namespace tavrin::core {

namespace HiddenEffects {

void to_json(Json& j, const Item& v) { j = Json{{"index", v.index}, {"content", v.content}}; }

void from_json(const Json& j, Item& v)
{
    v.index = json::int64(j, "index");
    v.content = json::require(j, "content").get<OpaqueContent>();
}

void to_json(Json& j, const List& v) { j = Json{{"items", v.items}}; }

void from_json(const Json& j, List& v)
{
    const Json& items = json::require(j, "items");
    if (!items.is_array()) throw DecodingError::typeMismatch("items", "an array");
    List result;
    result.items.reserve(items.size());
    for (const auto& item : items) result.items.push_back(item.get<Item>());
    v = std::move(result);
}

namespace {

// The hidden items of a node, or nothing when it has no record or the record
// does not decode. The record's own type identifier and version are not checked.
std::optional<List> storedList(const LayerNode& node)
{
    auto it = node.extensions->find(std::string(extensionKey));
    if (it == node.extensions->end()) return std::nullopt;
    try {
        return it->second.decode<List>();
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

std::vector<Entry> fullList(const LayerNode& node)
{
    std::vector<Entry> full;
    for (const auto& effect : *node.effects) full.push_back({effect, true});
    auto list = storedList(node);
    if (!list) return full;
    std::vector<Item> hidden;
    std::copy_if(list->items.begin(), list->items.end(), std::back_inserter(hidden),
                 [](const Item& item) { return item.index >= 0; });
    std::stable_sort(hidden.begin(), hidden.end(), [](const Item& a, const Item& b) { return a.index < b.index; });
    for (auto& item : hidden) {
        auto at = std::min<std::int64_t>(item.index, std::int64_t(full.size()));
        full.insert(full.begin() + at, Entry{std::move(item.content), false});
    }
    return full;
}

void store(LayerNode& node, const std::vector<Entry>& entries)
{
    std::vector<OpaqueContent> effects;
    List list;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].isEnabled) effects.push_back(entries[i].content);
        else list.items.push_back({std::int64_t(i), entries[i].content});
    }
    std::optional<OpaqueContent> record;
    if (!list.items.empty()) record = OpaqueContent::encoding(std::string(extensionKey), version, list);

    node.effects = std::move(effects);
    if (record) node.extensions.mutate()[std::string(extensionKey)] = std::move(*record);
    else if (node.extensions->count(std::string(extensionKey))) node.extensions.mutate().erase(std::string(extensionKey));
}

} // namespace HiddenEffects

void LayerNode::clearEffects()
{
    effects = std::vector<OpaqueContent>();
    for (auto key : HiddenEffects::clearedWithEffects)
        if (extensions->count(std::string(key))) extensions.mutate().erase(std::string(key));
}

std::optional<OpaqueContent> LayerNode::hiddenEffect(std::string_view typeID) const
{
    auto list = HiddenEffects::storedList(*this);
    if (!list) return std::nullopt;
    for (const auto& item : list->items)
        if (item.content.typeID == typeID) return item.content;
    return std::nullopt;
}

void LayerNode::unhideEffect(std::string_view typeID)
{
    auto list = HiddenEffects::storedList(*this);
    if (!list) return;
    auto removed = std::erase_if(list->items, [&](const HiddenEffects::Item& item) { return item.content.typeID == typeID; });
    if (removed == 0) return;
    const std::string key(HiddenEffects::extensionKey);
    if (list->items.empty()) {
        extensions.mutate().erase(key);
        return;
    }
    try {
        auto record = OpaqueContent::encoding(key, HiddenEffects::version, *list);
        extensions.mutate()[key] = std::move(record);
    } catch (const Error&) {
        // A record that cannot be written again stays as it was.
    }
}

} // namespace tavrin::core
