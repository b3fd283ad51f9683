#pragma once
// The flood fill behind the paint bucket and the magic wand: which pixels of a
// grid lie close enough in colour to the colour sampled at a seed, all of them
// or only those connected to the seed, as a coverage mask.
//
// Thread safety: pure functions; call from any thread. `run` checks the
// running task's cancellation once per tile.
#include "Core/Storage/Tiles.h"
#include "Core/Support/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavrin::core {

struct FloodFillOptions {
    /// Allowed colour distance in steps of 1/255; negative values count as 0.
    float tolerance;
    /// Only pixels connected to the seed (four-connected), or every match.
    bool contiguous;
    /// Soften the edge of the mask.
    bool antiAlias;
    /// Edge of the square averaged at the seed; 1 or less samples the seed alone.
    std::int64_t sampleSize;

    FloodFillOptions(float tolerance, bool contiguous, bool antiAlias, std::int64_t sampleSize)
        : tolerance(tolerance), contiguous(contiguous), antiAlias(antiAlias), sampleSize(sampleSize) {}
    bool operator==(const FloodFillOptions&) const = default;
};

namespace FloodFill {

/// The coverage (an `r16Float` grid with fill 0, written over `bounds` only)
/// of the pixels of `source` within `bounds` whose largest component
/// difference to the seed's sample colour, alpha included, is at most
/// (tolerance + 0.5) / 255. A seed outside `bounds`, or one that is not a
/// finite number, gives an empty mask. Throws CancellationError when the
/// running task is cancelled.
TileGrid run(const TileGrid& source, PointF seed, const FloodFillOptions& options, const PixelRect& bounds);

} // namespace FloodFill
} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::FloodFillOptions> {
    std::size_t operator()(const tavrin::core::FloodFillOptions& o) const noexcept
    {
        std::size_t h = std::hash<float>{}(o.tolerance);
        h = h * 31 + std::size_t(o.contiguous) * 2 + std::size_t(o.antiAlias);
        return h * 1000003u ^ std::hash<std::int64_t>{}(o.sampleSize);
    }
};
