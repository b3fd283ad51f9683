// JPEG through libjpeg-turbo: grey, YCbCr/RGB and CMYK/YCCK (including the
// inverted CMYK that Adobe applications write), the ICC profile from its APP2
// markers, the resolution from JFIF and metadata through exiv2. A file that
// ends early or whose entropy-coded data is cut is refused rather than shown
// with a grey bottom.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <memory>
#include <cstring>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view kJPEGReaderName = "JPEG";

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void onErrorExit(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    // Warnings that mean the data is cut short are damage, not noise.
    if (level == -1 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        onErrorExit(cinfo);
}

void finishMetadata(ImageInfo& info, std::span<const std::uint8_t> data)
{
    ImageMetadata metadata = readMetadata(data);
    if (info.metadata.dpiX) {
        metadata.dpiX = info.metadata.dpiX;
        metadata.dpiY = info.metadata.dpiY;
    }
    info.metadata = std::move(metadata);
}

/// State the setjmp function works on; see the PNG reader for why it lives outside.
struct JpegJob {
    std::span<const std::uint8_t> data;
    const DecodeLimits* limits = nullptr;
    RowSink* sink = nullptr;
    /// What the sink threw; libjpeg is shut down before it is passed on.
    std::exception_ptr sinkFailure;
    ImageInfo info;
    std::vector<std::uint8_t> icc;
    std::vector<float> out;
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> rgba;
    std::vector<float> inks;
    ErrorManager errors;
    std::unique_ptr<CMYKConverter> converter;
    bool sizeRefused = false;
};

bool run(JpegJob& job)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&job.errors.base);
    job.errors.base.error_exit = onErrorExit;
    job.errors.base.emit_message = onMessage;
    if (setjmp(job.errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job.data.data(), static_cast<unsigned long>(job.data.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xffff);
    jpeg_read_header(&cinfo, TRUE);

    ImageInfo& info = job.info;
    info.typeIdentifier = "public.jpeg";
    info.width = cinfo.image_width;
    info.height = cinfo.image_height;
    info.bitsPerComponent = cinfo.data_precision;
    info.hasAlpha = false;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    info.colorModel = cmyk ? ImageColorModel::cmyk
                      : cinfo.jpeg_color_space == JCS_GRAYSCALE ? ImageColorModel::gray
                                                                : ImageColorModel::rgb;
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        if (cinfo.density_unit == 1)
            info.metadata.dpiX = cinfo.X_density, info.metadata.dpiY = cinfo.Y_density;
        else if (cinfo.density_unit == 2)
            info.metadata.dpiX = cinfo.X_density * 2.54, info.metadata.dpiY = cinfo.Y_density * 2.54;
    }
    JOCTET* iccData = nullptr;
    unsigned int iccLength = 0;
    if (jpeg_read_icc_profile(&cinfo, &iccData, &iccLength) && iccData) {
        job.icc.assign(iccData, iccData + iccLength);
        std::free(iccData);
    }
    if (!job.limits) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    const std::int64_t w = cinfo.image_width, h = cinfo.image_height;
    if (w < 1 || h < 1 || w > job.limits->maxEdge || h > job.limits->maxEdge || w * h > job.limits->maxPixels) {
        job.sizeRefused = true;
        jpeg_destroy_decompress(&cinfo);
        return true;
    }

    // Bounds what libjpeg itself may hold (the coefficient buffers of
    // progressive files take 2 bytes a sample) so that a file cannot make it
    // allocate beyond what an image within the limits needs.
    cinfo.mem->max_memory_to_use = long(std::min<std::int64_t>(w * h * 8 + (64 << 20), 0x7fffffffffffL));
    // Colour pictures come out of libjpeg-turbo as RGBA bytes (alpha 255),
    // ready to be handed on as they are.
    cinfo.out_color_space = cmyk ? JCS_CMYK : cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.output_components;
    // Adobe applications store CMYK inverted (0 = full ink) and say so with their APP14 marker.
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;
    finishMetadata(job.info, job.data);
    try {
        job.sink->begin(job.info, job.icc);
    } catch (...) {
        job.sinkFailure = std::current_exception();
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job.row.resize(std::size_t(w) * std::size_t(components));
    if (components == 1)
        job.rgba.resize(std::size_t(w) * 4);
    if (cmyk) {
        job.out.resize(std::size_t(w) * 4);
        job.inks.resize(std::size_t(w) * std::size_t(components));
        job.converter = std::make_unique<CMYKConverter>(job.icc);
    }
    JSAMPROW rowPointer = job.row.data();
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, &rowPointer, 1) != 1)
            break;
        float* out = job.out.data();
        const std::uint8_t* bytes = nullptr;
        if (components == 1) {
            std::uint8_t* rgba = job.rgba.data();
            for (std::size_t x = 0; x < std::size_t(w); ++x) {
                const std::uint8_t g = job.row[x];
                rgba[4 * x] = g, rgba[4 * x + 1] = g, rgba[4 * x + 2] = g, rgba[4 * x + 3] = 255;
            }
            bytes = rgba;
        } else if (!cmyk) {
            bytes = job.row.data();
        } else {
            toFloat(job.row.data(), job.inks.data(), std::size_t(w) * 4);
            if (inverted)
                for (std::size_t i = 0; i < std::size_t(w) * 4; ++i)
                    job.inks[i] = 1.0f - job.inks[i];
            job.converter->convert(job.inks.data(), out, std::size_t(w));
            for (std::size_t x = 0; x < std::size_t(w); ++x)
                out[4 * x + 3] = 1.0f;
        }
        try {
            if (bytes)
                job.sink->rows8(std::int64_t(y), 1, w, bytes);
            else
                job.sink->rows(std::int64_t(y), 1, out);
        } catch (...) {
            job.sinkFailure = std::current_exception();
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

class JPEGReader final : public ImageReader {
public:
    std::string_view name() const override { return kJPEGReaderName; }

    std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const override
    {
        if (head.size() >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff)
            return "public.jpeg";
        return std::nullopt;
    }

    ImageInfo probe(std::span<const std::uint8_t> data) const override
    {
        JpegJob job;
        job.data = data;
        if (!run(job))
            unreadable(kJPEGReaderName, job.errors.message);
        finishMetadata(job.info, data);
        return std::move(job.info);
    }

    DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const override
    {
        return decodeCollectingRows(*this, data, limits);
    }

    ImageInfo decodeRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& sink) const override
    {
        JpegJob job;
        job.data = data;
        job.limits = &limits;
        job.sink = &sink;
        if (!run(job)) {
            if (job.sinkFailure)
                std::rethrow_exception(job.sinkFailure);
            unreadable(kJPEGReaderName, job.errors.message);
        }
        if (job.sizeRefused)
            limits.check(job.info.width, job.info.height);
        return std::move(job.info);
    }
};

} // namespace

const ImageReader& jpeg()
{
    static const JPEGReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
