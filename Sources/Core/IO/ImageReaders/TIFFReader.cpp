// TIFF through libtiff: grey (either polarity), palette, RGB and CMYK images
// of 1–16-bit integers or 16/32-bit floats, stripped or tiled, interleaved or
// planar, with associated or unassociated alpha; other kinds (YCbCr, Lab, …)
// through libtiff's own RGBA conversion at 8 bits. The ICC profile, the
// orientation tag and the resolution come with them; pages after the first
// count as frames.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"
#include "Core/Support/Half.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view readerName = "TIFF";

struct Source {
    std::span<const std::uint8_t> data;
    toff_t position = 0;
    std::string error;
};

tmsize_t readProc(thandle_t handle, void* out, tmsize_t size)
{
    auto* s = static_cast<Source*>(handle);
    if (size <= 0 || s->position >= s->data.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), s->data.size() - s->position);
    std::memcpy(out, s->data.data() + s->position, n);
    s->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* s = static_cast<Source*>(handle);
    toff_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->data.size() : 0;
    // Seeking past the end is allowed; reads there just return nothing.
    s->position = base + offset;
    return s->position;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<Source*>(handle)->data.size(); }

int mapProc(thandle_t handle, void** base, toff_t* size)
{
    auto* s = static_cast<Source*>(handle);
    *base = const_cast<std::uint8_t*>(s->data.data());
    *size = s->data.size();
    return 1;
}

void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* s = static_cast<Source*>(user);
    if (s->error.empty()) {
        char text[300];
        std::vsnprintf(text, sizeof text, format, args);
        s->error = (module ? std::string(module) + ": " : std::string()) + text;
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle open(Source& source)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &source);
    // No single allocation inside libtiff (strip buffers, tag arrays) beyond 1 GiB.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 30);
    TIFF* tif = TIFFClientOpenExt("memory", "r", &source, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        unreadable(readerName, source.error.empty() ? "not a TIFF file" : source.error);
    return TiffHandle(tif);
}

struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, sampleFormat = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT, compression = COMPRESSION_NONE;
    std::uint16_t inkSet = INKSET_CMYK;
    int colorChannels = 1;
    int alphaChannel = -1;  // index of the alpha sample, -1 without
    bool associatedAlpha = false;
};

Layout readLayout(TIFF* tif)
{
    Layout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &l.inkSet);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    switch (l.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: l.colorChannels = 3; break;
    case PHOTOMETRIC_SEPARATED: l.colorChannels = 4; break;
    default: l.colorChannels = 1; break;
    }
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra
        && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)
        && l.samples > l.colorChannels) {
        l.alphaChannel = l.colorChannels;
        l.associatedAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return l;
}

ImageColorModel modelOf(const Layout& l)
{
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: return ImageColorModel::gray;
    case PHOTOMETRIC_PALETTE: return ImageColorModel::indexed;
    case PHOTOMETRIC_SEPARATED: return ImageColorModel::cmyk;
    default: return ImageColorModel::rgb;
    }
}

/// Whether our own sample path reads this layout; everything else goes
/// through libtiff's RGBA conversion.
bool handledDirectly(const Layout& l)
{
    if (l.samples < l.colorChannels || l.samples > 16)
        return false;
    const bool uintSamples = l.sampleFormat == SAMPLEFORMAT_UINT;
    const bool floatSamples = l.sampleFormat == SAMPLEFORMAT_IEEEFP && (l.bits == 16 || l.bits == 32);
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        return floatSamples || (uintSamples && (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16));
    case PHOTOMETRIC_PALETTE:
        return uintSamples && (l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8) && l.samples == 1;
    case PHOTOMETRIC_RGB: return floatSamples || (uintSamples && (l.bits == 8 || l.bits == 16));
    case PHOTOMETRIC_SEPARATED:
        return l.inkSet == INKSET_CMYK && (floatSamples || (uintSamples && (l.bits == 8 || l.bits == 16)));
    default: return false;
    }
}

/// Reads every sample of the image into planes (one for interleaved data, one
/// per sample for planar data), rows packed as libtiff's scanlines.
bool readPlanes(TIFF* tif, const Layout& l, std::vector<std::vector<std::uint8_t>>& planes, std::size_t& rowBytes)
{
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    const int planeCount = separate ? l.samples : 1;
    const std::size_t samplesPerPlanePixel = separate ? 1 : l.samples;
    rowBytes = (std::size_t(l.width) * samplesPerPlanePixel * l.bits + 7) / 8;
    planes.assign(std::size_t(planeCount), {});
    for (auto& plane : planes)
        plane.resize(rowBytes * l.height);

    if (TIFFIsTiled(tif)) {
        std::uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileSize = TIFFTileSize(tif);
        const tmsize_t tileRowBytes = TIFFTileRowSize(tif);
        if (tileWidth == 0 || tileHeight == 0 || tileSize <= 0 || tileRowBytes <= 0)
            return false;
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
        for (int p = 0; p < planeCount; ++p)
            for (std::uint32_t ty = 0; ty < l.height; ty += tileHeight)
                for (std::uint32_t tx = 0; tx < l.width; tx += tileWidth) {
                    if (TIFFReadTile(tif, tile.data(), tx, ty, 0, std::uint16_t(p)) < 0)
                        return false;
                    const std::size_t xOffset = std::size_t(tx) * samplesPerPlanePixel * l.bits / 8;
                    const std::size_t bytes = std::min<std::size_t>(std::size_t(tileRowBytes), rowBytes - xOffset);
                    const std::uint32_t rows = std::min(tileHeight, l.height - ty);
                    for (std::uint32_t r = 0; r < rows; ++r)
                        std::memcpy(planes[std::size_t(p)].data() + (ty + r) * rowBytes + xOffset,
                                    tile.data() + std::size_t(r) * std::size_t(tileRowBytes), bytes);
                }
        return true;
    }
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, l.height);
    const std::uint32_t stripsPerPlane = (l.height + rowsPerStrip - 1) / rowsPerStrip;
    for (int p = 0; p < planeCount; ++p)
        for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
            const std::uint32_t firstRow = s * rowsPerStrip;
            const std::uint32_t rows = std::min(rowsPerStrip, l.height - firstRow);
            const tmsize_t want = tmsize_t(std::size_t(rows) * rowBytes);
            const tmsize_t got = TIFFReadEncodedStrip(tif, std::uint32_t(p) * stripsPerPlane + s,
                                                      planes[std::size_t(p)].data() + firstRow * rowBytes, want);
            if (got != want)
                return false;
        }
    return true;
}

/// Converts `count` samples that start at bit `firstSample × bits` into floats;
/// integers map to 0…1 (palette indices stay indices when `raw`).
void samplesToFloat(const std::uint8_t* row, const Layout& l, std::size_t count, bool raw, float* out)
{
    if (l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        if (l.bits == 32)
            std::memcpy(out, row, count * sizeof(float));
        else
            Half::toFloat(reinterpret_cast<const std::uint16_t*>(row), out, count);
        return;
    }
    if (l.bits == 8) {
        if (raw)
            for (std::size_t i = 0; i < count; ++i) out[i] = row[i];
        else
            toFloat(row, out, count);
    } else if (l.bits == 16) {
        toFloat(reinterpret_cast<const std::uint16_t*>(row), out, count);
    } else {
        const int bits = l.bits;
        const unsigned mask = (1u << bits) - 1;
        const float scale = raw ? 1.0f : 1.0f / float(mask);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t bit = i * std::size_t(bits);
            const unsigned value = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
            out[i] = float(value) * scale;
        }
    }
}

DecodedImage decodeDirect(TIFF* tif, const Layout& l, DecodedImage image)
{
    std::vector<std::vector<std::uint8_t>> planes;
    std::size_t rowBytes = 0;
    if (!readPlanes(tif, l, planes, rowBytes))
        unreadable(readerName, "damaged or truncated image data");
    const std::size_t width = l.width;
    const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    const std::size_t paletteSize = std::size_t(1) << l.bits;
    if (palette && !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
        unreadable(readerName, "palette image without a colour map");
    std::unique_ptr<CMYKConverter> converter;
    if (l.photometric == PHOTOMETRIC_SEPARATED)
        converter = std::make_unique<CMYKConverter>(image.iccProfile);

    std::vector<float> values(width * l.samples), planeRow(width), inks(width * 4);
    for (std::uint32_t y = 0; y < l.height; ++y) {
        if (planes.size() == 1) {
            samplesToFloat(planes[0].data() + y * rowBytes, l, width * l.samples, palette, values.data());
        } else {
            for (std::size_t p = 0; p < planes.size(); ++p) {
                samplesToFloat(planes[p].data() + y * rowBytes, l, width, palette, planeRow.data());
                for (std::size_t x = 0; x < width; ++x)
                    values[x * l.samples + p] = planeRow[x];
            }
        }
        float* out = image.pixels.data() + std::size_t(y) * width * 4;
        const std::size_t n = l.samples;
        const float* v = values.data();
        switch (l.photometric) {
        case PHOTOMETRIC_MINISBLACK:
            for (std::size_t x = 0; x < width; ++x)
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v[x * n];
            break;
        case PHOTOMETRIC_MINISWHITE:
            for (std::size_t x = 0; x < width; ++x)
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = 1.0f - v[x * n];
            break;
        case PHOTOMETRIC_PALETTE:
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t index = std::min(std::size_t(v[x * n]), paletteSize - 1);
                out[4 * x] = float(red[index]) / 65535.0f;
                out[4 * x + 1] = float(green[index]) / 65535.0f;
                out[4 * x + 2] = float(blue[index]) / 65535.0f;
            }
            break;
        case PHOTOMETRIC_RGB:
            for (std::size_t x = 0; x < width; ++x)
                out[4 * x] = v[x * n], out[4 * x + 1] = v[x * n + 1], out[4 * x + 2] = v[x * n + 2];
            break;
        case PHOTOMETRIC_SEPARATED:
            for (std::size_t x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    inks[4 * x + std::size_t(c)] = v[x * n + std::size_t(c)];
            converter->convert(inks.data(), out, width);
            break;
        }
        if (l.alphaChannel >= 0) {
            for (std::size_t x = 0; x < width; ++x)
                out[4 * x + 3] = v[x * n + std::size_t(l.alphaChannel)];
            if (l.associatedAlpha)
                unpremultiply(out, width);
        } else {
            for (std::size_t x = 0; x < width; ++x)
                out[4 * x + 3] = 1.0f;
        }
    }
    return image;
}

DecodedImage decodeThroughRGBA(TIFF* tif, const Layout& l, DecodedImage image, Source& source)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        unsupported(readerName, message);
    std::vector<std::uint32_t> raster(std::size_t(l.width) * l.height);
    // Asking for the file's own orientation keeps the stored row order; the
    // orientation is applied later like for every other format.
    const int orientation = l.orientation >= 1 && l.orientation <= 8 ? l.orientation : ORIENTATION_TOPLEFT;
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.data(), orientation, 1))
        unreadable(readerName, source.error.empty() ? "damaged image data" : source.error);
    float* out = image.pixels.data();
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        out[4 * i] = float(TIFFGetR(p)) / 255.0f;
        out[4 * i + 1] = float(TIFFGetG(p)) / 255.0f;
        out[4 * i + 2] = float(TIFFGetB(p)) / 255.0f;
        out[4 * i + 3] = float(TIFFGetA(p)) / 255.0f;
    }
    if (l.associatedAlpha)
        unpremultiply(out, raster.size());
    image.info.bitsPerComponent = l.bits;
    return image;
}

ImageInfo infoOf(TIFF* tif, const Layout& l)
{
    ImageInfo info;
    info.typeIdentifier = "public.tiff";
    info.width = l.width;
    info.height = l.height;
    info.bitsPerComponent = l.bits;
    info.floatingPoint = l.sampleFormat == SAMPLEFORMAT_IEEEFP;
    info.colorModel = modelOf(l);
    info.hasAlpha = l.alphaChannel >= 0;
    info.frameCount = std::max<int>(1, int(std::min<tdir_t>(TIFFNumberOfDirectories(tif), 1 << 20)));
    return info;
}

void addMetadata(TIFF* tif, const Layout& l, ImageInfo& info, std::span<const std::uint8_t> data)
{
    info.metadata = readMetadata(data);
    info.metadata.orientation = l.orientation >= 1 && l.orientation <= 8 ? l.orientation : 1;
    float x = 0, y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_NONE && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)
        && x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y)) {
        const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        info.metadata.dpiX = x * factor;
        info.metadata.dpiY = y * factor;
    }
}

class TIFFReader final : public ImageReader {
public:
    std::string_view name() const override { return readerName; }

    std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const override
    {
        if (head.size() >= 4
            && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0)
                || (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43))))
            return "public.tiff";
        return std::nullopt;
    }

    ImageInfo probe(std::span<const std::uint8_t> data) const override
    {
        Source source;
        source.data = data;
        TiffHandle tif = open(source);
        const Layout l = readLayout(tif.get());
        ImageInfo info = infoOf(tif.get(), l);
        addMetadata(tif.get(), l, info, data);
        return info;
    }

    DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const override
    {
        Source source;
        source.data = data;
        TiffHandle tif = open(source);
        const Layout l = readLayout(tif.get());
        limits.check(l.width, l.height);
        DecodedImage image;
        image.info = infoOf(tif.get(), l);
        // Counting directories moved libtiff along; come back to the first page.
        if (!TIFFSetDirectory(tif.get(), 0))
            unreadable(readerName, "cannot return to the first page");
        addMetadata(tif.get(), l, image.info, data);
        std::uint32_t iccLength = 0;
        void* icc = nullptr;
        if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc && iccLength > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(icc);
            image.iccProfile.assign(bytes, bytes + iccLength);
        }
        if (l.photometric == PHOTOMETRIC_YCBCR && l.compression == COMPRESSION_JPEG)
            TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        image.pixels = allocatePixels(limits, l.width, l.height);
        if (handledDirectly(l))
            return decodeDirect(tif.get(), l, std::move(image));
        return decodeThroughRGBA(tif.get(), l, std::move(image), source);
    }
};

} // namespace

const ImageReader& tiff()
{
    static const TIFFReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
