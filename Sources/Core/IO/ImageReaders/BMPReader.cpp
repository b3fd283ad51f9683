// BMP, read by our own code: the core, Windows 3 and version 4/5 headers;
// 1, 4 and 8-bit palette images, 16 and 32-bit images with default or explicit
// bit masks (alpha where a mask names it) and 24-bit images; bottom-up or
// top-down rows; the embedded ICC profile of version 5 headers. Run-length
// compressed and embedded JPEG/PNG bitmaps are refused as unsupported.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <bit>
#include <cstring>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view kBMPReaderName = "BMP";
constexpr std::size_t fileHeaderSize = 14;

enum Compression : std::uint32_t { rgb = 0, rle8 = 1, rle4 = 2, bitfields = 3, jpegData = 4, pngData = 5, alphaBitfields = 6 };

struct Header {
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = rgb;
    std::uint32_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
    std::uint32_t masks[4] = {};  // red, green, blue, alpha
    std::size_t paletteOffset = 0, paletteEntries = 0, paletteEntrySize = 4;
    std::size_t iccOffset = 0, iccSize = 0;
    std::optional<double> dpiX, dpiY;
};

Header parse(std::span<const std::uint8_t> d)
{
    if (d.size() < fileHeaderSize + 12 || d[0] != 'B' || d[1] != 'M')
        unreadable(kBMPReaderName, "not a BMP file");
    Header h;
    h.pixelOffset = readU32LE(d.data() + 10);
    h.headerSize = readU32LE(d.data() + fileHeaderSize);
    const std::uint8_t* p = d.data() + fileHeaderSize;
    if (h.headerSize == 12) {
        h.width = readU16LE(p + 4);
        h.height = readU16LE(p + 6);
        h.bits = readU16LE(p + 10);
        h.paletteEntrySize = 3;
    } else if (h.headerSize >= 40 && h.headerSize <= 1024) {
        if (d.size() < fileHeaderSize + h.headerSize)
            unreadable(kBMPReaderName, "truncated header");
        const std::int32_t width = std::int32_t(readU32LE(p + 4));
        const std::int32_t height = std::int32_t(readU32LE(p + 8));
        h.width = width;
        h.topDown = height < 0;
        h.height = height < 0 ? -std::int64_t(height) : height;
        h.bits = readU16LE(p + 14);
        h.compression = readU32LE(p + 16);
        const std::int32_t ppmX = std::int32_t(readU32LE(p + 24)), ppmY = std::int32_t(readU32LE(p + 28));
        if (ppmX > 0 && ppmY > 0)
            h.dpiX = ppmX * 0.0254, h.dpiY = ppmY * 0.0254;
        h.paletteEntries = readU32LE(p + 32);
        std::size_t masksEnd = fileHeaderSize + h.headerSize;
        if (h.compression == bitfields || h.compression == alphaBitfields) {
            const int count = h.compression == alphaBitfields || h.headerSize >= 56 ? 4 : 3;
            const std::size_t at = h.headerSize >= 52 ? fileHeaderSize + 40 : fileHeaderSize + h.headerSize;
            if (d.size() < at + std::size_t(count) * 4)
                unreadable(kBMPReaderName, "truncated bit masks");
            for (int i = 0; i < count; ++i)
                h.masks[i] = readU32LE(d.data() + at + std::size_t(i) * 4);
            if (h.headerSize < 52)
                masksEnd = at + std::size_t(count) * 4;
        }
        h.paletteOffset = masksEnd;
        if (h.headerSize >= 124 && readU32LE(p + 56) == 0x4D424544 /* 'MBED' */) {
            h.iccOffset = fileHeaderSize + std::size_t(readU32LE(p + 112));
            h.iccSize = readU32LE(p + 116);
        }
    } else {
        unsupported(kBMPReaderName, "unknown header version");
    }
    if (h.headerSize == 12)
        h.paletteOffset = fileHeaderSize + 12;
    if (h.bits <= 8 && (h.paletteEntries == 0 || h.paletteEntries > (1u << h.bits)))
        h.paletteEntries = std::size_t(1) << h.bits;
    return h;
}

ImageInfo infoOf(const Header& h)
{
    ImageInfo info;
    info.typeIdentifier = "com.microsoft.bmp";
    info.width = h.width;
    info.height = h.height;
    info.bitsPerComponent = h.bits <= 8 ? h.bits : h.bits == 16 ? 5 : 8;
    info.colorModel = h.bits <= 8 ? ImageColorModel::indexed : ImageColorModel::rgb;
    info.hasAlpha = h.bits > 8 && h.masks[3] != 0;
    info.metadata.dpiX = h.dpiX;
    info.metadata.dpiY = h.dpiY;
    return info;
}

/// A bit mask turned into a shift and a scale to 0…1.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    float scale = 0;
    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            const std::uint64_t max = std::uint64_t(m >> shift);
            scale = float(1.0 / double(max));
        }
    }
    float operator()(std::uint32_t v) const { return float((v & mask) >> shift) * scale; }
};

class BMPReader final : public ImageReader {
public:
    std::string_view name() const override { return kBMPReaderName; }

    std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const override
    {
        if (head.size() >= 18 && head[0] == 'B' && head[1] == 'M') {
            const std::uint32_t size = readU32LE(head.data() + 14);
            if (size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124)
                return "com.microsoft.bmp";
        }
        return std::nullopt;
    }

    ImageInfo probe(std::span<const std::uint8_t> data) const override { return infoOf(parse(data)); }

    DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const override
    {
        Header h = parse(data);
        DecodedImage image;
        image.info = infoOf(h);
        if (h.compression == rle8 || h.compression == rle4 || h.compression == jpegData || h.compression == pngData)
            unsupported(kBMPReaderName, "compressed bitmaps are not supported");
        if (h.compression != rgb && h.compression != bitfields && h.compression != alphaBitfields)
            unreadable(kBMPReaderName, "unknown compression");
        if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
            unreadable(kBMPReaderName, "unsupported bit count");
        limits.check(h.width, h.height);

        const std::size_t stride = ((std::size_t(h.width) * std::size_t(h.bits) + 31) / 32) * 4;
        if (h.pixelOffset > data.size() || stride * std::size_t(h.height) > data.size() - h.pixelOffset)
            unreadable(kBMPReaderName, "truncated pixel data");
        if (h.iccSize > 0 && h.iccOffset <= data.size() && h.iccSize <= data.size() - h.iccOffset)
            image.iccProfile.assign(data.begin() + std::ptrdiff_t(h.iccOffset),
                                    data.begin() + std::ptrdiff_t(h.iccOffset + h.iccSize));

        std::vector<float> palette;
        if (h.bits <= 8) {
            if (h.paletteOffset > data.size() || h.paletteEntries * h.paletteEntrySize > data.size() - h.paletteOffset)
                unreadable(kBMPReaderName, "truncated colour table");
            // Indices past the table read as black, as other readers show them.
            palette.assign((std::size_t(1) << h.bits) * 4, 0.0f);
            for (std::size_t i = 0; i < palette.size() / 4; ++i) {
                palette[i * 4 + 3] = 1.0f;
                if (i >= h.paletteEntries)
                    continue;
                const std::uint8_t* e = data.data() + h.paletteOffset + i * h.paletteEntrySize;
                palette[i * 4] = e[2] / 255.0f, palette[i * 4 + 1] = e[1] / 255.0f, palette[i * 4 + 2] = e[0] / 255.0f;
            }
        }
        if (h.bits == 16 && h.compression == rgb)
            h.masks[0] = 0x7c00, h.masks[1] = 0x03e0, h.masks[2] = 0x001f, h.masks[3] = 0;
        if (h.bits == 32 && h.compression == rgb)
            h.masks[0] = 0x00ff0000, h.masks[1] = 0x0000ff00, h.masks[2] = 0x000000ff, h.masks[3] = 0;
        const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
        const bool hasAlpha = h.masks[3] != 0;
        image.info.hasAlpha = h.bits > 8 && hasAlpha;

        image.pixels = allocatePixels(limits, h.width, h.height);
        const std::size_t width = std::size_t(h.width);
        for (std::int64_t y = 0; y < h.height; ++y) {
            const std::int64_t fileRow = h.topDown ? y : h.height - 1 - y;
            const std::uint8_t* row = data.data() + h.pixelOffset + std::size_t(fileRow) * stride;
            float* out = image.pixels.data() + std::size_t(y) * width * 4;
            switch (h.bits) {
            case 1:
            case 4:
            case 8: {
                const int bits = h.bits;
                const unsigned mask = (1u << bits) - 1;
                for (std::size_t x = 0; x < width; ++x) {
                    const std::size_t bit = x * std::size_t(bits);
                    const unsigned index = (row[bit / 8] >> (8 - bits - int(bit % 8))) & mask;
                    std::memcpy(out + 4 * x, palette.data() + index * 4, 4 * sizeof(float));
                }
                break;
            }
            case 24:
                for (std::size_t x = 0; x < width; ++x) {
                    out[4 * x] = row[3 * x + 2] / 255.0f, out[4 * x + 1] = row[3 * x + 1] / 255.0f;
                    out[4 * x + 2] = row[3 * x] / 255.0f, out[4 * x + 3] = 1.0f;
                }
                break;
            case 16:
            case 32: {
                const std::size_t bytes = std::size_t(h.bits) / 8;
                for (std::size_t x = 0; x < width; ++x) {
                    const std::uint32_t v = bytes == 2 ? readU16LE(row + 2 * x) : readU32LE(row + 4 * x);
                    out[4 * x] = red(v), out[4 * x + 1] = green(v), out[4 * x + 2] = blue(v);
                    out[4 * x + 3] = hasAlpha ? alpha(v) : 1.0f;
                }
                break;
            }
            }
        }
        return image;
    }
};

} // namespace

const ImageReader& bmp()
{
    static const BMPReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
