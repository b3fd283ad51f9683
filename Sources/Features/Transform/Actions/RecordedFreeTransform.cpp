// Recorded free transforms and crops, and their replays.
#include "Features/Transform/Actions/RecordedFreeTransform.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/SystemInfo.h"
#include "Features/Transform/Geometry/CropBox.h"
#include "Features/Transform/Operations/TransformLimits.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/TransformSettings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::transform {

using core::PixelRect;
using core::PixelSize;
using core::PointF;
using core::RectF;

namespace {

/// A pivot fraction within −4 … 4; NaN is the centre.
double recordedPivot(double v)
{
    if (std::isnan(v)) return 0.5;
    return std::clamp(v, -4.0, 4.0);
}

/// A scale factor within the percent range, then of magnitude 0.001 … 1000 keeping its sign.
double recordedScale(double factor)
{
    const auto& range = TransformLimits::scalePercentRange;
    const double percent = std::isnan(factor) ? 100 : std::clamp(factor * 100, range.lowerBound, range.upperBound);
    const double f = percent / 100;
    const double magnitude = std::clamp(std::fabs(f), 0.001, 1000.0);
    return std::signbit(f) ? -magnitude : magnitude;
}

double recordedSkew(const std::optional<double>& degrees)
{
    const double v = degrees.value_or(0);
    if (std::isnan(v)) return 0;
    return std::clamp(v, TransformLimits::skewDegreesRange.lowerBound, TransformLimits::skewDegreesRange.upperBound);
}

/// An angle in (−180, 180]; 0 when not finite.
double recordedAngle(double degrees)
{
    if (!std::isfinite(degrees)) return 0;
    double r = std::fmod(degrees, 360.0);
    if (r > 180) r -= 360;
    if (r <= -180) r += 360;
    return r;
}

/// The pivot's movement in pixels; not finite counts as 0.
PointF offsetPixels(const RecordedFreeTransform& record, const core::CanvasInfo& canvas)
{
    const core::RulerUnit unit = core::rulerUnitFromRawValue(record.offsetUnit).value_or(core::RulerUnit::pixels);
    auto convert = [&](double value, std::int64_t extent) {
        const double pixels = core::pixelsFromValue(unit, value, canvas.dpi, double(extent));
        return std::isfinite(pixels) ? pixels : 0.0;
    };
    return {convert(record.offsetX, canvas.size.width), convert(record.offsetY, canvas.size.height)};
}

/// Duplicates the layer when asked, then moves or transforms the target, on
/// a copy of the working value that replaces it only when all of it worked:
/// a failed transform leaves no copy behind.
core::Task<void> replayFreeTransformBody(std::optional<core::LayerID> duplicating, TransformTarget target,
                                         std::optional<core::AffineTransform> matrix, std::int64_t dx, std::int64_t dy,
                                         core::Interpolation interpolation, core::DocumentState& state,
                                         core::EditContext& edit)
{
    core::DocumentState working = state;
    if (duplicating) {
        const std::optional<core::LayerID> copy = TransformOps::duplicateLayer(*duplicating, working);
        if (!copy) throw core::EditError::layerNotFound();
        target = TransformTarget::layer(*copy);
    }
    if (matrix)
        co_await TransformOps::apply(target, *matrix, interpolation, true, working, edit);
    else
        co_await TransformOps::translate(target, dx, dy, true, working, edit);
    state = std::move(working);
}

} // namespace

// ------------------------------------------------------------ free transform record

RecordedFreeTransform::RecordedFreeTransform(const FreeTransformBox& box, core::Interpolation interpolation)
    : scaleX(box.scaleX),
      scaleY(box.scaleY),
      degrees(box.angle),
      skewHorizontal(box.skewHorizontal == 0 ? std::nullopt : std::optional(box.skewHorizontal)),
      skewVertical(box.skewVertical == 0 ? std::nullopt : std::optional(box.skewVertical)),
      offsetX(box.pivotPosition.x - (box.bounds.minX() + box.pivotUnit.x * box.bounds.width)),
      offsetY(box.pivotPosition.y - (box.bounds.minY() + box.pivotUnit.y * box.bounds.height)),
      pivotX(box.pivotUnit.x),
      pivotY(box.pivotUnit.y),
      interpolation(core::rawValue(interpolation))
{
}

FreeTransformBox RecordedFreeTransform::box(const RectF& bounds, const core::CanvasInfo& canvas) const
{
    FreeTransformBox result(bounds);
    const double px = recordedPivot(pivotX), py = recordedPivot(pivotY);
    const PointF offset = offsetPixels(*this, canvas);
    result.bounds = bounds;
    result.pivotUnit = {px, py};
    result.pivotPosition = {bounds.minX() + px * bounds.width + offset.x, bounds.minY() + py * bounds.height + offset.y};
    result.scaleX = recordedScale(scaleX);
    result.scaleY = recordedScale(scaleY);
    result.angle = recordedAngle(degrees);
    result.skewHorizontal = recordedSkew(skewHorizontal);
    result.skewVertical = recordedSkew(skewVertical);
    return result;
}

bool RecordedFreeTransform::isPureTranslation() const
{
    auto none = [](const std::optional<double>& v) { return !v || std::fabs(*v) < 1e-9; };
    return std::fabs(scaleX - 1) < 1e-9 && std::fabs(scaleY - 1) < 1e-9 &&
           std::fabs(std::remainder(degrees, 360.0)) < 1e-9 && none(skewHorizontal) && none(skewVertical);
}

std::pair<std::int64_t, std::int64_t> RecordedFreeTransform::wholePixelOffset(const core::CanvasInfo& canvas) const
{
    const PointF offset = offsetPixels(*this, canvas);
    const double limit = double(core::DocumentLimits::maxCoordinate);
    auto whole = [limit](double v) { return std::int64_t(std::clamp(std::round(v), -limit, limit)); };
    return {whole(offset.x), whole(offset.y)};
}

void to_json(core::Json& j, const RecordedFreeTransform& v)
{
    j = core::Json::object();
    j["scaleX"] = core::json::number(v.scaleX);
    j["scaleY"] = core::json::number(v.scaleY);
    j["degrees"] = core::json::number(v.degrees);
    if (v.skewHorizontal) j["skewHorizontal"] = core::json::number(*v.skewHorizontal);
    if (v.skewVertical) j["skewVertical"] = core::json::number(*v.skewVertical);
    j["offsetX"] = core::json::number(v.offsetX);
    j["offsetY"] = core::json::number(v.offsetY);
    j["offsetUnit"] = v.offsetUnit;
    j["pivotX"] = core::json::number(v.pivotX);
    j["pivotY"] = core::json::number(v.pivotY);
    j["interpolation"] = v.interpolation;
    if (v.duplicatesLayer) j["duplicatesLayer"] = *v.duplicatesLayer;
}

void from_json(const core::Json& j, RecordedFreeTransform& v)
{
    namespace J = core::json;
    v.scaleX = J::dbl(j, "scaleX");
    v.scaleY = J::dbl(j, "scaleY");
    v.degrees = J::dbl(j, "degrees");
    const core::Json* skewH = J::optional(j, "skewHorizontal");
    v.skewHorizontal = skewH ? std::optional(J::toDouble(*skewH, "skewHorizontal")) : std::nullopt;
    const core::Json* skewV = J::optional(j, "skewVertical");
    v.skewVertical = skewV ? std::optional(J::toDouble(*skewV, "skewVertical")) : std::nullopt;
    v.offsetX = J::dbl(j, "offsetX");
    v.offsetY = J::dbl(j, "offsetY");
    v.offsetUnit = J::string(j, "offsetUnit");
    v.pivotX = J::dbl(j, "pivotX");
    v.pivotY = J::dbl(j, "pivotY");
    v.interpolation = J::string(j, "interpolation");
    const core::Json* duplicates = J::optional(j, "duplicatesLayer");
    v.duplicatesLayer = duplicates ? std::optional(J::toBool(*duplicates, "duplicatesLayer")) : std::nullopt;
}

// ------------------------------------------------------------ crop record

PixelRect RecordedCrop::pixelRect(PixelSize size) const
{
    // A fraction of no width, or one that is not a number, would crop to a
    // single pixel and look like success.
    auto usableSide = [](double v) { return std::isfinite(v) && v > 0; };
    if (!usableSide(width) || !usableSide(height) || !std::isfinite(x) || !std::isfinite(y))
        throw TransformError::invalidSize();
    const double w = double(std::max<std::int64_t>(size.width, 1));
    const double h = double(std::max<std::int64_t>(size.height, 1));
    const RectF rect{x * w, y * h, width * w, height * h};
    for (double v : {rect.x, rect.y, rect.width, rect.height})
        if (!std::isfinite(v)) throw TransformError::invalidSize();
    const PixelRect r = CropBox(rect, 0).pixelRect();
    if (r.width < 1 || r.width > TransformLimits::maxDimension || r.height < 1 ||
        r.height > TransformLimits::maxDimension)
        throw TransformError::invalidSize();
    return r;
}

void to_json(core::Json& j, const RecordedCrop& v)
{
    j = core::Json::object();
    j["x"] = core::json::number(v.x);
    j["y"] = core::json::number(v.y);
    j["width"] = core::json::number(v.width);
    j["height"] = core::json::number(v.height);
    j["deleteCroppedPixels"] = v.deleteCroppedPixels;
}

void from_json(const core::Json& j, RecordedCrop& v)
{
    namespace J = core::json;
    v.x = J::dbl(j, "x");
    v.y = J::dbl(j, "y");
    v.width = J::dbl(j, "width");
    v.height = J::dbl(j, "height");
    v.deleteCroppedPixels = J::boolean(j, "deleteCroppedPixels");
}

// ------------------------------------------------------------ replays

namespace TransformCommands {

core::Task<void> replayFreeTransform(core::ActionStepContext& step)
{
    const auto record = step.decode<RecordedFreeTransform>();
    std::optional<core::LayerID> duplicating;
    TransformTarget target = TransformTarget::layer(core::LayerID());
    if (record.duplicatesLayer.value_or(false)) {
        const core::LayerID layer = step.layer();
        target = TransformTarget::layer(layer);
        TransformOps::validate(target, step.state, true);
        duplicating = layer;
    } else {
        const std::optional<TransformTarget> current = TransformTarget::current(step.state);
        if (!current) throw core::EditError::noActiveLayer();
        target = *current;
    }
    const core::CanvasInfo canvas = step.state.canvas;

    std::optional<core::AffineTransform> matrix;
    std::int64_t dx = 0, dy = 0;
    core::Interpolation interpolation = core::Interpolation::nearest;
    if (record.isPureTranslation()) {
        std::tie(dx, dy) = record.wholePixelOffset(canvas);
    } else {
        // A copy has the bounds of the layer it is made from.
        const core::DocumentState measured = step.state;
        const PixelRect bounds = co_await TransformOps::targetBounds(target, measured);
        const FreeTransformBox box = record.box(bounds.rectF(), canvas);
        if (!box.isIdentity()) {
            TransformLimits::validateTransform(bounds.rectF(), box.matrix(), core::SystemInfo::physicalMemory());
            matrix = box.matrix();
            interpolation = TransformSettings::interpolationValue(record.interpolation);
        }
    }
    // Nothing to do; with a copy to make, the copy alone (a move by (0, 0) does nothing).
    if (!matrix && dx == 0 && dy == 0 && !duplicating) co_return;
    auto body = [=](core::DocumentState& state, core::EditContext& edit) {
        return replayFreeTransformBody(duplicating, target, matrix, dx, dy, interpolation, state, edit);
    };
    co_await step.update(body);
}

core::Task<void> replayCropToSelection(core::ActionStepContext& step)
{
    const auto record = step.decode<RecordedCrop>();
    const std::uint64_t physical = core::SystemInfo::physicalMemory();
    auto body = [record, physical](core::DocumentState& state, core::EditContext& edit) {
        const PixelRect r = record.pixelRect(state.canvas.size);
        // The crop checks the new canvas against the machine as canvas size does.
        return TransformOps::crop(CropBox(r.rectF(), 0), record.deleteCroppedPixels, state, edit, physical);
    };
    co_await step.update(body);
}

} // namespace TransformCommands

} // namespace tavrin::transform
