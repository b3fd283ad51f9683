#include "Features/Effects/Adjustments/PosterizeThreshold.h"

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

// The numbers of the one-pass threshold: the luma weights and bias of the
// matrix, and the curve entry below the step.
struct ThresholdRowRecipe {
    float wr, wg, wb, bias, below;
};

// One pixel in lane 0 (the others are ignored) or four pixels at once, one
// component per vector: the matrix on the straight colour, both clamps, the
// straight colour read back from the premultiplied result and the step read
// as the engine reads a curve, with the operations and NaN rules of those
// steps (the processor's maximum answers its second operand for NaN).
struct ThresholdLanes {
    __m128 grey, alpha;
};

inline ThresholdLanes thresholdLanes(__m128 r, __m128 g, __m128 b, __m128 a, const ThresholdRowRecipe& k)
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 inverse = _mm_and_ps(_mm_div_ps(one, a), _mm_cmpgt_ps(a, zero));
    const __m128 y = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(k.wr), _mm_mul_ps(r, inverse)),
                              _mm_mul_ps(_mm_set1_ps(k.wg), _mm_mul_ps(g, inverse))),
                   _mm_mul_ps(_mm_set1_ps(k.wb), _mm_mul_ps(b, inverse))),
        _mm_set1_ps(k.bias));
    const __m128 na = _mm_min_ps(_mm_max_ps(a, zero), one);
    const __m128 v = _mm_min_ps(_mm_max_ps(y, zero), one);
    const __m128 premultiplied = _mm_mul_ps(v, na);
    // The curve reading: straight colour (nothing where alpha is at most
    // 1e-6), clamped, at 4095·v.
    const __m128 visible = _mm_cmpgt_ps(na, _mm_set1_ps(1e-6f));
    const __m128 straight =
        _mm_min_ps(_mm_max_ps(_mm_mul_ps(premultiplied, _mm_and_ps(_mm_div_ps(one, na), visible)), zero), one);
    const __m128 at = _mm_mul_ps(_mm_set1_ps(float(ColorCube::curveSamples - 1)), straight);
    const __m128 stepped = _mm_min_ps(_mm_max_ps(_mm_sub_ps(at, _mm_set1_ps(k.below)), zero), one);
    return {_mm_mul_ps(stepped, na), na};
}

void thresholdRow(const float* in, float* out, std::int64_t count, const ThresholdRowRecipe& k)
{
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4, in += 16, out += 16) {
        __m128 r = _mm_loadu_ps(in), g = _mm_loadu_ps(in + 4), b = _mm_loadu_ps(in + 8), a = _mm_loadu_ps(in + 12);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        const ThresholdLanes lanes = thresholdLanes(r, g, b, a, k);
        __m128 c0 = lanes.grey, c1 = lanes.grey, c2 = lanes.grey, c3 = lanes.alpha;
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        _mm_storeu_ps(out, c0);
        _mm_storeu_ps(out + 4, c1);
        _mm_storeu_ps(out + 8, c2);
        _mm_storeu_ps(out + 12, c3);
    }
    for (; i < count; ++i, in += 4, out += 4) {
        const ThresholdLanes lanes =
            thresholdLanes(_mm_set_ss(in[0]), _mm_set_ss(in[1]), _mm_set_ss(in[2]), _mm_set_ss(in[3]), k);
        out[0] = out[1] = out[2] = _mm_cvtss_f32(lanes.grey);
        out[3] = _mm_cvtss_f32(lanes.alpha);
    }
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
    // The engine reads a level v at 4095·v between its two nearest entries;
    // the step's entries are 0 up to entry `rise` − 1 and 1 from `rise` on, so
    // the reading is 0 below entry rise − 1, the distance past it up to entry
    // `rise`, and 1 beyond: min(max(4095·v − (rise − 1), 0), 1), the same bits
    // without a look-up.
    const float* entries = curve->data();
    std::int64_t rise = 0;
    while (rise < ColorCube::curveSamples && entries[rise * 3] == 0) ++rise;
    const float below = float(rise - 1);
    return core::Image::processing(
        image.extent(), {image}, [wr, wg, wb, b, below](const float* const* inputs, float* out, std::int64_t count) {
            thresholdRow(inputs[0], out, count, {wr, wg, wb, b, below});
        });
}

} // namespace tavrin::effects
