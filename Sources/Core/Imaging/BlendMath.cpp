#include "Core/Imaging/BlendMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavrin::core {

bool isCalculated(LayerBlendMode mode)
{
    return mode != LayerBlendMode::dissolve && mode != LayerBlendMode::darkerColor
        && mode != LayerBlendMode::lighterColor;
}

namespace BlendMath {

namespace {

using M = LayerBlendMode;

// Every function below is written with selects instead of early returns, so
// that the row loops stay free of branches and the compiler can vectorise
// them. Both sides of a select are computed; a division by zero on the side
// that is thrown away is harmless.

[[gnu::always_inline]] inline float fmin1(float a, float b) { return b < a ? b : a; }
[[gnu::always_inline]] inline float fmax1(float a, float b) { return a < b ? b : a; }
[[gnu::always_inline]] inline float unit(float v) { return v != v ? 0.0f : fmin1(fmax1(v, 0.0f), 1.0f); }

[[gnu::always_inline]] inline float lumOf(float r, float g, float b) { return (0.3f * r + 0.59f * g) + 0.11f * b; }

[[gnu::always_inline]] inline float burn(float b, float s)  // colour burn with source s
{
    float q = 1.0f - fmin1(1.0f, (1.0f - b) / s);
    return b >= 1.0f ? 1.0f : (s <= 0.0f ? 0.0f : q);
}

[[gnu::always_inline]] inline float dodge(float b, float s)  // colour dodge with source s
{
    float q = fmin1(1.0f, b / (1.0f - s));
    return b <= 0.0f ? 0.0f : (s >= 1.0f ? 1.0f : q);
}

template <M mode>
[[gnu::always_inline]] inline float separableT(float b, float s)
{
    if constexpr (mode == M::darken) return fmin1(s, b);
    else if constexpr (mode == M::multiply) return b * s;
    else if constexpr (mode == M::colorBurn) return burn(b, s);
    else if constexpr (mode == M::linearBurn) return fmax1(0.0f, b + s - 1.0f);
    else if constexpr (mode == M::lighten) return fmax1(b, s);
    else if constexpr (mode == M::screen) return b + s - b * s;
    else if constexpr (mode == M::colorDodge) return dodge(b, s);
    else if constexpr (mode == M::linearDodge) return fmin1(1.0f, b + s);
    else if constexpr (mode == M::overlay) {
        float t = 2.0f * b - 1.0f;
        float low = s * (2.0f * b);
        float high = s + t - s * t;
        return b <= 0.5f ? low : high;
    } else if constexpr (mode == M::softLight) {
        float low = 2.0f * b * s + b * b * (1.0f - 2.0f * s);
        float high = 2.0f * b * (1.0f - s) + std::sqrt(b) * (2.0f * s - 1.0f);
        return s <= 0.5f ? low : high;
    } else if constexpr (mode == M::hardLight) {
        float t = 2.0f * s - 1.0f;
        float low = b * (2.0f * s);
        float high = b + t - b * t;
        return s <= 0.5f ? low : high;
    } else if constexpr (mode == M::vividLight) {
        float low = burn(b, 2.0f * s);
        float high = dodge(b, 2.0f * (s - 0.5f));
        return s <= 0.5f ? low : high;
    } else if constexpr (mode == M::linearLight) return fmin1(fmax1(b + 2.0f * s - 1.0f, 0.0f), 1.0f);
    else if constexpr (mode == M::pinLight) {
        float low = fmin1(b, 2.0f * s);
        float high = fmax1(b, 2.0f * s - 1.0f);
        return s <= 0.5f ? low : high;
    } else if constexpr (mode == M::hardMix) return b + s >= 1.0f ? 1.0f : 0.0f;
    else if constexpr (mode == M::difference) return std::fabs(b - s);
    else if constexpr (mode == M::exclusion) return b + s - 2.0f * b * s;
    else if constexpr (mode == M::subtract) return fmax1(0.0f, b - s);
    else if constexpr (mode == M::divide) {
        float q = fmin1(1.0f, b / s);
        return s <= 0.0f ? (b <= 0.0f ? 0.0f : 1.0f) : q;
    } else return s;
}

struct C3 {
    float r, g, b;
};

[[gnu::always_inline]] inline float maxOf(const C3& c) { return fmax1(fmax1(c.r, c.g), c.b); }
[[gnu::always_inline]] inline float minOf(const C3& c) { return fmin1(fmin1(c.r, c.g), c.b); }
[[gnu::always_inline]] inline float lumOf(const C3& c) { return lumOf(c.r, c.g, c.b); }

[[gnu::always_inline]] inline C3 clipColor(const C3& c)
{
    const float l = lumOf(c), n = minOf(c), x = maxOf(c);
    const float dn = fmax1(l - n, 1e-12f);
    C3 c1{n < 0.0f ? l + (c.r - l) * l / dn : c.r,
          n < 0.0f ? l + (c.g - l) * l / dn : c.g,
          n < 0.0f ? l + (c.b - l) * l / dn : c.b};
    const float dx = fmax1(x - l, 1e-12f);
    return {x > 1.0f ? l + (c1.r - l) * (1.0f - l) / dx : c1.r,
            x > 1.0f ? l + (c1.g - l) * (1.0f - l) / dx : c1.g,
            x > 1.0f ? l + (c1.b - l) * (1.0f - l) / dx : c1.b};
}

[[gnu::always_inline]] inline C3 setLum(const C3& c, float l)
{
    const float d = l - lumOf(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

[[gnu::always_inline]] inline C3 setSat(const C3& c, float s)
{
    const float hi = maxOf(c), lo = minOf(c), range = hi - lo;
    const bool spread = hi > lo;
    return {spread ? (c.r - lo) * s / range : 0.0f,
            spread ? (c.g - lo) * s / range : 0.0f,
            spread ? (c.b - lo) * s / range : 0.0f};
}

[[gnu::always_inline]] inline float satOf(const C3& c) { return maxOf(c) - minOf(c); }

template <M mode>
[[gnu::always_inline]] inline C3 blendT(const C3& cb, const C3& cs)
{
    if constexpr (mode == M::normal || mode == M::dissolve || mode == M::passThrough) return cs;
    else if constexpr (mode == M::darkerColor) return lumOf(cb) > lumOf(cs) ? cs : cb;
    else if constexpr (mode == M::lighterColor) return lumOf(cs) > lumOf(cb) ? cs : cb;
    else if constexpr (mode == M::hue) return setLum(setSat(cs, satOf(cb)), lumOf(cb));
    else if constexpr (mode == M::saturation) return setLum(setSat(cb, satOf(cs)), lumOf(cb));
    else if constexpr (mode == M::color) return setLum(cs, lumOf(cb));
    else if constexpr (mode == M::luminosity) return setLum(cb, lumOf(cs));
    else {
        return {separableT<mode>(unit(cb.r), unit(cs.r)), separableT<mode>(unit(cb.g), unit(cs.g)),
                separableT<mode>(unit(cb.b), unit(cs.b))};
    }
}

[[gnu::always_inline]] inline std::uint32_t dissolveHash(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t h = (x * 73856093u) ^ (y * 19349663u);
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

[[gnu::always_inline]] inline float thresholdOf(std::uint32_t x, std::uint32_t y)
{
    return float(dissolveHash(x, y) & 0xFFFFu) / 65536.0f;
}

// One pixel of the compositing rule on separate channels. Straight colours are
// got with one reciprocal of each alpha instead of three divisions.
struct Px {
    float r, g, b, a;
};

template <M mode>
[[gnu::always_inline]] inline Px compositeT(const Px& s, const Px& d, float w, std::uint32_t x, std::uint32_t y)
{
    const float m = w * s.a;
    const bool shows = m > 0.0f;  // false for NaN too
    Px r;
    if constexpr (mode == M::normal || mode == M::passThrough) {
        const float k = 1.0f - m;
        r = {s.r * w + d.r * k, s.g * w + d.g * k, s.b * w + d.b * k, s.a * w + d.a * k};
    } else if constexpr (mode == M::dissolve) {
        const bool on = thresholdOf(x, y) < m;
        const float inv = 1.0f / s.a;
        r = {on ? s.r * inv : d.r, on ? s.g * inv : d.g, on ? s.b * inv : d.b, on ? 1.0f : d.a};
    } else {
        const float sa = s.a, da = d.a;
        const float si = sa > 0.0f ? 1.0f / sa : 0.0f, di = da > 0.0f ? 1.0f / da : 0.0f;
        const C3 cs{s.r * si, s.g * si, s.b * si};
        const C3 cb{d.r * di, d.g * di, d.b * di};
        const C3 b = blendT<mode>(cb, cs);
        const float k = 1.0f - m, kd = 1.0f - da;
        r = {d.r * k + cs.r * m * kd + b.r * m * da, d.g * k + cs.g * m * kd + b.g * m * da,
             d.b * k + cs.b * m * kd + b.b * m * da, m + da * k};
    }
    return {shows ? r.r : d.r, shows ? r.g : d.g, shows ? r.b : d.b, shows ? r.a : d.a};
}

// Rows are worked on in chunks whose pixels are first split into one array per
// channel, so that the loop over a chunk runs on eight pixels at a time in
// vector registers; the row function is built twice, for processors with AVX2
// and for any other, and the better one is chosen when the program starts.
// Both builds do the same operations in the same order without fused
// multiply-adds, so they give the same bits.
constexpr std::int64_t kChunk = 64;

template <M mode>
[[gnu::always_inline]] inline void compositeChunk(const float* src, float* dst, const float* mask, float opacity,
                                                  std::int64_t count, std::uint32_t x, std::uint32_t y)
{
    alignas(32) float sr[kChunk], sg[kChunk], sb[kChunk], sa[kChunk];
    alignas(32) float dr[kChunk], dg[kChunk], db[kChunk], da[kChunk], w[kChunk];
    for (std::int64_t i = 0; i < count; ++i) {
        sr[i] = src[4 * i];
        sg[i] = src[4 * i + 1];
        sb[i] = src[4 * i + 2];
        sa[i] = src[4 * i + 3];
        dr[i] = dst[4 * i];
        dg[i] = dst[4 * i + 1];
        db[i] = dst[4 * i + 2];
        da[i] = dst[4 * i + 3];
    }
    if (mask)
        for (std::int64_t i = 0; i < count; ++i) w[i] = opacity * mask[i];
    else
        for (std::int64_t i = 0; i < count; ++i) w[i] = opacity;
    for (std::int64_t i = 0; i < count; ++i) {
        const Px o = compositeT<mode>({sr[i], sg[i], sb[i], sa[i]}, {dr[i], dg[i], db[i], da[i]}, w[i],
                                      x + std::uint32_t(i), y);
        dr[i] = o.r;
        dg[i] = o.g;
        db[i] = o.b;
        da[i] = o.a;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        dst[4 * i] = dr[i];
        dst[4 * i + 1] = dg[i];
        dst[4 * i + 2] = db[i];
        dst[4 * i + 3] = da[i];
    }
}

template <M mode>
__attribute__((target_clones("avx2", "default")))
void compositeRowT(const float* src, float* dst, const float* mask, float opacity, std::int64_t count,
                   std::uint32_t x, std::uint32_t y)
{
    for (std::int64_t start = 0; start < count; start += kChunk) {
        const std::int64_t n = std::min(kChunk, count - start);
        compositeChunk<mode>(src + 4 * start, dst + 4 * start, mask ? mask + start : nullptr, opacity, n,
                             x + std::uint32_t(start), y);
    }
}

// Calls f.template operator()<mode>() for the mode known only at run time, so
// that each mode gets its own branch-free instantiation.
template <typename F>
decltype(auto) dispatch(LayerBlendMode mode, F&& f)
{
    switch (mode) {
    case M::normal: return f.template operator()<M::normal>();
    case M::dissolve: return f.template operator()<M::dissolve>();
    case M::darken: return f.template operator()<M::darken>();
    case M::multiply: return f.template operator()<M::multiply>();
    case M::colorBurn: return f.template operator()<M::colorBurn>();
    case M::linearBurn: return f.template operator()<M::linearBurn>();
    case M::darkerColor: return f.template operator()<M::darkerColor>();
    case M::lighten: return f.template operator()<M::lighten>();
    case M::screen: return f.template operator()<M::screen>();
    case M::colorDodge: return f.template operator()<M::colorDodge>();
    case M::linearDodge: return f.template operator()<M::linearDodge>();
    case M::lighterColor: return f.template operator()<M::lighterColor>();
    case M::overlay: return f.template operator()<M::overlay>();
    case M::softLight: return f.template operator()<M::softLight>();
    case M::hardLight: return f.template operator()<M::hardLight>();
    case M::vividLight: return f.template operator()<M::vividLight>();
    case M::linearLight: return f.template operator()<M::linearLight>();
    case M::pinLight: return f.template operator()<M::pinLight>();
    case M::hardMix: return f.template operator()<M::hardMix>();
    case M::difference: return f.template operator()<M::difference>();
    case M::exclusion: return f.template operator()<M::exclusion>();
    case M::subtract: return f.template operator()<M::subtract>();
    case M::divide: return f.template operator()<M::divide>();
    case M::hue: return f.template operator()<M::hue>();
    case M::saturation: return f.template operator()<M::saturation>();
    case M::color: return f.template operator()<M::color>();
    case M::luminosity: return f.template operator()<M::luminosity>();
    case M::passThrough: return f.template operator()<M::passThrough>();
    }
    // A value outside the enumeration (damaged data) blends as normal.
    return f.template operator()<M::normal>();
}

} // namespace

float lum(const Color3& c) { return lumOf(c[0], c[1], c[2]); }

float separable(LayerBlendMode mode, float b, float s)
{
    return dispatch(mode, [&]<M m>() { return separableT<m>(b, s); });
}

Color3 blend(LayerBlendMode mode, const Color3& cb, const Color3& cs)
{
    const C3 r = dispatch(mode, [&]<M m>() { return blendT<m>({cb[0], cb[1], cb[2]}, {cs[0], cs[1], cs[2]}); });
    return {r.r, r.g, r.b};
}

float dissolveThreshold(std::int64_t x, std::int64_t y)
{
    return thresholdOf(std::uint32_t(std::uint64_t(x)), std::uint32_t(std::uint64_t(y)));
}

Pixel4 composite(const Pixel4& source, const Pixel4& destination, float weight, LayerBlendMode mode,
                 std::int64_t x, std::int64_t y)
{
    // Through the row function, so that one pixel and a row give the same bits.
    Pixel4 out = destination;
    compositeRow(mode, source.data(), out.data(), nullptr, weight, 1, x, y);
    return out;
}

void compositeRow(LayerBlendMode mode, const float* source, float* destination, const float* mask, float opacity,
                  std::int64_t count, std::int64_t x, std::int64_t y)
{
    if (count <= 0) return;
    const auto ux = std::uint32_t(std::uint64_t(x)), uy = std::uint32_t(std::uint64_t(y));
    dispatch(mode, [&]<M m>() { compositeRowT<m>(source, destination, mask, opacity, count, ux, uy); });
}

} // namespace BlendMath

} // namespace tavrin::core
