#pragma once
// The recorded free transform and crop: the parameter records that an action
// step keeps, their conversion to and from the free transform box, and their
// replays on the working value of an action run.
//
// Thread safety: values and pure functions on any thread; the replays run on
// the main thread inside an action run.
#include "Core/Imaging/Interpolation.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Json.h"
#include "Core/Support/Task.h"
#include "Features/Transform/Geometry/FreeTransformBox.h"

#include <optional>
#include <string>

namespace tavrin::core {
class ActionStepContext;
}

namespace tavrin::transform {

/// A committed free transform as an action step records it.
struct RecordedFreeTransform {
    double scaleX = 1;
    double scaleY = 1;
    double degrees = 0;
    std::optional<double> skewHorizontal;
    std::optional<double> skewVertical;
    /// How far the pivot moved, in `offsetUnit`.
    double offsetX = 0;
    double offsetY = 0;
    std::string offsetUnit = "pixels";
    /// The pivot as fractions of the bounds.
    double pivotX = 0.5;
    double pivotY = 0.5;
    std::string interpolation = "bicubic";
    std::optional<bool> duplicatesLayer;

    RecordedFreeTransform() = default;
    /// The record of a committed box: the pivot's movement in pixels, skews of exactly 0 left out.
    RecordedFreeTransform(const FreeTransformBox& box, core::Interpolation interpolation);

    /// The box the record describes for `bounds`, its values brought into
    /// the transform limits (pivot −4 … 4, scale magnitude 0.001 … 1000,
    /// angle (−180, 180], skews −89 … 89) and the pivot's movement converted
    /// from its unit with the canvas's resolution and size.
    FreeTransformBox box(const core::RectF& bounds, const core::CanvasInfo& canvas) const;
    /// Only moves: scale 1, a whole number of turns and no skew (within 1e-9).
    bool isPureTranslation() const;
    /// The pivot's movement in whole pixels for a pure translation: rounded,
    /// halves away from zero, within ±1,200,000; not finite counts as 0.
    std::pair<std::int64_t, std::int64_t> wholePixelOffset(const core::CanvasInfo& canvas) const;

    bool operator==(const RecordedFreeTransform&) const = default;
};
void to_json(core::Json& j, const RecordedFreeTransform& v);
void from_json(const core::Json& j, RecordedFreeTransform& v);

/// A crop to the selection, as fractions of the canvas.
struct RecordedCrop {
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;
    bool deleteCroppedPixels = false;

    /// The whole-pixel rectangle on a canvas of `size` (each side counted as
    /// at least 1). TransformError::invalidSize for a width or height
    /// fraction that is zero, negative or not finite, an origin that is not
    /// finite, or a side outside 1 … 65,536 pixels.
    core::PixelRect pixelRect(core::PixelSize size) const;

    bool operator==(const RecordedCrop&) const = default;
};
void to_json(core::Json& j, const RecordedCrop& v);
void from_json(const core::Json& j, RecordedCrop& v);

namespace TransformCommands {

inline constexpr std::string_view freeTransformID = "transform.free";
inline constexpr std::string_view scaleID = "transform.scale";
inline constexpr std::string_view rotateID = "transform.rotate";
inline constexpr std::string_view cropToSelectionID = "transform.cropToSelection";

/// Replays a recorded free, scale or rotate step on the step's working value.
core::Task<void> replayFreeTransform(core::ActionStepContext& step);
/// Replays a recorded crop to the selection.
core::Task<void> replayCropToSelection(core::ActionStepContext& step);

} // namespace TransformCommands

} // namespace tavrin::transform
