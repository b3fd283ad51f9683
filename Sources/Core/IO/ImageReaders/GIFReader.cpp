// GIF through giflib: the first frame, placed on the logical screen (and cut
// to it) with its transparency; later frames are only counted (their data is
// skipped without decompressing it).
#include "Core/IO/ImageReaders/ImageReaderSupport.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace tavrin::core::ImageReaders {
namespace {

constexpr std::string_view kGIFReaderName = "GIF";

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
    unreadable(kGIFReaderName, text ? text : "damaged file");
}

GifHandle open(Input& input)
{
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readProc, &error);
    if (!gif) {
        const char* text = GifErrorString(error);
        unreadable(kGIFReaderName, text ? text : "not a GIF file");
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
void walk(GifFileType* gif, ImageInfo& info, RowSink* sink, const DecodeLimits* limits)
{
    int transparent = -1;
    int frames = 0;
    info.typeIdentifier = "com.compuserve.gif";
    info.colorModel = ImageColorModel::indexed;
    info.width = gif->SWidth;
    info.height = gif->SHeight;
    info.bitsPerComponent = 8;
    // The canvas is the logical screen; frames reaching beyond it are cut.
    // Only a file without a screen size takes the first frame's extent.
    const bool noScreen = gif->SWidth <= 0 || gif->SHeight <= 0;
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
        if (frames == 1) {
            if (desc.Width <= 0 || desc.Height <= 0)
                unreadable(kGIFReaderName, "first frame without pixels");
            if (noScreen) {
                info.width = std::int64_t(desc.Left) + desc.Width;
                info.height = std::int64_t(desc.Top) + desc.Height;
            }
            info.hasAlpha = transparent >= 0 || desc.Left > 0 || desc.Top > 0 || desc.Left + desc.Width < info.width
                            || desc.Top + desc.Height < info.height;
        }
        if (frames > 1 || !sink) {
            if (!skipImageData(gif)) {
                if (frames == 1)
                    fail(gif);  // the first frame itself is damaged
                --frames;
                break;
            }
            continue;
        }
        // The first frame, placed on the screen and cut to it.
        limits->check(info.width, info.height);
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || map->ColorCount < 1 || !map->Colors)
            unsupported(kGIFReaderName, "image without a colour table");

        // The palette as floats with transparency; indices beyond it show as transparent.
        std::vector<float> palette(256 * 4, 0.0f);
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
            palette[std::size_t(i) * 4] = float(map->Colors[i].Red) / 255.0f;
            palette[std::size_t(i) * 4 + 1] = float(map->Colors[i].Green) / 255.0f;
            palette[std::size_t(i) * 4 + 2] = float(map->Colors[i].Blue) / 255.0f;
            palette[std::size_t(i) * 4 + 3] = i == transparent ? 0.0f : 1.0f;
        }
        const std::int64_t width = info.width, height = info.height;
        const std::int64_t left = desc.Left, top = desc.Top;
        const std::int64_t x0 = std::min(left, width), x1 = std::min(left + desc.Width, width);
        const std::int64_t visibleRows = std::max<std::int64_t>(0, std::min<std::int64_t>(desc.Height, height - top));
        std::vector<float> row(std::size_t(width) * 4, 0.0f);
        sink->begin(info, {});
        const auto emit = [&](std::int64_t y, const GifPixelType* line) {
            std::fill(row.begin(), row.end(), 0.0f);
            if (line)
                for (std::int64_t x = x0; x < x1; ++x)
                    std::memcpy(row.data() + 4 * x, palette.data() + std::size_t(line[x - left]) * 4, 4 * sizeof(float));
            sink->rows(y, 1, row.data());
        };
        for (std::int64_t y = 0; y < std::min(top, height); ++y) emit(y, nullptr);
        std::vector<GifPixelType> line(std::size_t(desc.Width));
        if (desc.Interlace) {
            // Rows come in four passes: gather the frame's indices first.
            // Not zero-filled, so a file that ends early costs only what it held.
            const std::size_t frameWidth = std::size_t(desc.Width);
            std::unique_ptr<GifPixelType[]> indices(new GifPixelType[frameWidth * std::size_t(visibleRows)]);
            static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int r = start[pass]; r < desc.Height; r += step[pass]) {
                    if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                        fail(gif);
                    if (r < visibleRows)
                        std::memcpy(indices.get() + std::size_t(r) * frameWidth, line.data(), frameWidth);
                }
            for (std::int64_t r = 0; r < visibleRows; ++r) emit(top + r, indices.get() + std::size_t(r) * frameWidth);
        } else {
            for (std::int64_t r = 0; r < visibleRows; ++r) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                    fail(gif);
                emit(top + r, line.data());
            }
        }
        for (std::int64_t y = std::max(top, std::int64_t(0)) + visibleRows; y < height; ++y) emit(y, nullptr);
        // Rows cut off below the screen are not needed; later frames would only be counted.
        if (!desc.Interlace && visibleRows < desc.Height)
            break;
    }
    if (frames == 0)
        unreadable(kGIFReaderName, "no image in the file");
    info.frameCount = frames;
}

class GIFReader final : public ImageReader {
public:
    std::string_view name() const override { return kGIFReaderName; }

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
        return decodeCollectingRows(*this, data, limits);
    }

    ImageInfo decodeRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& sink) const override
    {
        Input input{data};
        GifHandle gif = open(input);
        ImageInfo info;
        walk(gif.get(), info, &sink, &limits);
        return info;
    }
};

} // namespace

const ImageReader& gif()
{
    static const GIFReader reader;
    return reader;
}

} // namespace tavrin::core::ImageReaders
