#pragma once
// Decoding of image files into one neutral form: float RGBA pixels with the
// file's colour profile, orientation and metadata. One reader per codec sits
// behind ImageReader; the list of registered readers is explicit
// (registeredImageReaders), and the free functions below pick the reader by
// the file's content.
//
// Pixels are straight (not premultiplied) RGBA, 32-bit float, rows from the
// top row down as stored in the file (orientation not yet applied), each row
// left to right. Integer samples map to 0…1; floating-point samples are passed
// on unchanged, so they may lie outside 0…1 or be NaN or infinite. Grey and
// palette images are expanded to RGB; CMYK images are converted to RGB (through
// their embedded CMYK profile where they have one). The pixels are in the
// colour space of rgbProfile(), or sRGB when that is empty.
//
// Every reader checks the stored size against DecodeLimits before it
// allocates pixel memory, and refuses damaged or truncated files.
//
// Thread safety: readers are immutable and shared; every function may be called
// from any thread at once.
#include "Core/Support/Geometry.h"
#include "Core/Support/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {

/// Why an image could not be decoded.
class ImageDecodingError : public Error {
public:
    enum class Kind : std::uint8_t {
        unreadable,         ///< not an image, damaged or truncated
        unsupportedFormat,  ///< a valid file of a kind or variant no reader handles
        tooLarge,           ///< beyond DecodeLimits; width() and height() say how large
    };
    ImageDecodingError(Kind kind, std::string detail, std::int64_t width = 0, std::int64_t height = 0);
    Kind kind() const noexcept { return kind_; }
    std::int64_t width() const noexcept { return width_; }
    std::int64_t height() const noexcept { return height_; }

private:
    Kind kind_;
    std::int64_t width_, height_;
};

/// Size bounds checked before any pixel memory is allocated. A
/// default-made value holds the machine's standard limits.
struct DecodeLimits {
    /// Largest width × height; by default physical memory / 48.
    std::int64_t maxPixels = standardMaxPixels();
    /// Largest width and largest height.
    std::int64_t maxEdge = 300'000;

    /// The machine's default: physical memory / 48 pixels.
    static DecodeLimits standard();
    static std::int64_t standardMaxPixels();
    /// Throws unreadable for a size below 1, tooLarge above the limits.
    void check(std::int64_t width, std::int64_t height) const;
};

enum class ImageColorModel : std::uint8_t { gray, rgb, cmyk, indexed };

/// Image metadata as found in the file.
struct ImageMetadata {
    /// The Exif/TIFF orientation 1…8; 1 when absent or out of range.
    int orientation = 1;
    /// Horizontal and vertical resolution in pixels per inch, when the file states one.
    std::optional<double> dpiX, dpiY;
    /// Exif as a TIFF structure ("II*\0" or "MM\0*" …), empty when absent.
    std::vector<std::uint8_t> exif;
    /// The XMP packet, empty when absent.
    std::string xmp;
    /// IPTC IIM records, empty when absent.
    std::vector<std::uint8_t> iptc;
};

/// What a header tells without decoding the pixels.
struct ImageInfo {
    /// The file type, such as "public.png".
    std::string typeIdentifier;
    /// Stored size, before the orientation is applied.
    std::int64_t width = 0, height = 0;
    /// Bits per sample as stored (the palette index size for palette images).
    int bitsPerComponent = 8;
    bool floatingPoint = false;
    ImageColorModel colorModel = ImageColorModel::rgb;
    bool hasAlpha = false;
    /// Images (frames, pages) in the file; the readers decode the first.
    int frameCount = 1;
    /// Orientation 1…8, already contained in metadata.orientation.
    int orientation() const { return metadata.orientation; }
    /// The size as meant to be seen: width and height swapped for orientations 5…8.
    PixelSize uprightSize() const;
    ImageMetadata metadata;
};

struct DecodedImage {
    /// info.width × info.height always describe `pixels`.
    ImageInfo info;
    /// Straight RGBA floats, width × height × 4.
    std::vector<float> pixels;
    /// The embedded ICC profile as stored, for whatever colour model the file
    /// has; empty when the file has none.
    std::vector<std::uint8_t> iccProfile;

    /// The embedded profile when it describes the RGB pixels (an RGB profile of
    /// an RGB file), otherwise empty, meaning the pixels are sRGB.
    std::vector<std::uint8_t> rgbProfile() const;
};

/// Whether the embedded profile `icc` of a picture described by `info`
/// describes its decoded RGB pixels (see DecodedImage::rgbProfile).
bool describesDecodedPixels(const ImageInfo& info, std::span<const std::uint8_t> icc);

/// Receives a picture from its decoder row by row, in order from the top, so
/// that the picture never needs to exist whole in memory.
class RowSink {
public:
    virtual ~RowSink() = default;
    /// Called once, after the size check and before the first row, with what
    /// the file says about the picture (metadata included) and its embedded
    /// ICC profile as stored (empty when none).
    virtual void begin(const ImageInfo& info, std::span<const std::uint8_t> icc) = 0;
    /// Rows y … y + count − 1 of the stored picture: straight RGBA floats,
    /// info.width × 4 values a row. Rows arrive in order and each only once.
    virtual void rows(std::int64_t y, std::int64_t count, const float* rgba) = 0;
    /// The same rows from a reader of 8-bit samples, as straight RGBA bytes
    /// (0 … 255 standing for 0 … 1), `width` (= info.width) × 4 bytes a row.
    /// A reader calls either this or `rows` for all rows of a picture. The
    /// default converts each sample to v / 255 and passes the row to `rows`;
    /// sinks that can use the bytes as they are override it.
    virtual void rows8(std::int64_t y, std::int64_t count, std::int64_t width, const std::uint8_t* rgba);
};

/// One codec. Implementations live beside this file; registeredImageReaders lists them.
class ImageReader {
public:
    virtual ~ImageReader() = default;
    /// A short name for messages ("PNG").
    virtual std::string_view name() const = 0;
    /// The type identifier when `head` (the first bytes of a file, at least 64
    /// where the file has them) is this reader's format.
    virtual std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const = 0;
    /// Reads the header and metadata only.
    virtual ImageInfo probe(std::span<const std::uint8_t> data) const = 0;
    /// Decodes the first image.
    virtual DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const = 0;
    /// Decodes the first image into `sink` as its rows become available and
    /// answers what the file says about it. A truncated file fails at its
    /// first missing row. The default decodes the whole picture first; readers
    /// of formats that can be read in order override it.
    virtual ImageInfo decodeRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& sink) const;
};

/// `decode` for readers that implement `decodeRows`: collects the rows. The
/// buffer is reserved, not filled, up front, so a file that ends early
/// occupies only the rows it really had.
DecodedImage decodeCollectingRows(const ImageReader& reader, std::span<const std::uint8_t> data,
                                  const DecodeLimits& limits);

/// The readers in the order they are asked.
std::span<const ImageReader* const> registeredImageReaders();

/// The reader for this content, or null.
const ImageReader* imageReaderFor(std::span<const std::uint8_t> data);

/// Header-only look at the image; throws ImageDecodingError.
ImageInfo probeImage(std::span<const std::uint8_t> data);
/// Decodes the first image after checking its stored size against the limits.
DecodedImage decodeImage(std::span<const std::uint8_t> data, const DecodeLimits& limits = {});
/// Decodes the first image into `sink`, row by row (ImageReader::decodeRows).
ImageInfo decodeImageRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& sink);
/// Reads the file and decodes it; a file that cannot be read is unreadable.
DecodedImage decodeImageFile(const std::filesystem::path& path, const DecodeLimits& limits);
ImageInfo probeImageFile(const std::filesystem::path& path);

/// Straight RGBA pixels of width × height redrawn as orientation `orientation`
/// prescribes: 2 mirrors left to right, 3 turns by 180°, 4 mirrors top to bottom,
/// 5 mirrors across the main diagonal, 6 turns a quarter clockwise, 7 mirrors
/// across the anti-diagonal, 8 turns a quarter counter-clockwise; other values
/// leave the pixels as they are. For 5…8 the result is height wide and width high.
std::vector<float> orientedPixels(std::span<const float> pixels, std::int64_t width, std::int64_t height,
                                  int orientation);

/// The image turned upright: pixels oriented, size swapped for 5…8, orientation 1.
DecodedImage uprightImage(DecodedImage image);

/// Multiplies colour by alpha in place (RGBA floats).
void premultiplyAlpha(std::span<float> rgba);

} // namespace tavrin::core
