#pragma once
// An image provider over a document region that fills the blocks around the
// tiles a stroke touched in parallel before the image engine asks for them,
// so that the engine's requests become memory copies. Requests elsewhere are
// served by the fill function directly.
//
// Thread safety: immutable after construction; the engine may call it from
// several threads at once.
#include "Core/Imaging/Image.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Geometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavrin::core {

class BrushStrokeOverlay;

class PrefilledProvider {
public:
    /// Writes the pixels of a document rectangle as rows of four floats per
    /// pixel, `stride` floats apart. Safe on any thread.
    using Fill = std::function<void(const PixelRect& rect, float* out, std::int64_t stride)>;
    static constexpr std::int64_t blockSide = 512;
    static constexpr std::size_t maxBlocks = 64;

    PrefilledProvider(const PixelRect& region, const std::vector<PixelRect>& needed, Fill fill);

    /// The rectangles worth prefilling: each run of touched tiles grown by
    /// `dilate` tiles on every side.
    static std::vector<PixelRect> neededArea(const std::vector<TileCoord>& coords, std::int64_t dilate);
    /// The provider's region as an engine image placed on a canvas `canvasHeight` high.
    static Image image(std::shared_ptr<const PrefilledProvider> provider, std::int64_t canvasHeight);
    /// A grid's pixels (rounded through halves, as stored).
    static Image gridImage(const TileGrid& grid, const PixelRect& region, const std::vector<PixelRect>& needed,
                           std::int64_t canvasHeight);
    /// A stroke's alpha as (m, m, m, 1), rounded through halves.
    static Image maskImage(const BrushStrokeOverlay& overlay, const PixelRect& region,
                           const std::vector<PixelRect>& needed, std::int64_t canvasHeight);

    /// Copies the region-relative rectangle (y down) into `out`.
    void provide(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height, float* out,
                 std::int64_t stride) const;
    const PixelRect& region() const { return region_; }
    /// For tests: the keys (block row × 65536 + block column) prefilled.
    std::vector<std::int64_t> prefilledKeys() const;

private:
    PixelRect region_;
    Fill fill_;
    std::map<std::int64_t, std::vector<float>> pieces_;
};

} // namespace tavrin::core
