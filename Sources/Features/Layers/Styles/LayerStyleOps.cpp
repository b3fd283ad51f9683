#include "Features/Layers/Styles/LayerStyleOps.h"

#include "Features/Layers/LayersStrings.h"

#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Error.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

namespace tavrin::layers {

namespace LayerStyleOps {

namespace {

StyleList styleOpsFirst(const StyleList& list)
{
    return list.size() > maximumCount ? StyleList(list.begin(), list.begin() + std::ptrdiff_t(maximumCount)) : list;
}

bool styleOpsSameList(const StyleList& a, const StyleList& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].content == b[i].content) || a[i].isEnabled != b[i].isEnabled) return false;
    return true;
}

} // namespace

std::vector<HiddenStyle> hidden(const core::LayerNode& node)
{
    const auto it = node.extensions->find(std::string(hiddenKey));
    if (it == node.extensions->end()) return {};
    HiddenStyles record;
    try {
        record = it->second.decode<HiddenStyles>();
    } catch (const core::Error&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
    std::vector<HiddenStyle> items;
    std::copy_if(record.items.begin(), record.items.end(), std::back_inserter(items),
                 [](const HiddenStyle& item) { return item.index >= 0; });
    std::stable_sort(items.begin(), items.end(),
                     [](const HiddenStyle& a, const HiddenStyle& b) { return a.index < b.index; });
    if (items.size() > maximumCount) items.resize(maximumCount);
    return items;
}

StyleList combined(const core::LayerNode& node)
{
    StyleList list;
    for (const core::OpaqueContent& effect : *node.effects) {
        if (list.size() == maximumCount) break;
        list.push_back({effect, true});
    }
    for (const HiddenStyle& item : hidden(node)) {
        const auto at = std::min<std::int64_t>(item.index, std::int64_t(list.size()));
        list.insert(list.begin() + at, Style{item.content, false});
    }
    if (list.size() > maximumCount) list.resize(maximumCount);
    return list;
}

void store(const StyleList& given, core::LayerNode& node)
{
    const StyleList list = styleOpsFirst(given);
    std::vector<core::OpaqueContent> effects;
    HiddenStyles record;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].isEnabled) effects.push_back(list[i].content);
        else record.items.push_back({std::int64_t(i), list[i].content});
    }
    node.effects = std::move(effects);
    std::optional<core::OpaqueContent> encoded;
    if (!record.items.empty()) {
        try {
            encoded = core::OpaqueContent::encoding(std::string(hiddenKey), core::HiddenEffects::version, record);
        } catch (const std::exception&) {
            encoded.reset();  // an unencodable record is dropped, not thrown
        }
    }
    const std::string key(hiddenKey);
    if (encoded) node.extensions.mutate()[key] = std::move(*encoded);
    else if (node.extensions->count(key)) node.extensions.mutate().erase(key);
}

bool change(const core::LayerID& id, core::DocumentState& state, const std::function<bool(StyleList&)>& edit)
{
    const core::LayerNode* node = state.findNode(id);
    if (!node) return false;
    StyleList list = combined(*node);
    if (!edit(list)) return false;
    core::LayerNode copy = *node;
    store(list, copy);
    state.update(id, [&copy](core::LayerNode& n) {
        n.effects = copy.effects;
        n.extensions = copy.extensions;
    });
    return true;
}

bool setEnabled(bool enabled, std::int64_t index, const core::LayerID& id, core::DocumentState& state)
{
    return change(id, state, [&](StyleList& list) {
        if (index < 0 || index >= std::int64_t(list.size()) || list[std::size_t(index)].isEnabled == enabled)
            return false;
        list[std::size_t(index)].isEnabled = enabled;
        return true;
    });
}

bool move(std::int64_t from, std::int64_t to, const core::LayerID& id, core::DocumentState& state)
{
    return change(id, state, [&](StyleList& list) {
        const auto count = std::int64_t(list.size());
        if (from == to || from < 0 || from >= count || to < 0 || to >= count) return false;
        Style moving = list[std::size_t(from)];
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, std::move(moving));
        return true;
    });
}

bool setAllEnabled(bool enabled, const core::LayerID& id, core::DocumentState& state)
{
    return change(id, state, [&](StyleList& list) {
        if (std::all_of(list.begin(), list.end(), [&](const Style& s) { return s.isEnabled == enabled; }))
            return false;
        for (Style& style : list) style.isEnabled = enabled;
        return true;
    });
}

bool replaceAll(const StyleList& given, const core::LayerID& id, core::DocumentState& state)
{
    const StyleList wanted = styleOpsFirst(given);
    return change(id, state, [&](StyleList& list) {
        if (styleOpsSameList(list, wanted)) return false;
        list = wanted;
        return true;
    });
}

bool removeAll(const core::LayerID& id, core::DocumentState& state)
{
    const core::LayerNode* node = state.findNode(id);
    if (!node || combined(*node).empty()) return false;
    return change(id, state, [](StyleList& list) {
        list.clear();
        return true;
    });
}

bool hasStyles(const core::LayerNode& node)
{
    return !node.effects->empty() || node.extensions->count(std::string(hiddenKey)) > 0;
}

std::vector<LayerStyleEntry> entries(const core::LayerNode& node, const core::FeatureRegistry* registry)
{
    std::vector<LayerStyleEntry> rows;
    for (const Style& style : combined(node)) {
        LayerStyleEntry row{style.content, style.isEnabled, false, {}, {}};
        const core::LayerEffectType effect = registry ? registry->layerEffect(style.content.typeID) : nullptr;
        if (effect) {
            row.isKnown = true;
            row.title = effect->descriptor().title.resolved();
            row.symbol = effect->descriptor().symbol;
        } else {
            row.title = LayersStrings::s("layers.style.unknown", "Unknown style");
            row.symbol = "exclamationmark.triangle";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

void styleOpsFeed(const std::vector<core::LayerNode>& list, QCryptographicHash& hash, bool& seen)
{
    const std::string key(hiddenKey);
    for (const core::LayerNode& node : list) {
        const auto record = node.extensions->find(key);
        const bool hasRecord = record != node.extensions->end();
        if (!node.effects->empty() || hasRecord) {
            seen = true;
            const std::string id = node.id.description();
            hash.addData(QByteArrayView(id.data(), qsizetype(id.size() + 1)));
            for (const core::OpaqueContent& effect : *node.effects)
                hash.addData(QByteArrayView(effect.typeID.data(), qsizetype(effect.typeID.size() + 1)));
            if (hasRecord)
                hash.addData(QByteArrayView(record->second.payload.data(), qsizetype(record->second.payload.size())));
            hash.addData(QByteArrayView("\n", 1));
        }
        styleOpsFeed(node.children(), hash, seen);
    }
}

} // namespace

std::uint64_t stamp(const core::DocumentState& state)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool seen = false;
    styleOpsFeed(state.layers, hash, seen);
    if (!seen) return 0;
    const QByteArray digest = hash.result();
    std::uint64_t value = 0;
    std::memcpy(&value, digest.constData(), sizeof value);
    return value == 0 ? 1 : value;
}

} // namespace LayerStyleOps

namespace LayerStyleDialog {

std::vector<std::string> commandIDs(const core::FeatureRegistry& registry)
{
    std::vector<core::MenuItemPlacement> placements;
    for (const core::MenuItemPlacement& placement : registry.placements())
        if (placement.section.rawValue == "layer/style#main") placements.push_back(placement);
    std::stable_sort(placements.begin(), placements.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    std::vector<std::string> ids;
    for (const core::MenuItemPlacement& placement : placements)
        if (registry.isRegistered(placement.commandID) && core::PackagePrefix::owner(placement.commandID) != "layers")
            ids.push_back(placement.commandID);
    return ids;
}

} // namespace LayerStyleDialog

} // namespace tavrin::layers
