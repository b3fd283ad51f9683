#include "Features/Paint/Engine/GradientRendering.h"

#include <algorithm>
#include <immintrin.h>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tavrin::paint {

using namespace core;

namespace {

/// atan2 within about 3·10⁻⁹ radians without calls into the maths library:
/// the ratio of the smaller to the larger side is brought to |y| ≤ tan(π/8)
/// and its arc tangent summed as a series to y¹⁷. Exact on the axes. The
/// eight-lane form below does the same operations in the same order.
inline double gradientAtan2(double y, double x)
{
    constexpr double pi = std::numbers::pi;
    const double ax = std::abs(x), ay = std::abs(y);
    const double larger = ax > ay ? ax : ay, smaller = ax > ay ? ay : ax;
    // Beyond tan(π/8) the ratio r folds to (r − 1)/(r + 1), which is
    // (smaller − larger)/(smaller + larger): one division either way.
    const bool folded = smaller > 0.41421356237309503 * larger;
    const double numerator = folded ? smaller - larger : smaller;
    const double denominator = folded ? smaller + larger : larger;
    const double z = larger > 0 ? numerator / denominator : 0.0;
    const double z2 = z * z;
    const double series =
        ((((((((1.0 / 17) * z2 - 1.0 / 15) * z2 + 1.0 / 13) * z2 - 1.0 / 11) * z2 + 1.0 / 9) * z2 - 1.0 / 7) * z2 +
          1.0 / 5) * z2 - 1.0 / 3) * z2 + 1.0;
    double a = z * series + (folded ? pi / 4 : 0.0);
    a = ay > ax ? pi / 2 - a : a;
    a = x < 0 ? pi - a : a;
    return y < 0 ? -a : a;
}

/// What every pixel of one gradient description shares, worked out once.
struct GradientGeometry {
    double sx = 0, sy = 0, dx = 0, dy = 0, lengthSquared = 0, inverseLengthSquared = 0, length = 0, inverseLength = 0;
    double axisAngle = 0;
    bool degenerate = true;

    explicit GradientGeometry(const GradientSpec& spec)
    {
        sx = spec.start.x;
        sy = spec.start.y;
        dx = spec.end.x - spec.start.x;
        dy = spec.end.y - spec.start.y;
        lengthSquared = dx * dx + dy * dy;
        degenerate = !(lengthSquared > 1e-12);
        if (degenerate) return;
        inverseLengthSquared = 1 / lengthSquared;
        length = std::sqrt(lengthSquared);
        inverseLength = 1 / length;
        axisAngle = gradientAtan2(dy, dx);
    }

    template <GradientKind kind>
    double raw(double px, double py) const
    {
        const double qx = px - sx, qy = py - sy;
        if constexpr (kind == GradientKind::linear) {
            return (qx * dx + qy * dy) * inverseLengthSquared;
        } else if constexpr (kind == GradientKind::radial) {
            return std::sqrt(qx * qx + qy * qy) * inverseLength;
        } else if constexpr (kind == GradientKind::angle) {
            double a = gradientAtan2(qy, qx) - axisAngle;
            if (a < 0) a += 2 * std::numbers::pi;
            return a * (0.5 * std::numbers::inv_pi);
        } else if constexpr (kind == GradientKind::reflected) {
            return std::abs(qx * dx + qy * dy) * inverseLengthSquared;
        } else {
            return (std::abs(qx * dx + qy * dy) + std::abs(dx * qy - qx * dy)) * inverseLengthSquared;
        }
    }
};

inline float clampedPosition(double u, bool reverse)
{
    u = u > 0 ? (u > 1 ? 1.0 : u) : 0.0;  // NaN reads as 0 too
    return float(reverse ? 1 - u : u);
}

template <GradientKind kind>
float positionOf(const GradientGeometry& g, const GradientSpec& spec, double x, double y)
{
    if (g.degenerate) return 0;
    return clampedPosition(g.raw<kind>(x, y), spec.reverse);
}

float positionAny(const GradientGeometry& g, const GradientSpec& spec, double x, double y)
{
    switch (spec.kind) {
    case GradientKind::linear: return positionOf<GradientKind::linear>(g, spec, x, y);
    case GradientKind::radial: return positionOf<GradientKind::radial>(g, spec, x, y);
    case GradientKind::angle: return positionOf<GradientKind::angle>(g, spec, x, y);
    case GradientKind::reflected: return positionOf<GradientKind::reflected>(g, spec, x, y);
    case GradientKind::diamond: return positionOf<GradientKind::diamond>(g, spec, x, y);
    }
    return 0;
}

inline std::uint32_t gradientDitherHash(std::int64_t x, std::int64_t y)
{
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    return (h & 0xFFFFu) ^ (h >> 16);
}

inline float gradientDitherNoise(std::int64_t x, std::int64_t y)
{
    // Multiplying by the reciprocals differs from dividing by at most one unit
    // in the last place, far below the half level the noise spans.
    constexpr float perValue = 1.0f / 65535.0f, perLevel = 1.0f / 255.0f;
    return (float(gradientDitherHash(x, y)) * perValue - 0.5f) * perLevel;
}

/// Pixels worked at once. Every pass runs over a whole chunk (a row's last
/// chunk computes a few pixels that are not copied out), so the loops have a
/// fixed length and the compiler turns them into vector code.
constexpr std::int64_t kGradientChunk = 256;

/// The positions of the chunk of row `y` from column `x0`, at the pixel centres.
template <GradientKind kind>
void positionChunk(const GradientGeometry& g, bool reverse, std::int64_t x0, std::int64_t y, float* t)
{
    if (g.degenerate) {
        std::fill(t, t + kGradientChunk, 0.0f);
        return;
    }
    const double cy = double(y) + 0.5;
    const double base = double(x0) + 0.5;
    const double sign = reverse ? -1.0 : 1.0, offset = reverse ? 1.0 : 0.0;
    for (std::int64_t i = 0; i < kGradientChunk; ++i) {
        double u = g.raw<kind>(base + double(i), cy);
        u = u > 0 ? u : 0.0;  // NaN reads as 0 too
        u = u < 1 ? u : 1.0;
        t[i] = float(offset + sign * u);
    }
}

// ------------------------------------------------------------ four lanes at a time

// The vector helpers are always inlined into functions built for AVX2, so the
// warning about passing AVX vectors between functions compiled for different
// targets does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
//
// The radial and angle positions with AVX2, four pixels a time, giving the
// bits of `raw`: the same double operations in the same order, no fused
// multiply-adds (the processor's maximum answers its second operand for NaN,
// as `u > 0 ? u : 0` does).

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d gradientSelect(__m256d mask, __m256d yes, __m256d no)
{
    return _mm256_blendv_pd(no, yes, mask);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256d gradientAtan2Lanes(__m256d y, __m256d x)
{
    const __m256d signBit = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
    constexpr double pi = std::numbers::pi;
    const __m256d ax = _mm256_andnot_pd(signBit, x), ay = _mm256_andnot_pd(signBit, y);
    const __m256d xWider = _mm256_cmp_pd(ax, ay, _CMP_GT_OQ);
    const __m256d larger = gradientSelect(xWider, ax, ay), smaller = gradientSelect(xWider, ay, ax);
    const __m256d folded =
        _mm256_cmp_pd(smaller, _mm256_mul_pd(_mm256_set1_pd(0.41421356237309503), larger), _CMP_GT_OQ);
    const __m256d numerator = gradientSelect(folded, _mm256_sub_pd(smaller, larger), smaller);
    const __m256d denominator = gradientSelect(folded, _mm256_add_pd(smaller, larger), larger);
    const __m256d z = _mm256_and_pd(_mm256_div_pd(numerator, denominator), _mm256_cmp_pd(larger, zero, _CMP_GT_OQ));
    const __m256d z2 = _mm256_mul_pd(z, z);
    // Horner's rule from y¹⁷ down, the signs alternating.
    constexpr double coefficients[8] = {-1.0 / 15, 1.0 / 13, -1.0 / 11, 1.0 / 9, -1.0 / 7, 1.0 / 5, -1.0 / 3, 1.0};
    __m256d series = _mm256_set1_pd(1.0 / 17);
    for (const double c : coefficients) {
        const __m256d scaled = _mm256_mul_pd(series, z2);
        series = c < 0 ? _mm256_sub_pd(scaled, _mm256_set1_pd(-c)) : _mm256_add_pd(scaled, _mm256_set1_pd(c));
    }
    __m256d a = _mm256_add_pd(_mm256_mul_pd(z, series), _mm256_and_pd(folded, _mm256_set1_pd(pi / 4)));
    a = gradientSelect(_mm256_cmp_pd(ay, ax, _CMP_GT_OQ), _mm256_sub_pd(_mm256_set1_pd(pi / 2), a), a);
    a = gradientSelect(_mm256_cmp_pd(x, zero, _CMP_LT_OQ), _mm256_sub_pd(_mm256_set1_pd(pi), a), a);
    return gradientSelect(_mm256_cmp_pd(y, zero, _CMP_LT_OQ), _mm256_xor_pd(a, signBit), a);
}

template <GradientKind kind>
[[gnu::target("avx2")]] void positionChunkWide(const GradientGeometry& g, bool reverse, std::int64_t x0,
                                                std::int64_t y, float* t)
{
    const __m256d cy = _mm256_set1_pd(double(y) + 0.5);
    const __m256d base = _mm256_set1_pd(double(x0) + 0.5);
    const __m256d sign = _mm256_set1_pd(reverse ? -1.0 : 1.0), offset = _mm256_set1_pd(reverse ? 1.0 : 0.0);
    const __m256d sx = _mm256_set1_pd(g.sx), sy = _mm256_set1_pd(g.sy);
    const __m256d qy = _mm256_sub_pd(cy, sy);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    __m256d column = _mm256_setr_pd(0, 1, 2, 3);
    const __m256d four = _mm256_set1_pd(4);
    for (std::int64_t i = 0; i < kGradientChunk; i += 4, column = _mm256_add_pd(column, four)) {
        const __m256d qx = _mm256_sub_pd(_mm256_add_pd(base, column), sx);
        __m256d u;
        if constexpr (kind == GradientKind::radial) {
            const __m256d d2 = _mm256_add_pd(_mm256_mul_pd(qx, qx), _mm256_mul_pd(qy, qy));
            u = _mm256_mul_pd(_mm256_sqrt_pd(d2), _mm256_set1_pd(g.inverseLength));
        } else {
            constexpr double turn = 2 * std::numbers::pi;
            __m256d a = _mm256_sub_pd(gradientAtan2Lanes(qy, qx), _mm256_set1_pd(g.axisAngle));
            a = gradientSelect(_mm256_cmp_pd(a, zero, _CMP_LT_OQ), _mm256_add_pd(a, _mm256_set1_pd(turn)), a);
            u = _mm256_mul_pd(a, _mm256_set1_pd(0.5 * std::numbers::inv_pi));
        }
        u = _mm256_max_pd(u, zero);
        u = _mm256_min_pd(u, one);
        _mm_storeu_ps(t + i, _mm256_cvtpd_ps(_mm256_add_pd(offset, _mm256_mul_pd(sign, u))));
    }
}

bool gradientHasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

void positionChunkAny(const GradientGeometry& g, const GradientSpec& spec, std::int64_t x0, std::int64_t y, float* t)
{
    if (!g.degenerate && gradientHasAvx2()) {
        if (spec.kind == GradientKind::radial) return positionChunkWide<GradientKind::radial>(g, spec.reverse, x0, y, t);
        if (spec.kind == GradientKind::angle) return positionChunkWide<GradientKind::angle>(g, spec.reverse, x0, y, t);
    }
    switch (spec.kind) {
    case GradientKind::linear: positionChunk<GradientKind::linear>(g, spec.reverse, x0, y, t); return;
    case GradientKind::radial: positionChunk<GradientKind::radial>(g, spec.reverse, x0, y, t); return;
    case GradientKind::angle: positionChunk<GradientKind::angle>(g, spec.reverse, x0, y, t); return;
    case GradientKind::reflected: positionChunk<GradientKind::reflected>(g, spec.reverse, x0, y, t); return;
    case GradientKind::diamond: positionChunk<GradientKind::diamond>(g, spec.reverse, x0, y, t); return;
    }
}

/// Straight colours of the chunk's positions, one plane per channel.
void colourChunk(const GradientSpec& spec, const float* t, float (*planes)[kGradientChunk])
{
    if (spec.ramp) {
        constexpr auto last = float(GradientRamp::sampleCount - 1);
        std::int32_t index[kGradientChunk];
        float fraction[kGradientChunk];
        for (std::int64_t i = 0; i < kGradientChunk; ++i) {
            // Positions here are finite and within 0 … 1 already; at 1 the
            // index is the last sample and the padded table mixes it with itself.
            const float p = t[i] * last;
            index[i] = std::int32_t(p);
            fraction[i] = p - float(index[i]);
        }
        for (std::size_t c = 0; c < 4; ++c) {
            const float* table = spec.ramp->channel(c);
            for (std::int64_t i = 0; i < kGradientChunk; ++i) {
                const float a = table[index[i]], b = table[index[i] + 1];
                planes[c][i] = a + (b - a) * fraction[i];
            }
        }
        return;
    }
    const float from[4] = {spec.from.r, spec.from.g, spec.from.b, spec.from.a};
    const float step[4] = {spec.to.r - spec.from.r, spec.to.g - spec.from.g, spec.to.b - spec.from.b,
                           spec.to.a - spec.from.a};
    for (std::size_t c = 0; c < 4; ++c)
        for (std::int64_t i = 0; i < kGradientChunk; ++i) planes[c][i] = from[c] + step[c] * t[i];
}

/// Adds the dither noise to the colour planes, each channel limited to 0 … 1.
void ditherChunk(std::int64_t x0, std::int64_t y, float (*planes)[kGradientChunk])
{
    constexpr float perValue = 1.0f / 65535.0f, perLevel = 1.0f / 255.0f;
    const std::uint32_t row = std::uint32_t(y) * 668265263u;
    const auto column = std::uint32_t(x0);
    for (std::int64_t i = 0; i < kGradientChunk; ++i) {
        std::uint32_t h = (column + std::uint32_t(i)) * 374761393u + row;
        h ^= h >> 13;
        h *= 1274126177u;
        const auto v = std::int32_t((h & 0xFFFFu) ^ (h >> 16));
        const float n = (float(v) * perValue - 0.5f) * perLevel;
        for (std::size_t c = 0; c < 3; ++c) {
            const float d = planes[c][i] + n;
            planes[c][i] = d <= 0 ? 0.0f : (d > 1 ? 1.0f : d);
        }
    }
}

/// The ramp's colours of the chunk's positions, dithered when asked,
/// premultiplied and interleaved into `n` pixels of `out`: with AVX2, eight
/// pixels a time, giving the bits of `colourChunk`, `ditherChunk` and the
/// premultiplying loop (the same float operations in the same order).
[[gnu::target("avx2")]] void rampChunkWide(const GradientSpec& spec, const float* t, std::int64_t x0, std::int64_t y,
                                           std::int64_t n, float* out)
{
    constexpr float perValue = 1.0f / 65535.0f, perLevel = 1.0f / 255.0f;
    const __m256 last = _mm256_set1_ps(float(GradientRamp::sampleCount - 1));
    const float* tables[4] = {spec.ramp->channel(0), spec.ramp->channel(1), spec.ramp->channel(2),
                              spec.ramp->channel(3)};
    const __m256i row = _mm256_set1_epi32(std::int32_t(std::uint32_t(y) * 668265263u));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    for (std::int64_t i = 0; i < n; i += 8) {
        const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(t + i), last);
        const __m256i index = _mm256_cvttps_epi32(p);
        const __m256 fraction = _mm256_sub_ps(p, _mm256_cvtepi32_ps(index));
        const __m256i next = _mm256_add_epi32(index, _mm256_set1_epi32(1));
        __m256 planes[4];
        for (int c = 0; c < 4; ++c) {
            const __m256 a = _mm256_i32gather_ps(tables[c], index, 4);
            const __m256 b = _mm256_i32gather_ps(tables[c], next, 4);
            planes[c] = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fraction));
        }
        if (spec.dither) {
            const __m256i column =
                _mm256_add_epi32(_mm256_set1_epi32(std::int32_t(std::uint32_t(x0) + std::uint32_t(i))), lanes);
            __m256i h = _mm256_add_epi32(_mm256_mullo_epi32(column, _mm256_set1_epi32(374761393)), row);
            h = _mm256_xor_si256(h, _mm256_srli_epi32(h, 13));
            h = _mm256_mullo_epi32(h, _mm256_set1_epi32(1274126177));
            const __m256i v = _mm256_xor_si256(_mm256_and_si256(h, _mm256_set1_epi32(0xFFFF)), _mm256_srli_epi32(h, 16));
            const __m256 noise = _mm256_mul_ps(
                _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(perValue)), _mm256_set1_ps(0.5f)),
                _mm256_set1_ps(perLevel));
            for (int c = 0; c < 3; ++c) {
                const __m256 d = _mm256_add_ps(planes[c], noise);
                const __m256 limited = _mm256_blendv_ps(d, one, _mm256_cmp_ps(d, one, _CMP_GT_OQ));
                planes[c] = _mm256_andnot_ps(_mm256_cmp_ps(d, zero, _CMP_LE_OQ), limited);
            }
        }
        const __m256 alpha = planes[3];
        const __m256 r = _mm256_mul_ps(planes[0], alpha), g = _mm256_mul_ps(planes[1], alpha);
        const __m256 b = _mm256_mul_ps(planes[2], alpha);
        // Planes to pixels: lanes k and k + 4 of each vector travel together.
        const __m256 t0 = _mm256_unpacklo_ps(r, g), t1 = _mm256_unpackhi_ps(r, g);
        const __m256 t2 = _mm256_unpacklo_ps(b, alpha), t3 = _mm256_unpackhi_ps(b, alpha);
        const __m256 p04 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 p15 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 p26 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 p37 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        alignas(32) float block[32];
        float* o = i + 8 <= n ? out + 4 * i : block;
        _mm256_storeu_ps(o, _mm256_permute2f128_ps(p04, p15, 0x20));
        _mm256_storeu_ps(o + 8, _mm256_permute2f128_ps(p26, p37, 0x20));
        _mm256_storeu_ps(o + 16, _mm256_permute2f128_ps(p04, p15, 0x31));
        _mm256_storeu_ps(o + 24, _mm256_permute2f128_ps(p26, p37, 0x31));
        if (o == block) std::copy(block, block + 4 * (n - i), out + 4 * i);
    }
}

/// Row `y` of the gradient from column `x0`, premultiplied, into `out`.
void gradientRow(const GradientGeometry& g, const GradientSpec& spec, std::int64_t x0, std::int64_t count,
                 std::int64_t y, float* out)
{
    float t[kGradientChunk];
    float planes[4][kGradientChunk];
    for (std::int64_t done = 0; done < count; done += kGradientChunk) {
        positionChunkAny(g, spec, x0 + done, y, t);
        if (spec.ramp && gradientHasAvx2()) {
            rampChunkWide(spec, t, x0 + done, y, std::min(kGradientChunk, count - done), out + 4 * done);
            continue;
        }
        colourChunk(spec, t, planes);
        if (spec.dither) ditherChunk(x0 + done, y, planes);
        const std::int64_t n = std::min(kGradientChunk, count - done);
        float* o = out + 4 * done;
        for (std::int64_t i = 0; i < n; ++i) {
            const float a = planes[3][i];
            o[4 * i] = planes[0][i] * a;
            o[4 * i + 1] = planes[1][i] * a;
            o[4 * i + 2] = planes[2][i] * a;
            o[4 * i + 3] = a;
        }
    }
}

} // namespace

// ------------------------------------------------------------ ramp

GradientRamp::GradientRamp(std::vector<Sample> values) : id_(Uuid::random()), values_(std::move(values))
{
    if (values_.size() != sampleCount) throw std::invalid_argument("A gradient ramp holds exactly 1024 samples");
    channels_.resize(4 * (sampleCount + 1));
    for (std::size_t c = 0; c < 4; ++c) {
        float* table = channels_.data() + c * (sampleCount + 1);
        for (std::size_t i = 0; i < sampleCount; ++i) table[i] = values_[i][c];
        table[sampleCount] = values_[sampleCount - 1][c];
    }
}

GradientRamp::Sample GradientRamp::color(float position) const
{
    if (!std::isfinite(position)) return values_[0];
    const float p = std::clamp(position, 0.0f, 1.0f) * float(sampleCount - 1);
    const auto i = std::size_t(p);
    if (i > sampleCount - 2) return values_[sampleCount - 1];
    const float f = p - float(i);
    const Sample& a = values_[i];
    const Sample& b = values_[i + 1];
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f, a[3] + (b[3] - a[3]) * f};
}

// ------------------------------------------------------------ gradient description

bool GradientSpec::operator==(const GradientSpec& o) const
{
    const bool sameRamp = (!ramp && !o.ramp) || (ramp && o.ramp && ramp->id() == o.ramp->id());
    return start == o.start && end == o.end && kind == o.kind && from == o.from && to == o.to &&
           reverse == o.reverse && dither == o.dither && sameRamp;
}

std::uint32_t GradientSpec::ditherHash(std::int64_t x, std::int64_t y) { return gradientDitherHash(x, y); }

float GradientSpec::ditherNoise(std::int64_t x, std::int64_t y) { return gradientDitherNoise(x, y); }

float GradientSpec::position(double x, double y) const
{
    return positionAny(GradientGeometry(*this), *this, x, y);
}

std::array<float, 4> GradientSpec::pixel(std::int64_t x, std::int64_t y) const
{
    std::array<float, 4> out;
    gradientRow(GradientGeometry(*this), *this, x, 1, y, out.data());
    return out;
}

Image GradientSpec::image(const PixelRect& region, std::int64_t canvasHeight) const
{
    if (region.width < 1 || region.height < 1) return Image::empty();
    const PixelRect extent(region.x, canvasHeight - region.maxY(), region.width, region.height);
    return Image::fromProvider(extent, GradientImageProvider(*this, region, canvasHeight));
}

// ------------------------------------------------------------ provider

GradientImageProvider::GradientImageProvider(GradientSpec spec, const PixelRect& region, std::int64_t canvasHeight)
    : spec_(std::move(spec)), region_(region), canvasHeight_(canvasHeight)
{
}

void GradientImageProvider::operator()(const PixelRect& part, float* out, std::int64_t rowStride) const
{
    const GradientGeometry geometry(spec_);
    // Buffer row i holds engine row part.maxY() − 1 − i, which is document row
    // canvasHeight − part.maxY() + i: the rows run top first in both.
    const std::int64_t topRow = canvasHeight_ - part.maxY();
    for (std::int64_t i = 0; i < part.height; ++i) gradientRow(geometry, spec_, part.x, part.width, topRow + i, out + i * rowStride);
}

} // namespace tavrin::paint
