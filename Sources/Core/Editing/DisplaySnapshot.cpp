#include "Core/Editing/DisplaySnapshot.h"

#include "Core/Storage/LevelGeometry.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/Half.h"

#include <algorithm>

namespace tavrin::core {

void DisplaySnapshot::renderRegionHalf(TileCoord tile, int level, const PixelRect& region, std::uint16_t* into) const
{
    if (!into) return;
    const PixelRect tileRect(tile.x * tileSide, tile.y * tileSide, tileSide, tileSide);
    const auto inTile = tileRect.intersection(region);
    if (!inTile) return;
    const int clamped = std::clamp(level, 0, maxLevel);
    const PixelRect canvasRect = LevelGeometry::levelRect(
        PixelRect(0, 0, canvas().size.width, canvas().size.height), clamped);
    const auto r = canvasRect.intersection(*inTile);
    if (!r) return;
    CompositeInputs copy = inputs;
    copy.level = clamped;
    const RGBABuffer b = Compositor::composite(copy, CompositeSource::visible(), *r, Threading::single);
    for (std::int64_t i = 0; i < r->height; ++i) {
        const Float4* row = b.pixels.data() + std::size_t(i * r->width);
        std::uint16_t* out = into + std::size_t(((r->y + i - tileRect.y) * tileSide + (r->x - tileRect.x)) * 4);
        Half::fromFloat(reinterpret_cast<const float*>(row), out, std::size_t(r->width) * 4);
    }
}

std::vector<std::uint16_t> DisplaySnapshot::renderTileHalf(TileCoord tile, int level) const
{
    std::vector<std::uint16_t> out(std::size_t(tileSide * tileSide * 4), 0);
    renderRegionHalf(tile, level, PixelRect(tile.x * tileSide, tile.y * tileSide, tileSide, tileSide), out.data());
    return out;
}

int DisplaySnapshot::prewarm(int level, const PixelRect& documentRect) const
{
    if (level < 1) return 0;
    std::vector<TileGrid> grids;
    const DocumentState& state = inputs.state;
    for (const LayerNode& node : state.allNodes()) {
        if (!state.isEffectivelyVisible(node.id)) continue;
        const auto it = state.pixels.find(node.id);
        if (it == state.pixels.end()) continue;
        if (it->second.color) grids.push_back(*it->second.color);
        if (it->second.mask) grids.push_back(*it->second.mask);
    }
    TilePyramidCache& cache = inputs.pyramidCache ? *inputs.pyramidCache : TilePyramidCache::shared();
    return cache.prewarm(grids, documentRect, level);
}

} // namespace tavrin::core
