#pragma once
// The colour mask engine behind Colour Range, Grow, Similar and the colour
// range preview: scores every pixel of an image against sampled and
// subtracted colours, limits the result to clusters around sample points,
// keeps the part connected to a selection, picks reference colours from a
// selected area and turns a finished mask into a selection grid.
//
// A mask is one byte per pixel, row-major from the top row (0 unselected,
// 255 fully selected). Images are read in bands of at most `bandBudget`
// pixels through one reused float buffer, so a match never holds more than
// one band of float pixels whatever the canvas size. Cancellation of the
// running task is noticed before every band (every row of a sample) and ends
// the match with core::CancellationError, never with a partial mask.
//
// Thread safety: every function is free of shared state and may be called
// from any thread; the asynchronous ones do their pixel work on worker threads.
#include "Core/Storage/Tiles.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"
#include "Features/Selection/Model/ColorRangeModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tavrin::core {
class Image;
}

namespace tavrin::selection {

using ColorMask = std::vector<std::uint8_t>;
using MaskColor = std::array<float, 4>;

/// A `ColorMaskSpec` prepared for one match.
class ColorMatcher {
public:
    explicit ColorMatcher(const ColorMaskSpec& spec);

    /// The byte of a pixel of colour `c` at column x, row y (from the top).
    std::uint8_t score(const MaskColor& c, std::int64_t x, std::int64_t y) const;
    /// (tolerance + 0.5) / 255: the distance at which a colour stops scoring.
    float threshold() const { return threshold_; }
    bool hasColors() const { return !colors_.empty(); }

private:
    float threshold_;
    double squaredRadius_;
    std::vector<MaskColor> colors_;
    std::vector<MaskColor> excluded_;
    std::vector<core::PointF> points_;
};

namespace ColorMaskEngine {

/// Colours closer than this count as identical (0.5 / 255).
inline constexpr float identicalDistance = 0.5f / 255.0f;
/// The most float pixels a band holds.
inline constexpr std::int64_t bandBudget = 4'000'000;
/// The most reference colours `referenceColors` picks.
inline constexpr std::size_t maxReferenceColors = 24;

/// The largest absolute difference of the four channels, alpha included.
float distance(const MaskColor& a, const MaskColor& b);

/// One band of rows: the first row (from the top) and the number of rows.
struct Band {
    std::int64_t first = 0;
    std::int64_t rows = 0;
    bool operator==(const Band&) const = default;
};
/// The bands an image `width` × `height` is read in, top to bottom, each of at
/// most `budget` pixels (one row when a single row is wider).
std::vector<Band> bands(std::int64_t width, std::int64_t height, std::int64_t budget = bandBudget);

/// Renders the engine image (extent (0, 0, width, height)) band by band and
/// hands each band to `consume(band, pixels)`; `pixels` holds band.rows ×
/// width colours from the band's top row. Checks cancellation before every band.
void forEachBand(const core::Image& image, std::int64_t width, std::int64_t height, std::int64_t budget,
                 const std::function<void(const Band& band, const MaskColor* pixels)>& consume);

/// The mask of `image` (extent (0, 0, width, height)); blocking, for work
/// already off the main thread.
ColorMask matchBlocking(const core::Image& image, std::int64_t width, std::int64_t height, const ColorMaskSpec& spec);
/// `matchBlocking` on a worker thread.
core::Task<ColorMask> match(core::Image image, std::int64_t width, std::int64_t height, ColorMaskSpec spec);
/// The mask of a sample, whose points and radius are in the sample's pixels;
/// scored row by row on the calling task.
ColorMask match(const SampleImage& image, const ColorMaskSpec& spec);

/// `candidate` kept only where it reaches a non-zero `seed` through edge
/// neighbours; seeds become 255. Masks of the wrong length give the candidate.
ColorMask keepConnected(const ColorMask& seed, const ColorMask& candidate, std::int64_t width, std::int64_t height);

/// The mask as a single-channel selection grid from the canvas origin; a mask
/// of the wrong length gives an empty grid of fill 0. Built one row of tiles
/// at a time, so no float copy of the whole mask is made.
core::TileGrid makeGrid(const ColorMask& mask, core::PixelSize size);
/// `makeGrid` with the conversion on a worker thread.
core::Task<core::TileGrid> grid(ColorMask mask, core::PixelSize size);

/// The first colour in reading order of every group of selected colours
/// further apart than the tolerance, at most `maxReferenceColors`.
std::vector<MaskColor> referenceColors(const SampleImage& image, const ColorMask& selected, std::int64_t tolerance);

/// Whether `candidate` selects a pixel `existing` leaves unselected (true for
/// masks of different lengths).
bool addsSomething(const ColorMask& candidate, const ColorMask& existing);

} // namespace ColorMaskEngine
} // namespace tavrin::selection
