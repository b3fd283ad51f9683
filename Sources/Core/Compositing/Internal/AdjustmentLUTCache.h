#pragma once
// Lookup tables of pointwise adjustments, baked once per stored content and
// shared process-wide, so adjustment layers cost one table read per pixel.
//
// A table is either three per-channel curves of 4096 samples (for adjustment
// types that declare themselves channel-separable and pass a probe check) or
// a 3D lattice of 2 … 65 points per side. It is baked by running the
// adjustment's own image transform over an image of sample colours.
//
// Thread safety: `AdjustmentLUTCache::lut` may be called from any thread at
// once; concurrent requests for one content wait for a single bake. LUT3D and
// AdjustmentResolver are values; a LUT3D's table is immutable and shared.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/OpaqueContent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

/// Adjustment types by content type identifier, filled from the registry's
/// adjustments and handed to everything that composites. An adjustment layer
/// whose type identifier has no entry is skipped.
struct AdjustmentResolver {
    std::map<std::string, AdjustmentType, std::less<>> types;
};

/// A baked adjustment. Entries are (r, g, b, unused), unpremultiplied.
///
/// Lattice (`isChannelCurves` false): n³ entries; lattice point (r, g, b),
/// each index in 0 … n − 1, is entry b·n² + g·n + r and holds the adjusted
/// colour of the input (r, g, b)/(n − 1).
/// Curves (`isChannelCurves` true): n entries; entry i holds, per channel, the
/// adjusted value of that channel for the grey input i/(n − 1).
struct LUT3D {
    using Entry = std::array<float, 4>;

    std::int64_t n = 0;
    /// Shared and never written once baked, so copying a table is cheap.
    std::shared_ptr<const std::vector<Entry>> table;
    bool isChannelCurves = false;

    /// The adjusted, unpremultiplied colour of one premultiplied pixel
    /// (r, g, b, a): the colour is unpremultiplied (black when a ≤ 1e-6),
    /// clamped to 0 … 1 (NaN → 0), then read with linear interpolation in the
    /// curves or trilinear interpolation (red, then green, then blue) in the
    /// lattice. Requires n ≥ 2 and a table of the right size.
    std::array<float, 3> sample(const float* premultiplied) const
    {
        return isChannelCurves ? sampleCurves(premultiplied) : sampleLattice(premultiplied);
    }
    std::array<float, 3> sampleCurves(const float* premultiplied) const;
    std::array<float, 3> sampleLattice(const float* premultiplied) const;

    /// Equal size, kind and entries.
    friend bool operator==(const LUT3D& a, const LUT3D& b);
};

namespace AdjustmentLUTCache {

/// Tables kept at most; the oldest stored goes first (hits do not refresh).
inline constexpr std::size_t capacity = 64;
/// Samples per channel curve.
inline constexpr std::int64_t curveSamples = 4096;

/// The table of `content` baked through `type`, from the cache or baked now
/// on this thread (waiting while another thread bakes the same content).
/// nullopt when the adjustment cannot read its parameters; nothing is cached
/// then, so the next request tries again. Neither the key nor the table
/// depends on `canvas`.
std::optional<LUT3D> lut(const OpaqueContent& content, const Adjustment& type, const CanvasInfo& canvas);

} // namespace AdjustmentLUTCache

// ------------------------------------------------------------ sampling

namespace lut_detail {

/// Unpremultiplied, clamped colour and, per channel, the lower index and the
/// fraction towards the next entry (an input of 1 reads entry n − 2 with
/// fraction 1, so exactly the last entry).
struct Position {
    std::array<std::int64_t, 3> index;
    std::array<float, 3> fraction;
};

inline Position position(const float* p, std::int64_t n)
{
    const float a = p[3];
    const float inverse = a > 1e-6f ? 1.0f / a : 0.0f;
    const float last = float(n - 1);
    const float highest = float(n - 2);
    Position pos;
    for (int c = 0; c < 3; ++c) {
        // fmax/fmin turn a NaN into the other operand, so NaN becomes 0.
        const float v = std::fmin(std::fmax(p[c] * inverse, 0.0f), 1.0f);
        const float at = last * v;
        const float lower = std::floor(std::fmin(at, highest));
        pos.index[c] = std::int64_t(lower);
        pos.fraction[c] = at - lower;
    }
    return pos;
}

inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

} // namespace lut_detail

inline std::array<float, 3> LUT3D::sampleCurves(const float* premultiplied) const
{
    const auto pos = lut_detail::position(premultiplied, n);
    const Entry* e = table->data();
    std::array<float, 3> out;
    for (int c = 0; c < 3; ++c)
        out[c] = lut_detail::lerp(e[pos.index[c]][c], e[pos.index[c] + 1][c], pos.fraction[c]);
    return out;
}

inline std::array<float, 3> LUT3D::sampleLattice(const float* premultiplied) const
{
    const auto pos = lut_detail::position(premultiplied, n);
    const Entry* e = table->data();
    const std::int64_t base = (pos.index[2] * n + pos.index[1]) * n + pos.index[0];
    const std::int64_t dg = n;
    const std::int64_t db = n * n;
    const float fr = pos.fraction[0], fg = pos.fraction[1], fb = pos.fraction[2];
    std::array<float, 3> out;
    for (int c = 0; c < 3; ++c) {
        // Red first, then green, then blue.
        const float r00 = lut_detail::lerp(e[base][c], e[base + 1][c], fr);
        const float r10 = lut_detail::lerp(e[base + dg][c], e[base + dg + 1][c], fr);
        const float r01 = lut_detail::lerp(e[base + db][c], e[base + db + 1][c], fr);
        const float r11 = lut_detail::lerp(e[base + db + dg][c], e[base + db + dg + 1][c], fr);
        const float g0 = lut_detail::lerp(r00, r10, fg);
        const float g1 = lut_detail::lerp(r01, r11, fg);
        out[c] = lut_detail::lerp(g0, g1, fb);
    }
    return out;
}

} // namespace tavrin::core
