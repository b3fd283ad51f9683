// oneTBB first: Qt's headers define `emit` as a macro, which TBB's headers
// use as a member name.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Core/Imaging/CoreImageBridge.h"

#include <cstring>

namespace tavrin::core::CoreImageEngine {

namespace {

PixelRect engineRect(const PixelRect& rect, std::int64_t canvasHeight)
{
    return PixelRect(rect.x, saturatingSub(canvasHeight, rect.maxY()), rect.width, rect.height);
}

} // namespace

RGBABuffer render(const Image& image, const PixelRect& rect, std::int64_t canvasHeight)
{
    RGBABuffer buffer{rect, {}};
    if (rect.isEmpty()) return buffer;
    buffer.pixels.assign(std::size_t(rect.width) * std::size_t(rect.height), Float4{0, 0, 0, 0});
    static_assert(sizeof(Float4) == 4 * sizeof(float));
    image.render(engineRect(rect, canvasHeight), buffer.pixels.front().data(), rect.width * 4);
    return buffer;
}

std::vector<RGBABuffer> renderConcurrently(const Image& image, const std::vector<PixelRect>& rects,
                                           std::int64_t canvasHeight)
{
    std::vector<RGBABuffer> result(rects.size());
    if (rects.size() < 2) {
        for (std::size_t i = 0; i < rects.size(); ++i) result[i] = render(image, rects[i], canvasHeight);
        return result;
    }
    // Each worker writes only the entries of the rects it took; the array
    // itself is never resized while they run.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rects.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i < range.end(); ++i)
                              result[i] = render(image, rects[i], canvasHeight);
                      });
    return result;
}

Image image(const RGBABuffer& buffer, std::int64_t canvasHeight)
{
    const PixelRect& rect = buffer.rect;
    if (rect.isEmpty() || buffer.pixels.size() != std::size_t(rect.width) * std::size_t(rect.height))
        return Image::empty();
    std::vector<float> pixels(buffer.pixels.size() * 4);
    std::memcpy(pixels.data(), buffer.pixels.data(), pixels.size() * sizeof(float));
    return Image::fromPixels(std::move(pixels), engineRect(rect, canvasHeight));
}

} // namespace tavrin::core::CoreImageEngine
