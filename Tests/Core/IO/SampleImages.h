#pragma once
// Small images written by the codec libraries themselves, so that reader tests
// need no binary fixtures.
#include <cstdint>
#include <string>
#include <vector>

namespace sample {

using Bytes = std::vector<std::uint8_t>;

/// An sRGB ICC profile made by Little CMS.
Bytes srgbProfile();

/// 8-bit test colour of pixel (x, y), channel c (0…3 = R, G, B, A).
std::uint8_t pattern(int x, int y, int c);

/// `samples` are big enough for w × h × channels of `bits` (8 or 16) each;
/// colorType is libpng's PNG_COLOR_TYPE_*.
Bytes png(int w, int h, int bits, int colorType, const std::vector<std::uint16_t>& samples, const Bytes& icc = {},
          bool interlaced = false);
/// components 1 (grey), 3 (RGB) or 4 (CMYK, written with the Adobe marker as given).
Bytes jpeg(int w, int h, int components, const Bytes& samples, const Bytes& icc = {}, int orientation = 0,
           int quality = 95);
/// photometric and sampleFormat are libtiff's values; samples interleaved.
Bytes tiff(int w, int h, int samplesPerPixel, int bits, int sampleFormat, int photometric, const Bytes& samples,
           const Bytes& icc = {}, bool tiled = false, bool alpha = false);
Bytes webp(int w, int h, const Bytes& rgba, const Bytes& icc = {});
/// "heic" or "avif"; empty when this libheif has no encoder for it.
Bytes heif(const std::string& format, int w, int h, const Bytes& rgb);
Bytes jpeg2000(int w, int h, const Bytes& rgb);
/// Each frame: w × h palette indices; palette: RGB triples.
Bytes gif(int w, int h, const std::vector<Bytes>& frames, const Bytes& palette, int transparentIndex = -1);

} // namespace sample
