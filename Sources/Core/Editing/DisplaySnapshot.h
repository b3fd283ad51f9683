#pragma once
// An immutable capture of everything a composite of the visible document
// needs, made by the document session on the main thread and rendered from
// on any thread, at any display level. The document value shares its tiles,
// so a snapshot copies no pixels, and an edit that lands while a frame is
// rendered does not disturb it.
//
// Thread safety: a value; any number of threads may render from one snapshot
// at once (each call works on its own copy of the inputs; the caches inside
// lock themselves). Concurrent calls for one display tile need disjoint regions.
#include "Core/Compositing/Compositor.h"

#include <cstdint>
#include <vector>

namespace tavrin::core {

struct DisplaySnapshot {
    /// Pixels per side of a display tile.
    static constexpr std::int64_t tileSide = 256;
    /// The deepest display level.
    static constexpr int maxLevel = 4;

    CompositeInputs inputs;

    explicit DisplaySnapshot(CompositeInputs inputs) : inputs(std::move(inputs)) {}

    const CanvasInfo& canvas() const { return inputs.state.canvas; }

    /// Composites the part of `region` (level pixels) that lies in display
    /// tile `tile` and on the canvas at `level` (clamped into 0 … 4), and
    /// writes it as four half floats a pixel (r, g, b, a, premultiplied) into
    /// `into`: 256 × 256 pixels, rows of 2048 bytes. Pixels outside that part
    /// are left as they were.
    void renderRegionHalf(TileCoord tile, int level, const PixelRect& region, std::uint16_t* into) const;
    /// The whole display tile at level 0; outside the canvas transparent.
    std::vector<std::uint16_t> renderTileHalf(TileCoord tile) const { return renderTileHalf(tile, 0); }
    std::vector<std::uint16_t> renderTileHalf(TileCoord tile, int level) const;
    /// Reduces ahead of need the tiles of the visible layers under
    /// `documentRect` at `level`; answers how many were made (0 below level 1).
    int prewarm(int level, const PixelRect& documentRect) const;
};

} // namespace tavrin::core
