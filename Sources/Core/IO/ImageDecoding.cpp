#include <tbb/parallel_for.h>

#include "Core/IO/ImageDecoding.h"

#include "Core/IO/ImageReaders/ImageReaderSupport.h"
#include "Core/Support/SystemInfo.h"

#include <array>
#include <cstring>
#include <fstream>
#include <limits>

namespace tavrin::core {

ImageDecodingError::ImageDecodingError(Kind kind, std::string detail, std::int64_t width, std::int64_t height)
    : Error(std::move(detail)), kind_(kind), width_(width), height_(height)
{
}

DecodeLimits DecodeLimits::standard()
{
    return {standardMaxPixels(), 300'000};
}

std::int64_t DecodeLimits::standardMaxPixels()
{
    const std::uint64_t pixels = SystemInfo::physicalMemory() / 48;
    return pixels > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                            : std::int64_t(pixels);
}

void DecodeLimits::check(std::int64_t width, std::int64_t height) const
{
    if (width < 1 || height < 1)
        throw ImageDecodingError(ImageDecodingError::Kind::unreadable,
                                 "image has no pixels (" + std::to_string(width) + " × " + std::to_string(height) + ")");
    std::int64_t count = 0;
    if (width > maxEdge || height > maxEdge || __builtin_mul_overflow(width, height, &count) || count > maxPixels)
        throw ImageDecodingError(ImageDecodingError::Kind::tooLarge,
                                 "image too large (" + std::to_string(width) + " × " + std::to_string(height) + ")",
                                 width, height);
}

PixelSize ImageInfo::uprightSize() const
{
    const int o = orientation();
    return o >= 5 && o <= 8 ? PixelSize{height, width} : PixelSize{width, height};
}

bool describesDecodedPixels(const ImageInfo& info, std::span<const std::uint8_t> icc)
{
    return ImageReaders::iccColorSpaceIs(icc, "RGB ")
        && (info.colorModel == ImageColorModel::rgb || info.colorModel == ImageColorModel::indexed);
}

std::vector<std::uint8_t> DecodedImage::rgbProfile() const
{
    if (describesDecodedPixels(info, iccProfile))
        return iccProfile;
    return {};
}

ImageInfo ImageReader::decodeRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& sink) const
{
    const DecodedImage image = decode(data, limits);
    sink.begin(image.info, image.iccProfile);
    sink.rows(0, image.info.height, image.pixels.data());
    return image.info;
}

void RowSink::rows8(std::int64_t y, std::int64_t count, std::int64_t width, const std::uint8_t* rgba)
{
    std::vector<float> row(std::size_t(width) * 4);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t* in = rgba + std::size_t(i) * row.size();
        for (std::size_t k = 0; k < row.size(); ++k) row[k] = float(in[k]) / 255.0f;
        rows(y + i, 1, row.data());
    }
}

namespace {
/// Gathers the rows into one picture.
class CollectingSink final : public RowSink {
public:
    explicit CollectingSink(DecodedImage& image) : image_(image) {}
    void begin(const ImageInfo& info, std::span<const std::uint8_t> icc) override
    {
        image_.info = info;
        image_.iccProfile.assign(icc.begin(), icc.end());
        // Reserved only: pages are taken as rows arrive.
        image_.pixels.reserve(std::size_t(info.width) * std::size_t(info.height) * 4);
    }
    void rows(std::int64_t, std::int64_t count, const float* rgba) override
    {
        image_.pixels.insert(image_.pixels.end(), rgba, rgba + std::size_t(count) * std::size_t(image_.info.width) * 4);
    }

private:
    DecodedImage& image_;
};
} // namespace

DecodedImage decodeCollectingRows(const ImageReader& reader, std::span<const std::uint8_t> data,
                                  const DecodeLimits& limits)
{
    DecodedImage image;
    CollectingSink sink(image);
    ImageInfo info = reader.decodeRows(data, limits, sink);
    if (image.pixels.size() != std::size_t(info.width) * std::size_t(info.height) * 4)
        throw ImageDecodingError(ImageDecodingError::Kind::unreadable, std::string(reader.name()) + ": rows missing");
    image.info = std::move(info);
    return image;
}

std::span<const ImageReader* const> registeredImageReaders()
{
    // Asked in this order; the magic numbers do not overlap, so the order only
    // decides which reader's sniff runs first.
    static const std::array<const ImageReader*, 9> readers = {
        &ImageReaders::png(),  &ImageReaders::jpeg(),     &ImageReaders::tiff(), &ImageReaders::webp(),
        &ImageReaders::heif(), &ImageReaders::jpeg2000(), &ImageReaders::gif(),  &ImageReaders::bmp(),
        &ImageReaders::psdMerged(),
    };
    return readers;
}

const ImageReader* imageReaderFor(std::span<const std::uint8_t> data)
{
    for (const ImageReader* reader : registeredImageReaders())
        if (reader->sniff(data))
            return reader;
    return nullptr;
}

namespace {
const ImageReader& readerOrThrow(std::span<const std::uint8_t> data)
{
    if (data.empty())
        throw ImageDecodingError(ImageDecodingError::Kind::unreadable, "the file is empty");
    const ImageReader* reader = imageReaderFor(data);
    if (!reader)
        throw ImageDecodingError(ImageDecodingError::Kind::unsupportedFormat, "not an image format that can be read");
    return *reader;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw ImageDecodingError(ImageDecodingError::Kind::unreadable, "cannot open “" + path.string() + "”");
    const std::streamoff size = in.tellg();
    if (size < 0)
        throw ImageDecodingError(ImageDecodingError::Kind::unreadable, "cannot read “" + path.string() + "”");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        throw ImageDecodingError(ImageDecodingError::Kind::unreadable, "cannot read “" + path.string() + "”");
    return bytes;
}
} // namespace

ImageInfo probeImage(std::span<const std::uint8_t> data)
{
    return readerOrThrow(data).probe(data);
}

DecodedImage decodeImage(std::span<const std::uint8_t> data, const DecodeLimits& limits)
{
    return readerOrThrow(data).decode(data, limits);
}

ImageInfo decodeImageRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& sink)
{
    return readerOrThrow(data).decodeRows(data, limits, sink);
}

DecodedImage decodeImageFile(const std::filesystem::path& path, const DecodeLimits& limits)
{
    const std::vector<std::uint8_t> bytes = readFile(path);
    return decodeImage(bytes, limits);
}

ImageInfo probeImageFile(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = readFile(path);
    return probeImage(bytes);
}

std::vector<float> orientedPixels(std::span<const float> pixels, std::int64_t width, std::int64_t height,
                                  int orientation)
{
    if (orientation < 2 || orientation > 8)
        return {pixels.begin(), pixels.end()};
    const bool swap = orientation >= 5;
    const std::int64_t outWidth = swap ? height : width, outHeight = swap ? width : height;
    // Source pixel of output (x, y) = origin + x·stepX + y·stepY, in pixels.
    std::int64_t origin = 0, stepX = 1, stepY = width;
    switch (orientation) {
    case 2: origin = width - 1, stepX = -1, stepY = width; break;
    case 3: origin = width * height - 1, stepX = -1, stepY = -width; break;
    case 4: origin = (height - 1) * width, stepX = 1, stepY = -width; break;
    case 5: origin = 0, stepX = width, stepY = 1; break;
    case 6: origin = (height - 1) * width, stepX = -width, stepY = 1; break;
    case 7: origin = width * height - 1, stepX = -width, stepY = -1; break;
    case 8: origin = width - 1, stepX = width, stepY = -1; break;
    }
    std::vector<float> out(pixels.size());
    const float* src = pixels.data();
    float* dst = out.data();
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, outHeight, 64), [&](const tbb::blocked_range<std::int64_t>& rows) {
        for (std::int64_t y = rows.begin(); y < rows.end(); ++y) {
            const float* s = src + 4 * (origin + y * stepY);
            float* d = dst + 4 * y * outWidth;
            for (std::int64_t x = 0; x < outWidth; ++x, s += 4 * stepX, d += 4)
                std::memcpy(d, s, 4 * sizeof(float));
        }
    });
    return out;
}

DecodedImage uprightImage(DecodedImage image)
{
    const int o = image.info.orientation();
    if (o >= 2 && o <= 8) {
        image.pixels = orientedPixels(image.pixels, image.info.width, image.info.height, o);
        if (o >= 5)
            std::swap(image.info.width, image.info.height);
    }
    image.info.metadata.orientation = 1;
    return image;
}

void premultiplyAlpha(std::span<float> rgba)
{
    const std::size_t count = rgba.size() / 4;
    float* p = rgba.data();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 16), [p](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            const float a = p[4 * i + 3];
            p[4 * i] *= a, p[4 * i + 1] *= a, p[4 * i + 2] *= a;
        }
    });
}

} // namespace tavrin::core
