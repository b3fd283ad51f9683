#pragma once
// Turning rendered pixels (premultiplied float RGBA in the document's working
// space) into what the rest of the program consumes: images of a requested
// colour space and bit depth, 8-bit grey images of masks, and histograms.
//
// An export converts whole rows on the fast path and sets aside the pixels it
// cannot trust that path with (non-finite values, and depending on the pair
// of spaces, pixels outside the premultiplied range), which are converted one
// by one with their values made valid first.
//
// Thread safety: `Histogram` is a value. A `PixelExport` may be written by
// several threads at once for buffers that do not overlap; `finish` runs once,
// after every write.
#include "Core/Color/ColorSpace.h"
#include "Core/Storage/Tiles.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// Images are made only where pixels leave the core; callers that take them
// include <QImage> themselves.
class QImage;

namespace tavrin::core {

/// Pixels per level of red, green, blue and luminance. The counts are 64-bit,
/// so no render is large enough to overflow them.
struct Histogram {
    using Counts = std::array<std::uint64_t, 256>;
    Counts red{}, green{}, blue{}, luminance{};
    /// Measured on a reduced render rather than at full size.
    bool isFromPreview = false;

    /// The pixels counted: those with alpha above 0.
    std::uint64_t pixelCount() const;
    bool operator==(const Histogram&) const = default;

    /// The level of a value: round(min(v, 1) × 255) for v > 0, halves away
    /// from zero; 0 otherwise (NaN included).
    static int level(float v);
    /// Counts every pixel with alpha above 0 at the levels of its straight
    /// colour and of its luminance 0.3 R + 0.59 G + 0.11 B (taken before any
    /// clamping). Large buffers are measured on several threads.
    static Histogram of(const RGBABuffer& buffer, bool isFromPreview);
};

/// One exported image being written. Owns its destination memory until
/// `finish` hands it to the image.
class PixelExport {
public:
    enum class Mode : std::uint8_t { exact, quirk, validOnly };
    /// A pixel left for the careful conversion: its destination index
    /// y × width + x and its value as stored in half floats.
    struct Pending {
        std::size_t index = 0;
        Float4 pixel{};
    };

    /// None when this pair of spaces and depth is not exported this way (a
    /// depth other than 8, 16 or 32, a space that is not RGB, an extended-range
    /// destination below 32 bits), for sides below 1, or when memory is short.
    static std::unique_ptr<PixelExport> make(std::int64_t width, std::int64_t height, const ColorSpace& source,
                                             const ColorSpace& destination, int bitsPerComponent);
    static std::optional<Mode> mode(const ColorSpace& source, const ColorSpace& destination, int bitsPerComponent);

    ~PixelExport();
    PixelExport(const PixelExport&) = delete;
    PixelExport& operator=(const PixelExport&) = delete;

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    int bitsPerComponent() const { return bits_; }
    Mode exportMode() const { return mode_; }
    bool clampsFloat() const { return clampsFloat_; }

    /// Converts the buffer's pixels into their place; `region` is the rectangle
    /// of the whole export. Throws Error when the buffer does not lie inside the
    /// export (nothing is written then). Pixels for the careful conversion are
    /// converted batch by batch; the list returned is empty. `pendingSeen`
    /// (optional) counts them, for tests.
    std::vector<Pending> write(const RGBABuffer& buffer, const PixelRect& region, std::size_t* pendingSeen = nullptr);
    /// Converts what is left and hands the memory to the image. Call once.
    QImage finish(const std::vector<Pending>& pending);

    /// Converts the buffer entirely by the careful path (any RGB or grey destination).
    static QImage legacyImage(const RGBABuffer& buffer, const ColorSpace& from, const ColorSpace& to,
                              int bitsPerComponent);
    /// An 8-bit grey image of the red components: round(min(v, 1) × 255) for
    /// v > 0, else 0 (NaN included).
    static QImage grayImage(const RGBABuffer& buffer);

private:
    PixelExport() = default;
    void drawRest(const std::vector<Pending>& pending);
    void store(std::size_t index, const Float4& converted);

    std::int64_t width_ = 0, height_ = 0;
    int bits_ = 8;
    std::size_t bytesPerPixel_ = 4, bytesPerRow_ = 0;
    ColorSpace source_, destination_;
    Mode mode_ = Mode::exact;
    bool clampsFloat_ = false;
    bool destinationExtended_ = false;
    std::optional<ColorTransform> transform_;
    unsigned char* base_ = nullptr;
    // Guards the hand-over of `base_` between `finish` and the destructor.
    std::mutex ownsLock_;
    bool ownsBuffer_ = true;
};

} // namespace tavrin::core
