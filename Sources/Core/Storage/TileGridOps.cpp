// Operations on a tile grid as a whole: clipping, moving, bounds, content
// tests, change detection and one-colour grids.

// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/parallel_for.h>

#include "Core/Color/Color.h"
#include "Core/Storage/Internal/TileGridDetail.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Error.h"

#include <limits>
#include <string>

namespace tavrin::core {

using namespace tiledetail;

namespace {


// A half above zero: positive, not zero, not NaN (+infinity counts).
inline bool halfAboveZero(std::uint16_t h) { return h >= 1 && h <= 0x7C00u; }

} // namespace

TileGrid TileGrid::clipped(const PixelRect& rect) const
{
    TileGrid result(format_, fill_);
    std::vector<std::pair<TileCoord, PixelRect>> partial;
    for (const auto& [coord, ref] : tiles_) {
        const PixelRect tileRect = coord.rect();
        if (tileRect.x >= rect.x && tileRect.y >= rect.y && tileRect.maxX() <= rect.maxX() && tileRect.maxY() <= rect.maxY())
            result.tiles_.emplace(coord, ref);
        else if (const auto overlap = tileRect.intersection(rect))
            partial.emplace_back(coord, *overlap);
    }
    // The kept part of a straddling tile is written back over the fill, so
    // what lies outside the clip comes out as the fill. The new grid has no
    // entry there yet, so each tile is built in place instead of copying the
    // whole grid once per straddling tile.
    for (const auto& [coord, overlap] : partial)
        result.setEntry(coord, result.tileRef(readRGBA(overlap), coord));
    return result;
}

TileGrid TileGrid::translated(std::int64_t dx, std::int64_t dy) const
{
    if (dx == 0 && dy == 0) return *this;
    if ((dx & 0xFF) == 0 && (dy & 0xFF) == 0) {
        TileGrid result(format_, fill_);
        result.tiles_.reserve(tiles_.size());
        for (const auto& [coord, ref] : tiles_)
            result.tiles_.insert_or_assign(
                TileCoord::clamped(std::int64_t(coord.x) + dx / Tile::size, std::int64_t(coord.y) + dy / Tile::size), ref);
        return result;
    }
    // Build only the tiles the moved content lands on, each from the 256 × 256
    // pixels that move onto it. Reading the occupied bounds as one buffer would
    // need memory for every pixel between far-apart pieces of content (two
    // strokes in opposite corners of a large canvas), which a machine may not have.
    // Every pixel outside the moved content reads as the fill either way.
    TileCoordSet targets;
    for (const auto& [coord, ref] : tiles_) {
        if (ref.isSolid() && lanesEqual(ref.solidValue(), fill_)) continue;
        const TileRange range = tileRange(coord.rect().offsetBy(dx, dy));
        for (std::int64_t r = range.r0; r <= range.r1; ++r)
            for (std::int64_t c = range.c0; c <= range.c1; ++c) targets.insert(TileCoord(std::int32_t(c), std::int32_t(r)));
    }
    TileGrid result(format_, fill_);
    if (targets.empty()) return result;

    const std::vector<TileCoord> order(targets.begin(), targets.end());
    std::vector<std::optional<TileRef>> refs(order.size());
    const std::int64_t backX = saturatingSub(0, dx), backY = saturatingSub(0, dy);
    auto build = [&](std::size_t i) {
        const PixelRect target = order[i].rect();
        RGBABuffer piece = readRGBA(target.offsetBy(backX, backY));
        piece.rect = target;
        refs[i] = result.tileRef(piece, order[i]);
    };
    if (order.size() > 1)
        tbb::parallel_for(std::size_t(0), order.size(), build);
    else
        build(0);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (refs[i]) result.tiles_.emplace(order[i], std::move(*refs[i]));
    return result;
}

std::optional<PixelRect> TileGrid::occupiedBounds() const
{
    std::optional<PixelRect> bounds;
    for (const auto& [coord, ref] : tiles_) {
        if (ref.isSolid() && lanesEqual(ref.solidValue(), fill_)) continue;
        bounds = bounds ? bounds->united(coord.rect()) : coord.rect();
    }
    return bounds;
}

std::optional<PixelRect> TileGrid::tightBounds() const
{
    const std::optional<PixelRect> b = occupiedBounds();
    if (!b) return std::nullopt;
    std::int64_t top = b->y;
    while (top < b->maxY() && !hasContent(PixelRect(b->x, top, b->width, 1))) ++top;
    if (top == b->maxY()) return std::nullopt;
    std::int64_t bottom = b->maxY() - 1;
    while (bottom > top && !hasContent(PixelRect(b->x, bottom, b->width, 1))) --bottom;
    std::int64_t left = b->x;
    while (left < b->maxX() - 1 && !hasContent(PixelRect(left, b->y, 1, b->height))) ++left;
    std::int64_t right = b->maxX() - 1;
    while (right > left && !hasContent(PixelRect(right, b->y, 1, b->height))) --right;
    return PixelRect(left, top, right - left + 1, bottom - top + 1);
}

bool TileGrid::hasContent(const PixelRect& rect) const
{
    if (rect.isEmpty()) return false;
    const TileRange range = tileRange(rect);
    const bool isMask = format_ == TileFormat::r16Float;
    const std::size_t lane = isMask ? 0 : 3;
    const std::size_t channels = std::size_t(channelCount(format_));

    // Gather the entries inside the rectangle from whichever is smaller: the
    // rectangle's tiles or the grid's entries.
    const auto columns = std::uint64_t(range.c1 - range.c0 + 1), rows = std::uint64_t(range.r1 - range.r0 + 1);
    const unsigned __int128 tileCount = (unsigned __int128)columns * rows;
    std::vector<std::pair<TileCoord, const TileRef*>> inside;
    if (tileCount <= tiles_.size()) {
        for (std::int64_t r = range.r0; r <= range.r1; ++r)
            for (std::int64_t c = range.c0; c <= range.c1; ++c)
                if (const TileRef* ref = find(TileCoord(std::int32_t(c), std::int32_t(r))))
                    inside.emplace_back(TileCoord(std::int32_t(c), std::int32_t(r)), ref);
    } else {
        for (const auto& [coord, ref] : tiles_)
            if (coord.x >= range.c0 && coord.x <= range.c1 && coord.y >= range.r0 && coord.y <= range.r1)
                inside.emplace_back(coord, &ref);
    }
    if (inside.size() < tileCount && fill_[lane] > 0) return true;

    for (const auto& [coord, ref] : inside) {
        if (ref->isSolid()) {
            if (ref->solidValue()[lane] > 0) return true;
            continue;
        }
        const PixelRect tileRect = coord.rect();
        const std::optional<PixelRect> overlap = tileRect.intersection(rect);
        if (!overlap) continue;
        const std::uint16_t* data = ref->sharedTile()->data();
        for (std::int64_t y = overlap->y; y < overlap->maxY(); ++y) {
            const std::uint16_t* src =
                data + std::size_t((y - tileRect.y) * Tile::size + (overlap->x - tileRect.x)) * channels + lane;
            bool any = false;
            for (std::int64_t i = 0; i < overlap->width; ++i) any |= halfAboveZero(src[std::size_t(i) * channels]);
            if (any) return true;
        }
    }
    return false;
}

TileCoordSet TileGrid::changedTiles(const TileGrid& other) const
{
    TileCoordSet changed;
    if (format_ != other.format_ || !lanesEqual(fill_, other.fill_)) {
        for (const auto& entry : tiles_) changed.insert(entry.first);
        for (const auto& entry : other.tiles_) changed.insert(entry.first);
        return changed;
    }
    for (const auto& [coord, ref] : tiles_) {
        const TileRef* theirs = other.find(coord);
        if (!theirs || !ref.sameRef(*theirs)) changed.insert(coord);
    }
    for (const auto& entry : other.tiles_)
        if (!find(entry.first)) changed.insert(entry.first);
    return changed;
}

TileGrid TileGrid::filled(const RGBAColor& color, const PixelRect& rect)
{
    const std::array<float, 4> premultiplied = color.premultiplied();
    const Float4 p{premultiplied[0], premultiplied[1], premultiplied[2], premultiplied[3]};
    TileGrid grid(TileFormat::rgba16Float);
    if (rect.isEmpty()) return grid;
    const TileRange range = tileRange(rect);
    const auto columns = std::uint64_t(range.c1 - range.c0 + 1), rows = std::uint64_t(range.r1 - range.r0 + 1);
    // One entry per tile: a rectangle far beyond the document limits would
    // ask for more entries than any machine holds.
    if ((unsigned __int128)columns * rows > (std::uint64_t(1) << 32))
        throw Error("A pixel rectangle of " + std::to_string(rect.width) + " × " + std::to_string(rect.height)
                    + " pixels is too large to fill.");
    for (std::int64_t r = range.r0; r <= range.r1; ++r) {
        for (std::int64_t c = range.c0; c <= range.c1; ++c) {
            const TileCoord coord{std::int32_t(c), std::int32_t(r)};
            const PixelRect tileRect = coord.rect();
            const std::optional<PixelRect> overlap = tileRect.intersection(rect);
            if (!overlap) continue;
            if (*overlap == tileRect) {
                grid.tiles_.insert_or_assign(coord, TileRef::solid(p));
                continue;
            }
            const RGBABuffer piece{*overlap, PixelBuffer<Float4>(std::size_t(overlap->width * overlap->height), p)};
            grid.setEntry(coord, grid.tileRef(piece, coord));
        }
    }
    return grid;
}

} // namespace tavrin::core
