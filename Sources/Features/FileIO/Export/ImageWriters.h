#pragma once
// One small writer per file format over its codec library: each takes a
// finished image and writes one file, embedding the colour profile where the
// format can hold one. ICO, ICNS and BMP are our own code.
//
// Thread safety: free functions without shared state; call from any thread.
#include "Features/FileIO/Metadata/PropertyList.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin::fileio {

/// What a writer puts next to the pixels.
struct WriteProperties {
    /// Pixels per inch; none writes no resolution entry.
    std::optional<double> dpi;
    /// Compression quality 0 … 1 of the lossy formats.
    std::optional<double> quality;
    /// TIFF compression tag value (5 LZW, 1 none).
    std::optional<int> tiffCompression;
    /// The colour profile of the pixels (ICC bytes).
    std::vector<std::uint8_t> iccProfile;
    /// Exif block (without the "Exif\0\0" header) to embed where the format can.
    std::vector<std::uint8_t> exif;
    /// A photo's property dictionaries and the orientation, written through
    /// exiv2 after the codec where the format can hold them.
    PlistDictionary metadata;
};

namespace ImageWriters {

/// One band of an 8-bit picture on its way to `writePNGBands`: rows `top` …
/// `top + image.height() − 1` as premultiplied RGBA8888, and whether every
/// pixel of it is opaque.
struct PNGBand {
    int top = 0;
    QImage image;
    bool opaque = false;
};

/// Whether every pixel of a premultiplied or straight RGBA8888 image is opaque.
bool isOpaque(const QImage& image);

/// Writes an 8-bit PNG of `width` × `height` whose rows arrive band by band
/// from `next` (in order; none when all rows are delivered), so that the
/// encoder compresses one band while the caller makes the next. The file has
/// no alpha channel while every band is opaque; a first translucent band
/// starts the file again with alpha, from the bands kept so far.
void writePNGBands(int width, int height, const std::function<std::optional<PNGBand>()>& next,
                   const WriteProperties& properties, const std::filesystem::path& path);

/// The type identifiers the writers of this build can write.
std::set<std::string> writableTypes();

/// Writes `image` (any format; 16 bits per channel are kept where `sixteen`
/// is true and the format allows) as a one-image file of `utType`.
/// Throws ExportError: encoderUnavailable for a type without a writer,
/// writeFailed with the file name when the codec fails.
void write(const QImage& image, const std::string& utType, bool sixteen, const WriteProperties& properties,
           const std::filesystem::path& path, const std::string& formatTitle);

/// Writes icons (square images, written as PNG entries) into one ICO file,
/// in the given order, calling `added` after each one.
void writeICO(const std::vector<QImage>& icons, const std::filesystem::path& path,
              const std::function<void(std::size_t added)>& added);

/// Writes square icons of the icon family's sizes (16, 32, 48, 64, 128, 256,
/// 512, 1024) into one ICNS file, in the given order, calling `added` after
/// each one. Throws ExportError::writeFailed for another size.
void writeICNS(const std::vector<QImage>& icons, const std::filesystem::path& path,
               const std::function<void(std::size_t added)>& added);

} // namespace ImageWriters
} // namespace tavrin::fileio
