// HEIC, HEIF and AVIF through libheif: the primary image, decoded with its
// rotation and mirroring applied (so the reported orientation is always 1),
// 8 to 12 bits, with alpha; the ICC profile when the file carries one (a file
// with only colour parameters is taken as sRGB), Exif and XMP from its
// metadata items; the number of top-level images counts as frames.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view kHEIFReaderName = "HEIF";

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

struct Opened {
    std::unique_ptr<heif_context, ContextDeleter> context;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle;
};

std::optional<std::string_view> typeOf(std::span<const std::uint8_t> head)
{
    if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0)
        return std::nullopt;
    const char* mime = heif_get_file_mime_type(head.data(), int(std::min<std::size_t>(head.size(), 1 << 20)));
    const std::string_view m = mime ? mime : "";
    if (m.starts_with("image/avif"))
        return "public.avif";
    if (m.starts_with("image/heic"))
        return "public.heic";
    if (m.starts_with("image/heif"))
        return "public.heif";
    return std::nullopt;
}

Opened open(std::span<const std::uint8_t> data)
{
    Opened o;
    o.context.reset(heif_context_alloc());
    if (!o.context)
        unreadable(kHEIFReaderName, "out of memory");
    // Our own limits are checked on the stated size before decoding, so libheif's
    // smaller built-in bound must not turn a large image into an unreadable one.
    heif_context_set_maximum_image_size_limit(o.context.get(), 1 << 30);
    heif_error error = heif_context_read_from_memory_without_copy(o.context.get(), data.data(), data.size(), nullptr);
    if (error.code != heif_error_Ok)
        unreadable(kHEIFReaderName, error.message ? error.message : "damaged file");
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(o.context.get(), &handle);
    if (error.code != heif_error_Ok || !handle)
        unreadable(kHEIFReaderName, error.message ? error.message : "no primary image");
    o.handle.reset(handle);
    return o;
}

std::vector<std::uint8_t> metadataBlock(heif_image_handle* handle, const char* type, const char* contentType)
{
    heif_item_id ids[16];
    const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids, 16);
    for (int i = 0; i < count; ++i) {
        if (contentType && std::strcmp(heif_image_handle_get_metadata_content_type(handle, ids[i]), contentType) != 0)
            continue;
        const std::size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
        if (size == 0 || size > (64u << 20))
            continue;
        std::vector<std::uint8_t> bytes(size);
        if (heif_image_handle_get_metadata(handle, ids[i], bytes.data()).code == heif_error_Ok)
            return bytes;
    }
    return {};
}

ImageInfo infoOf(const Opened& o, std::span<const std::uint8_t> data)
{
    heif_image_handle* h = o.handle.get();
    ImageInfo info;
    info.typeIdentifier = std::string(typeOf(data).value_or("public.heif"));
    info.width = heif_image_handle_get_width(h);
    info.height = heif_image_handle_get_height(h);
    info.bitsPerComponent = std::max(1, heif_image_handle_get_luma_bits_per_pixel(h));
    info.hasAlpha = heif_image_handle_has_alpha_channel(h) != 0;
    info.colorModel = ImageColorModel::rgb;
    info.frameCount = std::max(1, heif_context_get_number_of_top_level_images(o.context.get()));

    // The Exif item starts with the offset of its TIFF header.
    std::vector<std::uint8_t> exif = metadataBlock(h, "Exif", nullptr);
    if (exif.size() > 4) {
        const std::uint32_t offset = readU32BE(exif.data());
        if (offset <= exif.size() - 4)
            exif.erase(exif.begin(), exif.begin() + 4 + offset);
        info.metadata = metadataFromExif(exif);
    }
    // libheif has already turned the picture as the file's transformations say.
    info.metadata.orientation = 1;
    const std::vector<std::uint8_t> xmp = metadataBlock(h, "mime", "application/rdf+xml");
    info.metadata.xmp.assign(xmp.begin(), xmp.end());
    return info;
}

class HEIFReader final : public ImageReader {
public:
    std::string_view name() const override { return kHEIFReaderName; }

    std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const override { return typeOf(head); }

    ImageInfo probe(std::span<const std::uint8_t> data) const override
    {
        const Opened o = open(data);
        return infoOf(o, data);
    }

    DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const override
    {
        const Opened o = open(data);
        heif_image_handle* h = o.handle.get();
        DecodedImage image;
        image.info = infoOf(o, data);
        limits.check(image.info.width, image.info.height);

        const heif_color_profile_type profileType = heif_image_handle_get_color_profile_type(h);
        if (profileType == heif_color_profile_type_prof || profileType == heif_color_profile_type_rICC) {
            const std::size_t size = heif_image_handle_get_raw_color_profile_size(h);
            if (size > 0 && size < (64u << 20)) {
                image.iccProfile.resize(size);
                if (heif_image_handle_get_raw_color_profile(h, image.iccProfile.data()).code != heif_error_Ok)
                    image.iccProfile.clear();
            }
        }

        const bool alpha = image.info.hasAlpha;
        const bool deep = image.info.bitsPerComponent > 8;
        const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
        heif_image* decodedRaw = nullptr;
        const heif_error error = heif_decode_image(h, &decodedRaw, heif_colorspace_RGB, chroma, options.get());
        std::unique_ptr<heif_image, ImageDeleter> decoded(decodedRaw);
        if (error.code != heif_error_Ok || !decoded)
            unreadable(kHEIFReaderName, error.message ? error.message : "damaged image data");
        const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
        const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
        if (width != image.info.width || height != image.info.height)
            unreadable(kHEIFReaderName, "decoded size differs from the stated size");
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
        if (!plane)
            unreadable(kHEIFReaderName, "no decoded pixels");
        const int bits = heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved);
        const int channels = alpha ? 4 : 3;

        image.pixels = allocatePixels(limits, width, height);
        std::vector<float> row(std::size_t(width) * std::size_t(channels));
        const float scale = deep ? 1.0f / float((1 << std::clamp(bits, 1, 16)) - 1) : 1.0f / 255.0f;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* src = plane + std::ptrdiff_t(y) * stride;
            const std::size_t n = row.size();
            if (deep)
                for (std::size_t i = 0; i < n; ++i)
                    row[i] = float(std::uint16_t(src[2 * i] | src[2 * i + 1] << 8)) * scale;
            else
                for (std::size_t i = 0; i < n; ++i)
                    row[i] = float(src[i]) * scale;
            float* out = image.pixels.data() + std::size_t(y) * std::size_t(width) * 4;
            for (int x = 0; x < width; ++x) {
                const float* p = row.data() + std::size_t(x) * std::size_t(channels);
                out[4 * x] = p[0], out[4 * x + 1] = p[1], out[4 * x + 2] = p[2];
                out[4 * x + 3] = alpha ? p[3] : 1.0f;
            }
            if (alpha && heif_image_handle_is_premultiplied_alpha(h))
                unpremultiply(out, std::size_t(width));
        }
        return image;
    }
};

} // namespace

const ImageReader& heif()
{
    static const HEIFReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
