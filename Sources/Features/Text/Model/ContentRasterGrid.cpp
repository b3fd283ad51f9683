#include "Features/Text/Model/ContentRasterGrid.h"

#include "Core/IO/TileFactory.h"

#include <limits>
#include <span>
#include <vector>

namespace tavrin::text::ContentRaster {

namespace {
std::int64_t rasterGridTileFloor(std::int64_t v)
{
    const std::int64_t size = core::TileCoord::tileSize;
    return v >= 0 ? v / size : -((-v + size - 1) / size);
}
} // namespace

std::int64_t imageBytes(const core::PixelRect& region)
{
    if (region.isEmpty()) return 0;
    const std::int64_t size = core::TileCoord::tileSize;
    const std::int64_t columns = rasterGridTileFloor(region.x + region.width - 1) - rasterGridTileFloor(region.x) + 1;
    const std::int64_t rows = rasterGridTileFloor(region.y + region.height - 1) - rasterGridTileFloor(region.y) + 1;
    const std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    const std::int64_t tileBytes = size * size * 8;
    if (columns > limit / rows) return limit;
    const std::int64_t count = columns * rows;
    if (count > limit / tileBytes) return limit;
    return count * tileBytes;
}

core::TileGrid emptyGrid() { return core::EditContext::newGrid(core::TileFormat::rgba16Float, core::Float4{0, 0, 0, 0}); }

core::TileGrid tiles(const Raster& raster)
{
    const QImage& image = raster.image;
    const std::int64_t width = image.width(), height = image.height();
    const core::PixelRect rect(std::int64_t(raster.origin.x) * core::TileCoord::tileSize,
                               std::int64_t(raster.origin.y) * core::TileCoord::tileSize, width, height);
    const std::size_t rowHalves = std::size_t(width) * 4;
    if (image.bytesPerLine() == qsizetype(rowHalves * sizeof(std::uint16_t))) {
        const auto* halves = reinterpret_cast<const std::uint16_t*>(image.constBits());
        return core::writingHalf(emptyGrid(), std::span(halves, rowHalves * std::size_t(height)), rect);
    }
    std::vector<std::uint16_t> packed(rowHalves * std::size_t(height));
    for (std::int64_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint16_t*>(image.constScanLine(int(y)));
        std::copy(row, row + rowHalves, packed.begin() + std::ptrdiff_t(std::size_t(y) * rowHalves));
    }
    return core::writingHalf(emptyGrid(), packed, rect);
}

} // namespace tavrin::text::ContentRaster
