#include "Features/Effects/Engine/EffectsCI.h"

#include <cmath>

namespace tavrin::effects::EffectsCI {

using core::Image;
using core::RectF;

namespace {

// The smallest rectangle on whole pixels that contains `rect`.
RectF integral(const RectF& rect)
{
    const double x0 = std::floor(rect.minX()), y0 = std::floor(rect.minY());
    const double x1 = std::ceil(rect.maxX()), y1 = std::ceil(rect.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

bool isUsable(const RectF& rect) { return !rect.isNull() && !rect.isInfinite() && !rect.isEmpty(); }

} // namespace

Image scaled(const Image& image, float factor)
{
    core::ColorMatrix m;
    m.red = {factor, 0, 0, 0};
    m.green = {0, factor, 0, 0};
    m.blue = {0, 0, factor, 0};
    return image.applyingColorMatrix(m);
}

Image alphaMask(const Image& image)
{
    core::ColorMatrix m;
    m.red = m.green = m.blue = {0, 0, 0, 1};
    m.alpha = {0, 0, 0, 0};
    m.bias = {0, 0, 0, 1};
    return image.applyingColorMatrix(m);
}

Image restoreAlpha(const Image& processed, const Image& source)
{
    const Image clear = Image::solid({0, 0, 0, 0}).cropped(source.extent());
    return processed.blendedWithMask(clear, alphaMask(source)).cropped(source.extent());
}

Image add(const Image& first, const Image& second) { return first.additionCompositing(second).settingAlphaOne(first.extent()); }

Image blend(const Image& foreground, const Image& background, const Image& mask)
{
    return foreground.blendedWithMask(background, mask).cropped(background.extent());
}

Image clamped(const Image& image) { return image.clampingColor({0, 0, 0, 0}, {1, 1, 1, 1}); }

RectF wholePixels(const RectF& rect)
{
    if (!isUsable(rect)) return rect;
    const double x0 = std::ceil(rect.minX() - 1e-6), y0 = std::ceil(rect.minY() - 1e-6);
    const double x1 = std::floor(rect.maxX() + 1e-6), y1 = std::floor(rect.maxY() + 1e-6);
    if (x0 < x1 && y0 < y1) return {x0, y0, x1 - x0, y1 - y0};
    return integral(rect);
}

Image keepingPartialEdgeCoverage(const Image& output, const Image& input, const RectF& documentExtent)
{
    if (!isUsable(documentExtent)) return output;
    const RectF inner = wholePixels(documentExtent);
    if (inner == integral(documentExtent)) return output;
    const Image color = output.unpremultiplyingAlpha().settingAlphaOne(output.extent());
    const Image edge = restoreAlpha(color, input);
    const Image window = Image::solid({1, 1, 1, 1}).cropped(inner);
    return blend(output, edge, window).cropped(output.extent());
}

} // namespace tavrin::effects::EffectsCI
