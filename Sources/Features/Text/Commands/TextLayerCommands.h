#pragma once
// The two commands through which recorded action steps create a text layer
// ("text.newTextLayer") and change the text or style of one
// ("text.setTextLayer"), and their parameters, `RecordedTextLayer`: every
// property of a text layer, each optional. Both commands exist only to be
// played back; run as ordinary commands they refuse and say so.
//
// Lengths recorded in points become pixels with the resolution of the
// document the step is played on.
//
// Thread safety: registration and replay on the main thread; the record's
// decoding and model building are pure.
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Model/CanvasInfo.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/JsonFwd.h"
#include "Core/Support/Task.h"

#include <optional>
#include <string>

namespace tavrin::core {
class ActionStepContext;
class FeatureRegistry;
} // namespace tavrin::core

namespace tavrin::text {

struct RecordedTextLayer {
    struct Length {
        double value = 0;
        /// True when `value` is in points (1/72 inch), false for pixels.
        bool isPoints = false;
        /// In pixels at `dpi` (a resolution of 1 or less counts as 1).
        double pixels(double dpi) const;
        bool operator==(const Length&) const = default;
    };

    std::optional<std::string> text;
    std::optional<bool> isParagraph;
    std::optional<Length> boxWidth;
    std::optional<Length> boxHeight;
    std::optional<std::string> fontPostScriptName;
    std::optional<std::string> fontFamily;
    std::optional<std::string> fontStyle;
    std::optional<Length> size;
    std::optional<double> red;
    std::optional<double> green;
    std::optional<double> blue;
    std::optional<std::string> alignment;
    std::optional<double> tracking;
    std::optional<Length> leading;
    std::optional<bool> automaticLeading;
    std::optional<bool> antiAlias;
    std::optional<double> positionFractionX;
    std::optional<double> positionFractionY;

    bool operator==(const RecordedTextLayer&) const = default;

    /// The record in a step's parameters: EditError::unsupported ("step
    /// without parameters") without any, ContentError::unsupportedVersion
    /// for a version above 1, the decoder's error for unreadable JSON.
    static RecordedTextLayer decode(const std::optional<core::OpaqueContent>& parameters);
    /// The record laid over `base` (or over the defaults of a new layer) for
    /// `canvas`, sanitized; none when neither the record nor the base has text.
    std::optional<TextLayerModel> model(const std::optional<TextLayerModel>& base,
                                        const core::CanvasInfo& canvas) const;
};

void to_json(core::Json& j, const RecordedTextLayer::Length& v);
void from_json(const core::Json& j, RecordedTextLayer::Length& v);
void to_json(core::Json& j, const RecordedTextLayer& v);
void from_json(const core::Json& j, RecordedTextLayer& v);

namespace TextLayerCommands {

inline constexpr const char* newTextLayer = "text.newTextLayer";
inline constexpr const char* setTextLayer = "text.setTextLayer";

/// Registers both commands, "text.newTextLayer" first.
void registerIn(core::FeatureRegistry& registry);
/// Plays a make step: a new text layer above the anchor or the active layer, made active.
core::Task<void> replayMake(core::ActionStepContext& step);
/// Plays a change step on the step's text layer; nothing when it changes nothing.
core::Task<void> replayUpdate(core::ActionStepContext& step);

} // namespace TextLayerCommands

} // namespace tavrin::text

template <>
struct std::hash<tavrin::text::RecordedTextLayer::Length> {
    std::size_t operator()(const tavrin::text::RecordedTextLayer::Length& v) const noexcept;
};
template <>
struct std::hash<tavrin::text::RecordedTextLayer> {
    std::size_t operator()(const tavrin::text::RecordedTextLayer& v) const noexcept;
};
