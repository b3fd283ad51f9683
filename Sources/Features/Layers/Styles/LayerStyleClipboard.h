#pragma once
// The one style clipboard of the program, shared by every document and
// window, never written to disk and gone when the program quits; and the
// parameter records of recorded style, visibility and clipping steps.
//
// "Copy Layer Style" stores a layer's whole style list (switched-off styles
// at their places, contents untouched); each copy replaces what was there and
// a paste leaves it as it is.
//
// Thread safety: the clipboard is read and written on the main thread only
// (checked); the records are plain values.
#include "Features/Layers/Styles/LayerStyleOps.h"

#include "Core/Support/JsonFwd.h"

#include <string_view>
#include <vector>

namespace tavrin::layers {

namespace LayerStyleClipboard {

/// The copied style list; empty until the first copy.
const LayerStyleOps::StyleList& stored();
/// Replaces the clipboard's whole list.
void setStored(LayerStyleOps::StyleList list);

} // namespace LayerStyleClipboard

/// The styles a paste step applies, or the word to take the clipboard's as
/// they are when the step plays.
struct RecordedLayerStyles {
    struct Item {
        core::OpaqueContent content;
        bool isEnabled = true;
        bool operator==(const Item&) const = default;
    };

    static constexpr std::string_view contentTypeID = "layers.styles";

    std::vector<Item> styles;
    bool usesClipboard = false;

    RecordedLayerStyles() = default;
    /// One item per style, in order; not from the clipboard.
    explicit RecordedLayerStyles(const LayerStyleOps::StyleList& list);
    /// The items as a style list.
    LayerStyleOps::StyleList list() const;

    bool operator==(const RecordedLayerStyles&) const = default;
};

/// The visibility a step establishes.
struct RecordedVisibility {
    static constexpr std::string_view contentTypeID = "layers.visibility";
    bool isVisible = true;
    bool operator==(const RecordedVisibility&) const = default;
};

/// Whether a step's layers end up clipped to the layer below.
struct RecordedClipping {
    static constexpr std::string_view contentTypeID = "layers.clipping";
    bool isClipped = false;
    bool operator==(const RecordedClipping&) const = default;
};

// Every key is required when decoding.
void to_json(core::Json& j, const RecordedLayerStyles::Item& v);
void from_json(const core::Json& j, RecordedLayerStyles::Item& v);
void to_json(core::Json& j, const RecordedLayerStyles& v);
void from_json(const core::Json& j, RecordedLayerStyles& v);
void to_json(core::Json& j, const RecordedVisibility& v);
void from_json(const core::Json& j, RecordedVisibility& v);
void to_json(core::Json& j, const RecordedClipping& v);
void from_json(const core::Json& j, RecordedClipping& v);

} // namespace tavrin::layers
