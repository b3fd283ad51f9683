#pragma once
// The compositor's row readers: layer pixels and mask weights handed out one
// row at a time, straight from a grid's tiles (or their reductions at a level)
// or from a buffer already made, so plain layers are blended without a
// layer-sized intermediate. For the compositor's own files.
//
// Thread safety: one reader per thread; the grids and buffers they read are
// immutable.
#include "Core/Storage/TilePyramid.h"
#include "Core/Storage/Tiles.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin::core {

struct CompositeInputs;
struct LayerNode;

namespace compositor_detail {

/// width × height of a non-empty rectangle; throws Error when its pixels
/// could not be held in memory.
std::size_t checkedPixelCount(const PixelRect& rect);

/// Rows of `rect` (level pixels) of a grid at a level.
class GridRows {
public:
    /// Reductions at levels above 0 come from `cache`, which must outlive the reader.
    GridRows(const TileGrid& grid, const PixelRect& rect, int level, TilePyramidCache& cache);

    /// Every pixel of the rectangle has alpha (colour grid) or value (mask
    /// grid) ≤ 0, judged from the grid's entries without reading pixels.
    bool isClear() const;
    std::int64_t width() const { return rect_.width; }
    /// Row y as four floats per pixel; a mask grid as (m, m, m, m).
    void rgbaRow(std::int64_t y, float* out);
    /// Row y as one float per pixel: a mask value, or a colour grid's alpha.
    void valueRow(std::int64_t y, float* out);

private:
    struct Segment {
        std::int64_t x0 = 0, x1 = 0;    // level pixels, inside the rectangle
        std::int64_t originX = 0;       // level x of the segment's tile
        const std::uint16_t* data = nullptr;
        Float4 value{};                 // for solid and missing entries
    };
    void prepare(std::int64_t tileRow);

    const TileGrid* grid_;
    TilePyramidCache* cache_;
    PixelRect rect_;
    int level_;
    std::int64_t side_;
    int channels_;
    std::int64_t preparedRow_;
    std::vector<Segment> segments_;
    std::vector<std::shared_ptr<const PyramidEntry>> keep_;
};

/// A layer's premultiplied pixels, from a grid or a buffer; or none.
class ContentRows {
public:
    ContentRows() = default;
    explicit ContentRows(GridRows grid) : grid_(std::move(grid)) {}
    explicit ContentRows(RGBABuffer buffer) : buffer_(std::move(buffer)) {}

    bool exists() const { return grid_ || buffer_; }
    /// Every pixel has alpha ≤ 0 (cheap for grids; buffers are not scanned).
    bool isClear() const { return grid_ && grid_->isClear(); }
    /// Row y (four floats per pixel), in `scratch` or in the buffer itself.
    const float* row(std::int64_t y, float* scratch);
    /// All rows as one buffer of `rect`.
    RGBABuffer materialize(const PixelRect& rect) &&;

private:
    std::optional<GridRows> grid_;
    std::optional<RGBABuffer> buffer_;
};

/// A layer's mask weights, from a grid (with its density) or a buffer; or none.
class WeightRows {
public:
    WeightRows() = default;
    WeightRows(GridRows grid, float density) : grid_(std::move(grid)), density_(density) {}
    explicit WeightRows(MaskBuffer buffer) : buffer_(std::move(buffer)) {}

    bool exists() const { return grid_ || buffer_; }
    const float* row(std::int64_t y, float* scratch);
    MaskBuffer materialize(const PixelRect& rect) &&;

private:
    std::optional<GridRows> grid_;
    float density_ = 1;
    std::optional<MaskBuffer> buffer_;
};

} // namespace compositor_detail

namespace Compositor {
/// A transparent buffer of `rect` (no pixels for an empty one).
RGBABuffer transparentBuffer(const PixelRect& rect);
compositor_detail::ContentRows contentRows(const LayerNode& node, const PixelRect& rect, const CompositeInputs& inputs);
compositor_detail::WeightRows weightRows(const LayerNode& node, const PixelRect& rect, const CompositeInputs& inputs);
} // namespace Compositor

} // namespace tavrin::core
