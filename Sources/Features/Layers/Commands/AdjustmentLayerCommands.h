#pragma once
// The two action-step commands that make and change adjustment layers while
// an action plays, the record of layer properties such a step may carry
// around the adjustment's values, and the layers panel's way of adding an
// adjustment layer that records its step.
//
// A step's parameters are the adjustment's plain content, that content with
// a layer name ("core.namedContent"), or an envelope with layer properties
// ("layers.adjustmentLayerEnvelope", version 1). Every replay reads the values
// into the adjustment's current format first (migrating older ones, refusing
// newer ones) and only then touches the document.
//
// Thread safety: main thread only.
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/JsonFwd.h"
#include "Core/Support/Task.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {
class ActionStepContext;
class DocumentEditing;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::layers {

struct AdjustmentLayerEnvelope {
    static constexpr std::string_view contentTypeID = "layers.adjustmentLayerEnvelope";
    static constexpr std::int64_t version = 1;

    std::optional<std::string> name;
    /// The raw value of a blend mode.
    std::optional<std::string> blendMode;
    std::optional<double> opacity;
    std::optional<bool> isClipped;
    /// The raw value of a label colour.
    std::optional<std::string> labelColor;
    core::OpaqueContent content;

    bool operator==(const AdjustmentLayerEnvelope&) const = default;

    /// The stored texts as properties: unknown blend modes and colours are
    /// absent, the opacity is clamped to 0…1.
    LayerOps::AdjustmentLayerProperties properties() const;

    struct Unwrapped {
        std::optional<std::string> name;
        LayerOps::AdjustmentLayerProperties properties;
        std::optional<core::OpaqueContent> content;
    };
    /// Splits a step's parameters in any of the three forms. Throws
    /// ContentError::unsupportedVersion for an envelope above version 1 and
    /// the decoding error of a damaged one.
    static Unwrapped unwrap(const std::optional<core::OpaqueContent>& parameters);
};

/// Writes the present optional keys and always "content"; reading requires
/// only "content" and ignores unknown keys.
void to_json(core::Json& j, const AdjustmentLayerEnvelope& v);
void from_json(const core::Json& j, AdjustmentLayerEnvelope& v);

namespace AdjustmentLayerCommands {

inline constexpr std::string_view newAdjustmentID = "layers.newAdjustment";
inline constexpr std::string_view setAdjustmentID = "layers.setAdjustment";

/// One decoded step: the adjustment, its values in the current format, the
/// usable name and the properties.
struct AdjustmentStep {
    core::AdjustmentType type;
    core::OpaqueContent content;
    std::optional<std::string> name;
    LayerOps::AdjustmentLayerProperties properties;
};

/// Registers "layers.newAdjustment", then "layers.setAdjustment"; no menu place.
void registerIn(core::FeatureRegistry& registry);
/// Adds an adjustment layer of `type` with its defaults as one undo step and
/// records it as a "layers.newAdjustment" step of a session; the step is
/// withdrawn however the insertion ends.
core::Task<void> create(core::AdjustmentType type, core::DocumentEditing& document);
core::Task<void> replayMake(core::ActionStepContext& step);
core::Task<void> replaySet(core::ActionStepContext& step);
/// The step's adjustment; throws the missing-adjustment text without
/// content, EditError::missingAdjustment for an unknown type, the
/// values text when they cannot be read.
AdjustmentStep adjustment(const core::ActionStepContext& step);
/// The content in the adjustment's current format; the defaults for an empty payload.
core::OpaqueContent normalize(const core::Adjustment& type, const core::OpaqueContent& content);

} // namespace AdjustmentLayerCommands

} // namespace tavrin::layers
