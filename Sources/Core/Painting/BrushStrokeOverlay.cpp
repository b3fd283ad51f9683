#include "Core/Painting/BrushStrokeOverlay.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Imaging/BlendMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::core {

namespace {

std::int64_t saturating(std::int64_t a, std::int64_t b)
{
    std::int64_t out;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}


Float4 paintPixel(const BrushStrokeOverlay& o, const Float4& S, const Float4& D, float a, std::int64_t px,
                  std::int64_t py)
{
    if (o.blendMode == LayerBlendMode::normal)
        return {S[0] * a + D[0] * (1 - a * S[3]), S[1] * a + D[1] * (1 - a * S[3]), S[2] * a + D[2] * (1 - a * S[3]),
                S[3] * a + D[3] * (1 - a * S[3])};
    const float K = a * S[3];
    if (!(K > 0)) return D;
    if (o.blendMode == LayerBlendMode::passThrough)
        return {S[0] * a + D[0] * (1 - K), S[1] * a + D[1] * (1 - K), S[2] * a + D[2] * (1 - K),
                S[3] * a + D[3] * (1 - K)};
    if (o.blendMode == LayerBlendMode::dissolve) {
        if (BlendMath::dissolveThreshold(px, py) < K) return {S[0] / S[3], S[1] / S[3], S[2] / S[3], 1};
        return D;
    }
    const float Sa = S[3], Da = D[3];
    const BlendMath::Color3 cs = Sa != 0 ? BlendMath::Color3{S[0] / Sa, S[1] / Sa, S[2] / Sa} : BlendMath::Color3{};
    const BlendMath::Color3 cb = Da != 0 ? BlendMath::Color3{D[0] / Da, D[1] / Da, D[2] / Da} : BlendMath::Color3{};
    const BlendMath::Color3 B = BlendMath::blend(o.blendMode, cb, cs);
    Float4 out;
    for (int c = 0; c < 3; ++c) out[c] = (1 - K) * D[c] + K * (1 - Da) * cs[c] + K * Da * B[c];
    out[3] = K + Da * (1 - K);
    return out;
}

} // namespace

BrushStrokeOverlay::BrushStrokeOverlay() = default;

std::optional<MaskBuffer> BrushStrokeOverlay::alpha(const PixelRect& rect) const
{
    if (rect.isEmpty() || coverage.empty()) return std::nullopt;
    MaskBuffer out{rect, {}};
    bool found = false;
    for (const TileCoord& c : rect.tileCoords()) {
        const auto it = coverage.find(c);
        if (it == coverage.end() || it->second->size() != 65536) continue;
        const auto part = rect.intersection(c.rect());
        if (!part) continue;
        if (!found) out.values.assign(std::size_t(rect.width * rect.height), 0.0f);
        found = true;
        const float* tile = it->second->data();
        for (std::int64_t y = part->y; y < part->maxY(); ++y) {
            const float* src = tile + (y - c.rect().y) * 256 + (part->x - c.rect().x);
            float* dst = out.values.data() + (y - rect.y) * rect.width + (part->x - rect.x);
            for (std::int64_t i = 0; i < part->width; ++i) dst[i] = opacity * src[i];
        }
    }
    if (!found) return std::nullopt;
    if (clip) {
        const MaskBuffer c = clip->readMask(rect);
        for (std::size_t i = 0; i < out.values.size(); ++i) out.values[i] *= c.values[i];
    }
    return out;
}

std::optional<RGBABuffer> BrushStrokeOverlay::sourcePixels(const PixelRect& rect) const
{
    if (!clone) return std::nullopt;
    const PixelRect from(saturating(rect.x, clone->dx), saturating(rect.y, clone->dy), rect.width, rect.height);
    RGBABuffer out;
    if (!clone->source.layer) {
        CompositeInputs inputs(clone->state);
        inputs.resolver = clone->resolver;
        inputs.effectResolver = clone->effects;
        inputs.skipsEmptyLayers = true;
        out = Compositor::composite(inputs, CompositeSource::visible(), from);
    } else {
        const auto it = clone->state.pixels.find(*clone->source.layer);
        if (it != clone->state.pixels.end() && it->second.color)
            out = it->second.color->readRGBA(from);
        else
            out = RGBABuffer{from, PixelBuffer<Float4>(std::size_t(rect.width * rect.height))};
    }
    out.rect = rect;
    return out;
}

std::optional<MaskBuffer> BrushStrokeOverlay::sourceMaskValues(const PixelRect& rect) const
{
    if (!clone) return std::nullopt;
    const PixelRect from(saturating(rect.x, clone->dx), saturating(rect.y, clone->dy), rect.width, rect.height);
    MaskBuffer out;
    if (!clone->source.layer) {
        const std::optional<RGBABuffer> pixels = sourcePixels(rect);
        out.values.resize(pixels->pixels.size());
        for (std::size_t i = 0; i < out.values.size(); ++i) {
            const Float4& p = pixels->pixels[i];
            out.values[i] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
        }
    } else {
        const auto it = clone->state.pixels.find(*clone->source.layer);
        if (it != clone->state.pixels.end() && it->second.mask)
            out = it->second.mask->readMask(from);
        else
            out.values.assign(std::size_t(rect.width * rect.height), 1.0f);
    }
    out.rect = rect;
    return out;
}

void BrushStrokeOverlay::apply(RGBABuffer& buffer) const
{
    const std::optional<MaskBuffer> a = alpha(buffer.rect);
    if (!a) return;
    const std::optional<RGBABuffer> source = sourcePixels(buffer.rect);
    const std::int64_t width = buffer.rect.width;
    for (std::size_t i = 0; i < a->values.size(); ++i) {
        const float w = a->values[i];
        if (!(w > 0)) continue;
        const Float4& S = source ? source->pixels[i] : color;
        Float4& D = buffer.pixels[i];
        switch (mode) {
        case StrokeMode::erase:
            if (!preserveAlpha) D = {D[0] * (1 - w), D[1] * (1 - w), D[2] * (1 - w), D[3] * (1 - w)};
            break;
        case StrokeMode::behind: {
            const float k = 1 - D[3];
            D = {D[0] + S[0] * w * k, D[1] + S[1] * w * k, D[2] + S[2] * w * k, D[3] + S[3] * w * k};
            break;
        }
        case StrokeMode::paint: {
            const std::int64_t px = buffer.rect.x + std::int64_t(i) % width;
            const std::int64_t py = buffer.rect.y + std::int64_t(i) / width;
            const Float4 v = paintPixel(*this, S, D, w, px, py);
            if (!preserveAlpha) {
                D = v;
            } else {
                const float Da = D[3];
                D = v[3] > 1e-6f ? Float4{v[0] / v[3] * Da, v[1] / v[3] * Da, v[2] / v[3] * Da, Da}
                                 : Float4{0, 0, 0, Da};
            }
            break;
        }
        }
    }
}

void BrushStrokeOverlay::apply(MaskBuffer& buffer) const
{
    const std::optional<MaskBuffer> a = alpha(buffer.rect);
    if (!a) return;
    const std::optional<MaskBuffer> source = mode == StrokeMode::erase ? std::nullopt : sourceMaskValues(buffer.rect);
    for (std::size_t i = 0; i < a->values.size(); ++i) {
        const float w = a->values[i];
        if (!(w > 0)) continue;
        const float target = mode == StrokeMode::erase ? 1.0f : (source ? source->values[i] : gray);
        float& v = buffer.values[i];
        v = v + w * (target - v);
    }
}

} // namespace tavrin::core
