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
#include "Core/Imaging/ColorTables.h"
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
    /// (r, g, b, a), read as ColorTables reads it: the colour is
    /// unpremultiplied (black when a ≤ 1e-6), clamped to 0 … 1 (NaN → 0), then
    /// read with linear interpolation in the curves or trilinear interpolation
    /// (red, then green, then blue) in the lattice. Requires n ≥ 2 and a table
    /// of the right size.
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

// The image engine's own reading of colour tables, so that a baked layer and
// the engine's cube and curves operations agree.
inline std::array<float, 3> LUT3D::sampleCurves(const float* premultiplied) const
{
    return ColorTables::sampleCurves(table->front().data(), n, 4, premultiplied);
}

inline std::array<float, 3> LUT3D::sampleLattice(const float* premultiplied) const
{
    return ColorTables::sampleCube(table->front().data(), n, premultiplied);
}

} // namespace tavrin::core
