// WebP through libwebp: lossy and lossless, with or without alpha; animated
// files give their first frame on the canvas and their frame count. The ICC
// profile, Exif and XMP come from the container's chunks.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <webp/decode.h>
#include <webp/demux.h>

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
        auto d = demux(data);
        DecodedImage image;
        image.info = infoOf(d.get());
        const std::int64_t width = image.info.width, height = image.info.height;
        limits.check(width, height);
        image.iccProfile = chunk(d.get(), "ICCP");

        WebPIterator frame;
        if (!WebPDemuxGetFrame(d.get(), 1, &frame)) {
            WebPDemuxReleaseIterator(&frame);
            unreadable(kWebPReaderName, "no image in the file");
        }
        const int x0 = frame.x_offset, y0 = frame.y_offset, fw = frame.width, fh = frame.height;
        if (fw < 1 || fh < 1 || x0 + fw > width || y0 + fh > height) {
            WebPDemuxReleaseIterator(&frame);
            unreadable(kWebPReaderName, "frame outside the canvas");
        }
        std::vector<std::uint8_t> rgba(std::size_t(fw) * std::size_t(fh) * 4);
        const std::uint8_t* decoded = WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size, rgba.data(),
                                                         rgba.size(), fw * 4);
        WebPDemuxReleaseIterator(&frame);
        if (!decoded)
            unreadable(kWebPReaderName, "damaged image data");

        // The first frame on a transparent canvas, as it is shown before any other frame.
        image.pixels = allocatePixels(limits, width, height);
        for (int y = 0; y < fh; ++y)
            toFloat(rgba.data() + std::size_t(y) * std::size_t(fw) * 4,
                    image.pixels.data() + (std::size_t(y0 + y) * std::size_t(width) + std::size_t(x0)) * 4,
                    std::size_t(fw) * 4);
        return image;
    }
};

} // namespace

const ImageReader& webp()
{
    static const WebPReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
