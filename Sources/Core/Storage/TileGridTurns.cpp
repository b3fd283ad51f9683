// Quarter turns and mirrors of a tile grid, made by moving whole tiles and
// turning the pixels inside them instead of sampling.

// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/parallel_for.h>

#include "Core/Storage/TileGridTurns.h"

#include "Core/Storage/Internal/TileGridDetail.h"
#include "Core/Support/Error.h"

#include <cstdlib>
#include <cstring>

namespace tavrin::core {

using namespace tiledetail;

namespace {

/// A pixel map X = a·x + c·y + tx, Y = b·x + d·y + ty whose matrix is a quarter turn or mirror.
struct OrthogonalPixelMap {
    int a, b, c, d;
    std::int64_t tx, ty;

    /// The pixels `r` lands on.
    PixelRect image(const PixelRect& r) const
    {
        const std::int64_t x0 = r.x, y0 = r.y, x1 = r.maxX() - 1, y1 = r.maxY() - 1;
        const std::int64_t X0 = a * x0 + c * y0 + tx, X1 = a * x1 + c * y1 + tx;
        const std::int64_t Y0 = b * x0 + d * y0 + ty, Y1 = b * x1 + d * y1 + ty;
        return PixelRect(std::min(X0, X1), std::min(Y0, Y1), std::abs(X1 - X0) + 1, std::abs(Y1 - Y0) + 1);
    }
    /// The map back: the matrix of a signed permutation is inverted by its transpose.
    OrthogonalPixelMap inverse() const { return {a, c, b, d, -(a * tx + b * ty), -(c * tx + d * ty)}; }
};

/// One source tile under a result tile: its pixels, or one value for all of them.
struct OrthogonalSourceSlot {
    const std::uint16_t* data = nullptr;
    std::uint16_t value[4] = {0, 0, 0, 0};
};

/// Fills a result tile from the 2 × 2 source slots under it, in 32-pixel
/// blocks so that a quarter turn's column walk stays in cache. A block whose
/// source lies in one tile (every block when the turn keeps tiles aligned)
/// copies with one pointer stepping through that tile.
template <int Channels>
void gatherOrthogonalTile(std::uint16_t* out, const PixelRect& dest, const OrthogonalPixelMap& back,
                          const OrthogonalSourceSlot (&slots)[4], std::int64_t c0, std::int64_t r0)
{
    constexpr int kBlock = 32;
    const std::ptrdiff_t step = std::ptrdiff_t(back.a + back.b * Tile::size) * Channels;
    for (int by = 0; by < Tile::size; by += kBlock)
        for (int bx = 0; bx < Tile::size; bx += kBlock) {
            const PixelRect block(dest.x + bx, dest.y + by, kBlock, kBlock);
            const PixelRect source = back.image(block);
            const std::int64_t col = floorDiv(source.x, Tile::size), row = floorDiv(source.y, Tile::size);
            const bool oneTile =
                col == floorDiv(source.maxX() - 1, Tile::size) && row == floorDiv(source.maxY() - 1, Tile::size);
            for (int y = by; y < by + kBlock; ++y) {
                const std::int64_t X = block.x, Y = dest.y + y;
                std::int64_t sx = back.a * X + back.c * Y + back.tx;
                std::int64_t sy = back.b * X + back.d * Y + back.ty;
                std::uint16_t* o = out + (std::size_t(y) * Tile::size + std::size_t(bx)) * Channels;
                if (oneTile) {
                    const OrthogonalSourceSlot& slot = slots[(row - r0) * 2 + (col - c0)];
                    if (!slot.data) {
                        for (int x = 0; x < kBlock; ++x, o += Channels) std::memcpy(o, slot.value, Channels * 2);
                        continue;
                    }
                    const std::uint16_t* p = slot.data + std::size_t(((sy & 0xFF) << 8) | (sx & 0xFF)) * Channels;
                    for (int x = 0; x < kBlock; ++x, o += Channels, p += step) std::memcpy(o, p, Channels * 2);
                    continue;
                }
                for (int x = 0; x < kBlock; ++x, sx += back.a, sy += back.b, o += Channels) {
                    const OrthogonalSourceSlot& slot = slots[((sy >> 8) - r0) * 2 + ((sx >> 8) - c0)];
                    const std::uint16_t* p =
                        slot.data ? slot.data + std::size_t(((sy & 0xFF) << 8) | (sx & 0xFF)) * Channels : slot.value;
                    std::memcpy(o, p, Channels * 2);
                }
            }
        }
}

} // namespace

TileGrid orthogonallyMapped(const TileGrid& grid, int a, int b, int c, int d, std::int64_t tx, std::int64_t ty)
{
    const TileFormat format = grid.format();
    const Float4 fill = grid.fill();
    auto unit = [](int v) { return v >= -1 && v <= 1; };
    if (!unit(a) || !unit(b) || !unit(c) || !unit(d) || a * b + c * d != 0 || std::abs(a * d - b * c) != 1)
        throw Error("The matrix is not a quarter turn or mirror.");
    const OrthogonalPixelMap forward{a, b, c, d, tx, ty};
    const OrthogonalPixelMap back = forward.inverse();

    TileCoordSet targets;
    for (const auto& [coord, ref] : grid.tiles()) {
        if (ref.isSolid() && lanesEqual(ref.solidValue(), fill)) continue;
        const TileRange range = tileRange(forward.image(coord.rect()));
        for (std::int64_t r = range.r0; r <= range.r1; ++r)
            for (std::int64_t col = range.c0; col <= range.c1; ++col) targets.insert(TileCoord::clamped(col, r));
    }
    TileGrid result(format, fill);
    if (targets.empty()) return result;

    const std::vector<TileCoord> order(targets.begin(), targets.end());
    std::vector<std::optional<TileRef>> refs(order.size());
    auto build = [&](std::size_t i) {
        const PixelRect dest = order[i].rect();
        const TileRange range = tileRange(back.image(dest));
        OrthogonalSourceSlot slots[4];
        bool uniform = true;
        Float4 uniformValue = fill;
        for (std::int64_t r = range.r0; r <= range.r1; ++r)
            for (std::int64_t col = range.c0; col <= range.c1; ++col) {
                OrthogonalSourceSlot& slot = slots[(r - range.r0) * 2 + (col - range.c0)];
                const TileRef* entry = grid.tiles().get(TileCoord::clamped(col, r));
                if (entry && entry->isTile()) {
                    slot.data = entry->sharedTile()->data();
                    uniform = false;
                    continue;
                }
                const Float4 value = entry ? entry->solidValue() : fill;
                const std::uint64_t word = halfWord(value, format);
                std::memcpy(slot.value, &word, sizeof word);
                if (r == range.r0 && col == range.c0)
                    uniformValue = value;
                else if (!lanesEqual(value, uniformValue))
                    uniform = false;
            }
        if (uniform) {
            if (!lanesEqual(uniformValue, fill)) refs[i] = TileRef::solid(uniformValue);
            return;
        }
        auto tile = std::make_shared<Tile>(TileID::make(), format);
        if (format == TileFormat::r16Float)
            gatherOrthogonalTile<1>(tile->mutableData(), dest, back, slots, range.c0, range.r0);
        else
            gatherOrthogonalTile<4>(tile->mutableData(), dest, back, slots, range.c0, range.r0);
        refs[i] = TileGrid::simplified(std::move(tile), fill);
    };
    tbb::parallel_for(std::size_t(0), order.size(), build);
    for (std::size_t i = 0; i < order.size(); ++i)
        if (refs[i]) result.setEntry(order[i], std::move(*refs[i]));
    return result;
}

} // namespace tavrin::core
