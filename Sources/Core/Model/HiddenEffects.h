#pragma once
// The record of a layer's switched-off styles. A style the user switches off
// leaves the node's `effects` list and is kept, with the position it held
// among all of the layer's styles, in the extension "layers.hiddenStyles",
// so that switching it on again puts it back where it was.
//
// Thread safety: plain values and functions of one node value; any thread.
#include "Core/Model/Layers.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tavrin::core::HiddenEffects {

/// The extension key, and type identifier, of the record.
inline constexpr std::string_view extensionKey = "layers.hiddenStyles";
/// Version of the record's payload.
inline constexpr std::int64_t version = 1;
/// Extension keys that go together with a layer's styles.
inline constexpr std::array<std::string_view, 1> clearedWithEffects{extensionKey};

/// One switched-off style.
struct Item {
    /// Position in the layer's full list of styles, on and off together.
    std::int64_t index = 0;
    /// The style exactly as it stood in `effects`.
    OpaqueContent content;
    bool operator==(const Item&) const = default;
};

struct List {
    std::vector<Item> items;
    bool operator==(const List&) const = default;
};

void to_json(Json& j, const Item& v);
void from_json(const Json& j, Item& v);
void to_json(Json& j, const List& v);
void from_json(const Json& j, List& v);

/// One style of the full list, switched on or off.
struct Entry {
    OpaqueContent content;
    bool isEnabled = true;
    bool operator==(const Entry&) const = default;
};

/// The node's full list of styles: `effects` (on) with the hidden items (off)
/// inserted at min(index, current length) in ascending order of index (equal
/// indices in stored order); items with a negative index are ignored, as is
/// a record that cannot be decoded.
std::vector<Entry> fullList(const LayerNode& node);

/// Stores a full list back: the enabled styles become `effects`; every
/// disabled one an item with its position as index. Without items the record
/// is removed. Throws EncodingError (leaving the node unchanged) when the
/// record cannot be encoded.
void store(LayerNode& node, const std::vector<Entry>& entries);

} // namespace tavrin::core::HiddenEffects

template <>
struct std::hash<tavrin::core::HiddenEffects::Item> {
    std::size_t operator()(const tavrin::core::HiddenEffects::Item& v) const noexcept
    {
        return std::hash<std::int64_t>{}(v.index) * 1000003u ^ std::hash<tavrin::core::OpaqueContent>{}(v.content);
    }
};
template <>
struct std::hash<tavrin::core::HiddenEffects::List> {
    std::size_t operator()(const tavrin::core::HiddenEffects::List& v) const noexcept
    {
        std::size_t h = v.items.size();
        for (const auto& item : v.items) h = h * 1000003u ^ std::hash<tavrin::core::HiddenEffects::Item>{}(item);
        return h;
    }
};
