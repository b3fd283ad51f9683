#pragma once
// A layer's styles as one ordered list of switched-on and switched-off
// entries, at most 64. The switched-on ones are the node's `effects`; the
// switched-off ones are kept with their positions in the extension
// "layers.hiddenStyles", the record the core reads and edits too
// (`LayerNode::hiddenEffect`, `unhideEffect`, `clearEffects`).
//
// The document edits look the layer up, join its list, change it and write it
// back (rewriting the hidden record in normal form); they answer whether they
// changed anything and never throw.
//
// Thread safety: main thread (the edits change a document value the caller
// owns inside an edit).
#include "Core/Model/DocumentState.h"
#include "Core/Model/HiddenEffects.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::layers {

/// One row of a layer's styles as the layers panel shows it.
struct LayerStyleEntry {
    core::OpaqueContent content;
    bool isEnabled = true;
    /// A layer effect is registered for the content's type identifier.
    bool isKnown = false;
    std::string title;
    std::string symbol;

    bool operator==(const LayerStyleEntry&) const = default;
};

namespace LayerStyleOps {

/// One style of the list, switched on or off.
using Style = core::HiddenEffects::Entry;
using StyleList = std::vector<Style>;
/// One switched-off style with its position in the list.
using HiddenStyle = core::HiddenEffects::Item;
using HiddenStyles = core::HiddenEffects::List;

inline constexpr std::string_view hiddenKey = core::HiddenEffects::extensionKey;
inline constexpr std::size_t maximumCount = 64;

/// The readable switched-off styles: negative indices dropped, sorted by
/// index (ties in stored order), at most 64; none for a record that does not decode.
std::vector<HiddenStyle> hidden(const core::LayerNode& node);
/// The first 64 effects (on) with the hidden styles (off) inserted at
/// min(index, length) one after another, cut to 64.
StyleList combined(const core::LayerNode& node);
/// Writes the first 64 entries back: effects and, when any style is off, the
/// hidden record (removed otherwise, and when it cannot be encoded).
void store(const StyleList& list, core::LayerNode& node);
/// Joins the layer's list, lets `edit` change it, and stores it when `edit`
/// answers true. False for a missing layer.
bool change(const core::LayerID& id, core::DocumentState& state, const std::function<bool(StyleList&)>& edit);
bool setEnabled(bool enabled, std::int64_t index, const core::LayerID& id, core::DocumentState& state);
bool move(std::int64_t from, std::int64_t to, const core::LayerID& id, core::DocumentState& state);
bool setAllEnabled(bool enabled, const core::LayerID& id, core::DocumentState& state);
bool replaceAll(const StyleList& list, const core::LayerID& id, core::DocumentState& state);
bool removeAll(const core::LayerID& id, core::DocumentState& state);
/// Any switched-on style, or any record under the hidden key, readable or not.
bool hasStyles(const core::LayerNode& node);
/// The panel's rows: titles and symbols of the registered effects, "Unknown
/// style" with a warning symbol for the others (and for all without a registry).
std::vector<LayerStyleEntry> entries(const core::LayerNode& node, const core::FeatureRegistry* registry);
/// Changes when any layer's styles change (not the parameters of switched-on
/// ones); 0 when no layer has styles.
std::uint64_t stamp(const core::DocumentState& state);

} // namespace LayerStyleOps

namespace LayerStyleDialog {

/// The layer style commands placed in "layer/style#main", by order (ties in
/// registration order), registered and not the layers library's own.
std::vector<std::string> commandIDs(const core::FeatureRegistry& registry);

} // namespace LayerStyleDialog

} // namespace tavrin::layers
