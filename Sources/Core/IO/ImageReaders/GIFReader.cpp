// GIF through giflib: the first frame, placed on the logical screen with its
// transparency; later frames are only counted (their data is skipped without
// decompressing it).
#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view readerName = "GIF";

struct Input {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

int readProc(GifFileType* gif, GifByteType* out, int length)
{
    auto* in = static_cast<Input*>(gif->UserData);
    if (length <= 0)
        return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(length), in->data.size() - in->position);
    std::memcpy(out, in->data.data() + in->position, n);
    in->position += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void fail(GifFileType* gif)
{
    const char* text = GifErrorString(gif ? gif->Error : 0);
    unreadable(readerName, text ? text : "damaged file");
}

GifHandle open(Input& input)
{
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readProc, &error);
    if (!gif) {
        const char* text = GifErrorString(error);
        unreadable(readerName, text ? text : "not a GIF file");
    }
    return GifHandle(gif);
}

bool skipImageData(GifFileType* gif)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

bool skipExtension(GifFileType* gif, GifByteType* block)
{
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

/// Walks the file. With `image` set, decodes the first frame into it after
/// checking the limits; always counts frames. Damage after the first frame
/// ends the count but keeps the picture: many writers leave out the trailer,
/// and a cut-off animation still has a complete first frame.
void walk(GifFileType* gif, ImageInfo& info, DecodedImage* image, const DecodeLimits* limits)
{
    int transparent = -1;
    int frames = 0;
    info.typeIdentifier = "com.compuserve.gif";
    info.colorModel = ImageColorModel::indexed;
    info.width = gif->SWidth;
    info.height = gif->SHeight;
    info.bitsPerComponent = 8;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            if (frames > 0)
                break;
            fail(gif);
        }
        bool intact = true;
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                if (frames > 0)
                    break;
                fail(gif);
            }
            if (frames == 0 && code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            intact = skipExtension(gif, block);
            if (!intact && frames == 0)
                fail(gif);
            if (!intact)
                break;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            if (frames > 0)
                break;
            fail(gif);
        }
        ++frames;
        const GifImageDesc& desc = gif->Image;
        if (frames > 1 || !image) {
            if (frames == 1) {
                info.width = std::max<std::int64_t>(info.width, std::int64_t(desc.Left) + desc.Width);
                info.height = std::max<std::int64_t>(info.height, std::int64_t(desc.Top) + desc.Height);
                info.hasAlpha = transparent >= 0 || desc.Left > 0 || desc.Top > 0 || desc.Width < gif->SWidth
                                || desc.Height < gif->SHeight;
            }
            if (!skipImageData(gif)) {
                if (frames == 1)
                    fail(gif);  // the first frame itself is damaged
                --frames;
                break;
            }
            continue;
        }
        // The first frame: the canvas is the logical screen, widened if the frame lies outside it.
        info.width = std::max<std::int64_t>(info.width, std::int64_t(desc.Left) + desc.Width);
        info.height = std::max<std::int64_t>(info.height, std::int64_t(desc.Top) + desc.Height);
        limits->check(info.width, info.height);
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || map->ColorCount < 1 || !map->Colors)
            unreadable(readerName, "image without a colour table");
        info.hasAlpha = transparent >= 0 || desc.Left > 0 || desc.Top > 0 || desc.Width < info.width
                        || desc.Height < info.height;
        image->pixels = allocatePixels(*limits, info.width, info.height);

        // The palette as floats with transparency; indices beyond it show as transparent.
        std::vector<float> palette(256 * 4, 0.0f);
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
            palette[std::size_t(i) * 4] = float(map->Colors[i].Red) / 255.0f;
            palette[std::size_t(i) * 4 + 1] = float(map->Colors[i].Green) / 255.0f;
            palette[std::size_t(i) * 4 + 2] = float(map->Colors[i].Blue) / 255.0f;
            palette[std::size_t(i) * 4 + 3] = i == transparent ? 0.0f : 1.0f;
        }
        std::vector<GifPixelType> line(std::size_t(std::max(desc.Width, 1)));
        auto readRow = [&](int row) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                fail(gif);
            float* out = image->pixels.data() + (std::size_t(desc.Top + row) * std::size_t(info.width) + std::size_t(desc.Left)) * 4;
            for (int x = 0; x < desc.Width; ++x)
                std::memcpy(out + 4 * x, palette.data() + std::size_t(line[std::size_t(x)]) * 4, 4 * sizeof(float));
        };
        if (desc.Interlace) {
            static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = start[pass]; row < desc.Height; row += step[pass])
                    readRow(row);
        } else {
            for (int row = 0; row < desc.Height; ++row)
                readRow(row);
        }
    }
    if (frames == 0)
        unreadable(readerName, "no image in the file");
    info.frameCount = frames;
}

class GIFReader final : public ImageReader {
public:
    std::string_view name() const override { return readerName; }

    std::optional<std::string_view> sniff(std::span<const std::uint8_t> head) const override
    {
        if (head.size() >= 6 && (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0))
            return "com.compuserve.gif";
        return std::nullopt;
    }

    ImageInfo probe(std::span<const std::uint8_t> data) const override
    {
        Input input{data};
        GifHandle gif = open(input);
        ImageInfo info;
        walk(gif.get(), info, nullptr, nullptr);
        return info;
    }

    DecodedImage decode(std::span<const std::uint8_t> data, const DecodeLimits& limits) const override
    {
        Input input{data};
        GifHandle gif = open(input);
        DecodedImage image;
        walk(gif.get(), image.info, &image, &limits);
        return image;
    }
};

} // namespace

const ImageReader& gif()
{
    static const GIFReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
