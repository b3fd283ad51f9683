#include "Features/Effects/Styles/StyleCI.h"

#include "Core/Imaging/BlendMath.h"
#include "Features/Effects/Engine/EffectsCI.h"
#include "Features/Effects/Filters/Morphology.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace tavrin::effects {

using core::Image;
using core::PixelRect;

namespace {

float unitChannel(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

/// out[j] = the extreme of in[j … j + 2h] for j < n − 2h: directly for small
/// h, otherwise in a constant number of comparisons per value (van Herk /
/// Gil–Werman) with the two scratch rows.
void styleSlidingExtreme(const float* in, std::int64_t n, std::int64_t h, float* out, bool maximum,
                         std::vector<float>& pre, std::vector<float>& suf)
{
    const std::int64_t k = 2 * h + 1;
    if (n < k) return;
    if (h <= 3) {
        for (std::int64_t j = 0; j + 2 * h < n; ++j) {
            float e = in[j];
            for (std::int64_t t = 1; t < k; ++t) e = maximum ? std::max(e, in[j + t]) : std::min(e, in[j + t]);
            out[j] = e;
        }
        return;
    }
    pre.resize(std::size_t(n));
    suf.resize(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i)
        pre[std::size_t(i)] = i % k == 0 ? in[i]
                              : maximum  ? std::max(pre[std::size_t(i - 1)], in[i])
                                         : std::min(pre[std::size_t(i - 1)], in[i]);
    for (std::int64_t i = n - 1; i >= 0; --i)
        suf[std::size_t(i)] = (i % k == k - 1 || i == n - 1) ? in[i]
                              : maximum ? std::max(suf[std::size_t(i + 1)], in[i])
                                        : std::min(suf[std::size_t(i + 1)], in[i]);
    for (std::int64_t j = 0; j + 2 * h < n; ++j)
        out[j] = maximum ? std::max(suf[std::size_t(j)], pre[std::size_t(j + 2 * h)])
                         : std::min(suf[std::size_t(j)], pre[std::size_t(j + 2 * h)]);
}

/// Maximum or minimum of a coverage image over the round neighbourhood of
/// Morphology::roundHalfWidths. Coverage holds one value in all four
/// channels, so the work is done once on alpha and the result written to all
/// four: the same pixels as Morphology::round on such an image.
Image styleMorphology(const Image& image, double radius, bool maximum)
{
    if (!(radius >= 0.5) || !std::isfinite(radius) || image.isEmpty()) return image;
    const PixelRect area = PixelRect::enclosing(image.extent());
    if (area.isEmpty() || image.extent().isInfinite()) return Morphology::round(image, radius, maximum, image.extent());
    const std::vector<std::int64_t> widths = Morphology::roundHalfWidths(radius);
    const auto reach = std::int64_t(widths.size() / 2);
    std::vector<std::int64_t> distinct = widths;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const Image edges = image.clampedToExtent();
    auto provide = [edges, widths, distinct, reach, maximum](const PixelRect& region, float* out,
                                                             std::int64_t rowStride) {
        const PixelRect grown = region.insetBy(-reach, -reach);
        const std::int64_t gw = grown.width, gh = grown.height, w = region.width;
        std::unique_ptr<float[]> in(new float[std::size_t(gw * gh * 4)]);
        tbb::this_task_arena::isolate([&] { edges.render(grown, in.get(), gw * 4, core::Threading::parallel); });
        // Horizontal passes, one per distinct half-width, on alpha alone.
        std::vector<std::vector<float>> across(distinct.size(), std::vector<float>(std::size_t(gh * w)));
        auto horizontal = [&](const tbb::blocked_range<std::int64_t>& range) {
            std::vector<float> line(static_cast<std::size_t>(gw)), pre, suf;
            for (std::int64_t row = range.begin(); row < range.end(); ++row) {
                for (std::int64_t x = 0; x < gw; ++x) line[std::size_t(x)] = in[std::size_t((row * gw + x) * 4 + 3)];
                for (std::size_t d = 0; d < distinct.size(); ++d) {
                    const std::int64_t h = distinct[d];
                    styleSlidingExtreme(line.data() + (reach - h), w + 2 * h, h, across[d].data() + row * w, maximum,
                                        pre, suf);
                }
            }
        };
        std::vector<std::size_t> pass(widths.size());
        for (std::size_t k = 0; k < widths.size(); ++k)
            pass[k] = std::size_t(std::lower_bound(distinct.begin(), distinct.end(), widths[k]) - distinct.begin());
        auto vertical = [&](const tbb::blocked_range<std::int64_t>& range) {
            std::vector<float> e(static_cast<std::size_t>(w));
            for (std::int64_t i = range.begin(); i < range.end(); ++i) {
                const float* first = across[pass[0]].data() + i * w;
                std::copy(first, first + w, e.begin());
                for (std::size_t k = 1; k < widths.size(); ++k) {
                    const float* line = across[pass[k]].data() + (i + std::int64_t(k)) * w;
                    if (maximum)
                        for (std::int64_t x = 0; x < w; ++x) e[std::size_t(x)] = std::max(e[std::size_t(x)], line[x]);
                    else
                        for (std::int64_t x = 0; x < w; ++x) e[std::size_t(x)] = std::min(e[std::size_t(x)], line[x]);
                }
                float* o = out + i * rowStride;
                for (std::int64_t x = 0; x < w; ++x)
                    for (int c = 0; c < 4; ++c) o[x * 4 + c] = e[std::size_t(x)];
            }
        };
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, gh, 16), horizontal);
            tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, region.height, 16), vertical);
        });
    };
    return Image::fromProvider(area, std::move(provide));
}

} // namespace

Image StyleCI::tinted(const Image& image, const core::RGBAColor& color, float opacity)
{
    const std::array<float, 3> tint{unitChannel(color.r), unitChannel(color.g), unitChannel(color.b)};
    const float strength = std::isnan(opacity) ? 0.0f : opacity;
    if (image.isEmpty()) return image;
    if (image.extent().isInfinite()) {
        // The engine's matrix works on straight colour and premultiplies by
        // the new alpha afterwards, so the colour goes in as a bias and the
        // opacity only into alpha: premultiplied once, not squared.
        core::ColorMatrix matrix;
        matrix.red = {0, 0, 0, 0};
        matrix.green = {0, 0, 0, 0};
        matrix.blue = {0, 0, 0, 0};
        matrix.alpha = {0, 0, 0, strength};
        matrix.bias = {tint[0], tint[1], tint[2], 0};
        return image.applyingColorMatrix(matrix);
    }
    auto paint = [tint, strength](const float* const* inputs, float* out, std::int64_t count) {
        const float* in = inputs[0];
        for (std::int64_t i = 0; i < count * 4; i += 4) {
            const float a = strength * in[i + 3];
            out[i] = tint[0] * a;
            out[i + 1] = tint[1] * a;
            out[i + 2] = tint[2] * a;
            out[i + 3] = a;
        }
    };
    return Image::processing(image.extent(), {image}, paint);
}

Image StyleCI::expanded(const Image& image, double radius) { return styleMorphology(image, radius, true); }

Image StyleCI::contracted(const Image& image, double radius) { return styleMorphology(image, radius, false); }

Image StyleCI::ring(const Image& first, const Image& second)
{
    if (first.isEmpty()) return first;
    if (first.extent().isInfinite())
        return Image::empty().blendedWithMask(first, EffectsCI::alphaMask(second));
    auto sourceOut = [](const float* const* inputs, float* out, std::int64_t count) {
        const float* a = inputs[0];
        const float* b = inputs[1];
        for (std::int64_t i = 0; i < count * 4; i += 4) {
            const float keep = 1.0f - std::clamp(b[i + 3], 0.0f, 1.0f);
            for (int c = 0; c < 4; ++c) out[i + c] = a[i + c] * keep;
        }
    };
    return Image::processing(first.extent(), {first, second}, sourceOut);
}

std::optional<std::string_view> StyleCI::blendFilter(core::LayerBlendMode mode)
{
    using M = core::LayerBlendMode;
    switch (mode) {
    case M::darken: return "CIDarkenBlendMode";
    case M::multiply: return "CIMultiplyBlendMode";
    case M::colorBurn: return "CIColorBurnBlendMode";
    case M::lighten: return "CILightenBlendMode";
    case M::screen: return "CIScreenBlendMode";
    case M::colorDodge: return "CIColorDodgeBlendMode";
    case M::overlay: return "CIOverlayBlendMode";
    case M::softLight: return "CISoftLightBlendMode";
    case M::hardLight: return "CIHardLightBlendMode";
    case M::difference: return "CIDifferenceBlendMode";
    case M::hue: return "CIHueBlendMode";
    case M::saturation: return "CISaturationBlendMode";
    case M::color: return "CIColorBlendMode";
    case M::luminosity: return "CILuminosityBlendMode";
    default: return std::nullopt;
    }
}

Image StyleCI::composed(const Image& top, const Image& bottom, core::LayerBlendMode mode)
{
    if (!blendFilter(mode) || top.isEmpty() || top.extent().isInfinite()) return top;
    auto blendAtTopAlpha = [mode](const float* const* inputs, float* out, std::int64_t count) {
        const float* t = inputs[0];
        const float* b = inputs[1];
        for (std::int64_t i = 0; i < count * 4; i += 4) {
            const float alpha = t[i + 3];
            if (!(alpha > 0)) {
                std::fill(out + i, out + i + 4, 0.0f);
                continue;
            }
            const core::BlendMath::Pixel4 mixed = core::BlendMath::composite(
                {t[i], t[i + 1], t[i + 2], alpha}, {b[i], b[i + 1], b[i + 2], b[i + 3]}, 1.0f, mode, 0, 0);
            // The blend made opaque, then given back the style's own alpha.
            const float toTop = mixed[3] > 0 ? alpha / mixed[3] : 0.0f;
            for (int c = 0; c < 3; ++c) out[i + c] = mixed[std::size_t(c)] * toTop;
            out[i + 3] = alpha;
        }
    };
    return Image::processing(top.extent(), {top, bottom}, blendAtTopAlpha);
}

const std::vector<core::LayerBlendMode>& StyleCI::supportedBlendModes()
{
    static const std::vector<core::LayerBlendMode> modes = [] {
        std::vector<core::LayerBlendMode> kept;
        for (const core::LayerBlendMode mode : core::allLayerBlendModes)
            if (mode == core::LayerBlendMode::normal || blendFilter(mode)) kept.push_back(mode);
        return kept;
    }();
    return modes;
}

Image StyleCI::translated(const Image& image, double dx, double dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy)) return {};
    if (image.isEmpty() || (dx == 0 && dy == 0)) return image;
    const double wholeX = std::floor(dx), wholeY = std::floor(dy);
    if ((wholeX == dx && wholeY == dy) || image.extent().isInfinite() || std::abs(dx) > 1e9 || std::abs(dy) > 1e9)
        return image.transformed(core::AffineTransform::translation(dx, dy));
    const auto ix = std::int64_t(wholeX), iy = std::int64_t(wholeY);
    // Output pixel x reads input columns x − ix − 1 (weight fx) and x − ix
    // (weight 1 − fx); rows likewise. The weights are the engine's bilinear
    // ones for this offset, the same at every pixel.
    const auto fx = float(dx - wholeX), fy = float(dy - wholeY);
    const PixelRect area = PixelRect::enclosing(image.extent().offsetBy(dx, dy));
    if (area.isEmpty()) return {};
    auto provide = [image, ix, iy, fx, fy](const PixelRect& region, float* out, std::int64_t rowStride) {
        const PixelRect source(region.x - ix - 1, region.y - iy - 1, region.width + 1, region.height + 1);
        // The engine hands a provider its whole region at once: the input (a
        // blur, mostly) is rendered in parallel, and so are the rows here.
        std::vector<float> in;
        tbb::this_task_arena::isolate([&] { in = image.render(source, core::Threading::parallel); });
        const std::int64_t inRow = source.width * 4, outFloats = region.width * 4;
        // Buffers run top row first: output row i mixes input rows i (weight
        // 1 − fy, the row at y − iy) and i + 1 (weight fy, the row below);
        // output column j mixes input columns j (weight fx) and j + 1 (1 − fx).
        auto rows = [&](const tbb::blocked_range<std::int64_t>& range) {
            for (std::int64_t r = range.begin(); r < range.end(); ++r) {
                const float* upper = in.data() + r * inRow;
                const float* lower = upper + inRow;
                float* o = out + r * rowStride;
                for (std::int64_t v = 0; v < outFloats; ++v)
                    o[v] = (1 - fy) * (fx * upper[v] + (1 - fx) * upper[v + 4]) +
                           fy * (fx * lower[v] + (1 - fx) * lower[v + 4]);
            }
        };
        tbb::this_task_arena::isolate(
            [&] { tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, region.height, 16), rows); });
    };
    return Image::fromProvider(area, std::move(provide));
}

} // namespace tavrin::effects
