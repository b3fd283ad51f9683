#pragma once
// Helpers shared by the core's pixel code: checked buffer sizes, tile ranges,
// fresh buffers on huge pages. Not part of the grid's public interface.
#include "Core/Storage/Tiles.h"

#include <algorithm>
#include <cstdint>

namespace tavrin::core::tiledetail {

/// width × height of a non-empty rectangle (0 for an empty one); throws Error
/// when the pixels could not be held in memory at `bytesPerPixel` each.
std::size_t checkedPixelCount(const PixelRect& rect, std::size_t bytesPerPixel);
/// Throws Error unless `length` is the rectangle's pixel count.
void checkBufferLength(const PixelRect& rect, std::size_t length, std::size_t bytesPerPixel);

/// Inclusive tile columns c0 … c1 and rows r0 … r1 touched by a rectangle,
/// clamped into the 32-bit lattice.
struct TileRange {
    std::int64_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    bool empty = true;
};
TileRange tileRange(const PixelRect& rect);

/// Asks the system to back the whole 2 MiB pages inside [data, data + bytes)
/// with huge pages; a no-op for small ranges.
void adviseHugePages(void* data, std::size_t bytes);

/// Resizes an empty vector to `count` zeroed elements. A large one is first
/// advised onto huge pages, so that zeroing it faults once per 2 MiB instead of
/// once per 4 KiB.
template <typename T>
void resizeFresh(std::vector<T>& v, std::size_t count)
{
    v.reserve(count);
    adviseHugePages(v.data(), count * sizeof(T));
    v.resize(count);
}

/// The value in all four lanes.
inline Float4 splat(float v) { return {v, v, v, v}; }

/// Lane-by-lane equality (so 0 equals -0 and NaN equals nothing).
inline bool lanesEqual(const Float4& a, const Float4& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

/// The value as four halves in one word (a mask value repeated four times).
std::uint64_t halfWord(const Float4& value, TileFormat format);

/// Calls run(entry, tileX, tileY, y, x0, x1) for every pixel row of tile row
/// `row` inside `rect`, left to right; `entry` is null where there is none.
template <typename Run>
void forEachRunInRow(const TileMap& tiles, const PixelRect& rect, const TileRange& range, std::int64_t row, Run&& run)
{
    constexpr std::int64_t kSize = Tile::size;
    const std::int64_t tileY = row * kSize;
    const std::int64_t y0 = std::max(rect.y, tileY), y1 = std::min(rect.maxY(), tileY + kSize);
    if (y0 >= y1) return;
    const std::int64_t columns = range.c1 - range.c0 + 1;
    // Look every entry of the row up once, not once per pixel row.
    const TileRef* small[64];
    std::vector<const TileRef*> large;
    const TileRef** entries = small;
    if (columns > 64) {
        large.resize(std::size_t(columns));
        entries = large.data();
    }
    for (std::int64_t c = 0; c < columns; ++c) {
        entries[c] = tiles.get(TileCoord(std::int32_t(range.c0 + c), std::int32_t(row)));
    }
    for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t c = 0; c < columns; ++c) {
            const std::int64_t tileX = (range.c0 + c) * kSize;
            const std::int64_t x0 = std::max(rect.x, tileX), x1 = std::min(rect.maxX(), tileX + kSize);
            if (x0 < x1) run(entries[c], tileX, tileY, y, x0, x1);
        }
    }
}

} // namespace tavrin::core::tiledetail
