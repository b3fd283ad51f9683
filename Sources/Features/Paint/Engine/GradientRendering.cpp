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

float clampedPosition(double u, bool reverse)
{
    if (!(u > 0)) u = 0;  // NaN reads as 0 too
    else if (u > 1) u = 1;
    if (reverse) u = 1 - u;
    return float(u);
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

/// The premultiplied colour at position t of pixel (x, y).
inline void shade(const GradientSpec& spec, float t, std::int64_t x, std::int64_t y, float* out)
{
    std::array<float, 4> c;
    if (spec.ramp) {
        c = spec.ramp->color(t);
    } else {
        c = {spec.from.r + (spec.to.r - spec.from.r) * t, spec.from.g + (spec.to.g - spec.from.g) * t,
             spec.from.b + (spec.to.b - spec.from.b) * t, spec.from.a + (spec.to.a - spec.from.a) * t};
    }
    if (spec.dither) {
        const float n = GradientSpec::ditherNoise(x, y);
        for (int i = 0; i < 3; ++i) {
            const float v = c[std::size_t(i)] + n;
            c[std::size_t(i)] = v <= 0 ? 0.0f : (v > 1 ? 1.0f : v);
        }
    }
    out[0] = c[0] * c[3];
    out[1] = c[1] * c[3];
    out[2] = c[2] * c[3];
    out[3] = c[3];
}

template <GradientKind kind>
void shadeRow(const GradientGeometry& g, const GradientSpec& spec, std::int64_t x0, std::int64_t count,
              std::int64_t y, float* out)
{
    const double cy = double(y) + 0.5;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t x = x0 + i;
        const float t = positionOf<kind>(g, spec, double(x) + 0.5, cy);
        shade(spec, t, x, y, out + 4 * i);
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

std::uint32_t GradientSpec::ditherHash(std::int64_t x, std::int64_t y)
{
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    return (h & 0xFFFFu) ^ (h >> 16);
}

float GradientSpec::ditherNoise(std::int64_t x, std::int64_t y)
{
    return (float(ditherHash(x, y)) / 65535.0f - 0.5f) / 255.0f;
}

float GradientSpec::position(double x, double y) const
{
    return positionAny(GradientGeometry(*this), *this, x, y);
}

std::array<float, 4> GradientSpec::pixel(std::int64_t x, std::int64_t y) const
{
    std::array<float, 4> out;
    shade(*this, position(double(x) + 0.5, double(y) + 0.5), x, y, out.data());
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
    for (std::int64_t i = 0; i < part.height; ++i) {
        float* row = out + i * rowStride;
        const std::int64_t y = topRow + i;
        switch (spec_.kind) {
        case GradientKind::linear: shadeRow<GradientKind::linear>(geometry, spec_, part.x, part.width, y, row); break;
        case GradientKind::radial: shadeRow<GradientKind::radial>(geometry, spec_, part.x, part.width, y, row); break;
        case GradientKind::angle: shadeRow<GradientKind::angle>(geometry, spec_, part.x, part.width, y, row); break;
        case GradientKind::reflected:
            shadeRow<GradientKind::reflected>(geometry, spec_, part.x, part.width, y, row);
            break;
        case GradientKind::diamond:
            shadeRow<GradientKind::diamond>(geometry, spec_, part.x, part.width, y, row);
            break;
        }
    }
}

} // namespace tavrin::paint
