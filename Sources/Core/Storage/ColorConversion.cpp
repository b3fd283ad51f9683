// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "Core/Storage/ColorConversion.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"

namespace tavrin::core::ColorConversion {

const TaskLocal<std::shared_ptr<std::atomic<std::int64_t>>> convertedTileProbe;

namespace {

ColorTransform transformBetween(const ColorSpace& from, const ColorSpace& to)
{
    std::optional<ColorTransform> t = ColorTransform::make(from, to);
    if (!t) throw EditError::unsupported("color conversion");
    return std::move(*t);
}

bool isZero(const Float4& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0; }

Float4 convertOne(const ColorTransform& t, const Float4& v)
{
    Float4 out;
    t.apply(v.data(), out.data(), 1, true);
    return out;
}

} // namespace

PixelBuffer<Float4> convertPixels(const PixelBuffer<Float4>& pixels, const ColorSpace& from, const ColorSpace& to)
{
    if (pixels.empty()) return pixels;
    const ColorTransform t = transformBetween(from, to);
    PixelBuffer<Float4> out = PixelBuffer<Float4>::uninitialized(pixels.size());
    t.apply(pixels.data()->data(), out.data()->data(), pixels.size(), true);
    return out;
}

TileGrid convertSync(const TileGrid& grid, const ColorProfile& from, const ColorProfile& to)
{
    if (grid.format() == TileFormat::r16Float || from == to) return grid;
    // Read on the calling thread: the tile steps run on pool threads outside the task.
    const std::stop_token stop = currentStopToken();
    const std::shared_ptr<std::atomic<std::int64_t>> probe = convertedTileProbe.get();
    checkCancellation();
    const ColorTransform t = transformBetween(from.colorSpace(), to.colorSpace());
    std::vector<std::pair<TileCoord, TileRef>> entries(grid.tiles().begin(), grid.tiles().end());
    const TileGrid empty(TileFormat::rgba16Float);
    // One tile buffer per worker, reused: fresh megabyte buffers would fault
    // in and clear their pages for every tile.
    tbb::enumerable_thread_specific<RGBABuffer> buffers;
    tbb::parallel_for(std::size_t(0), entries.size(), [&](std::size_t i) {
        // The first throw cancels the steps not yet started and is rethrown to the caller.
        if (stop.stop_requested()) throw CancellationError();
        auto& [coord, ref] = entries[i];
        if (ref.isSolid()) {
            ref = TileRef::solid(convertOne(t, ref.solidValue()));
            return;
        }
        RGBABuffer& pixels = buffers.local();
        grid.readRGBA(coord.rect(), pixels);
        t.apply(pixels.pixels.data()->data(), pixels.pixels.data()->data(), pixels.pixels.size(), true);
        // A tile that comes out all transparent stays so whatever the new fill.
        ref = empty.tileRef(pixels, coord).value_or(TileRef::solid({0, 0, 0, 0}));
        if (probe) probe->fetch_add(1, std::memory_order_relaxed);
    });
    checkCancellation();
    const Float4 fill = isZero(grid.fill()) ? Float4{0, 0, 0, 0} : convertOne(t, grid.fill());
    TileGrid result(TileFormat::rgba16Float, fill);
    TileMap tiles;
    for (auto& [coord, ref] : entries) tiles.insert_or_assign(coord, std::move(ref));
    result.setTiles(std::move(tiles));
    return result;
}

Task<TileGrid> convert(TileGrid grid, ColorProfile from, ColorProfile to)
{
    auto body = [grid = std::move(grid), from = std::move(from), to = std::move(to)] { return convertSync(grid, from, to); };
    co_return co_await runOffMain(std::move(body));
}

} // namespace tavrin::core::ColorConversion
