#include "Features/FileIO/PSD/PSDLayerBuilder.h"

#include "Features/FileIO/PSD/PSDDecoder.h"

#include "Core/Storage/Tiles.h"
#include "Core/Support/Half.h"

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>

namespace tavrin::fileio::PSDLayerBuilder {
namespace {

constexpr std::int64_t kTileSize = 256;

std::int64_t floorToTile(std::int64_t v) { return (v >= 0 ? v / kTileSize : -((-v + kTileSize - 1) / kTileSize)) * kTileSize; }

std::int32_t clampedTile(std::int64_t aligned)
{
    const std::int64_t t = aligned / kTileSize;
    return std::int32_t(std::clamp<std::int64_t>(t, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

const PSDChannel* firstChannel(const PSDLayerRecord& record, std::int64_t id)
{
    for (const PSDChannel& channel : record.channels)
        if (channel.id == id) return &channel;
    return nullptr;
}

std::optional<std::vector<std::uint8_t>> decodePlane(const PSDChannel* channel, const PSDFile& file,
                                                     std::span<const std::uint8_t> raw, std::int64_t width,
                                                     std::int64_t height)
{
    if (!channel) return std::nullopt;
    std::vector<std::uint8_t> plane =
        PSDDecoder::decodeChannel(raw, channel->dataRange, width, height, file.depth, file.version == 2);
    if (plane.empty()) return std::nullopt;
    return plane;
}

template <class T> std::vector<T> zeroedBuffer(std::int64_t count, const char* what)
{
    try {
        return std::vector<T>(std::size_t(count));
    } catch (const std::bad_alloc&) {
        throw PSDError::invalid(what);
    } catch (const std::length_error&) {
        throw PSDError::invalid(what);
    }
}

/// 8-bit samples to halves, v / 255 premultiplied by a / 255, one table each.
struct ByteHalves {
    std::uint16_t straight[256];
    ByteHalves()
    {
        for (int v = 0; v < 256; ++v) straight[v] = core::Half::fromFloat(float(v) / 255.0f);
    }
};

/// Writes the tiles of a placed image in parallel; tiles equal to the fill are left out.
template <class WriteTile>
core::TileGrid writePlacedTiles(core::TileFormat format, core::TileCoord origin, std::int64_t width, std::int64_t height,
                                WriteTile&& write)
{
    const std::int64_t columns = (width + kTileSize - 1) / kTileSize;
    const std::int64_t rows = (height + kTileSize - 1) / kTileSize;
    std::vector<std::optional<core::TileRef>> refs(std::size_t(columns * rows));
    tbb::parallel_for(std::int64_t(0), columns * rows, [&](std::int64_t index) {
        const std::int64_t tx = index % columns, ty = index / columns;
        auto tile = std::make_shared<core::Tile>(core::TileID::make(), format);
        write(tile->mutableData(), tx * kTileSize, ty * kTileSize, std::min(kTileSize, width - tx * kTileSize),
              std::min(kTileSize, height - ty * kTileSize));
        refs[std::size_t(index)] = core::TileGrid::simplified(std::move(tile), core::Float4{});
    });
    core::TileGrid grid(format);
    for (std::int64_t index = 0; index < columns * rows; ++index)
        if (refs[std::size_t(index)])
            grid.setEntry(core::TileCoord(std::int32_t(origin.x + index % columns), std::int32_t(origin.y + index / columns)),
                          std::move(refs[std::size_t(index)]));
    return grid;
}

} // namespace

std::pair<std::int64_t, std::int64_t> alignedOrigin(const PSDRect& rect)
{
    return {floorToTile(rect.left), floorToTile(rect.top)};
}

void checkArea(const PSDRect& rect, const PSDFile& file)
{
    const std::int64_t width = std::max<std::int64_t>(rect.width(), 0);
    const std::int64_t height = rect.height();
    if (height < 0) return;
    const auto fail = [&] {
        throw PSDError::invalid("layer area " + std::to_string(width) + "x" + std::to_string(height));
    };
    std::int64_t canvas = 0, sixteen = 0;
    if (__builtin_mul_overflow(file.width, file.height, &canvas) || __builtin_mul_overflow(canvas, std::int64_t(16), &sixteen))
        return;
    std::int64_t area = 0;
    if (__builtin_mul_overflow(width, height, &area)) fail();
    if (area > std::max<std::int64_t>(sixteen, 64'000'000)) fail();
}

PlacedImage colorImage(const std::vector<std::optional<std::vector<std::uint8_t>>>& planes, const PSDRect& rect, int depth)
{
    const auto [x, y] = alignedOrigin(rect);
    const std::int64_t width = rect.width(), height = rect.height();
    PlacedImage image;
    image.depth = depth == 16 ? 16 : 8;
    image.width = (rect.left - x) + width;
    image.height = (rect.top - y) + height;
    image.origin = core::TileCoord(clampedTile(x), clampedTile(y));
    const std::int64_t offsetX = rect.left - x, offsetY = rect.top - y;
    const std::int64_t samples = image.width * image.height * 4;
    const int bytesPerSample = image.depth / 8;
    const std::int64_t planeBytes = width * height * bytesPerSample;
    if (image.depth == 16)
        image.pixels16 = zeroedBuffer<std::uint16_t>(samples, "layer image");
    else
        image.pixels8 = zeroedBuffer<std::uint8_t>(samples, "layer image");
    for (int c = 0; c < 4; ++c) {
        const std::optional<std::vector<std::uint8_t>>* plane = c < int(planes.size()) ? &planes[std::size_t(c)] : nullptr;
        const bool present = plane && plane->has_value() && std::int64_t((*plane)->size()) >= planeBytes;
        if (!present && c < 3) continue;
        for (std::int64_t row = 0; row < height; ++row) {
            const std::int64_t base = ((offsetY + row) * image.width + offsetX) * 4 + c;
            if (image.depth == 16) {
                std::uint16_t* out = image.pixels16.data() + base;
                if (present) {
                    const std::uint8_t* in = (*plane)->data() + row * width * 2;
                    for (std::int64_t i = 0; i < width; ++i) out[4 * i] = std::uint16_t(in[2 * i] << 8 | in[2 * i + 1]);
                } else {
                    for (std::int64_t i = 0; i < width; ++i) out[4 * i] = 65535;
                }
            } else {
                std::uint8_t* out = image.pixels8.data() + base;
                if (present) {
                    const std::uint8_t* in = (*plane)->data() + row * width;
                    for (std::int64_t i = 0; i < width; ++i) out[4 * i] = in[i];
                } else {
                    for (std::int64_t i = 0; i < width; ++i) out[4 * i] = 255;
                }
            }
        }
    }
    return image;
}

GrayResult grayImage(const std::vector<std::uint8_t>& samples, const PSDRect& rect, int depth, bool invert, float pad)
{
    const auto [x, y] = alignedOrigin(rect);
    const std::int64_t width = rect.width(), height = rect.height();
    GrayResult result;
    GrayImage& image = result.image;
    image.depth = depth == 16 ? 16 : 8;
    image.width = (rect.left - x) + width;
    image.height = (rect.top - y) + height;
    if (pad != 0) {
        image.width = (image.width + kTileSize - 1) / kTileSize * kTileSize;
        image.height = (image.height + kTileSize - 1) / kTileSize * kTileSize;
    }
    const std::int64_t count = image.width * image.height;
    const long padValue = std::lround(pad);
    if (image.depth == 16) {
        image.pixels16 = zeroedBuffer<std::uint16_t>(count, "mask image");
        if (padValue != 0) std::fill(image.pixels16.begin(), image.pixels16.end(), std::uint16_t(std::clamp(padValue, 0L, 65535L)));
    } else {
        image.pixels8 = zeroedBuffer<std::uint8_t>(count, "mask image");
        if (padValue != 0) std::fill(image.pixels8.begin(), image.pixels8.end(), std::uint8_t(std::clamp(padValue, 0L, 255L)));
    }
    const std::int64_t offsetX = rect.left - x, offsetY = rect.top - y;
    const int bytesPerSample = image.depth / 8;
    if (std::int64_t(samples.size()) >= width * height * bytesPerSample) {
        for (std::int64_t row = 0; row < height; ++row) {
            const std::int64_t base = (offsetY + row) * image.width + offsetX;
            if (image.depth == 16) {
                const std::uint8_t* in = samples.data() + row * width * 2;
                for (std::int64_t i = 0; i < width; ++i) {
                    const std::uint16_t v = std::uint16_t(in[2 * i] << 8 | in[2 * i + 1]);
                    image.pixels16[std::size_t(base + i)] = invert ? std::uint16_t(65535 - v) : v;
                }
            } else {
                const std::uint8_t* in = samples.data() + row * width;
                for (std::int64_t i = 0; i < width; ++i)
                    image.pixels8[std::size_t(base + i)] = invert ? std::uint8_t(255 - in[i]) : in[i];
            }
        }
    }
    result.origin = core::TileCoord(clampedTile(x), clampedTile(y));
    result.coveredRect = core::PixelRect(x, y, image.width, image.height);
    return result;
}

Decoded decodePixels(const PSDLayerRecord& record, const PSDFile& file, std::span<const std::uint8_t> raw, bool isGroup)
{
    Decoded decoded;
    const PSDRect& rect = record.rect;
    if (!isGroup && rect.width() > 0 && rect.height() > 0) {
        checkArea(rect, file);
        std::vector<std::optional<std::vector<std::uint8_t>>> planes;
        for (std::int64_t id : {0, 1, 2, -1})
            planes.push_back(decodePlane(firstChannel(record, id), file, raw, rect.width(), rect.height()));
        decoded.color = colorImage(planes, rect, file.depth);
    }
    if (!record.mask) return decoded;
    const PSDMask& data = *record.mask;
    const bool useReal = firstChannel(record, -3) && data.realRect;
    const std::int64_t id = useReal ? -3 : -2;
    const PSDRect maskRect = useReal ? *data.realRect : data.rect;
    const std::uint8_t defaultColor = useReal ? data.realDefaultColor.value_or(data.defaultColor) : data.defaultColor;
    const std::uint8_t flags = useReal ? data.realFlags.value_or(data.flags) : data.flags;
    const PSDChannel* channel = firstChannel(record, id);
    if (!channel) return decoded;
    checkArea(maskRect, file);
    DecodedMask mask;
    const bool invert = (flags & 4) != 0;
    mask.fill = float(defaultColor) / 255.0f;
    if (invert) mask.fill = 1.0f - mask.fill;
    mask.disabled = (flags & 2) != 0;
    mask.density = data.density;
    mask.feather = data.feather;
    if (maskRect.width() > 0 && maskRect.height() > 0) {
        if (auto samples = decodePlane(channel, file, raw, maskRect.width(), maskRect.height())) {
            const float largest = file.depth == 16 ? 65535.0f : 255.0f;
            GrayResult gray = grayImage(*samples, maskRect, file.depth, invert, largest * mask.fill);
            mask.image = std::move(gray.image);
            mask.origin = gray.origin;
            mask.coveredRect = gray.coveredRect;
        }
    }
    decoded.mask = std::move(mask);
    return decoded;
}

core::TileGrid colorGrid(const PlacedImage& image)
{
    static const ByteHalves table;
    const std::int64_t imageWidth = image.width;
    return writePlacedTiles(
        core::TileFormat::rgba16Float, image.origin, image.width, image.height,
        [&](std::uint16_t* data, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h) {
            float row[4 * kTileSize];
            for (std::int64_t y = 0; y < h; ++y) {
                const std::int64_t base = ((y0 + y) * imageWidth + x0) * 4;
                if (image.depth == 16) {
                    const std::uint16_t* in = image.pixels16.data() + base;
                    for (std::int64_t i = 0; i < w; ++i) {
                        const float a = float(in[4 * i + 3]) / 65535.0f;
                        row[4 * i] = float(in[4 * i]) / 65535.0f * a;
                        row[4 * i + 1] = float(in[4 * i + 1]) / 65535.0f * a;
                        row[4 * i + 2] = float(in[4 * i + 2]) / 65535.0f * a;
                        row[4 * i + 3] = a;
                    }
                    core::Half::fromFloat(row, data + y * kTileSize * 4, std::size_t(4 * w));
                } else {
                    const std::uint8_t* in = image.pixels8.data() + base;
                    std::uint16_t* out = data + y * kTileSize * 4;
                    for (std::int64_t i = 0; i < w; ++i) {
                        const std::uint8_t a = in[4 * i + 3];
                        if (a == 255) {
                            out[4 * i] = table.straight[in[4 * i]];
                            out[4 * i + 1] = table.straight[in[4 * i + 1]];
                            out[4 * i + 2] = table.straight[in[4 * i + 2]];
                            out[4 * i + 3] = table.straight[255];
                        } else if (a == 0) {
                            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = out[4 * i + 3] = 0;
                        } else {
                            const float af = float(a) / 255.0f;
                            float p[4] = {float(in[4 * i]) / 255.0f * af, float(in[4 * i + 1]) / 255.0f * af,
                                          float(in[4 * i + 2]) / 255.0f * af, af};
                            core::Half::fromFloat(p, out + 4 * i, 4);
                        }
                    }
                }
            }
        });
}

core::TileGrid maskGrid(const GrayImage& image, core::TileCoord origin)
{
    const std::int64_t imageWidth = image.width;
    return writePlacedTiles(core::TileFormat::r16Float, origin, image.width, image.height,
                            [&](std::uint16_t* data, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h) {
                                float row[kTileSize];
                                const float scale = image.depth == 16 ? 1.0f / 65535.0f : 1.0f / 255.0f;
                                for (std::int64_t y = 0; y < h; ++y) {
                                    const std::int64_t base = (y0 + y) * imageWidth + x0;
                                    for (std::int64_t i = 0; i < w; ++i)
                                        row[i] = float(image.depth == 16 ? image.pixels16[std::size_t(base + i)]
                                                                         : image.pixels8[std::size_t(base + i)]) * scale;
                                    core::Half::fromFloat(row, data + y * kTileSize, std::size_t(w));
                                }
                            });
}

} // namespace tavrin::fileio::PSDLayerBuilder
