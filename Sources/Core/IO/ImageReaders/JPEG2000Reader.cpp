// JPEG 2000 through OpenJPEG: JP2 files and bare codestreams, grey, RGB, sYCC
// and CMYK components of up to 16 bits (with subsampled components sampled to
// the full size), alpha, and the ICC profile of the JP2 header.
#include "Core/IO/ImageReaders/ImageReaderSupport.h"
#include "Core/Support/SystemInfo.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view kJPEG2000ReaderName = "JPEG 2000";
constexpr std::uint8_t jp2Magic[12] = {0, 0, 0, 0x0c, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
constexpr std::uint8_t codestreamMagic[4] = {0xff, 0x4f, 0xff, 0x51};

struct Stream {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
    std::string error;
};

OPJ_SIZE_T readProc(void* buffer, OPJ_SIZE_T size, void* user)
{
    auto* s = static_cast<Stream*>(user);
    if (s->position >= s->data.size())
        return OPJ_SIZE_T(-1);
    const std::size_t n = std::min<std::size_t>(size, s->data.size() - s->position);
    std::memcpy(buffer, s->data.data() + s->position, n);
    s->position += n;
    return n;
}

OPJ_OFF_T skipProc(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<Stream*>(user);
    if (count < 0) {
        const std::size_t back = std::min<std::size_t>(std::size_t(-count), s->position);
        s->position -= back;
        return -OPJ_OFF_T(back);
    }
    const std::size_t forward = std::min<std::size_t>(std::size_t(count), s->data.size() - std::min(s->position, s->data.size()));
    s->position += forward;
    return OPJ_OFF_T(forward);
}

OPJ_BOOL seekProc(OPJ_OFF_T offset, void* user)
{
    auto* s = static_cast<Stream*>(user);
    if (offset < 0 || std::size_t(offset) > s->data.size())
        return OPJ_FALSE;
    s->position = std::size_t(offset);
    return OPJ_TRUE;
}

void onError(const char* message, void* user)
{
    auto* s = static_cast<Stream*>(user);
    if (s->error.empty() && message) {
        s->error = message;
        while (!s->error.empty() && (s->error.back() == '\n' || s->error.back() == ' '))
            s->error.pop_back();
    }
}

void onQuiet(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

struct Decoder {
    Stream stream;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec;
    std::unique_ptr<opj_stream_t, StreamDeleter> opjStream;
    std::unique_ptr<opj_image_t, ImageDeleter> image;
    bool jp2 = true;

    explicit Decoder(std::span<const std::uint8_t> data)
    {
        stream.data = data;
        jp2 = data.size() >= 12 && std::memcmp(data.data(), jp2Magic, 12) == 0;
        codec.reset(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
        if (!codec)
            unreadable(kJPEG2000ReaderName, "out of memory");
        opj_set_error_handler(codec.get(), onError, &stream);
        opj_set_warning_handler(codec.get(), onQuiet, &stream);
        opj_set_info_handler(codec.get(), onQuiet, &stream);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(codec.get(), &parameters))
            unreadable(kJPEG2000ReaderName, "cannot set up the decoder");
        opjStream.reset(opj_stream_create(64 * 1024, OPJ_TRUE));
        if (!opjStream)
            unreadable(kJPEG2000ReaderName, "out of memory");
        opj_stream_set_user_data(opjStream.get(), &stream, nullptr);
        opj_stream_set_user_data_length(opjStream.get(), data.size());
        opj_stream_set_read_function(opjStream.get(), readProc);
        opj_stream_set_skip_function(opjStream.get(), skipProc);
        opj_stream_set_seek_function(opjStream.get(), seekProc);
        opj_image_t* header = nullptr;
        if (!opj_read_header(opjStream.get(), codec.get(), &header) || !header) {
            if (header)
                opj_image_destroy(header);
            unreadable(kJPEG2000ReaderName, stream.error.empty() ? "damaged header" : stream.error);
        }
        image.reset(header);
        if (image->numcomps < 1 || !image->comps)
            unreadable(kJPEG2000ReaderName, "no image components");
    }

    std::int64_t width() const { return std::int64_t(image->x1) - std::int64_t(image->x0); }
    std::int64_t height() const { return std::int64_t(image->y1) - std::int64_t(image->y0); }

    ImageInfo info() const
    {
        ImageInfo i;
        i.typeIdentifier = "public.jpeg-2000";
        i.width = width();
        i.height = height();
        i.bitsPerComponent = int(image->comps[0].prec);
        const OPJ_UINT32 n = image->numcomps;
        i.colorModel = image->color_space == OPJ_CLRSPC_CMYK ? ImageColorModel::cmyk
                       : (n < 3 || image->color_space == OPJ_CLRSPC_GRAY) ? ImageColorModel::gray
                                                                           : ImageColorModel::rgb;
        i.hasAlpha = alphaComponent() >= 0;
        return i;
    }

    int alphaComponent() const
    {
        for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
            if (image->comps[c].alpha)
                return int(c);
        const OPJ_UINT32 n = image->numcomps;
        if (n == 2 || (n == 4 && image->color_space != OPJ_CLRSPC_CMYK))
            return int(n - 1);
        return -1;
    }
};

class JPEG2000Reader final : public ImageReader {
public:
    std::string_view name() const override { return kJPEG2000ReaderName; }

    std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const override
    {
        if ((head.size() >= 12 && std::memcmp(head.data(), jp2Magic, 12) == 0)
            || (head.size() >= 4 && std::memcmp(head.data(), codestreamMagic, 4) == 0))
            return "public.jpeg-2000";
        return std::nullopt;
    }

    ImageInfo probe(std::span<const std::uint8_t> data) const override
    {
        Decoder decoder(data);
        ImageInfo info = decoder.info();
        if (decoder.jp2)
            info.metadata = readMetadata(data);
        return info;
    }

    DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const override
    {
        Decoder decoder(data);
        DecodedImage result;
        result.info = decoder.info();
        const std::int64_t width = decoder.width(), height = decoder.height();
        limits.check(width, height);
        if (decoder.jp2)
            result.info.metadata = readMetadata(data);
        opj_codec_set_threads(decoder.codec.get(), std::max(1, SystemInfo::activeProcessorCount()));
        if (!opj_decode(decoder.codec.get(), decoder.opjStream.get(), decoder.image.get())
            || !opj_end_decompress(decoder.codec.get(), decoder.opjStream.get()))
            unreadable(kJPEG2000ReaderName, decoder.stream.error.empty() ? "damaged image data" : decoder.stream.error);

        opj_image_t* image = decoder.image.get();
        if (image->icc_profile_buf && image->icc_profile_len > 0)
            result.iccProfile.assign(image->icc_profile_buf, image->icc_profile_buf + image->icc_profile_len);

        const OPJ_UINT32 n = image->numcomps;
        for (OPJ_UINT32 c = 0; c < n; ++c)
            if (!image->comps[c].data || image->comps[c].w == 0 || image->comps[c].h == 0 || image->comps[c].prec < 1
                || image->comps[c].prec > 16)
                unsupported(kJPEG2000ReaderName, "component without data or with more than 16 bits");
        const bool cmyk = image->color_space == OPJ_CLRSPC_CMYK && n >= 4;
        const bool gray = !cmyk && (n < 3 || image->color_space == OPJ_CLRSPC_GRAY);
        const bool ycc = !gray && !cmyk && image->color_space == OPJ_CLRSPC_SYCC;
        const int alpha = decoder.alphaComponent();
        const int colorCount = cmyk ? 4 : gray ? 1 : 3;

        result.pixels = allocatePixels(limits, width, height);
        // One sample lookup per component: nearest sample of a possibly smaller component.
        struct Channel {
            const OPJ_INT32* data;
            std::int64_t w, h;
            float scale, offset;
        };
        std::vector<Channel> channels;
        for (int c = 0; c < colorCount + 1; ++c) {
            const int index = c < colorCount ? c : alpha;
            if (index < 0)
                break;
            const opj_image_comp_t& comp = image->comps[index];
            const float max = float((1u << comp.prec) - 1);
            channels.push_back({comp.data, comp.w, comp.h, 1.0f / max, comp.sgnd ? float(1u << (comp.prec - 1)) : 0.0f});
        }
        std::vector<std::int64_t> columns(std::size_t(width) * channels.size());
        for (std::size_t c = 0; c < channels.size(); ++c)
            for (std::int64_t x = 0; x < width; ++x)
                columns[std::size_t(x) * channels.size() + c] = std::min(x * channels[c].w / width, channels[c].w - 1);
        std::unique_ptr<CMYKConverter> converter;
        if (cmyk)
            converter = std::make_unique<CMYKConverter>(result.iccProfile);
        std::vector<float> inks(cmyk ? std::size_t(width) * 4 : 0);
        const std::size_t k = channels.size();
        for (std::int64_t y = 0; y < height; ++y) {
            float* out = result.pixels.data() + std::size_t(y) * std::size_t(width) * 4;
            float values[5] = {0, 0, 0, 0, 1};
            for (std::int64_t x = 0; x < width; ++x) {
                for (std::size_t c = 0; c < k; ++c) {
                    const Channel& ch = channels[c];
                    const std::int64_t row = std::min(y * ch.h / height, ch.h - 1);
                    values[c] = std::clamp((float(ch.data[row * ch.w + columns[std::size_t(x) * k + c]]) + ch.offset) * ch.scale, 0.0f, 1.0f);
                }
                float* p = out + 4 * x;
                if (gray) {
                    p[0] = p[1] = p[2] = values[0];
                } else if (ycc) {
                    const float yv = values[0], cb = values[1] - 0.5f, cr = values[2] - 0.5f;
                    p[0] = std::clamp(yv + 1.402f * cr, 0.0f, 1.0f);
                    p[1] = std::clamp(yv - 0.344136f * cb - 0.714136f * cr, 0.0f, 1.0f);
                    p[2] = std::clamp(yv + 1.772f * cb, 0.0f, 1.0f);
                } else if (cmyk) {
                    std::copy(values, values + 4, inks.data() + 4 * x);
                } else {
                    p[0] = values[0], p[1] = values[1], p[2] = values[2];
                }
                p[3] = alpha >= 0 ? values[colorCount] : 1.0f;
            }
            if (cmyk)
                converter->convert(inks.data(), out, std::size_t(width));
        }
        return result;
    }
};

} // namespace

const ImageReader& jpeg2000()
{
    static const JPEG2000Reader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
