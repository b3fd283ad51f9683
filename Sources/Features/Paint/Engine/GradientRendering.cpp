#include "Features/Paint/Engine/GradientRendering.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tavrin::paint {

using namespace core;

namespace {

/// What every pixel of one specification shares, worked out once.
struct GradientGeometry {
    double sx = 0, sy = 0, dx = 0, dy = 0, lengthSquared = 0, inverseLengthSquared = 0, length = 0;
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
        axisAngle = std::atan2(dy, dx);
    }

    template <GradientKind kind>
    double raw(double px, double py) const
    {
        const double qx = px - sx, qy = py - sy;
        if constexpr (kind == GradientKind::linear) {
            return (qx * dx + qy * dy) * inverseLengthSquared;
        } else if constexpr (kind == GradientKind::radial) {
            return std::sqrt(qx * qx + qy * qy) / length;
        } else if constexpr (kind == GradientKind::angle) {
            double a = std::atan2(qy, qx) - axisAngle;
            if (a < 0) a += 2 * std::numbers::pi;
            return a / (2 * std::numbers::pi);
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

inline float ditheredChannel(float v)
{
    return v <= 0 ? 0.0f : (v > 1 ? 1.0f : v);
}

/// The positions of `count` pixels of row `y` from column `x0`, at their centres.
template <GradientKind kind>
void positionRow(const GradientGeometry& g, bool reverse, std::int64_t x0, std::int64_t count, std::int64_t y, float* t)
{
    if (g.degenerate) {
        std::fill(t, t + count, 0.0f);
        return;
    }
    const double cy = double(y) + 0.5;
    for (std::int64_t i = 0; i < count; ++i) t[i] = clampedPosition(g.raw<kind>(double(x0 + i) + 0.5, cy), reverse);
}

void positionRowAny(const GradientGeometry& g, const GradientSpec& spec, std::int64_t x0, std::int64_t count,
                    std::int64_t y, float* t)
{
    switch (spec.kind) {
    case GradientKind::linear: positionRow<GradientKind::linear>(g, spec.reverse, x0, count, y, t); return;
    case GradientKind::radial: positionRow<GradientKind::radial>(g, spec.reverse, x0, count, y, t); return;
    case GradientKind::angle: positionRow<GradientKind::angle>(g, spec.reverse, x0, count, y, t); return;
    case GradientKind::reflected: positionRow<GradientKind::reflected>(g, spec.reverse, x0, count, y, t); return;
    case GradientKind::diamond: positionRow<GradientKind::diamond>(g, spec.reverse, x0, count, y, t); return;
    }
}

/// Straight colours of the positions `t` (four floats a pixel) into `out`.
void colourRow(const GradientSpec& spec, const float* t, std::int64_t count, float* out)
{
    if (spec.ramp) {
        const GradientRamp::Sample* v = spec.ramp->values().data();
        constexpr auto last = std::int64_t(GradientRamp::sampleCount - 1);
        for (std::int64_t i = 0; i < count; ++i) {
            float* o = out + 4 * i;
            // Positions here are finite and within 0 … 1 already.
            const float p = t[i] * float(last);
            const auto k = std::int64_t(p);
            if (k >= last) {
                for (int c = 0; c < 4; ++c) o[c] = v[last][std::size_t(c)];
                continue;
            }
            const float f = p - float(k);
            const GradientRamp::Sample& a = v[k];
            const GradientRamp::Sample& b = v[k + 1];
            for (int c = 0; c < 4; ++c) o[c] = a[std::size_t(c)] + (b[std::size_t(c)] - a[std::size_t(c)]) * f;
        }
        return;
    }
    const float from[4] = {spec.from.r, spec.from.g, spec.from.b, spec.from.a};
    const float step[4] = {spec.to.r - spec.from.r, spec.to.g - spec.from.g, spec.to.b - spec.from.b,
                           spec.to.a - spec.from.a};
    for (std::int64_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) out[4 * i + c] = from[c] + step[c] * t[i];
}

/// Dithers (when asked) and premultiplies a row of straight colours in place.
void finishRow(bool dither, std::int64_t x0, std::int64_t y, std::int64_t count, float* px)
{
    if (dither) {
        for (std::int64_t i = 0; i < count; ++i) {
            float* p = px + 4 * i;
            const float n = gradientDitherNoise(x0 + i, y);
            p[0] = ditheredChannel(p[0] + n);
            p[1] = ditheredChannel(p[1] + n);
            p[2] = ditheredChannel(p[2] + n);
        }
    }
    for (std::int64_t i = 0; i < count; ++i) {
        float* p = px + 4 * i;
        p[0] *= p[3];
        p[1] *= p[3];
        p[2] *= p[3];
    }
}

/// Row `y` of the gradient from column `x0`, premultiplied, into `out`.
void gradientRow(const GradientGeometry& g, const GradientSpec& spec, std::int64_t x0, std::int64_t count,
                 std::int64_t y, float* out)
{
    constexpr std::int64_t chunk = 256;
    float t[chunk];
    for (std::int64_t done = 0; done < count; done += chunk) {
        const std::int64_t n = std::min(chunk, count - done);
        positionRowAny(g, spec, x0 + done, n, y, t);
        colourRow(spec, t, n, out + 4 * done);
        finishRow(spec.dither, x0 + done, y, n, out + 4 * done);
    }
}

} // namespace

// ------------------------------------------------------------ ramp

GradientRamp::GradientRamp(std::vector<Sample> values) : id_(Uuid::random()), values_(std::move(values))
{
    if (values_.size() != sampleCount) throw std::invalid_argument("A gradient ramp holds exactly 1024 samples");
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

// ------------------------------------------------------------ specification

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
