// The crop tool's model.
#include "Features/Transform/Tools/CropSession.h"

#include "Features/Transform/Operations/TransformLimits.h"
#include "Features/Transform/TransformStrings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::transform {

namespace {

struct CropPresetRow {
    CropPreset preset;
    std::string_view raw;
    const char* key;
    const char* english;
};

constexpr std::array<CropPresetRow, 7> cropPresetRows{{
    {CropPreset::free, "free", "transform.crop.aspect.free", "Free"},
    {CropPreset::original, "original", "transform.crop.aspect.original", "Original"},
    {CropPreset::square, "square", "transform.crop.aspect.square", "1 : 1"},
    {CropPreset::fourFive, "fourFive", "transform.crop.aspect.4x5", "4 : 5"},
    {CropPreset::threeTwo, "threeTwo", "transform.crop.aspect.3x2", "3 : 2"},
    {CropPreset::sixteenNine, "sixteenNine", "transform.crop.aspect.16x9", "16 : 9"},
    {CropPreset::custom, "custom", "transform.crop.aspect.custom", "W × H"},
}};

/// A finite value clamped into the range, an infinite one at its side's bound,
/// NaN gives `ifNaN`.
double cropSessionLimited(double value, core::DocumentLimits::DoubleRange range, double ifNaN)
{
    if (std::isnan(value)) return ifNaN;
    return std::clamp(value, range.lowerBound, range.upperBound);
}

double cropSessionFolded(double a)
{
    a = std::fmod(a, 360.0);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

} // namespace

std::string_view rawValue(CropPreset preset) { return cropPresetRows[std::size_t(preset)].raw; }

std::optional<CropPreset> cropPresetFromRawValue(std::string_view raw)
{
    for (const auto& row : cropPresetRows)
        if (row.raw == raw) return row.preset;
    return std::nullopt;
}

core::LocalizedString title(CropPreset preset)
{
    const auto& row = cropPresetRows[std::size_t(preset)];
    return TransformStrings::r(row.key, row.english);
}

CropSession::CropSession(core::PixelSize canvas)
    : canvasSize_(canvas), box_(CropBox(core::RectF{0, 0, double(canvas.width), double(canvas.height)}, 0))
{
}

core::RectF CropSession::canvasRect() const
{
    return core::RectF{0, 0, double(canvasSize_.width), double(canvasSize_.height)};
}

std::vector<core::Subscription> CropSession::observeAll(const std::function<void()>& observer) const
{
    std::vector<core::Subscription> all;
    all.push_back(box_.observe(observer));
    all.push_back(preset_.observe(observer));
    all.push_back(ratioWidth_.observe(observer));
    all.push_back(ratioHeight_.observe(observer));
    all.push_back(overlay_.observe(observer));
    all.push_back(deleteCroppedPixels_.observe(observer));
    all.push_back(isStraightening_.observe(observer));
    all.push_back(isPristine_.observe(observer));
    all.push_back(isApplying_.observe(observer));
    all.push_back(isAnalyzing_.observe(observer));
    return all;
}

void CropSession::changed()
{
    if (onChange) onChange();
}

std::optional<double> CropSession::aspect() const
{
    switch (preset()) {
    case CropPreset::free: return std::nullopt;
    case CropPreset::original:
        if (canvasSize_.height <= 0) return std::nullopt;
        return double(canvasSize_.width) / double(canvasSize_.height);
    case CropPreset::square: return 1.0;
    case CropPreset::fourFive: return 0.8;
    case CropPreset::threeTwo: return 1.5;
    case CropPreset::sixteenNine: return 16.0 / 9.0;
    case CropPreset::custom:
        if (ratioWidth() > 0 && ratioHeight() > 0) return ratioWidth() / ratioHeight();
        return std::nullopt;
    }
    return std::nullopt;
}

core::DocumentLimits::DoubleRange CropSession::positionRange() const
{
    return TransformLimits::positionRange(canvasSize_);
}

void CropSession::setAngle(double degrees)
{
    if (!std::isfinite(degrees)) return;
    const CropBox turned(box().rect, cropSessionFolded(degrees));
    box_.set(turned.fitted(canvasRect()));
    isPristine_.set(false);
    changed();
}

void CropSession::reset(core::PixelSize canvas)
{
    canvasSize_ = canvas;
    box_.set(CropBox(canvasRect(), 0));
    isPristine_.set(true);
    applyAspect();
    isPristine_.set(true);
    changed();
}

void CropSession::applyAspect()
{
    if (const auto ratio = aspect()) box_.set(box().constrained(*ratio).fitted(canvasRect()));
    changed();
}

void CropSession::select(CropPreset preset)
{
    preset_.set(preset);
    auto numbers = [this](double w, double h) {
        ratioWidth_.set(w);
        ratioHeight_.set(h);
    };
    switch (preset) {
    case CropPreset::free: numbers(0, 0); break;
    case CropPreset::original: numbers(double(canvasSize_.width), double(canvasSize_.height)); break;
    case CropPreset::square: numbers(1, 1); break;
    case CropPreset::fourFive: numbers(4, 5); break;
    case CropPreset::threeTwo: numbers(3, 2); break;
    case CropPreset::sixteenNine: numbers(16, 9); break;
    case CropPreset::custom: break;
    }
    applyAspect();
}

void CropSession::setCustomRatio(double width, double height)
{
    const double w = cropSessionLimited(width, TransformLimits::ratioRange, 0);
    const double h = cropSessionLimited(height, TransformLimits::ratioRange, 0);
    ratioWidth_.set(w);
    ratioHeight_.set(h);
    preset_.set(w > 0 && h > 0 ? CropPreset::custom : CropPreset::free);
    applyAspect();
}

void CropSession::swapRatio()
{
    if (preset() != CropPreset::free) {
        const double w = ratioWidth();
        ratioWidth_.set(ratioHeight());
        ratioHeight_.set(w);
        preset_.set(CropPreset::custom);
    }
    box_.set(box().swapped().fitted(canvasRect()));
    isPristine_.set(false);
    changed();
}

void CropSession::setRect(double x, double y, double width, double height)
{
    const auto positions = positionRange();
    const core::RectF current = box().rect.standardized();
    const core::RectF rect{cropSessionLimited(x, positions, current.minX()),
                           cropSessionLimited(y, positions, current.minY()),
                           cropSessionLimited(width, TransformLimits::dimensionRange, current.width),
                           cropSessionLimited(height, TransformLimits::dimensionRange, current.height)};
    box_.set(CropBox(rect, box().angle));
    isPristine_.set(false);
    changed();
}

} // namespace tavrin::transform
