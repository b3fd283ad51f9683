#include "Core/Compositing/Internal/GridImageProvider.h"

#include "Core/Support/Half.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tavrin::core {

namespace {

// Scratch halves per patch handed from a provider to the engine (at least one
// row), so that a large request never needs a scratch buffer of its full size.
constexpr std::int64_t kScratchHalves = std::int64_t(1) << 18;

// Where a document region of a canvas `canvasHeight` high lies in engine space.
PixelRect engineExtent(const PixelRect& region, std::int64_t canvasHeight)
{
    return {region.x, saturatingSub(canvasHeight, saturatingAdd(region.y, region.height)), region.width,
            region.height};
}

// The engine asks for engine rectangles (y up) inside the extent; a provider
// takes patches relative to the region's top-left corner (y down). Both keep
// rows top row first, so only the origin changes.
struct Patch {
    std::int64_t x, y;
};
Patch patchOrigin(const PixelRect& extent, const PixelRect& requested)
{
    return {requested.x - extent.x, extent.maxY() - requested.maxY()};
}

} // namespace

// ------------------------------------------------------------------ GridImageProvider

Image GridImageProvider::image(const TileGrid& grid, const PixelRect& region, std::int64_t canvasHeight)
{
    if (region.width < 1 || region.height < 1) return Image::empty();
    auto provider = std::make_shared<const GridImageProvider>(grid, region);
    const PixelRect extent = engineExtent(region, canvasHeight);
    return Image::fromProvider(extent, [provider, extent](const PixelRect& requested, float* out, std::int64_t stride) {
        if (requested.isEmpty() || !out) return;
        const Patch origin = patchOrigin(extent, requested);
        const std::size_t rowValues = std::size_t(requested.width) * 4;
        const std::int64_t rowsPerPatch
            = std::clamp<std::int64_t>(kScratchHalves / std::int64_t(rowValues), 1, requested.height);
        std::vector<std::uint16_t> halves(rowValues * std::size_t(rowsPerPatch));
        for (std::int64_t row = 0; row < requested.height; row += rowsPerPatch) {
            const std::int64_t rows = std::min(rowsPerPatch, requested.height - row);
            provider->provideImageData(halves.data(), std::ptrdiff_t(rowValues * 2), origin.x, origin.y + row,
                                       requested.width, rows);
            for (std::int64_t r = 0; r < rows; ++r)
                Half::toFloat(halves.data() + std::size_t(r) * rowValues, out + (row + r) * stride, rowValues);
        }
    });
}

GridImageProvider::GridImageProvider(TileGrid grid, const PixelRect& region) : grid_(std::move(grid)), region_(region)
{
}

void GridImageProvider::provideImageData(void* data, std::ptrdiff_t bytesPerRow, std::int64_t x, std::int64_t y,
                                         std::int64_t width, std::int64_t height) const
{
    if (!data || width < 1 || height < 1) return;
    const PixelRect rect(saturatingAdd(region_.x, x), saturatingAdd(region_.y, y), width, height);
    grid_.copyHalfRGBA(rect, data, bytesPerRow);
}

// ------------------------------------------------------------------ LevelGridImageProvider

Image LevelGridImageProvider::image(const TileGrid& grid, const PixelRect& region, int level,
                                    std::int64_t levelCanvasHeight, std::shared_ptr<TilePyramidCache> cache)
{
    if (region.width < 1 || region.height < 1) return Image::empty();
    if (!cache) cache = std::make_shared<TilePyramidCache>(TilePyramidCache::defaultBudget());
    auto provider = std::make_shared<const LevelGridImageProvider>(grid, region, level, std::move(cache));
    const PixelRect extent = engineExtent(region, levelCanvasHeight);
    return Image::fromProvider(extent, [provider, extent](const PixelRect& requested, float* out, std::int64_t stride) {
        if (requested.isEmpty() || !out) return;
        const Patch origin = patchOrigin(extent, requested);
        provider->provideImageData(out, std::ptrdiff_t(stride) * std::ptrdiff_t(sizeof(float)), origin.x, origin.y,
                                   requested.width, requested.height);
    });
}

LevelGridImageProvider::LevelGridImageProvider(TileGrid grid, const PixelRect& region, int level,
                                               std::shared_ptr<TilePyramidCache> cache)
    : grid_(std::move(grid)), region_(region), level_(level),
      cache_(cache ? std::move(cache) : std::make_shared<TilePyramidCache>(TilePyramidCache::defaultBudget()))
{
}

void LevelGridImageProvider::provideImageData(void* data, std::ptrdiff_t bytesPerRow, std::int64_t x, std::int64_t y,
                                              std::int64_t width, std::int64_t height) const
{
    if (!data || width < 1 || height < 1) return;
    const bool isMask = grid_.format() == TileFormat::r16Float;
    auto* const base = static_cast<unsigned char*>(data);
    // Read a band of rows at a time, so that a large patch never needs a second
    // buffer of its full size.
    constexpr std::int64_t band = Tile::size;
    for (std::int64_t row = 0; row < height; row += band) {
        const std::int64_t rows = std::min(band, height - row);
        const PixelRect rect(saturatingAdd(region_.x, x), saturatingAdd(region_.y, saturatingAdd(y, row)), width,
                             rows);
        RGBABuffer pixels = readRGBA(grid_, rect, level_, *cache_);
        if (isMask)
            for (Float4& p : pixels.pixels) p[3] = 1.0f;
        for (std::int64_t r = 0; r < rows; ++r)
            std::memcpy(base + (row + r) * bytesPerRow, pixels.pixels.data() + r * width,
                        std::size_t(width) * sizeof(Float4));
    }
}

} // namespace tavrin::core
