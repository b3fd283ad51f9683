#pragma once
// The parameter records that translated action steps carry to the layer
// commands that replay them, and the small readers that interpret a step's
// parameters. Every field is required when decoding except those that are
// optional here, which are left out when absent and read as absent when
// missing or null. Readers decode the payload without comparing its type id;
// only `RecordedLayerIndex::indexIn` looks at the version.
//
// Thread safety: plain values and pure functions; any thread.
#include "Features/Layers/Content/GradientFillModel.h"

#include "Core/Actions/RecordedTarget.h"
#include "Core/Color/Color.h"
#include "Core/Model/Layers.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Model/Selection.h"
#include "Core/Support/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::layers {

/// The name of the layer that layer via copy makes ("layers.copyName").
struct RecordedCopyName {
    static constexpr std::string_view contentTypeID = "layers.copyName";
    std::string name;
    bool operator==(const RecordedCopyName&) const = default;
};

/// A new gradient fill layer ("layers.newFillGradient"). An empty name means
/// an automatic one; the opacity is stored as given.
struct RecordedGradientFill {
    static constexpr std::string_view contentTypeID = "layers.newFillGradient";
    GradientFillModel gradient;
    std::string name;
    core::LayerBlendMode blendMode = core::LayerBlendMode::normal;
    float opacity = 1;
    bool operator==(const RecordedGradientFill&) const = default;
};

/// A new colour or gradient for a fill layer ("layers.setFill").
struct RecordedFillChange {
    static constexpr std::string_view contentTypeID = "layers.setFill";
    std::optional<core::RGBAColor> color;
    std::optional<GradientFillModel> gradient;
    bool operator==(const RecordedFillChange&) const = default;
};

/// The name of a new group and the layers to put in it ("layers.groupName", version 2).
struct RecordedGroupName {
    static constexpr std::string_view contentTypeID = "layers.groupName";
    static constexpr std::int64_t version = 2;
    std::string name;
    std::optional<std::vector<core::RecordedTarget>> from;
    bool operator==(const RecordedGroupName&) const = default;

    /// The recorded members; none without parameters or with an absent or
    /// empty list. Throws the decoding error.
    static std::optional<std::vector<core::RecordedTarget>> membersIn(const std::optional<core::OpaqueContent>& parameters);
};

/// The place among its siblings a layer moves to ("layers.moveToIndex").
struct RecordedLayerIndex {
    static constexpr std::string_view contentTypeID = "layers.moveToIndex";
    std::int64_t index = 0;
    bool operator==(const RecordedLayerIndex&) const = default;

    /// Throws EditError::unsupported without parameters,
    /// ContentError::unsupportedVersion above version 1, or the decoding error.
    static std::int64_t indexIn(const std::optional<core::OpaqueContent>& parameters);
};

/// The layer whose mask the step's target takes over ("layers.mask.duplicateFrom").
struct RecordedMaskTransfer {
    static constexpr std::string_view contentTypeID = "layers.mask.duplicateFrom";
    core::RecordedTarget source;
    bool operator==(const RecordedMaskTransfer&) const = default;
};

/// The content type a rasterize step demands of its target ("layers.rasterizeDemand").
struct RecordedRasterizeDemand {
    static constexpr std::string_view contentTypeID = "layers.rasterizeDemand";
    std::string requiredContentType;
    bool operator==(const RecordedRasterizeDemand&) const = default;

    /// None without parameters or for a text that is blank once trimmed;
    /// otherwise the text as recorded. Throws the decoding error.
    static std::optional<std::string> requiredContentTypeIn(const std::optional<core::OpaqueContent>& parameters);
};

/// How a selection from a layer's transparency combines ("layers.selectionFromTransparency").
struct RecordedTransparencySelection {
    static constexpr std::string_view contentTypeID = "layers.selectionFromTransparency";
    std::string mode;
    bool operator==(const RecordedTransparencySelection&) const = default;

    /// "replace", "add", "subtract" or "intersect", exactly; none otherwise.
    std::optional<core::SelectionMode> selectionMode() const;
    /// `replace` without parameters; throws EditError::unsupported naming an
    /// unknown mode, or the decoding error.
    static core::SelectionMode modeIn(const std::optional<core::OpaqueContent>& parameters);
};

void to_json(core::Json& j, const RecordedCopyName& v);
void from_json(const core::Json& j, RecordedCopyName& v);
void to_json(core::Json& j, const RecordedGradientFill& v);
void from_json(const core::Json& j, RecordedGradientFill& v);
void to_json(core::Json& j, const RecordedFillChange& v);
void from_json(const core::Json& j, RecordedFillChange& v);
void to_json(core::Json& j, const RecordedGroupName& v);
void from_json(const core::Json& j, RecordedGroupName& v);
void to_json(core::Json& j, const RecordedLayerIndex& v);
void from_json(const core::Json& j, RecordedLayerIndex& v);
void to_json(core::Json& j, const RecordedMaskTransfer& v);
void from_json(const core::Json& j, RecordedMaskTransfer& v);
void to_json(core::Json& j, const RecordedRasterizeDemand& v);
void from_json(const core::Json& j, RecordedRasterizeDemand& v);
void to_json(core::Json& j, const RecordedTransparencySelection& v);
void from_json(const core::Json& j, RecordedTransparencySelection& v);

} // namespace tavrin::layers
