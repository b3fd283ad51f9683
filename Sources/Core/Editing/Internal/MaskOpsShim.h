#pragma once
// Stand-in for the shared mask operations until they are available to the
// editing code: combining two coverage grids and the exact bounds of a grid's
// coverage inside a rectangle. Same names and meaning as the shared ones.
#include "Core/Model/Selection.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Task.h"

#include <optional>

namespace tavrin::core::MaskOps {

/// Per pixel: replace N, add max(S, N), subtract min(S, 1 − N), intersect
/// min(S, N); the fills combine the same way.
inline TileGrid combineSync(const TileGrid& s, const TileGrid& n, SelectionMode mode)
{
    TileGrid result(TileFormat::r16Float, {combined(mode, s.fill()[0], n.fill()[0]), 0, 0, 0});
    TileCoordSet coords;
    for (const auto& [coord, ref] : s.tiles()) coords.insert(coord);
    for (const auto& [coord, ref] : n.tiles()) coords.insert(coord);
    for (const TileCoord& coord : coords) {
        checkCancellation();
        const PixelRect rect = coord.rect();
        MaskBuffer a = s.readMask(rect);
        const MaskBuffer b = n.readMask(rect);
        for (std::size_t i = 0; i < a.values.size(); ++i) a.values[i] = combined(mode, a.values[i], b.values[i]);
        result.setEntry(coord, result.tileRef(a, coord));
    }
    return result;
}

/// The smallest rectangle inside `clip` holding every pixel with coverage
/// above 0; none when there is none.
inline std::optional<PixelRect> exactBoundsSync(const TileGrid& grid, const PixelRect& clip)
{
    if (clip.isEmpty()) return std::nullopt;
    if (grid.fill()[0] > 0 || (grid.format() == TileFormat::rgba16Float && grid.fill()[3] > 0)) {
        const MaskBuffer m = grid.readMask(clip);
        std::int64_t left = clip.maxX(), right = clip.x - 1, top = clip.maxY(), bottom = clip.y - 1;
        for (std::int64_t y = 0; y < clip.height; ++y)
            for (std::int64_t x = 0; x < clip.width; ++x)
                if (m.values[std::size_t(y * clip.width + x)] > 0) {
                    left = std::min(left, clip.x + x);
                    right = std::max(right, clip.x + x);
                    top = std::min(top, clip.y + y);
                    bottom = std::max(bottom, clip.y + y);
                }
        if (right < left) return std::nullopt;
        return PixelRect(left, top, right - left + 1, bottom - top + 1);
    }
    return grid.clipped(clip).tightBounds();
}

} // namespace tavrin::core::MaskOps
