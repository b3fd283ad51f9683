#pragma once
// Pieces the codec readers share: their registration, the failure helpers,
// sample conversion, CMYK conversion and the metadata reader.
//
// Thread safety: free functions and immutable objects; use from any thread.
#include "Core/IO/ImageDecoding.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tavrin::core::ImageReaders {

const ImageReader& png();
const ImageReader& jpeg();
const ImageReader& tiff();
const ImageReader& webp();
const ImageReader& heif();
const ImageReader& jpeg2000();
const ImageReader& gif();
const ImageReader& bmp();
const ImageReader& psdMerged();

[[noreturn]] void unreadable(std::string_view reader, std::string_view detail);
[[noreturn]] void unsupported(std::string_view reader, std::string_view detail);

/// Allocates width × height × 4 floats after checking the limits.
std::vector<float> allocatePixels(const DecodeLimits& limits, std::int64_t width, std::int64_t height);

/// Integer samples to 0…1 floats.
void toFloat(const std::uint8_t* samples, float* out, std::size_t count) noexcept;
void toFloat(const std::uint16_t* samples, float* out, std::size_t count) noexcept;
/// Grey (+ alpha when `grayChannels` is 2) floats expanded to RGBA in place
/// order: reads `count` pixels of `grayChannels` floats from `in`, writes RGBA.
void grayToRGBA(const float* in, int grayChannels, float* rgba, std::size_t count) noexcept;
/// Divides colour by alpha where alpha is above 0 (associated alpha sources).
void unpremultiply(float* rgba, std::size_t count) noexcept;

/// Converts CMYK ink amounts (0…1, 1 = full ink) into sRGB, through the
/// embedded CMYK profile when it is a usable one, else by the naive formula.
class CMYKConverter {
public:
    explicit CMYKConverter(std::span<const std::uint8_t> icc);
    ~CMYKConverter();
    CMYKConverter(const CMYKConverter&) = delete;
    CMYKConverter& operator=(const CMYKConverter&) = delete;
    /// `cmyk` holds count × 4 inks; writes RGB into the first three floats of each RGBA pixel.
    void convert(const float* cmyk, float* rgba, std::size_t count) const;

private:
    void* transform_ = nullptr;
};

/// Whether ICC data describes a profile of this data colour space ("RGB ", "CMYK", "GRAY").
bool iccColorSpaceIs(std::span<const std::uint8_t> icc, std::string_view signature);

/// Metadata of a whole file read with exiv2; empty metadata when it finds none
/// or cannot parse the file. Never throws.
ImageMetadata readMetadata(std::span<const std::uint8_t> file);
/// Metadata from a bare Exif TIFF structure (PNG's eXIf, HEIF's Exif item).
ImageMetadata metadataFromExif(std::span<const std::uint8_t> exif);

std::uint32_t readU32BE(const std::uint8_t* p) noexcept;
std::uint32_t readU32LE(const std::uint8_t* p) noexcept;
std::uint16_t readU16LE(const std::uint8_t* p) noexcept;

} // namespace tavrin::core::ImageReaders
