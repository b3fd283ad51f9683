// PNG through libpng: 1, 2, 4, 8 and 16-bit grey, grey + alpha, RGB, RGBA and
// palette images (with tRNS transparency), interlaced or not; the ICC profile
// from iCCP, the resolution from pHYs and Exif from eXIf.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view kPNGReaderName = "PNG";

/// Everything the libpng calls touch lives here, outside the function that
/// calls setjmp, so that a longjmp out of libpng skips no destructor.
struct PngJob {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
    const DecodeLimits* limits = nullptr;  // null: header only
    RowSink* sink = nullptr;
    /// What the sink threw; libpng is shut down before it is passed on.
    std::exception_ptr sinkFailure;
    ImageInfo info;
    std::vector<std::uint8_t> icc;
    std::vector<std::uint8_t> exif;
    std::unique_ptr<std::uint8_t[]> rows;  // whole image for interlaced files, one row otherwise
    std::vector<float> out;                // one row as floats
    std::vector<float> rowFloats;
    char error[200] = {};
    bool sizeRefused = false;
};

void readData(png_structp png, png_bytep out, png_size_t length)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->data.size() - job->position)
        png_error(png, "truncated file");
    std::memcpy(out, job->data.data() + job->position, length);
    job->position += length;
}

void onError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->error, sizeof job->error, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

/// Hands one RGBA row on: 8-bit rows as they are, 16-bit rows as floats.
void deliverRow(RowSink& sink, png_uint_32 y, const std::uint8_t* row, bool sixteen, float* out, std::size_t width)
{
    if (!sixteen) {
        sink.rows8(std::int64_t(y), 1, std::int64_t(width), row);
        return;
    }
    toFloat(reinterpret_cast<const std::uint16_t*>(row), out, width * 4);
    sink.rows(std::int64_t(y), 1, out);
}

/// Walks the chunks before the image data without libpng: one that claims
/// more bytes than the file has left is damage, refused before libpng would
/// set aside memory for it (its own limit only warns). Image data cut short is
/// left to the decoder, which refuses it at the first missing row. Answers the
/// reason, or empty when sound.
std::string chunkDamage(std::span<const std::uint8_t> data)
{
    std::size_t at = 8;
    while (data.size() > at && data.size() - at >= 8) {
        const std::uint32_t length = readU32BE(data.data() + at);
        const char* type = reinterpret_cast<const char*>(data.data() + at + 4);
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return {};
        if (length > 0x7fffffffu || std::size_t(length) + 4 > data.size() - at - 8)
            return "chunk longer than the file";
        at += 12 + std::size_t(length);
    }
    return {};
}

void finishMetadata(PngJob& job, std::span<const std::uint8_t> data)
{
    ImageMetadata metadata = readMetadata(data);
    if (!job.exif.empty() && metadata.exif.empty()) {
        ImageMetadata fromExif = metadataFromExif(job.exif);
        metadata.orientation = fromExif.orientation;
        metadata.exif = std::move(fromExif.exif);
    }
    // pHYs is what PNG readers honour; Exif resolution only fills a gap.
    if (job.info.metadata.dpiX) {
        metadata.dpiX = job.info.metadata.dpiX;
        metadata.dpiY = job.info.metadata.dpiY;
    }
    job.info.metadata = std::move(metadata);
}

/// Runs libpng; returns false with job.error set when it failed.
bool run(PngJob& job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
    if (!png) {
        std::snprintf(job.error, sizeof job.error, "out of memory");
        return false;
    }
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(job.error, sizeof job.error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return false;
    }
    png_set_read_fn(png, &job, readData);
    // Ancillary chunks are bounded so that a hostile file cannot make libpng
    // allocate much before the size check.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, 64 * 1024 * 1024);
    png_read_info(png, pngInfo);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, pngInfo, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    ImageInfo& info = job.info;
    info.typeIdentifier = "public.png";
    info.width = width;
    info.height = height;
    info.bitsPerComponent = bitDepth;
    info.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, pngInfo, PNG_INFO_tRNS);
    info.colorModel = colorType == PNG_COLOR_TYPE_PALETTE ? ImageColorModel::indexed
                      : (colorType & PNG_COLOR_MASK_COLOR) ? ImageColorModel::rgb
                                                           : ImageColorModel::gray;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pngInfo, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX > 0 && resY > 0) {
        info.metadata.dpiX = resX * 0.0254;
        info.metadata.dpiY = resY * 0.0254;
    }
    png_charp iccName = nullptr;
    int compression = 0;
    png_bytep iccData = nullptr;
    png_uint_32 iccLength = 0;
    if (png_get_iCCP(png, pngInfo, &iccName, &compression, &iccData, &iccLength) && iccData && iccLength > 0)
        job.icc.assign(iccData, iccData + iccLength);
    png_uint_32 exifLength = 0;
    png_bytep exifData = nullptr;
    if (png_get_eXIf_1(png, pngInfo, &exifLength, &exifData) && exifData && exifLength > 0)
        job.exif.assign(exifData, exifData + exifLength);

    if (!job.limits) {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return true;
    }
    if (std::int64_t(width) > job.limits->maxEdge || std::int64_t(height) > job.limits->maxEdge
        || std::int64_t(width) * std::int64_t(height) > job.limits->maxPixels || width == 0 || height == 0) {
        job.sizeRefused = true;
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return true;
    }

    // Everything becomes RGBA of 8 or 16 bits, 16-bit samples in host order.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, pngInfo, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    const bool sixteen = bitDepth == 16;
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, pngInfo, PNG_INFO_tRNS))
        png_set_add_alpha(png, sixteen ? 0xffff : 0xff, PNG_FILLER_AFTER);
    if (sixteen)
        png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, pngInfo);

    const std::size_t rowBytes = png_get_rowbytes(png, pngInfo);
    if (rowBytes != std::size_t(width) * 4 * (sixteen ? 2 : 1)) {
        std::snprintf(job.error, sizeof job.error, "unexpected row layout");
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return false;
    }
    finishMetadata(job, job.data);
    job.out.resize(std::size_t(width) * 4);
    float* out = job.out.data();
    try {
        job.sink->begin(job.info, job.icc);
        if (passes > 1) {
            // Not zero-filled: pages are only taken as the passes reach them.
            job.rows.reset(new std::uint8_t[rowBytes * height]);
            for (int pass = 0; pass < passes; ++pass)
                for (png_uint_32 y = 0; y < height; ++y)
                    png_read_row(png, job.rows.get() + rowBytes * y, nullptr);
            for (png_uint_32 y = 0; y < height; ++y)
                deliverRow(*job.sink, y, job.rows.get() + rowBytes * y, sixteen, out, width);
        } else {
            job.rows.reset(new std::uint8_t[rowBytes]);
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, job.rows.get(), nullptr);
                deliverRow(*job.sink, y, job.rows.get(), sixteen, out, width);
            }
        }
    } catch (...) {
        job.sinkFailure = std::current_exception();
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return false;
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    return true;
}

class PNGReader final : public ImageReader {
public:
    std::string_view name() const override { return kPNGReaderName; }

    std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const override
    {
        static constexpr std::uint8_t magic[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
        if (head.size() >= 8 && std::memcmp(head.data(), magic, 8) == 0)
            return "public.png";
        return std::nullopt;
    }

    ImageInfo probe(std::span<const std::uint8_t> data) const override
    {
        if (const std::string damage = chunkDamage(data); !damage.empty())
            unreadable(kPNGReaderName, damage);
        PngJob job;
        job.data = data;
        if (!run(job))
            unreadable(kPNGReaderName, job.error);
        finishMetadata(job, data);
        return job.info;
    }

    DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const override
    {
        return decodeCollectingRows(*this, data, limits);
    }

    ImageInfo decodeRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& sink) const override
    {
        if (const std::string damage = chunkDamage(data); !damage.empty())
            unreadable(kPNGReaderName, damage);
        PngJob job;
        job.data = data;
        job.limits = &limits;
        job.sink = &sink;
        if (!run(job)) {
            if (job.sinkFailure)
                std::rethrow_exception(job.sinkFailure);
            unreadable(kPNGReaderName, job.error);
        }
        if (job.sizeRefused)
            limits.check(job.info.width, job.info.height);
        return std::move(job.info);
    }
};

} // namespace

const ImageReader& png()
{
    static const PNGReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
