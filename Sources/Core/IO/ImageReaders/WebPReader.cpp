// WebP through libwebp: lossy and lossless, with or without alpha; animated
// files give their first frame on the canvas and their frame count. The ICC
// profile, Exif and XMP come from the container's chunks.
//
// The first frame is decoded incrementally and handed on row by row as the
// decoder finishes them, so a file that claims a huge picture over little
// data costs what its data holds: the decoder's own full-size buffers are
// only reserved, and their pages are taken as rows are decoded.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view kWebPReaderName = "WebP";

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(std::span<const std::uint8_t> data)
{
    const WebPData webpData{data.data(), data.size()};
    WebPDemuxer* d = WebPDemux(&webpData);
    if (!d)
        unreadable(kWebPReaderName, "damaged or truncated file");
    return std::unique_ptr<WebPDemuxer, DemuxDeleter>(d);
}

std::vector<std::uint8_t> chunk(WebPDemuxer* d, const char* name)
{
    WebPChunkIterator it;
    std::vector<std::uint8_t> bytes;
    if (WebPDemuxGetChunk(d, name, 1, &it))
        bytes.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
    return bytes;
}

ImageInfo infoOf(WebPDemuxer* d)
{
    ImageInfo info;
    info.typeIdentifier = "org.webmproject.webp";
    info.width = WebPDemuxGetI(d, WEBP_FF_CANVAS_WIDTH);
    info.height = WebPDemuxGetI(d, WEBP_FF_CANVAS_HEIGHT);
    info.frameCount = std::max<int>(1, int(WebPDemuxGetI(d, WEBP_FF_FRAME_COUNT)));
    info.bitsPerComponent = 8;
    info.colorModel = ImageColorModel::rgb;
    WebPIterator frame;
    if (WebPDemuxGetFrame(d, 1, &frame))
        info.hasAlpha = frame.has_alpha || (WebPDemuxGetI(d, WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG);
    WebPDemuxReleaseIterator(&frame);

    std::vector<std::uint8_t> exif = chunk(d, "EXIF");
    // Some writers keep the JPEG-style "Exif\0\0" prefix in the chunk.
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0)
        exif.erase(exif.begin(), exif.begin() + 6);
    info.metadata = metadataFromExif(exif);
    const std::vector<std::uint8_t> xmp = chunk(d, "XMP ");
    info.metadata.xmp.assign(xmp.begin(), xmp.end());
    return info;
}

class WebPReader final : public ImageReader {
public:
    std::string_view name() const override { return kWebPReaderName; }

    std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const override
    {
        if (head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0)
            return "org.webmproject.webp";
        return std::nullopt;
    }

    ImageInfo probe(std::span<const std::uint8_t> data) const override
    {
        auto d = demux(data);
        return infoOf(d.get());
    }

    DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const override
    {
        return decodeCollectingRows(*this, data, limits);
    }

    ImageInfo decodeRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& sink) const override
    {
        auto d = demux(data);
        ImageInfo info = infoOf(d.get());
        const std::int64_t width = info.width, height = info.height;
        limits.check(width, height);
        const std::vector<std::uint8_t> icc = chunk(d.get(), "ICCP");

        WebPIterator frame;
        if (!WebPDemuxGetFrame(d.get(), 1, &frame)) {
            WebPDemuxReleaseIterator(&frame);
            unreadable(kWebPReaderName, "no image in the file");
        }
        // The fragment points into `data`, which outlives the decoding.
        const std::uint8_t* const fragment = frame.fragment.bytes;
        const std::size_t fragmentSize = frame.fragment.size;
        const std::int64_t x0 = frame.x_offset, y0 = frame.y_offset, fw = frame.width, fh = frame.height;
        WebPDemuxReleaseIterator(&frame);
        if (fw < 1 || fh < 1 || x0 + fw > width || y0 + fh > height)
            unreadable(kWebPReaderName, "frame outside the canvas");

        sink.begin(info, icc);
        // The first frame on a transparent canvas, as it is shown before any other frame.
        std::vector<std::uint8_t> row(std::size_t(width) * 4, 0);
        for (std::int64_t y = 0; y < y0; ++y) sink.rows8(y, 1, width, row.data());

        const std::unique_ptr<WebPIDecoder, IDecoderDeleter> decoder(WebPINewRGB(MODE_RGBA, nullptr, 0, 0));
        if (!decoder)
            unreadable(kWebPReaderName, "no decoder");
        std::int64_t sent = 0;
        VP8StatusCode status = VP8_STATUS_SUSPENDED;
        // The data is handed over in steps so that rows go on while the rest decodes.
        constexpr std::size_t step = std::size_t(1) << 16;
        for (std::size_t given = 0; given < fragmentSize && status == VP8_STATUS_SUSPENDED;) {
            given = std::min(fragmentSize, given + step);
            status = WebPIUpdate(decoder.get(), fragment, given);
            if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED)
                unreadable(kWebPReaderName, "damaged image data");
            int lastY = 0, w = 0, h = 0, stride = 0;
            const std::uint8_t* rgba = WebPIDecGetRGB(decoder.get(), &lastY, &w, &h, &stride);
            if (!rgba)
                continue;
            if (w != fw || h != fh)
                unreadable(kWebPReaderName, "frame size differs from its header");
            for (; sent < lastY; ++sent) {
                const std::uint8_t* source = rgba + std::size_t(sent) * std::size_t(stride);
                if (fw == width) {
                    sink.rows8(y0 + sent, 1, width, source);
                } else {
                    std::memcpy(row.data() + std::size_t(x0) * 4, source, std::size_t(fw) * 4);
                    sink.rows8(y0 + sent, 1, width, row.data());
                }
            }
        }
        if (status != VP8_STATUS_OK || sent < fh)
            unreadable(kWebPReaderName, "truncated image data");

        std::fill(row.begin(), row.end(), std::uint8_t(0));
        for (std::int64_t y = y0 + fh; y < height; ++y) sink.rows8(y, 1, width, row.data());
        return info;
    }

private:
    struct IDecoderDeleter {
        void operator()(WebPIDecoder* d) const { WebPIDelete(d); }
    };
};

} // namespace

const ImageReader& webp()
{
    static const WebPReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
