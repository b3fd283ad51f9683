#pragma once
// Engine images that read a tile grid lazily: nothing is copied when the image
// is made; the engine asks for the patches a rendering needs and the provider
// copies them out of the grid.
//
// Both providers hold the grid as a value of their own. Its tiles are never
// changed in place, so later edits do not reach an image already made, and the
// engine may call a provider on several threads at once without a lock.
#include "Core/Imaging/Image.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/Geometry.h"
#include "Core/Storage/Tiles.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tavrin::core {

/// Serves a rectangle of a grid at full resolution.
///
/// Thread safety: immutable after construction, share freely.
class GridImageProvider {
public:
    /// `region` of `grid` as an engine image placed where the region lies on a
    /// canvas `canvasHeight` high: its extent is (region.x, canvasHeight −
    /// (region.y + region.height), width, height) in engine space (y up). The
    /// empty image for a region with a side below 1. The image keeps the
    /// provider alive.
    static Image image(const TileGrid& grid, const PixelRect& region, std::int64_t canvasHeight);

    GridImageProvider(TileGrid grid, const PixelRect& region);

    const TileGrid& grid() const { return grid_; }
    const PixelRect& region() const { return region_; }

    /// Copies the patch at (x, y) of size width × height, relative to the
    /// region's top-left corner (y down), into `data` as rows of four halves
    /// per pixel (r, g, b, a) `bytesPerRow` apart: the grid's fill where it has
    /// no tile, a one-channel grid as (m, m, m, 1).
    void provideImageData(void* data, std::ptrdiff_t bytesPerRow, std::int64_t x, std::int64_t y,
                          std::int64_t width, std::int64_t height) const;

private:
    TileGrid grid_;
    PixelRect region_;
};

/// Serves a rectangle of a grid at a level of detail, read through a pyramid
/// cache that it keeps alive.
///
/// Thread safety: immutable after construction, share freely.
class LevelGridImageProvider {
public:
    /// `region` (level pixels) of `grid` at `level` as an engine image on a
    /// level canvas `levelCanvasHeight` high (see LevelGeometry::canvasHeight);
    /// placed like GridImageProvider::image. The empty image for a region with
    /// a side below 1. Without a cache the image reads through one of its own.
    static Image image(const TileGrid& grid, const PixelRect& region, int level, std::int64_t levelCanvasHeight,
                       std::shared_ptr<TilePyramidCache> cache = nullptr);

    /// Without a cache the provider reads through one of its own.
    LevelGridImageProvider(TileGrid grid, const PixelRect& region, int level,
                           std::shared_ptr<TilePyramidCache> cache = nullptr);

    const TileGrid& grid() const { return grid_; }
    const PixelRect& region() const { return region_; }
    int level() const { return level_; }

    /// Copies the patch at (x, y) of size width × height, relative to the
    /// region's top-left corner (y down), into `data` as rows of four 32-bit
    /// floats per pixel `bytesPerRow` apart; a one-channel grid as (m, m, m, 1).
    void provideImageData(void* data, std::ptrdiff_t bytesPerRow, std::int64_t x, std::int64_t y,
                          std::int64_t width, std::int64_t height) const;

private:
    TileGrid grid_;
    PixelRect region_;
    int level_;
    std::shared_ptr<TilePyramidCache> cache_;
};

} // namespace tavrin::core
