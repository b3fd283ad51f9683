#pragma once
// The image engine: an image is an extent plus a recipe, rendered on demand for
// any region into premultiplied float RGBA.
//
// Coordinates. Images live in engine space: y points up and the origin is the
// bottom-left corner of the canvas (a document rectangle (x, y, w, h) of a
// canvas H high is the engine rectangle (x, H − (y + h), w, h); see
// DocumentGeometry). Pixel (x, y) covers [x, x + 1) × [y, y + 1) and is
// sampled at its centre (x + 0.5, y + 0.5).
//
// Buffers. A rendered region is a PixelRect in engine space. Its buffer holds
// region.height rows of region.width pixels, four floats each (r, g, b, a,
// premultiplied), TOP ROW FIRST: buffer row i holds the engine row
// y = region.maxY() − 1 − i. That is the row order of document buffers, so a
// buffer rendered for a document rectangle is that rectangle's pixels as they
// are stored. Every function here that takes or fills a buffer uses this rule.
//
// Extents. An image's extent is a RectF that may be infinite (a solid colour,
// an image clamped to its extent). Rendering writes every pixel of the region:
// pixels outside the integer rectangle enclosing the extent are transparent.
//
// Rendering is deterministic per pixel: a pixel's value does not depend on the
// region it was rendered with, on tiling or on threads, so a parallel render
// equals a serial one bit for bit.
//
// Thread safety: an Image is immutable; copy and share it freely and render it
// from any number of threads at once. Tile providers are called from worker
// threads and must be safe to call concurrently.
#include "Core/Imaging/GaussianBlur.h"
#include "Core/Support/Geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrin::core {

/// How a transform picks input pixels.
enum class Sampling : std::uint8_t {
    nearest,   ///< the pixel under the mapped centre
    bilinear,  ///< the four pixels around the mapped centre, weighted linearly
};

/// A colour matrix over straight (unpremultiplied) RGBA: each output channel is
/// the dot product of its row with the input colour plus its bias.
struct ColorMatrix {
    std::array<float, 4> red{1, 0, 0, 0};
    std::array<float, 4> green{0, 1, 0, 0};
    std::array<float, 4> blue{0, 0, 1, 0};
    std::array<float, 4> alpha{0, 0, 0, 1};
    std::array<float, 4> bias{0, 0, 0, 0};
    bool operator==(const ColorMatrix&) const = default;
};

namespace engine_detail {
struct Node;
}

class Image {
public:
    /// Fills `region` (engine space, inside the provider's extent) into `out`,
    /// top row first, `rowStride` floats from one row to the next.
    using Provider = std::function<void(const PixelRect& region, float* out, std::int64_t rowStride)>;

    /// The empty image: a null extent; renders transparent everywhere.
    Image();
    static Image empty() { return {}; }
    /// `pixels` (4 floats per pixel, top row first) covering `rect` in engine
    /// space. Throws std::invalid_argument when the count does not match the rect.
    static Image fromPixels(std::vector<float> pixels, const PixelRect& rect);
    /// An infinite image of one premultiplied colour.
    static Image solid(const std::array<float, 4>& premultiplied);
    /// Pixels drawn on demand by `provider`, only ever asked for parts of `extent`.
    static Image fromProvider(const PixelRect& extent, Provider provider);

    const RectF& extent() const;
    bool isEmpty() const;

    /// The image mapped through `transform` (engine space): the output pixel at
    /// centre p shows the input sampled at transform⁻¹(p). A whole-pixel
    /// translation moves pixels exactly whatever the sampling. A singular or
    /// non-finite transform gives the empty image.
    Image transformed(const AffineTransform& transform, Sampling sampling = Sampling::bilinear) const;
    /// Only the pixels whose centres lie inside `rect`.
    Image cropped(const RectF& rect) const;
    /// Infinite: every pixel outside the extent repeats the nearest edge pixel.
    Image clampedToExtent() const;
    /// This image over `background` (source over).
    Image composited(const Image& background) const;
    /// `matrix` applied to the straight colour of every pixel, the result
    /// premultiplied again. The extent is unchanged.
    Image applyingColorMatrix(const ColorMatrix& matrix) const;
    /// This image where the mask's red channel is 1, `background` where it is
    /// 0, and the linear mix between.
    Image blendedWithMask(const Image& background, const Image& mask) const;
    /// Multiply compositing: this image times `background`, channel by channel
    /// on the premultiplied values, alpha included, so where either image has
    /// nothing the result is transparent. The extent is the union of both.
    Image multiplyCompositing(const Image& background) const;
    /// Addition compositing: this image plus `background`, channel by channel
    /// on the premultiplied values, alpha included, without clamping. The
    /// extent is the union of both.
    Image additionCompositing(const Image& background) const;
    /// Colour inversion: every straight colour channel c becomes 1 − c, alpha
    /// kept (premultiplied: a − c). Transparent pixels stay transparent. The
    /// extent is unchanged.
    Image colorInverted() const;
    /// Every colour read from a colour cube of `dimension` points per side
    /// (layout and reading in ColorTables) and multiplied by the pixel's
    /// alpha; alpha is kept, the extent unchanged. The table is shared, never
    /// copied. Throws std::invalid_argument for a dimension outside 2 … 65 or
    /// a table that does not hold dimension³ four-float entries.
    Image applyingColorCube(std::shared_ptr<const std::vector<float>> cube, std::int64_t dimension) const;
    /// The same with per-channel curves over the domain 0 … 1: three floats
    /// (r, g, b) per sample, samples evenly spaced from 0 to 1. Throws
    /// std::invalid_argument for fewer than two samples or a size that is no
    /// multiple of three.
    Image applyingColorCurves(std::shared_ptr<const std::vector<float>> curves) const;
    /// The straight colour and alpha of every pixel clamped component by
    /// component to minimum … maximum (NaN to the minimum), then
    /// premultiplied again. The extent is unchanged.
    Image clampingColor(const std::array<float, 4>& minimum, const std::array<float, 4>& maximum) const;
    /// Every colour divided by its alpha where alpha is above 0; alpha kept.
    Image unpremultiplyingAlpha() const;
    /// Within the pixels whose centres lie inside `rect` alpha becomes 1 and
    /// the stored colour values stay; transparent elsewhere. The extent is
    /// `rect`.
    Image settingAlphaOne(const RectF& rect) const;
    /// Gaussian blur by σ (see GaussianBlur); the extent grows by its radius.
    /// σ ≤ 0 or NaN gives the image itself.
    Image gaussianBlurred(double sigma) const;
    /// Lanczos (a = 3) resampling by `scale` vertically and scale × aspectRatio
    /// horizontally about the origin, with the kernel widened when shrinking so
    /// that every input pixel counts. Factors below 1/65536 (or non-finite)
    /// give the empty image.
    Image lanczosScaled(double scale, double aspectRatio = 1) const;

    /// Renders `region` into `out` (see the buffer rule above); `rowStride` is
    /// the number of floats from one row to the next, at least region.width × 4.
    void render(const PixelRect& region, float* out, std::int64_t rowStride,
                Threading threading = Threading::parallel) const;
    /// Renders `region` into a new buffer of region.width × region.height
    /// pixels; empty for a region with a side of 0 or less.
    std::vector<float> render(const PixelRect& region, Threading threading = Threading::parallel) const;

private:
    explicit Image(std::shared_ptr<const engine_detail::Node> node);
    std::shared_ptr<const engine_detail::Node> node_;
};

} // namespace tavrin::core
