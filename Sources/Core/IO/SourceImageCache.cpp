#include <tbb/parallel_for.h>

#include "Core/IO/SourceImageCache.h"

#include "Core/IO/ImageDecoding.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/SystemInfo.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::core {

// ------------------------------------------------------------ SourceImageCache

SourceImageCache& SourceImageCache::shared()
{
    static SourceImageCache cache(defaultLimit());
    return cache;
}

std::int64_t SourceImageCache::defaultLimit()
{
    static const std::int64_t limit = [] {
        constexpr std::uint64_t floor = std::uint64_t(2) << 30;
        const std::uint64_t memory = std::max(SystemInfo::physicalMemory(), floor);
        return std::int64_t(std::min<std::uint64_t>(memory / 8, std::uint64_t(std::numeric_limits<std::int64_t>::max())));
    }();
    return limit;
}

SourceImageCache::SourceImageCache(std::int64_t limit)
    : cache_(CacheLimits{.budget = limit, .keepNewest = 1})
{
}

namespace {

inline float unit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }  // NaN → 0
inline float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

/// Straight float RGBA → a premultiplied QImage of the depth the file had.
QImage toQImage(const DecodedImage& decoded)
{
    const auto width = int(decoded.info.width), height = int(decoded.info.height);
    const QImage::Format format = decoded.info.floatingPoint      ? QImage::Format_RGBA32FPx4_Premultiplied
                                  : decoded.info.bitsPerComponent > 8 ? QImage::Format_RGBA64_Premultiplied
                                                                      : QImage::Format_RGBA8888_Premultiplied;
    QImage image(width, height, format);
    if (image.isNull())
        return image;
    const float* source = decoded.pixels.data();
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 16), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y < rows.end(); ++y) {
            const float* in = source + std::size_t(y) * std::size_t(width) * 4;
            uchar* line = image.scanLine(y);
            if (format == QImage::Format_RGBA8888_Premultiplied) {
                auto* out = reinterpret_cast<std::uint8_t*>(line);
                for (int x = 0; x < 4 * width; x += 4) {
                    const float a = unit(in[x + 3]);
                    out[x] = std::uint8_t(unit(in[x]) * a * 255.0f + 0.5f);
                    out[x + 1] = std::uint8_t(unit(in[x + 1]) * a * 255.0f + 0.5f);
                    out[x + 2] = std::uint8_t(unit(in[x + 2]) * a * 255.0f + 0.5f);
                    out[x + 3] = std::uint8_t(a * 255.0f + 0.5f);
                }
            } else if (format == QImage::Format_RGBA64_Premultiplied) {
                auto* out = reinterpret_cast<std::uint16_t*>(line);
                for (int x = 0; x < 4 * width; x += 4) {
                    const float a = unit(in[x + 3]);
                    out[x] = std::uint16_t(unit(in[x]) * a * 65535.0f + 0.5f);
                    out[x + 1] = std::uint16_t(unit(in[x + 1]) * a * 65535.0f + 0.5f);
                    out[x + 2] = std::uint16_t(unit(in[x + 2]) * a * 65535.0f + 0.5f);
                    out[x + 3] = std::uint16_t(a * 65535.0f + 0.5f);
                }
            } else {
                // Extended-range values are kept; only NaN and infinities are repaired.
                auto* out = reinterpret_cast<float*>(line);
                for (int x = 0; x < 4 * width; x += 4) {
                    const float a = unit(in[x + 3]);
                    out[x] = finite(in[x]) * a;
                    out[x + 1] = finite(in[x + 1]) * a;
                    out[x + 2] = finite(in[x + 2]) * a;
                    out[x + 3] = a;
                }
            }
        }
    });
    const std::vector<std::uint8_t> profile = decoded.rgbProfile();
    QColorSpace space;
    if (!profile.empty())
        space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(profile.data()), qsizetype(profile.size())));
    image.setColorSpace(space.isValid() ? space : QColorSpace(QColorSpace::SRgb));
    return image;
}

/// The upright picture of a source's bytes; none when they cannot be decoded.
std::optional<QImage> decode(std::span<const std::uint8_t> data)
{
    try {
        const DecodeLimits limits{ImportLimits::maxPixels(), ImportLimits::maxEdge};
        DecodedImage decoded = uprightImage(decodeImage(data, limits));
        if (decoded.info.width > std::numeric_limits<int>::max() || decoded.info.height > std::numeric_limits<int>::max()
            || decoded.pixels.size() != std::size_t(decoded.info.width) * std::size_t(decoded.info.height) * 4)
            return std::nullopt;
        QImage image = toQImage(decoded);
        if (image.isNull())
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        // Undecodable bytes, and a picture too large for the memory at hand,
        // simply have no picture; the caller shows the frame without it.
        return std::nullopt;
    }
}

} // namespace

std::optional<QImage> SourceImageCache::image(const DocumentSource& source)
{
    return cache_.findOrCompute(
        source.id, [&] { return decode(source.bytes()); },
        [](const QImage& image) { return std::int64_t(image.bytesPerLine()) * image.height(); });
}

} // namespace tavrin::core
