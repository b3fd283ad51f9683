#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace tavrin::core::ImageReaders {

void unreadable(std::string_view reader, std::string_view detail)
{
    throw ImageDecodingError(ImageDecodingError::Kind::unreadable, std::string(reader) + ": " + std::string(detail));
}

void unsupported(std::string_view reader, std::string_view detail)
{
    throw ImageDecodingError(ImageDecodingError::Kind::unsupportedFormat,
                             std::string(reader) + ": " + std::string(detail));
}

std::vector<float> allocatePixels(const DecodeLimits& limits, std::int64_t width, std::int64_t height)
{
    limits.check(width, height);
    return std::vector<float>(std::size_t(width) * std::size_t(height) * 4);
}

namespace {
const std::array<float, 256>& byteTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[std::size_t(i)] = float(i) / 255.0f;
        return t;
    }();
    return table;
}
} // namespace

void toFloat(const std::uint8_t* samples, float* out, std::size_t count) noexcept
{
    const float* table = byteTable().data();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = table[samples[i]];
}

void toFloat(const std::uint16_t* samples, float* out, std::size_t count) noexcept
{
    constexpr float scale = 1.0f / 65535.0f;
    for (std::size_t i = 0; i < count; ++i)
        out[i] = float(samples[i]) * scale;
}

void grayToRGBA(const float* in, int grayChannels, float* rgba, std::size_t count) noexcept
{
    if (grayChannels == 2) {
        for (std::size_t i = 0; i < count; ++i) {
            const float g = in[2 * i], a = in[2 * i + 1];
            rgba[4 * i] = g, rgba[4 * i + 1] = g, rgba[4 * i + 2] = g, rgba[4 * i + 3] = a;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const float g = in[i];
            rgba[4 * i] = g, rgba[4 * i + 1] = g, rgba[4 * i + 2] = g, rgba[4 * i + 3] = 1.0f;
        }
    }
}

void unpremultiply(float* rgba, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        float* p = rgba + 4 * i;
        const float a = p[3];
        const float inverse = a > 0.0f ? 1.0f / a : 0.0f;
        p[0] *= inverse, p[1] *= inverse, p[2] *= inverse;
    }
}

bool iccColorSpaceIs(std::span<const std::uint8_t> icc, std::string_view signature)
{
    return icc.size() >= 132 && signature.size() == 4 && std::memcmp(icc.data() + 16, signature.data(), 4) == 0;
}

CMYKConverter::CMYKConverter(std::span<const std::uint8_t> icc)
{
    if (!iccColorSpaceIs(icc, "CMYK"))
        return;
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    if (!source)
        return;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // 16-bit in and out keeps lcms on its fast precalculated path; the
    // transform has no pixel cache so that it could be shared between threads.
    transform_ = cmsCreateTransform(source, TYPE_CMYK_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                    cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
}

CMYKConverter::~CMYKConverter()
{
    if (transform_)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void CMYKConverter::convert(const float* cmyk, float* rgba, std::size_t count) const
{
    if (!transform_) {
        for (std::size_t i = 0; i < count; ++i) {
            const float* c = cmyk + 4 * i;
            const float k = 1.0f - c[3];
            rgba[4 * i] = (1.0f - c[0]) * k;
            rgba[4 * i + 1] = (1.0f - c[1]) * k;
            rgba[4 * i + 2] = (1.0f - c[2]) * k;
        }
        return;
    }
    constexpr std::size_t chunk = 4096;
    std::vector<std::uint16_t> in(chunk * 4), out(chunk * 3);
    for (std::size_t start = 0; start < count; start += chunk) {
        const std::size_t n = std::min(chunk, count - start);
        for (std::size_t i = 0; i < n * 4; ++i)
            in[i] = std::uint16_t(std::clamp(cmyk[start * 4 + i], 0.0f, 1.0f) * 65535.0f + 0.5f);
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), in.data(), out.data(), cmsUInt32Number(n));
        for (std::size_t i = 0; i < n; ++i) {
            float* p = rgba + 4 * (start + i);
            p[0] = float(out[3 * i]) / 65535.0f;
            p[1] = float(out[3 * i + 1]) / 65535.0f;
            p[2] = float(out[3 * i + 2]) / 65535.0f;
        }
    }
}

std::uint32_t readU32BE(const std::uint8_t* p) noexcept
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

std::uint32_t readU32LE(const std::uint8_t* p) noexcept
{
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]);
}

std::uint16_t readU16LE(const std::uint8_t* p) noexcept { return std::uint16_t(p[0] | p[1] << 8); }

// ------------------------------------------------------------------ metadata

namespace {

// Guards the XMP toolkit inside exiv2, which is not thread-safe on its own.
std::mutex xmpMutex;

void lockXmp(void*, bool lock)
{
    if (lock)
        xmpMutex.lock();
    else
        xmpMutex.unlock();
}

void initializeExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmp, nullptr);
    });
}

void takeExif(const Exiv2::ExifData& exif, ImageMetadata& out)
{
    if (exif.empty())
        return;
    auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end() && orientation->count() > 0) {
        const long value = orientation->toLong();
        out.orientation = (value >= 1 && value <= 8) ? int(value) : 1;
    }
    double unit = 1.0;  // inches unless the file says centimetres
    auto unitTag = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    if (unitTag != exif.end() && unitTag->count() > 0 && unitTag->toLong() == 3)
        unit = 2.54;
    auto resolution = [&](const char* key) -> std::optional<double> {
        auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it == exif.end() || it->count() == 0)
            return std::nullopt;
        // Only numbers count: text or other kinds in a damaged file are ignored.
        const Exiv2::TypeId type = it->typeId();
        if (type != Exiv2::unsignedRational && type != Exiv2::signedRational && type != Exiv2::unsignedShort
            && type != Exiv2::unsignedLong)
            return std::nullopt;
        const Exiv2::Rational r = it->toRational();
        if (r.second == 0)
            return std::nullopt;
        const double v = double(r.first) / double(r.second) * unit;
        return std::isfinite(v) && v > 0 ? std::optional<double>(v) : std::nullopt;
    };
    out.dpiX = resolution("Exif.Image.XResolution");
    out.dpiY = resolution("Exif.Image.YResolution");
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    out.exif.assign(blob.begin(), blob.end());
}

} // namespace

ImageMetadata readMetadata(std::span<const std::uint8_t> file)
{
    ImageMetadata out;
    if (file.empty())
        return out;
    initializeExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(file.data(), long(file.size()));
        if (!image.get())
            return out;
        image->readMetadata();
        takeExif(image->exifData(), out);
        out.xmp = image->xmpPacket();
        if (!image->iptcData().empty()) {
            const Exiv2::DataBuf iptc = Exiv2::IptcParser::encode(image->iptcData());
            if (iptc.pData_ && iptc.size_ > 0)
                out.iptc.assign(iptc.pData_, iptc.pData_ + iptc.size_);
        }
    } catch (const std::exception&) {
        // Damaged or unknown metadata must not stop the picture from opening.
        return ImageMetadata{};
    }
    return out;
}

ImageMetadata metadataFromExif(std::span<const std::uint8_t> exif)
{
    ImageMetadata out;
    if (exif.size() < 8)
        return out;
    initializeExiv2();
    try {
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, exif.data(), std::uint32_t(exif.size()));
        takeExif(data, out);
    } catch (const std::exception&) {
        return ImageMetadata{};
    }
    return out;
}

} // namespace tavrin::core::ImageReaders
