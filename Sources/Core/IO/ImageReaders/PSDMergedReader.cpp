// Photoshop documents (PSD) and large documents (PSB), read by our own code as
// their merged image: the picture Photoshop stores after the layers for
// readers that do not composite. Raw, run-length (PackBits) and ZIP data, with
// or without prediction; 1, 8, 16 and 32 bits; bitmap, grey, duotone (its grey
// ink), indexed, RGB, CMYK (through its embedded profile), multichannel (its
// first channel as grey) and Lab (through Little CMS). The layers themselves
// are the business of the file library's Photoshop importer.
//
// Compressed data is checked against the plane it claims before any output is
// allocated: run-length data expands at most 64-fold, ZIP data 1,100-fold.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view kPSDMergedName = "PSD";

/// A bounds-checked big-endian cursor; every read past the end is "truncated".
class PSDCursor {
public:
    explicit PSDCursor(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return data_.size() - offset_; }
    void need(std::uint64_t n) const
    {
        if (n > remaining()) unreadable(kPSDMergedName, "the file is truncated");
    }
    std::uint64_t number(int width)
    {
        need(std::uint64_t(width));
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = (v << 8) | data_[offset_ + std::size_t(i)];
        offset_ += std::size_t(width);
        return v;
    }
    void skip(std::uint64_t n)
    {
        need(n);
        offset_ += std::size_t(n);
    }
    std::span<const std::uint8_t> take(std::uint64_t n)
    {
        need(n);
        auto part = data_.subspan(offset_, std::size_t(n));
        offset_ += std::size_t(n);
        return part;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t offset_ = 0;
};

struct MergedHeader {
    bool psb = false;
    int channels = 0;
    std::int64_t width = 0, height = 0;
    int depth = 8;
    int mode = 3;
    std::span<const std::uint8_t> colorData;
    std::vector<std::uint8_t> icc;
    std::optional<double> dpi;
    bool mergedAlpha = false;
    std::size_t imageData = 0;  ///< offset of the image data section
};

int colorChannelsOf(int mode)
{
    switch (mode) {
    case 3: return 3;
    case 4: return 4;
    case 9: return 3;
    default: return 1;
    }
}

MergedHeader parseHeader(std::span<const std::uint8_t> data)
{
    PSDCursor in(data);
    MergedHeader h;
    if (data.size() < 26 || std::memcmp(data.data(), "8BPS", 4) != 0) unreadable(kPSDMergedName, "not a Photoshop file");
    in.skip(4);
    const auto version = in.number(2);
    if (version != 1 && version != 2) unsupported(kPSDMergedName, "unknown version " + std::to_string(version));
    h.psb = version == 2;
    in.skip(6);
    h.channels = int(in.number(2));
    h.height = std::int64_t(in.number(4));
    h.width = std::int64_t(in.number(4));
    h.depth = int(in.number(2));
    h.mode = int(in.number(2));
    if (h.channels < 1 || h.channels > 56) unreadable(kPSDMergedName, "invalid channel count");
    const std::int64_t edge = h.psb ? 300'000 : 30'000;
    if (h.width < 1 || h.height < 1 || h.width > edge || h.height > edge) unreadable(kPSDMergedName, "invalid size");
    if (h.depth != 1 && h.depth != 8 && h.depth != 16 && h.depth != 32) unreadable(kPSDMergedName, "invalid depth");
    if (h.mode == 5 || h.mode == 6 || h.mode > 9) unsupported(kPSDMergedName, "unknown colour mode " + std::to_string(h.mode));
    if (h.mode == 0 && h.depth != 1) unreadable(kPSDMergedName, "a bitmap must have 1 bit per sample");
    if (h.mode != 0 && h.depth == 1) unsupported(kPSDMergedName, "1-bit samples outside bitmap mode");
    if (h.channels < colorChannelsOf(h.mode)) unreadable(kPSDMergedName, "too few channels for the colour mode");

    h.colorData = in.take(in.number(4));
    PSDCursor resources(in.take(in.number(4)));
    while (resources.remaining() >= 12) {
        resources.skip(4);
        const auto id = resources.number(2);
        const auto nameLength = resources.number(1);
        resources.skip(nameLength + (nameLength % 2 == 0 ? 1 : 0));
        const auto size = resources.number(4);
        const std::span<const std::uint8_t> body = resources.take(size);
        if (size % 2 == 1 && resources.remaining() > 0) resources.skip(1);
        if (id == 1039) h.icc.assign(body.begin(), body.end());
        if (id == 1005 && size >= 8) {
            const double value = double(readU32BE(body.data())) / 65536.0;
            const int unit = body[4] << 8 | body[5];
            if (value > 0) h.dpi = unit == 2 ? value * 2.54 : value;
        }
    }
    const std::uint64_t layerAndMask = h.psb ? in.number(8) : in.number(4);
    if (layerAndMask >= 4) {
        // A negative layer count says the first extra channel holds the merged transparency.
        PSDCursor section(in.take(layerAndMask));
        const std::uint64_t infoLength = h.psb ? section.number(8) : section.number(4);
        if (infoLength >= 2) h.mergedAlpha = std::int16_t(section.number(2)) < 0;
    } else {
        in.skip(layerAndMask);
        // A flat file with one channel beyond its colours keeps its transparency there.
        h.mergedAlpha = h.channels > colorChannelsOf(h.mode) && (h.mode == 1 || h.mode == 3 || h.mode == 4);
    }
    h.imageData = in.offset();
    return h;
}

ImageInfo infoOf(const MergedHeader& h)
{
    ImageInfo info;
    info.typeIdentifier = h.psb ? "com.adobe.photoshop-large-document" : "com.adobe.photoshop-image";
    info.width = h.width;
    info.height = h.height;
    info.bitsPerComponent = h.depth;
    info.floatingPoint = h.depth == 32;
    info.colorModel = h.mode == 4 ? ImageColorModel::cmyk
                      : h.mode == 2 ? ImageColorModel::indexed
                      : h.mode == 3 || h.mode == 9 ? ImageColorModel::rgb
                                                   : ImageColorModel::gray;
    info.hasAlpha = h.mergedAlpha && h.channels > colorChannelsOf(h.mode);
    return info;
}

void unpackBitsRow(const std::uint8_t* in, std::size_t count, std::uint8_t* out, std::size_t rowBytes)
{
    const std::uint8_t* end = in + count;
    std::size_t o = 0;
    while (o < rowBytes && in < end) {
        const int header = std::int8_t(*in++);
        if (header == -128) continue;
        if (header >= 0) {
            const std::size_t n = std::size_t(header) + 1;
            if (n > std::size_t(end - in) || n > rowBytes - o) unreadable(kPSDMergedName, "damaged run-length data");
            std::memcpy(out + o, in, n);
            in += n;
            o += n;
        } else {
            const std::size_t n = std::size_t(1 - header);
            if (in >= end || n > rowBytes - o) unreadable(kPSDMergedName, "damaged run-length data");
            std::memset(out + o, *in++, n);
            o += n;
        }
    }
    if (o < rowBytes) unreadable(kPSDMergedName, "a run-length row ends early");
}

/// The planes of the first `wanted` channels, each height × rowBytes bytes.
std::vector<std::vector<std::uint8_t>> readPlanes(std::span<const std::uint8_t> data, const MergedHeader& h, int wanted)
{
    PSDCursor in(data);
    in.skip(h.imageData);
    const auto compression = in.number(2);
    const std::uint64_t rowBytes = h.depth == 1 ? (std::uint64_t(h.width) + 7) / 8 : std::uint64_t(h.width) * std::uint64_t(h.depth / 8);
    const std::uint64_t planeBytes = rowBytes * std::uint64_t(h.height);
    std::vector<std::vector<std::uint8_t>> planes;
    switch (compression) {
    case 0:
        in.need(planeBytes * std::uint64_t(wanted));
        for (int c = 0; c < wanted; ++c) {
            auto part = in.take(planeBytes);
            planes.emplace_back(part.begin(), part.end());
        }
        return planes;
    case 1: {
        const std::uint64_t rows = std::uint64_t(h.height) * std::uint64_t(h.channels);
        const int countWidth = h.psb ? 4 : 2;
        in.need(rows * std::uint64_t(countWidth));
        std::vector<std::uint32_t> counts(rows);
        std::uint64_t stored = 0;
        for (auto& count : counts) stored += (count = std::uint32_t(in.number(countWidth)));
        if (stored > in.remaining()) unreadable(kPSDMergedName, "the run-length data is truncated");
        if (stored * 64 < planeBytes * std::uint64_t(h.channels)) unreadable(kPSDMergedName, "the run-length data is too short for the image");
        const std::uint8_t* at = data.data() + in.offset();
        for (int c = 0; c < wanted; ++c) {
            std::vector<std::uint8_t> plane(planeBytes);
            for (std::int64_t y = 0; y < h.height; ++y) {
                const std::uint32_t count = counts[std::size_t(c) * std::size_t(h.height) + std::size_t(y)];
                unpackBitsRow(at, count, plane.data() + std::uint64_t(y) * rowBytes, rowBytes);
                at += count;
            }
            planes.push_back(std::move(plane));
        }
        return planes;
    }
    case 2:
    case 3: {
        const std::uint64_t expected = planeBytes * std::uint64_t(h.channels);
        const std::uint64_t stored = in.remaining();
        if (stored * 1100 < expected) unreadable(kPSDMergedName, "the compressed data is too short for the image");
        if (expected > std::numeric_limits<uInt>::max() || stored > std::numeric_limits<uInt>::max())
            unsupported(kPSDMergedName, "compressed image data beyond 4 GiB");
        std::vector<std::uint8_t> all(expected);
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) unreadable(kPSDMergedName, "zlib cannot start");
        stream.next_in = const_cast<Bytef*>(data.data() + in.offset());
        stream.avail_in = uInt(stored);
        stream.next_out = all.data();
        stream.avail_out = uInt(all.size());
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        const bool full = stream.avail_out == 0;
        inflateEnd(&stream);
        if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || !full)
            unreadable(kPSDMergedName, "damaged compressed data");
        for (int c = 0; c < wanted; ++c) {
            std::vector<std::uint8_t> plane(all.begin() + std::ptrdiff_t(planeBytes * std::uint64_t(c)),
                                            all.begin() + std::ptrdiff_t(planeBytes * std::uint64_t(c + 1)));
            if (compression == 3 && h.depth != 1) {
                const int bytes = h.depth / 8;
                for (std::int64_t y = 0; y < h.height; ++y) {
                    std::uint8_t* row = plane.data() + std::uint64_t(y) * rowBytes;
                    if (bytes == 1) {
                        for (std::int64_t x = 1; x < h.width; ++x) row[x] = std::uint8_t(row[x] + row[x - 1]);
                    } else if (bytes == 2) {
                        for (std::int64_t x = 1; x < h.width; ++x) {
                            const std::uint16_t v = std::uint16_t((row[2 * x] << 8 | row[2 * x + 1]) + (row[2 * x - 2] << 8 | row[2 * x - 1]));
                            row[2 * x] = std::uint8_t(v >> 8), row[2 * x + 1] = std::uint8_t(v);
                        }
                    } else {
                        // 32-bit prediction works on the bytes of each row after they were split by significance.
                        std::vector<std::uint8_t> bytesRow(row, row + rowBytes);
                        for (std::uint64_t i = 1; i < rowBytes; ++i) bytesRow[i] = std::uint8_t(bytesRow[i] + bytesRow[i - 1]);
                        const std::uint64_t w = std::uint64_t(h.width);
                        for (std::uint64_t x = 0; x < w; ++x)
                            for (int b = 0; b < 4; ++b) row[4 * x + std::uint64_t(b)] = bytesRow[std::uint64_t(b) * w + x];
                    }
                }
            }
            planes.push_back(std::move(plane));
        }
        return planes;
    }
    default: unsupported(kPSDMergedName, "unknown compression " + std::to_string(compression));
    }
}

/// Sample x of a plane row as 0 … 1 (32-bit floats pass unchanged).
float sampleAt(const std::uint8_t* row, std::int64_t x, int depth)
{
    switch (depth) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1 ? 0.0f : 1.0f;
    case 8: return row[x] / 255.0f;
    case 16: return float(row[2 * x] << 8 | row[2 * x + 1]) / 65535.0f;
    default: return std::bit_cast<float>(readU32BE(row + 4 * x));
    }
}

class PSDMergedReader final : public ImageReader {
public:
    std::string_view name() const override { return kPSDMergedName; }

    std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const override
    {
        if (head.size() >= 6 && std::memcmp(head.data(), "8BPS", 4) == 0 && head[4] == 0 && (head[5] == 1 || head[5] == 2))
            return head[5] == 2 ? "com.adobe.photoshop-large-document" : "com.adobe.photoshop-image";
        return std::nullopt;
    }

    ImageInfo probe(std::span<const std::uint8_t> data) const override
    {
        const MergedHeader h = parseHeader(data);
        ImageInfo info = infoOf(h);
        info.metadata = readMetadata(data);
        if (h.dpi && !info.metadata.dpiX) info.metadata.dpiX = info.metadata.dpiY = h.dpi;
        return info;
    }

    DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const override
    {
        const MergedHeader h = parseHeader(data);
        limits.check(h.width, h.height);
        DecodedImage image;
        image.info = probe(data);
        image.iccProfile = h.icc;
        const int colors = colorChannelsOf(h.mode);
        const bool alpha = image.info.hasAlpha;
        const int wanted = colors + (alpha ? 1 : 0);
        const std::vector<std::vector<std::uint8_t>> planes = readPlanes(data, h, wanted);
        image.pixels = allocatePixels(limits, h.width, h.height);
        const std::uint64_t rowBytes =
            h.depth == 1 ? (std::uint64_t(h.width) + 7) / 8 : std::uint64_t(h.width) * std::uint64_t(h.depth / 8);

        std::vector<float> inks;
        std::unique_ptr<CMYKConverter> cmyk;
        cmsHTRANSFORM lab = nullptr;
        if (h.mode == 4) {
            cmyk = std::make_unique<CMYKConverter>(h.icc);
            inks.resize(std::size_t(h.width) * 4);
        }
        if (h.mode == 9) {
            cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            lab = cmsCreateTransform(labProfile, TYPE_Lab_FLT, srgb, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
            cmsCloseProfile(labProfile);
            cmsCloseProfile(srgb);
            if (!lab) unsupported(kPSDMergedName, "Lab colours cannot be converted");
            inks.resize(std::size_t(h.width) * 3);
        }
        // Grey with a grey profile (dot gain, gamma) is brought into sRGB through it.
        cmsHTRANSFORM gray = nullptr;
        if ((h.mode == 1 || h.mode == 7 || h.mode == 8) && iccColorSpaceIs(h.icc, "GRAY")) {
            if (cmsHPROFILE source = cmsOpenProfileFromMem(h.icc.data(), cmsUInt32Number(h.icc.size()))) {
                cmsHPROFILE srgb = cmsCreate_sRGBProfile();
                gray = cmsCreateTransform(source, TYPE_GRAY_FLT, srgb, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                          cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION);
                cmsCloseProfile(srgb);
                cmsCloseProfile(source);
            }
            if (gray) inks.resize(std::size_t(h.width));
        }
        std::vector<float> rgb(lab || gray ? std::size_t(h.width) * 3 : 0);
        for (std::int64_t y = 0; y < h.height; ++y) {
            float* out = image.pixels.data() + std::size_t(y) * std::size_t(h.width) * 4;
            const auto row = [&](int c) { return planes[std::size_t(c)].data() + std::uint64_t(y) * rowBytes; };
            for (std::int64_t x = 0; x < h.width; ++x) {
                float* p = out + 4 * x;
                switch (h.mode) {
                case 2: {
                    const std::uint8_t index = row(0)[x];
                    const bool palette = h.colorData.size() >= 768;
                    p[0] = palette ? h.colorData[index] / 255.0f : 0;
                    p[1] = palette ? h.colorData[256 + index] / 255.0f : 0;
                    p[2] = palette ? h.colorData[512 + index] / 255.0f : 0;
                    break;
                }
                case 3:
                    p[0] = sampleAt(row(0), x, h.depth), p[1] = sampleAt(row(1), x, h.depth), p[2] = sampleAt(row(2), x, h.depth);
                    break;
                case 4:
                    // Photoshop stores CMYK inverted: 0 is full ink.
                    for (int c = 0; c < 4; ++c) inks[std::size_t(4 * x + c)] = 1.0f - sampleAt(row(c), x, h.depth);
                    break;
                case 9: {
                    const float l = sampleAt(row(0), x, h.depth), a = sampleAt(row(1), x, h.depth), b = sampleAt(row(2), x, h.depth);
                    const float scale = h.depth == 8 ? 255.0f : h.depth == 16 ? 65535.0f : 1.0f;
                    const float offset = h.depth == 8 ? 128.0f : h.depth == 16 ? 32768.0f : 0.5f;
                    inks[std::size_t(3 * x)] = l * 100.0f;
                    inks[std::size_t(3 * x + 1)] = (a * scale - offset) * (h.depth == 16 ? 1.0f / 256.0f : h.depth == 32 ? 256.0f : 1.0f);
                    inks[std::size_t(3 * x + 2)] = (b * scale - offset) * (h.depth == 16 ? 1.0f / 256.0f : h.depth == 32 ? 256.0f : 1.0f);
                    break;
                }
                default: {
                    const float v = sampleAt(row(0), x, h.depth);
                    p[0] = p[1] = p[2] = v;
                    if (gray) inks[std::size_t(x)] = v;
                    break;
                }
                }
                p[3] = alpha ? sampleAt(row(colors), x, h.depth) : 1.0f;
            }
            if (cmyk) cmyk->convert(inks.data(), out, std::size_t(h.width));
            if (lab || gray) {
                cmsDoTransform(lab ? lab : gray, inks.data(), rgb.data(), cmsUInt32Number(h.width));
                for (std::int64_t x = 0; x < h.width; ++x)
                    for (int c = 0; c < 3; ++c) out[4 * x + c] = std::clamp(rgb[std::size_t(3 * x + c)], 0.0f, 1.0f);
            }
        }
        if (lab) cmsDeleteTransform(lab);
        if (gray) cmsDeleteTransform(gray);
        if (alpha && h.mode != 4) {
            // Photoshop stores a transparent merged image blended over white; taken off again here.
            for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
                const float a = image.pixels[i + 3];
                if (a <= 0 || a >= 1) continue;
                for (int c = 0; c < 3; ++c) {
                    float& v = image.pixels[i + std::size_t(c)];
                    v = std::clamp((v - (1.0f - a)) / a, 0.0f, 1.0f);
                }
            }
        }
        return image;
    }
};

} // namespace

const ImageReader& psdMerged()
{
    static const PSDMergedReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
