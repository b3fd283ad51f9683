#include "Features/Effects/Adjustments/PosterizeThreshold.h"

#include "Core/Imaging/ColorTables.h"
#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorMath.h"
#include "Features/Effects/Engine/EffectsCI.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <immintrin.h>

namespace tavrin::effects {

void to_json(core::Json& j, const PosterizeParameters& v) { j = core::Json{{"levels", core::json::number(v.levels)}}; }

void from_json(const core::Json& j, PosterizeParameters& v) { v = {core::json::dbl(j, "levels")}; }

void to_json(core::Json& j, const ThresholdParameters& v) { j = core::Json{{"level", core::json::number(v.level)}}; }

void from_json(const core::Json& j, ThresholdParameters& v) { v = {core::json::dbl(j, "level")}; }

namespace {

// v limited to 0 … 1, NaN taken as 0 as fmin(fmax(v, 0), 1) does, without a
// branch (the pixels on either side of the threshold would make one guessed
// wrong half the time) and without a call into the maths library: the
// processor's maximum answers its second operand when either is NaN.
inline float thresholdUnitClamp(float v)
{
    const __m128 atLeastZero = _mm_max_ss(_mm_set_ss(v), _mm_setzero_ps());
    return _mm_cvtss_f32(_mm_min_ss(atLeastZero, _mm_set_ss(1.0f)));
}

// Rounded halves away from zero and limited to lo … hi; `fallback` for NaN
// or an infinity.
std::int64_t roundedWithin(double v, std::int64_t lo, std::int64_t hi, std::int64_t fallback)
{
    if (!std::isfinite(v)) return fallback;
    return std::int64_t(std::clamp(std::round(v), double(lo), double(hi)));
}

} // namespace

std::int64_t ThresholdParameters::resolvedLevel() const { return roundedWithin(level, 1, 255, 128); }

// ------------------------------------------------------------ Posterize

const core::AdjustmentDescriptor& PosterizeAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.posterize", EffectsStrings::r("effects.posterize", "Posterize"),
                                              "square.stack.3d.down.right", 12, "other"};
    return d;
}

std::int64_t PosterizeAdjustment::resolvedLevels(const Parameters& parameters)
{
    return roundedWithin(parameters.levels, 2, 255, 4);
}

ColorCube::Transfer PosterizeAdjustment::transfer(const Parameters& parameters) const
{
    const auto levels = float(resolvedLevels(parameters));
    const auto bin = [levels](float v) {
        const float x = std::fmin(std::fmax(v, 0.0f), 1.0f);
        return std::fmin(std::floor(levels * x), levels - 1) / (levels - 1);
    };
    return [bin](const ColorCube::RGB& in) { return ColorCube::RGB{bin(in[0]), bin(in[1]), bin(in[2])}; };
}

// ------------------------------------------------------------ Threshold

const core::AdjustmentDescriptor& ThresholdAdjustment::descriptor() const
{
    static const core::AdjustmentDescriptor d{"effects.threshold", EffectsStrings::r("effects.threshold", "Threshold"),
                                              "circle.righthalf.filled", 14, "other"};
    return d;
}

ThresholdAdjustment::Parameters ThresholdAdjustment::migrate(const std::string& payload, std::int64_t) const
{
    return core::json::parse(payload).get<Parameters>();
}

float ThresholdAdjustment::edge(const Parameters& parameters)
{
    return (float(parameters.resolvedLevel()) - 0.5f) / 255.0f;
}

core::Image ThresholdAdjustment::apply(const core::Image& image, const Parameters& parameters,
                                       const core::FilterRenderContext&) const
{
    const float e = edge(parameters);
    // Every channel becomes 2048 (Y − edge) + 0.5: clamped, a pixel more than
    // half a 2048th away from the edge is already 0 or 1.
    core::ColorMatrix m;
    const float wr = 2048 * ColorMath::luma601[0], wg = 2048 * ColorMath::luma601[1], wb = 2048 * ColorMath::luma601[2];
    m.red = m.green = m.blue = {wr, wg, wb, 0};
    m.alpha = {0, 0, 0, 1};
    const float b = 0.5f - 2048 * e;
    m.bias = {b, b, b, 0};
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, e);
    const std::string payload(text, written.ptr);
    const auto step = [](float x) { return x >= 0.5f ? 1.0f : 0.0f; };
    const ColorCube::Table curve = ColorCube::curves(descriptor().id, payload, step, step, step);
    if (image.isEmpty() || image.extent().isInfinite())
        return ColorCube::applyCurves(EffectsCI::clamped(image.applyingColorMatrix(m)), curve);

    // The matrix, the clamp and the step curve in one pass over each row on
    // the render's workers, while the row is still in the nearest cache: each
    // step on its own costs a layer-sized pass. The curve is read as the
    // engine reads it, so the pixels are those of the three separate steps.
    auto pairs = std::make_shared<const std::vector<float>>(
        core::ColorTables::curvePairs(curve->data(), ColorCube::curveSamples));
    return core::Image::processing(
        image.extent(), {image}, [wr, wg, wb, b, pairs](const float* const* inputs, float* out, std::int64_t count) {
            const float* in = inputs[0];
            float* p = out;
            for (std::int64_t i = 0; i < count; ++i, in += 4, p += 4) {
                const float a = in[3];
                const float inverse = a > 0 ? 1.0f / a : 0.0f;
                const float y = wr * (in[0] * inverse) + wg * (in[1] * inverse) + wb * (in[2] * inverse) + b;
                const float na = thresholdUnitClamp(a), v = thresholdUnitClamp(y);
                p[0] = p[1] = p[2] = v * na;
                p[3] = na;
            }
            core::ColorTables::applyCurvePairs(pairs->data(), ColorCube::curveSamples, out, count);
        });
}

} // namespace tavrin::effects
