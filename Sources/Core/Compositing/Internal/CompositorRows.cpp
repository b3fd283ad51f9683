#include "Core/Compositing/Internal/CompositorRows.h"

#include "Core/Storage/Internal/TileGridDetail.h"

#include "Core/Support/Error.h"
#include "Core/Support/Half.h"
#include "Core/Support/SystemInfo.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tavrin::core::compositor_detail {

namespace {
constexpr std::int64_t kTile = Tile::size;
inline Float4 splat(float v) { return {v, v, v, v}; }
} // namespace

std::size_t checkedPixelCount(const PixelRect& rect) { return tiledetail::checkedPixelCount(rect, sizeof(Float4)); }

// ------------------------------------------------------------ grid rows

GridRows::GridRows(const TileGrid& grid, const PixelRect& rect, int level, TilePyramidCache& cache)
    : grid_(&grid), cache_(&cache), rect_(rect), level_(std::max(level, 0)),
      side_(level_ <= 8 ? kTile >> level_ : 0), channels_(channelCount(grid.format())),
      preparedRow_(std::numeric_limits<std::int64_t>::min())
{
}

void GridRows::prepare(std::int64_t tileRow)
{
    segments_.clear();
    keep_.clear();
    preparedRow_ = tileRow;
    const std::int64_t c0 = floorDiv(rect_.x, side_), c1 = floorDiv(rect_.maxX() - 1, side_);
    const TileMap& tiles = grid_->tiles();
    for (std::int64_t c = c0; c <= c1; ++c) {
        Segment s;
        s.originX = c * side_;
        s.x0 = std::max(rect_.x, s.originX);
        s.x1 = std::min(rect_.maxX(), s.originX + side_);
        s.value = grid_->fill();
        const auto it = tiles.empty() ? tiles.end() : tiles.find(TileCoord::clamped(c, tileRow));
        if (it != tiles.end()) {
            if (it->second.isTile()) {
                const auto& tile = it->second.sharedTile();
                if (level_ == 0) {
                    s.data = tile->data();
                } else {
                    auto entry = cache_->entry(tile, level_);
                    s.data = entry->data();
                    keep_.push_back(std::move(entry));
                }
            } else {
                s.value = it->second.solidValue();
            }
        }
        segments_.push_back(s);
    }
}

bool GridRows::isClear() const
{
    if (rect_.isEmpty() || side_ == 0) return true;
    const int lane = channels_ == 4 ? 3 : 0;
    const std::int64_t c0 = floorDiv(rect_.x, side_), c1 = floorDiv(rect_.maxX() - 1, side_);
    const std::int64_t r0 = floorDiv(rect_.y, side_), r1 = floorDiv(rect_.maxY() - 1, side_);
    const TileMap& tiles = grid_->tiles();
    if (tiles.empty()) return !(grid_->fill()[lane] > 0);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > 4096) return false;
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) {
            const auto it = tiles.find(TileCoord::clamped(c, r));
            if (it == tiles.end()) {
                if (grid_->fill()[lane] > 0) return false;
            } else if (it->second.isTile() || it->second.solidValue()[lane] > 0) {
                return false;
            }
        }
    return true;
}

void GridRows::rgbaRow(std::int64_t y, float* out)
{
    if (side_ == 0) {
        std::fill_n(out, rect_.width * 4, 0.0f);
        return;
    }
    const std::int64_t tileRow = floorDiv(y, side_);
    if (tileRow != preparedRow_) prepare(tileRow);
    const std::int64_t inTile = y - tileRow * side_;
    for (const Segment& s : segments_) {
        float* dst = out + (s.x0 - rect_.x) * 4;
        const std::size_t n = std::size_t(s.x1 - s.x0);
        if (s.data) {
            const std::size_t offset = std::size_t(inTile * side_ + (s.x0 - s.originX));
            if (channels_ == 4) {
                Half::toFloat(s.data + offset * 4, dst, n * 4);
            } else {
                float values[kTile];
                Half::toFloat(s.data + offset, values, n);
                for (std::size_t i = 0; i < n; ++i)
                    for (int k = 0; k < 4; ++k) dst[4 * i + k] = values[i];
            }
        } else {
            const Float4 v = channels_ == 4 ? s.value : splat(s.value[0]);
            for (std::size_t i = 0; i < n; ++i)
                for (int k = 0; k < 4; ++k) dst[4 * i + k] = v[k];
        }
    }
}

void GridRows::valueRow(std::int64_t y, float* out)
{
    if (side_ == 0) {
        std::fill_n(out, rect_.width, 0.0f);
        return;
    }
    const std::int64_t tileRow = floorDiv(y, side_);
    if (tileRow != preparedRow_) prepare(tileRow);
    const std::int64_t inTile = y - tileRow * side_;
    for (const Segment& s : segments_) {
        float* dst = out + (s.x0 - rect_.x);
        const std::size_t n = std::size_t(s.x1 - s.x0);
        if (s.data) {
            const std::size_t offset = std::size_t(inTile * side_ + (s.x0 - s.originX));
            if (channels_ == 1) {
                Half::toFloat(s.data + offset, dst, n);
            } else {
                std::uint16_t alphas[kTile];
                const std::uint16_t* src = s.data + offset * 4 + 3;
                for (std::size_t i = 0; i < n; ++i) alphas[i] = src[i * 4];
                Half::toFloat(alphas, dst, n);
            }
        } else {
            std::fill_n(dst, n, channels_ == 4 ? s.value[3] : s.value[0]);
        }
    }
}

// ------------------------------------------------------------ content and weights

const float* ContentRows::row(std::int64_t y, float* scratch)
{
    if (grid_) {
        grid_->rgbaRow(y, scratch);
        return scratch;
    }
    const PixelRect& r = buffer_->rect;
    return buffer_->pixels[std::size_t((y - r.y) * r.width)].data();
}

RGBABuffer ContentRows::materialize(const PixelRect& rect) &&
{
    if (buffer_) return std::move(*buffer_);
    RGBABuffer out{rect, grid_ ? PixelBuffer<Float4>::uninitialized(checkedPixelCount(rect)) : PixelBuffer<Float4>(checkedPixelCount(rect))};
    if (grid_)
        for (std::int64_t row = 0; row < rect.height; ++row)
            grid_->rgbaRow(rect.y + row, out.pixels[std::size_t(row * rect.width)].data());
    return out;
}

const float* WeightRows::row(std::int64_t y, float* scratch)
{
    if (buffer_) {
        const PixelRect& r = buffer_->rect;
        return buffer_->values.data() + (y - r.y) * r.width;
    }
    grid_->valueRow(y, scratch);
    if (density_ < 1) {
        // A mask of density d hides at most d of the layer.
        const float d = std::max(density_, 0.0f);
        const std::int64_t n = grid_->width();
        for (std::int64_t i = 0; i < n; ++i) scratch[i] = 1 - d * (1 - scratch[i]);
    }
    return scratch;
}

MaskBuffer WeightRows::materialize(const PixelRect& rect) &&
{
    if (buffer_) return std::move(*buffer_);
    MaskBuffer out{rect, std::vector<float>(checkedPixelCount(rect), 1.0f)};
    if (grid_)
        for (std::int64_t r = 0; r < rect.height; ++r) {
            row(rect.y + r, out.values.data() + r * rect.width);
        }
    return out;
}

} // namespace tavrin::core::compositor_detail
