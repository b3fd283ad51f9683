#pragma once
// Repeats one pattern at a scale, without seams, over any pixel rectangle of
// a document, for pattern fills. The scaled pattern is computed once when the
// result is small enough (materialised) and otherwise sampled pixel by pixel
// from the unscaled pattern; the pixels reach the image engine through a
// provider that writes the rows asked for, so no canvas-sized image is made.
//
// Thread safety: a tiler is an immutable value sharing its bytes; its rows
// and its image may be asked for from any number of threads at once.
#include "Core/Imaging/Image.h"
#include "Core/Painting/PatternLibrary.h"
#include "Core/Support/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin::paint {

class PatternTiler {
public:
    /// Largest enlargement computed up front: 4096 × 4096 pixels, 64 MiB.
    static constexpr std::int64_t materializeLimit = 16'777'216;

    /// A tiler of the pattern at `scale` (1: its own size; limited to
    /// 0.01 … 10, not finite: 1); none when the image has no pixels or its
    /// byte count is not width × height × 4. The image's bytes are shared,
    /// not copied, where they are used unscaled.
    static std::optional<PatternTiler> make(std::shared_ptr<const core::PatternImage> image, double scale);
    static std::optional<PatternTiler> make(const core::PatternImage& image, double scale);

    /// One repetition of the scaled pattern, in document pixels (at least 1).
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    /// The pixels kept: the scaled pattern when materialised, else the unscaled one.
    std::int64_t dataWidth() const { return dataWidth_; }
    std::int64_t dataHeight() const { return dataHeight_; }
    bool isMaterialized() const { return isMaterialized_; }
    /// dataWidth × dataHeight pixels of R, G, B, A bytes as the pattern stores
    /// them (premultiplied), rows from the top.
    const std::uint8_t* data() const { return data_; }

    /// The repeated pattern over `region` (document space, y down) of a
    /// canvas `canvasHeight` high, as an engine image (y up) covering that
    /// region; document pixel (X, Y) shows pattern pixel (X mod width,
    /// Y mod height). The empty image for a region without pixels.
    core::Image image(const core::PixelRect& region, std::int64_t canvasHeight) const;

    /// Writes `count` pixels of pattern row `y` from pattern column `x0` (both
    /// taken modulo the repetition's size) as four floats each in 0 … 1.
    void writeRow(float* destination, std::int64_t count, std::int64_t x0, std::int64_t y) const;

    /// The image scaled to width × height: bilinear with wrap-around when
    /// either side grows, else the rounded box average.
    static std::vector<std::uint8_t> resampled(const core::PatternImage& image, std::int64_t width, std::int64_t height);

private:
    PatternTiler() = default;

    std::int64_t width_ = 1, height_ = 1;
    std::int64_t dataWidth_ = 1, dataHeight_ = 1;
    bool isMaterialized_ = true;
    std::shared_ptr<const void> owner_;  ///< keeps `data_` alive
    const std::uint8_t* data_ = nullptr;
};

/// The engine's provider of a tiler's image: a copy of the tiler and the
/// document rectangle the image covers. Called from worker threads.
class PatternImageProvider {
public:
    PatternImageProvider(PatternTiler tiler, const core::PixelRect& region, std::int64_t canvasHeight)
        : tiler_(std::move(tiler)), region_(region), canvasHeight_(canvasHeight) {}
    /// Fills the engine rectangle `part` of the image, top row first.
    void operator()(const core::PixelRect& part, float* out, std::int64_t rowStride) const;

private:
    PatternTiler tiler_;
    core::PixelRect region_;
    std::int64_t canvasHeight_;
};

} // namespace tavrin::paint
