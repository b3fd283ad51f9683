#pragma once
// Turns pictures that enter a document from outside (decoded files, rendered
// pages, generated images) into tile grids in the document's pixel format:
// premultiplied RGBA half floats in the document's colour profile, or single
// half-float masks.
//
// Tiles are built straight from the picture's rows: each tile reads its part of
// the rows (through the orientation), converts colours when the picture's
// profile differs from the target, premultiplies, converts to halves into the
// new tile and is then stored as it must be (left out when it equals the fill,
// a solid entry when uniform). No intermediate image of the whole picture is
// made, and tiles are built in parallel.
//
// Thread safety: TileFactory has no state; every function may be called from
// any thread at once. `grid` and `maskGrid` do their work on worker threads.
#include "Core/Color/Color.h"
#include "Core/IO/ImageDecoding.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <vector>

namespace tavrin::core {

class TileFactory {
public:
    /// A picture on its way into a document: straight (not premultiplied) RGBA
    /// floats, rows from the top row down, each row left to right.
    struct SourceImage {
        std::int64_t width = 0, height = 0;
        /// width × height × 4 values.
        std::vector<float> pixels;
        /// The colour space of the values (sRGB for pictures without a usable
        /// RGB profile).
        ColorProfile profile;
        /// Floating-point samples, or integers of more than 16 bits: such
        /// values may be NaN or infinite and are repaired on the way in.
        bool floatingPoint = false;
        int bitsPerComponent = 8;
    };

    /// Premultiplied RGBA halves of width × height pixels, rows from the top down.
    struct HalfImage {
        std::int64_t width = 0, height = 0;
        std::vector<std::uint16_t> pixels;
    };

    TileFactory() = default;

    /// The picture drawn pixel for pixel into a buffer of halves in the working
    /// space of `profile`, turned as the Exif `orientation` (1 … 8, other values
    /// act as 1) prescribes; for 5 … 8 the result is height wide and width high.
    /// Throws ImportError::unsupportedFormat("bitmap") for a picture whose
    /// buffer does not match its size or that is too large to hold.
    static HalfImage rasterize(const SourceImage& image, const ColorProfile& profile, int orientation);

    /// The picture as a colour grid (fill zero) whose pixel (0, 0) is the
    /// picture's pixel (0, 0) placed at (256 × at.x, 256 × at.y), turned by
    /// `orientation`, in the working space of `profile`. The synchronous form
    /// of `grid`, for work already off the main thread.
    [[nodiscard]] static TileGrid makeGrid(const SourceImage& image, TileCoord at, const ColorProfile& profile,
                             int orientation = 1);

    /// `makeGrid` (orientation 1) on a worker thread.
    Task<TileGrid> grid(SourceImage image, TileCoord at, ColorProfile profile) const;

    /// A mask grid (fill zero) of the picture's grey values (luminance of the
    /// colour times alpha, clamped into 0 … 1, NaN as 0) placed as in `grid`.
    /// Throws ImportError::unsupportedFormat("mask") for a picture whose buffer
    /// does not match its size.
    static TileGrid makeMaskGrid(const SourceImage& image, TileCoord at);
    /// `makeMaskGrid` on a worker thread.
    Task<TileGrid> maskGrid(SourceImage image, TileCoord at) const;

    /// The document profile for pixels tagged with these ICC bytes: the
    /// profile itself when it is a usable RGB profile, otherwise sRGB (also for
    /// no bytes at all).
    static ColorProfile profile(std::span<const std::uint8_t> icc);
};

/// Builds a colour grid (fill zero, at the origin) from a decoder's rows, a
/// band of one tile row at a time: each finished band is turned upright,
/// premultiplied and converted to halves straight into its tiles while the
/// decoder goes on with the next band. At most two bands exist at once,
/// besides the tiles made; a file that ends early costs only the rows it had.
/// Rows of 8-bit samples stay bytes in the band and become premultiplied
/// halves through one table lookup a sample, giving exactly the halves of the
/// float path. The grid is in the picture's own profile (`profile()`): its RGB ICC
/// profile, or sRGB for grey, CMYK and untagged pictures.
///
/// Thread safety: one decoder feeds one builder; it converts on a helper thread.
class BandedTileBuilder final : public RowSink {
public:
    BandedTileBuilder();
    ~BandedTileBuilder() override;
    BandedTileBuilder(const BandedTileBuilder&) = delete;
    BandedTileBuilder& operator=(const BandedTileBuilder&) = delete;

    void begin(const ImageInfo& info, std::span<const std::uint8_t> icc) override;
    void rows(std::int64_t y, std::int64_t count, const float* rgba) override;
    void rows8(std::int64_t y, std::int64_t count, std::int64_t width, const std::uint8_t* rgba) override;

    /// The finished grid; throws ImageDecodingError unless every row arrived.
    TileGrid finish();
    const ColorProfile& profile() const { return profile_; }
    /// The picture's size once turned upright.
    PixelSize uprightSize() const;

private:
    enum class Samples : std::uint8_t { unknown, floats, bytes };
    void takeRows(std::int64_t y, std::int64_t count, const void* rows, Samples samples);
    std::byte* bandRow(std::int64_t y);
    void finishBand();
    void convertBand(std::int64_t start, std::int64_t end);

    ImageInfo info_;
    ColorProfile profile_ = ColorProfile::sRGB();
    int orientation_ = 1;
    bool scan_ = false;
    std::int64_t bandStart_ = 0, bandEnd_ = 0, nextRow_ = 0;
    // What the rows arrive as, fixed by the first of them.
    Samples samples_ = Samples::unknown;
    std::unique_ptr<std::byte[]> filling_, converting_;
    std::future<void> pending_;
    TileGrid grid_{TileFormat::rgba16Float};
    std::size_t replaced_ = 0;
};

/// A new grid with `pixels` (premultiplied RGBA halves, rows from the top down,
/// `rect.width` pixels a row) written over the old content of `rect`.
/// Coordinates outside `rect` are shared with the old grid; a grid that is not
/// `rgba16Float` comes back unchanged. Throws Error when the number of halves
/// is not rect.width × rect.height × 4 or the rectangle leaves the coordinate
/// limits.
[[nodiscard]] TileGrid writingHalf(const TileGrid& grid, std::span<const std::uint16_t> pixels, const PixelRect& rect);

} // namespace tavrin::core
