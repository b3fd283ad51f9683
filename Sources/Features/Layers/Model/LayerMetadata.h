#pragma once
// Label colours of layers. A layer may carry one of eight colours that the
// layers panel shows on its row. The label is not part of the core layer
// record: it lives in the layer's extensions under "layers.labelColor" as a
// small payload (type "layers.labelColor", version 1, {"color": "<raw value>"}).
// `none` is never stored: a layer without the entry has no label. A stored
// label that cannot be read counts as none and stays until set again.
//
// Thread safety: pure functions of their inputs; any thread.
#include "Core/Model/DocumentState.h"
#include "Core/Support/JsonFwd.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::layers {

enum class LayerLabelColor : std::uint8_t { none, red, orange, yellow, green, blue, violet, gray };

inline constexpr std::array allLayerLabelColors{LayerLabelColor::none,   LayerLabelColor::red,
                                                LayerLabelColor::orange, LayerLabelColor::yellow,
                                                LayerLabelColor::green,  LayerLabelColor::blue,
                                                LayerLabelColor::violet, LayerLabelColor::gray};

/// "none", "red", "orange", "yellow", "green", "blue", "violet", "gray".
std::string_view rawValue(LayerLabelColor color);
/// The colour of exactly one of the eight raw values (case-sensitive); none otherwise.
std::optional<LayerLabelColor> layerLabelColorFromRawValue(std::string_view raw);
/// The localized title ("Red", "No colour").
std::string title(LayerLabelColor color);
/// The colour of a Photoshop colour name ("Rd", "Orng", …, "None"), blanks and
/// tabs around it ignored, compared case-sensitively; none for anything else.
std::optional<LayerLabelColor> layerLabelColorFromForeign(std::string_view text);

/// Coded as the raw value text; decoding accepts only the eight raw values.
void to_json(core::Json& j, LayerLabelColor v);
void from_json(const core::Json& j, LayerLabelColor& v);

namespace LayerMetadata {

/// The extension key and the payload's type identifier.
inline constexpr std::string_view labelColorKey = "layers.labelColor";

/// The stored form of a label: the colour's raw value.
struct StoredLabelColor {
    std::string color;
    bool operator==(const StoredLabelColor&) const = default;
};
void to_json(core::Json& j, const StoredLabelColor& v);
void from_json(const core::Json& j, StoredLabelColor& v);

/// Sets the label of each listed layer (`none` removes it); ids not in the tree are skipped.
void setLabelColor(LayerLabelColor color, const std::vector<core::LayerID>& ids, core::DocumentState& state);
/// The layer's label; `none` without a node, without an entry, or for an entry
/// that does not read as one of the eight colours (its type and version are
/// not looked at).
LayerLabelColor labelColor(const core::LayerNode* node);
/// A fingerprint of every label entry of the tree, in tree order with the
/// layers' ids: 0 when no layer has an entry. It changes when a label is
/// added, removed or changed and when labelled layers change order, and serves
/// only to compare two states within one run.
std::uint64_t labelStamp(const core::DocumentState& state);

} // namespace LayerMetadata

} // namespace tavrin::layers
