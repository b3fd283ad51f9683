#include "Features/Effects/Filters/FilterSteps.h"

#include "Features/Effects/Engine/EffectsCI.h"

#include <vector>

namespace tavrin::effects::FilterSteps {

using core::Image;
using core::PixelRect;
using core::RectF;

Image edgeClampedSource(const Image& input, const core::FilterRenderContext& context)
{
    const RectF r = input.extent().intersected(EffectsCI::wholePixels(context.documentExtent));
    if (r.isNull() || r.isEmpty()) return input.clampedToExtent();
    return input.cropped(r).clampedToExtent();
}

Image straightOpaque(const Image& image)
{
    return image.unpremultiplyingAlpha().settingAlphaOne(image.extent());
}

Image alphaFinish(const Image& processed, const Image& input)
{
    return EffectsCI::restoreAlpha(EffectsCI::clamped(processed), input);
}

bool hasPixelArea(const RectF& extent) { return !extent.isEmpty() && !extent.isInfinite(); }

Image convolved3x3(const Image& source, const std::array<float, 9>& weights, float bias, const RectF& extent)
{
    const PixelRect area = PixelRect::enclosing(extent);
    if (area.isEmpty()) return Image::empty();
    auto provide = [source, weights, bias](const PixelRect& region, float* out, std::int64_t rowStride) {
        const PixelRect grown(region.x - 1, region.y - 1, region.width + 2, region.height + 2);
        const std::vector<float> in = source.render(grown, core::Threading::single);
        const std::int64_t inStride = grown.width * 4;
        // Buffers run top row first, so buffer row i + dy − 1 is the picture's
        // row above (dy = 0) or below (dy = 2) output row i.
        for (std::int64_t i = 0; i < region.height; ++i) {
            float* o = out + i * rowStride;
            for (std::int64_t x = 0; x < region.width; ++x) {
                float acc[4] = {bias, bias, bias, bias};
                for (int dy = 0; dy < 3; ++dy) {
                    const float* row = in.data() + (i + dy) * inStride + x * 4;
                    for (int dx = 0; dx < 3; ++dx) {
                        const float w = weights[std::size_t(dy * 3 + dx)];
                        if (w == 0) continue;
                        for (int c = 0; c < 4; ++c) acc[c] += w * row[dx * 4 + c];
                    }
                }
                for (int c = 0; c < 4; ++c) o[x * 4 + c] = acc[c];
            }
        }
    };
    return Image::fromProvider(area, std::move(provide));
}

} // namespace tavrin::effects::FilterSteps
