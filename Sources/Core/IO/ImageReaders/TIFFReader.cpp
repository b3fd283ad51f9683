// TIFF through libtiff: grey (either polarity), palette, RGB and CMYK images
// of 1–16-bit integers or 16/32-bit floats, stripped or tiled, interleaved or
// planar, with associated or unassociated alpha, and 8/16-bit CIELab through
// Little CMS; other kinds (YCbCr, ITU Lab, …) through libtiff's own RGBA
// conversion at 8 bits. Rows are read a strip or a row of tiles at a time. The ICC profile, the
// orientation tag and the resolution come with them; pages after the first
// count as frames.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"
#include "Core/Support/Half.h"

#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view kTIFFReaderName = "TIFF";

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
        unreadable(kTIFFReaderName, source.error.empty() ? "not a TIFF file" : source.error);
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
    case PHOTOMETRIC_CIELAB:
        return uintSamples && (l.bits == 8 || l.bits == 16) && (l.planar == PLANARCONFIG_CONTIG || l.samples == 1);
    default: return false;
    }
}

/// Reads the image a band at a time (a strip, or a row of tiles), every
/// plane of it (one for interleaved data, one per sample for planar data),
/// rows packed as libtiff's scanlines.
class BandReader {
public:
    BandReader(TIFF* tif, const Layout& l) : tif_(tif), l_(l)
    {
        const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
        planeCount_ = separate ? l.samples : 1;
        samplesPerPlanePixel_ = separate ? 1 : l.samples;
        rowBytes_ = (std::size_t(l.width) * samplesPerPlanePixel_ * l.bits + 7) / 8;
        tiled_ = TIFFIsTiled(tif);
        if (tiled_) {
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth_);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandHeight_);
            tileSize_ = TIFFTileSize(tif);
            tileRowBytes_ = TIFFTileRowSize(tif);
        } else {
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandHeight_);
            bandHeight_ = std::clamp<std::uint32_t>(bandHeight_, 1, l.height);
            stripsPerPlane_ = (l.height + bandHeight_ - 1) / bandHeight_;
        }
    }

    bool valid() const
    {
        return !tiled_ || (tileWidth_ > 0 && bandHeight_ > 0 && tileSize_ > 0 && tileRowBytes_ > 0);
    }
    std::uint32_t bandHeight() const { return bandHeight_; }
    std::size_t rowBytes() const { return rowBytes_; }
    std::size_t planeCount() const { return std::size_t(planeCount_); }
    /// Row `r` of the band last read, in plane `p`.
    const std::uint8_t* row(std::size_t p, std::uint32_t r) const { return planes_[p].data() + r * rowBytes_; }

    /// Reads the band that starts at `firstRow`; false when the data is damaged or missing.
    bool read(std::uint32_t firstRow)
    {
        const std::uint32_t rows = std::min(bandHeight_, l_.height - firstRow);
        planes_.resize(std::size_t(planeCount_));
        for (auto& plane : planes_) plane.resize(rowBytes_ * rows);
        if (tiled_) {
            tile_.resize(std::size_t(tileSize_));
            for (int p = 0; p < planeCount_; ++p)
                for (std::uint32_t tx = 0; tx < l_.width; tx += tileWidth_) {
                    if (TIFFReadTile(tif_, tile_.data(), tx, firstRow, 0, std::uint16_t(p)) < 0) return false;
                    const std::size_t xOffset = std::size_t(tx) * samplesPerPlanePixel_ * l_.bits / 8;
                    const std::size_t bytes = std::min<std::size_t>(std::size_t(tileRowBytes_), rowBytes_ - xOffset);
                    for (std::uint32_t r = 0; r < rows; ++r)
                        std::memcpy(planes_[std::size_t(p)].data() + r * rowBytes_ + xOffset,
                                    tile_.data() + std::size_t(r) * std::size_t(tileRowBytes_), bytes);
                }
            return true;
        }
        const std::uint32_t strip = firstRow / bandHeight_;
        for (int p = 0; p < planeCount_; ++p) {
            const tmsize_t want = tmsize_t(std::size_t(rows) * rowBytes_);
            const tmsize_t got =
                TIFFReadEncodedStrip(tif_, std::uint32_t(p) * stripsPerPlane_ + strip, planes_[std::size_t(p)].data(), want);
            if (got != want) return false;
        }
        return true;
    }

private:
    TIFF* tif_;
    const Layout& l_;
    int planeCount_ = 1;
    std::size_t samplesPerPlanePixel_ = 1, rowBytes_ = 0;
    bool tiled_ = false;
    std::uint32_t tileWidth_ = 0, bandHeight_ = 0, stripsPerPlane_ = 0;
    tmsize_t tileSize_ = 0, tileRowBytes_ = 0;
    std::vector<std::uint8_t> tile_;
    std::vector<std::vector<std::uint8_t>> planes_;
};

/// CIELab samples (D50, as TIFF stores them) to sRGB through Little CMS.
class LabConverter {
public:
    LabConverter()
    {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        transform_ = cmsCreateTransform(lab, TYPE_Lab_FLT, srgb, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
    }
    ~LabConverter()
    {
        if (transform_) cmsDeleteTransform(transform_);
    }
    LabConverter(const LabConverter&) = delete;
    LabConverter& operator=(const LabConverter&) = delete;
    explicit operator bool() const { return transform_ != nullptr; }

    /// One row of interleaved samples (L, a, b first; 8 or 16 bits) to RGB in `rgba`.
    void convert(const std::uint8_t* row, const Layout& l, std::size_t width, float* rgba)
    {
        lab_.resize(width * 3);
        rgb_.resize(width * 3);
        const std::size_t n = l.samples;
        for (std::size_t x = 0; x < width; ++x) {
            if (l.bits == 8) {
                const std::uint8_t* p = row + x * n;
                lab_[3 * x] = float(p[0]) * (100.0f / 255.0f);
                lab_[3 * x + 1] = float(std::int8_t(p[1]));
                lab_[3 * x + 2] = float(std::int8_t(p[2]));
            } else {
                const auto* p = reinterpret_cast<const std::uint16_t*>(row) + x * n;
                lab_[3 * x] = float(p[0]) * (100.0f / 65535.0f);
                lab_[3 * x + 1] = float(std::int16_t(p[1])) / 256.0f;
                lab_[3 * x + 2] = float(std::int16_t(p[2])) / 256.0f;
            }
        }
        cmsDoTransform(transform_, lab_.data(), rgb_.data(), cmsUInt32Number(width));
        for (std::size_t x = 0; x < width; ++x)
            rgba[4 * x] = rgb_[3 * x], rgba[4 * x + 1] = rgb_[3 * x + 1], rgba[4 * x + 2] = rgb_[3 * x + 2];
    }

private:
    cmsHTRANSFORM transform_ = nullptr;
    std::vector<float> lab_, rgb_;
};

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

void decodeDirect(TIFF* tif, const Layout& l, const ImageInfo& info, std::span<const std::uint8_t> icc, RowSink& sink)
{
    BandReader bands(tif, l);
    if (!bands.valid())
        unreadable(kTIFFReaderName, "damaged tile layout");
    const std::size_t width = l.width;
    const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    const std::size_t paletteSize = std::size_t(1) << l.bits;
    if (palette && !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
        unreadable(kTIFFReaderName, "palette image without a colour map");
    std::unique_ptr<CMYKConverter> converter;
    if (l.photometric == PHOTOMETRIC_SEPARATED)
        converter = std::make_unique<CMYKConverter>(icc);
    std::unique_ptr<LabConverter> lab;
    if (l.photometric == PHOTOMETRIC_CIELAB) {
        lab = std::make_unique<LabConverter>();
        if (!*lab)
            unsupported(kTIFFReaderName, "no colour transform for CIELab");
    }

    sink.begin(info, icc);
    std::vector<float> values(width * l.samples), planeRow(width), inks(width * 4), rowOut(width * 4);
    for (std::uint32_t y = 0; y < l.height; ++y) {
        const std::uint32_t r = y % bands.bandHeight();
        if (r == 0 && !bands.read(y))
            unreadable(kTIFFReaderName, "damaged or truncated image data");
        if (bands.planeCount() == 1) {
            samplesToFloat(bands.row(0, r), l, width * l.samples, palette, values.data());
        } else {
            for (std::size_t p = 0; p < bands.planeCount(); ++p) {
                samplesToFloat(bands.row(p, r), l, width, palette, planeRow.data());
                for (std::size_t x = 0; x < width; ++x)
                    values[x * l.samples + p] = planeRow[x];
            }
        }
        float* out = rowOut.data();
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
        case PHOTOMETRIC_CIELAB:
            lab->convert(bands.row(0, r), l, width, out);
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
        sink.rows(y, 1, out);
    }
}

void decodeThroughRGBA(TIFF* tif, const Layout& l, ImageInfo info, std::span<const std::uint8_t> icc, Source& source,
                       RowSink& sink)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        unsupported(kTIFFReaderName, message);
    // Not zero-filled: pages are only taken as libtiff writes them.
    const std::size_t count = std::size_t(l.width) * l.height;
    std::unique_ptr<std::uint32_t[]> raster(new std::uint32_t[count]);
    // Asking for the file's own orientation keeps the stored row order; the
    // orientation is applied later like for every other format.
    const int orientation = l.orientation >= 1 && l.orientation <= 8 ? l.orientation : ORIENTATION_TOPLEFT;
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.get(), orientation, 1))
        unreadable(kTIFFReaderName, source.error.empty() ? "damaged image data" : source.error);
    info.bitsPerComponent = 8;
    info.floatingPoint = false;
    sink.begin(info, icc);
    std::vector<float> out(std::size_t(l.width) * 4);
    for (std::uint32_t y = 0; y < l.height; ++y) {
        const std::uint32_t* row = raster.get() + std::size_t(y) * l.width;
        for (std::size_t x = 0; x < l.width; ++x) {
            const std::uint32_t p = row[x];
            out[4 * x] = float(TIFFGetR(p)) / 255.0f;
            out[4 * x + 1] = float(TIFFGetG(p)) / 255.0f;
            out[4 * x + 2] = float(TIFFGetB(p)) / 255.0f;
            out[4 * x + 3] = float(TIFFGetA(p)) / 255.0f;
        }
        if (l.associatedAlpha)
            unpremultiply(out.data(), l.width);
        sink.rows(y, 1, out.data());
    }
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
    std::string_view name() const override { return kTIFFReaderName; }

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
        return decodeCollectingRows(*this, data, limits);
    }

    ImageInfo decodeRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& sink) const override
    {
        Source source;
        source.data = data;
        TiffHandle tif = open(source);
        const Layout l = readLayout(tif.get());
        limits.check(l.width, l.height);
        ImageInfo info = infoOf(tif.get(), l);
        // Counting directories moved libtiff along; come back to the first page.
        if (!TIFFSetDirectory(tif.get(), 0))
            unreadable(kTIFFReaderName, "cannot return to the first page");
        addMetadata(tif.get(), l, info, data);
        std::vector<std::uint8_t> icc;
        std::uint32_t iccLength = 0;
        void* iccData = nullptr;
        if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccLength, &iccData) && iccData && iccLength > 0) {
            const auto* bytes = static_cast<const std::uint8_t*>(iccData);
            icc.assign(bytes, bytes + iccLength);
        }
        if (l.photometric == PHOTOMETRIC_YCBCR && l.compression == COMPRESSION_JPEG)
            TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        if (handledDirectly(l))
            decodeDirect(tif.get(), l, info, icc, sink);
        else
            decodeThroughRGBA(tif.get(), l, info, icc, source, sink);
        if (!handledDirectly(l)) info.bitsPerComponent = 8, info.floatingPoint = false;
        return info;
    }
};

} // namespace

const ImageReader& tiff()
{
    static const TIFFReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
