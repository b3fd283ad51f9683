#pragma once
// The stroke being drawn, as the display and the compositor see it: which
// tiles it touched, how often it changed each of them, and how to lay it over
// pixels or mask values at full resolution. The stroke engine fills one in
// and hands copies to the display; here it is only read.
//
// Thread safety: immutable once handed on; read from any thread.
#include "Core/Storage/Tiles.h"
#include "Core/Support/CopyOnWrite.h"
#include "Core/Support/Geometry.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

class StrokeOverlay {
public:
    /// The grid the stroke is drawn into.
    enum class Kind : std::uint8_t { pixels, mask, selection };

    virtual ~StrokeOverlay() = default;

    /// New for every stroke.
    std::uint64_t strokeID = 0;
    /// The layer whose grid the stroke is drawn into (unused for the selection).
    LayerID layerID;
    Kind kind = Kind::pixels;
    /// Coverage per touched tile, 256 × 256 values in 0 … 1, row-major; a tile
    /// without an entry has coverage 0. Copies share the tiles until the
    /// stroke writes one again, so the display's copy costs no pixels.
    std::unordered_map<TileCoord, CopyOnWrite<std::vector<float>>, TileCoordHash> coverage;
    /// Per tile a counter raised whenever the stroke changes that tile.
    std::unordered_map<TileCoord, std::uint64_t, TileCoordHash> versions;

    /// The version of a tile; 0 when none is listed.
    std::uint64_t version(TileCoord coord) const
    {
        const auto it = versions.find(coord);
        return it == versions.end() ? 0 : it->second;
    }

    /// Lays the stroke over the pixels of the buffer's rectangle. Cannot fail.
    virtual void apply(RGBABuffer& buffer) const = 0;
    /// Lays a mask or selection stroke over the values of the buffer's rectangle.
    virtual void apply(MaskBuffer& buffer) const = 0;
};

} // namespace tavrin::core
