#include "Core/Imaging/BlendMath.h"
#include "Core/Support/Multiversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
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

// Every function below is written with selects instead of early returns and
// for a type T that is either one float or eight floats in a vector register
// (GCC's vector extension): the row loops run eight pixels at a time with
// exactly the operations, in the order, that one pixel gets. Both sides of a
// select are computed; a division by zero on the side that is thrown away is
// harmless.

// Every function taking or returning eight floats is inlined into the row
// function, so no call ever passes them by the ABI the warning is about.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float V8 __attribute__((vector_size(32)));
typedef std::int32_t V8i __attribute__((vector_size(32)));
typedef std::uint32_t V8u __attribute__((vector_size(32)));

template <typename T> [[gnu::always_inline]] inline T k(float v) { return T{} + v; }

[[gnu::always_inline]] inline float sel(bool c, float a, float b) { return c ? a : b; }
[[gnu::always_inline]] inline V8 sel(V8i c, V8 a, V8 b) { return c ? a : b; }

[[gnu::always_inline]] inline float sqrtOf(float v) { return std::sqrt(v); }
[[gnu::always_inline]] inline V8 sqrtOf(V8 v)
{
    V8 r;
    for (int i = 0; i < 8; ++i) r[i] = std::sqrt(v[i]);
    return r;
}

[[gnu::always_inline]] inline float absOf(float v) { return std::fabs(v); }
// Clears the sign bit as fabs does (−0 becomes +0, NaN stays NaN).
[[gnu::always_inline]] inline V8 absOf(V8 v) { return V8(V8i(v) & 0x7FFFFFFF); }

template <typename T> [[gnu::always_inline]] inline T fmin1(T a, T b) { return sel(b < a, b, a); }
template <typename T> [[gnu::always_inline]] inline T fmax1(T a, T b) { return sel(a < b, b, a); }
template <typename T> [[gnu::always_inline]] inline T unit(T v)
{
    return sel(v != v, k<T>(0.0f), fmin1(fmax1(v, k<T>(0.0f)), k<T>(1.0f)));
}

template <typename T> [[gnu::always_inline]] inline T lumOf(T r, T g, T b) { return (0.3f * r + 0.59f * g) + 0.11f * b; }

template <typename T> [[gnu::always_inline]] inline T burn(T b, T s)  // colour burn with source s
{
    T q = 1.0f - fmin1(k<T>(1.0f), (1.0f - b) / s);
    return sel(b >= 1.0f, k<T>(1.0f), sel(s <= 0.0f, k<T>(0.0f), q));
}

template <typename T> [[gnu::always_inline]] inline T dodge(T b, T s)  // colour dodge with source s
{
    T q = fmin1(k<T>(1.0f), b / (1.0f - s));
    return sel(b <= 0.0f, k<T>(0.0f), sel(s >= 1.0f, k<T>(1.0f), q));
}

template <M mode, typename T>
[[gnu::always_inline]] inline T separableT(T b, T s)
{
    if constexpr (mode == M::darken) return fmin1(s, b);
    else if constexpr (mode == M::multiply) return b * s;
    else if constexpr (mode == M::colorBurn) return burn(b, s);
    else if constexpr (mode == M::linearBurn) return fmax1(k<T>(0.0f), b + s - 1.0f);
    else if constexpr (mode == M::lighten) return fmax1(b, s);
    else if constexpr (mode == M::screen) return b + s - b * s;
    else if constexpr (mode == M::colorDodge) return dodge(b, s);
    else if constexpr (mode == M::linearDodge) return fmin1(k<T>(1.0f), b + s);
    else if constexpr (mode == M::overlay) {
        T t = 2.0f * b - 1.0f;
        T low = s * (2.0f * b);
        T high = s + t - s * t;
        return sel(b <= 0.5f, low, high);
    } else if constexpr (mode == M::softLight) {
        T low = 2.0f * b * s + b * b * (1.0f - 2.0f * s);
        T high = 2.0f * b * (1.0f - s) + sqrtOf(b) * (2.0f * s - 1.0f);
        return sel(s <= 0.5f, low, high);
    } else if constexpr (mode == M::hardLight) {
        T t = 2.0f * s - 1.0f;
        T low = b * (2.0f * s);
        T high = b + t - b * t;
        return sel(s <= 0.5f, low, high);
    } else if constexpr (mode == M::vividLight) {
        T low = burn(b, 2.0f * s);
        T high = dodge(b, 2.0f * (s - 0.5f));
        return sel(s <= 0.5f, low, high);
    } else if constexpr (mode == M::linearLight) return fmin1(fmax1(b + 2.0f * s - 1.0f, k<T>(0.0f)), k<T>(1.0f));
    else if constexpr (mode == M::pinLight) {
        T low = fmin1(b, 2.0f * s);
        T high = fmax1(b, 2.0f * s - 1.0f);
        return sel(s <= 0.5f, low, high);
    } else if constexpr (mode == M::hardMix) return sel(b + s >= 1.0f, k<T>(1.0f), k<T>(0.0f));
    else if constexpr (mode == M::difference) return absOf(b - s);
    else if constexpr (mode == M::exclusion) return b + s - 2.0f * b * s;
    else if constexpr (mode == M::subtract) return fmax1(k<T>(0.0f), b - s);
    else if constexpr (mode == M::divide) {
        T q = fmin1(k<T>(1.0f), b / s);
        return sel(s <= 0.0f, sel(b <= 0.0f, k<T>(0.0f), k<T>(1.0f)), q);
    } else return s;
}

template <typename T>
struct C3 {
    T r, g, b;
};

template <typename T, typename Mask> [[gnu::always_inline]] inline C3<T> sel(Mask c, const C3<T>& a, const C3<T>& b)
{
    return {sel(c, a.r, b.r), sel(c, a.g, b.g), sel(c, a.b, b.b)};
}

template <typename T> [[gnu::always_inline]] inline T maxOf(const C3<T>& c) { return fmax1(fmax1(c.r, c.g), c.b); }
template <typename T> [[gnu::always_inline]] inline T minOf(const C3<T>& c) { return fmin1(fmin1(c.r, c.g), c.b); }
template <typename T> [[gnu::always_inline]] inline T lumOf(const C3<T>& c) { return lumOf(c.r, c.g, c.b); }

template <typename T> [[gnu::always_inline]] inline C3<T> clipColor(const C3<T>& c)
{
    const T l = lumOf(c), n = minOf(c), x = maxOf(c);
    const T dn = fmax1(l - n, k<T>(1e-12f));
    const auto low = n < 0.0f;
    C3<T> c1{sel(low, l + (c.r - l) * l / dn, c.r), sel(low, l + (c.g - l) * l / dn, c.g),
             sel(low, l + (c.b - l) * l / dn, c.b)};
    const T dx = fmax1(x - l, k<T>(1e-12f));
    const auto high = x > 1.0f;
    return {sel(high, l + (c1.r - l) * (1.0f - l) / dx, c1.r), sel(high, l + (c1.g - l) * (1.0f - l) / dx, c1.g),
            sel(high, l + (c1.b - l) * (1.0f - l) / dx, c1.b)};
}

template <typename T> [[gnu::always_inline]] inline C3<T> setLum(const C3<T>& c, T l)
{
    const T d = l - lumOf(c);
    return clipColor(C3<T>{c.r + d, c.g + d, c.b + d});
}

template <typename T> [[gnu::always_inline]] inline C3<T> setSat(const C3<T>& c, T s)
{
    const T hi = maxOf(c), lo = minOf(c), range = hi - lo;
    const auto spread = hi > lo;
    return {sel(spread, (c.r - lo) * s / range, k<T>(0.0f)), sel(spread, (c.g - lo) * s / range, k<T>(0.0f)),
            sel(spread, (c.b - lo) * s / range, k<T>(0.0f))};
}

template <typename T> [[gnu::always_inline]] inline T satOf(const C3<T>& c) { return maxOf(c) - minOf(c); }

template <M mode, typename T>
[[gnu::always_inline]] inline C3<T> blendT(const C3<T>& cb, const C3<T>& cs)
{
    if constexpr (mode == M::normal || mode == M::dissolve || mode == M::passThrough) return cs;
    else if constexpr (mode == M::darkerColor) return sel(lumOf(cb) > lumOf(cs), cs, cb);
    else if constexpr (mode == M::lighterColor) return sel(lumOf(cs) > lumOf(cb), cs, cb);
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

// One pixel (or eight) of the compositing rule on separate channels. Straight
// colours are got with one reciprocal of each alpha instead of three divisions.
template <typename T>
struct Px {
    T r, g, b, a;
};

template <M mode, typename T>
[[gnu::always_inline]] inline Px<T> compositeT(const Px<T>& s, const Px<T>& d, T w, std::uint32_t x, std::uint32_t y)
{
    const T m = w * s.a;
    const auto shows = m > 0.0f;  // false for NaN too
    Px<T> r;
    if constexpr (mode == M::normal || mode == M::passThrough) {
        const T k = 1.0f - m;
        r = {s.r * w + d.r * k, s.g * w + d.g * k, s.b * w + d.b * k, s.a * w + d.a * k};
    } else if constexpr (mode == M::dissolve) {
        static_assert(std::is_same_v<T, float>, "dissolve is worked one pixel at a time");
        const bool on = thresholdOf(x, y) < m;
        const float inv = 1.0f / s.a;
        r = {on ? s.r * inv : d.r, on ? s.g * inv : d.g, on ? s.b * inv : d.b, on ? 1.0f : d.a};
    } else {
        const T sa = s.a, da = d.a;
        const T si = sel(sa > 0.0f, 1.0f / sa, k<T>(0.0f)), di = sel(da > 0.0f, 1.0f / da, k<T>(0.0f));
        const C3<T> cs{s.r * si, s.g * si, s.b * si};
        const C3<T> cb{d.r * di, d.g * di, d.b * di};
        const C3<T> b = blendT<mode>(cb, cs);
        const T k = 1.0f - m, kd = 1.0f - da;
        r = {d.r * k + cs.r * m * kd + b.r * m * da, d.g * k + cs.g * m * kd + b.g * m * da,
             d.b * k + cs.b * m * kd + b.b * m * da, m + da * k};
    }
    return {sel(shows, r.r, d.r), sel(shows, r.g, d.g), sel(shows, r.b, d.b), sel(shows, r.a, d.a)};
}

// Rows are worked on eight pixels at a time, split into one vector register per
// channel; the pixels left over go one at a time. The row function is built
// twice, for processors with AVX2 and for any other, and the better one is
// chosen when the program starts. Every path does the same operations in the
// same order without fused multiply-adds, so all give the same bits.
[[gnu::always_inline]] inline V8 load8(const float* p)
{
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store8(float* p, V8 v) { std::memcpy(p, &v, sizeof v); }

// Eight RGBA pixels (four registers of two pixels each) into one register per
// channel, in pixel order, and back.
[[gnu::always_inline]] inline Px<V8> split8(const float* p)
{
    const V8i lo = {0, 4, 8, 12, 1, 5, 9, 13}, hi = {2, 6, 10, 14, 3, 7, 11, 15};
    const V8i first = {0, 1, 2, 3, 8, 9, 10, 11}, second = {4, 5, 6, 7, 12, 13, 14, 15};
    const V8 A = load8(p), B = load8(p + 8), C = load8(p + 16), D = load8(p + 24);
    const V8 rgAB = __builtin_shuffle(A, B, lo), baAB = __builtin_shuffle(A, B, hi);
    const V8 rgCD = __builtin_shuffle(C, D, lo), baCD = __builtin_shuffle(C, D, hi);
    return {__builtin_shuffle(rgAB, rgCD, first), __builtin_shuffle(rgAB, rgCD, second),
            __builtin_shuffle(baAB, baCD, first), __builtin_shuffle(baAB, baCD, second)};
}

[[gnu::always_inline]] inline void join8(const Px<V8>& c, float* p)
{
    const V8i lo = {0, 4, 8, 12, 1, 5, 9, 13}, hi = {2, 6, 10, 14, 3, 7, 11, 15};
    const V8i first = {0, 1, 2, 3, 8, 9, 10, 11}, second = {4, 5, 6, 7, 12, 13, 14, 15};
    const V8 rgAB = __builtin_shuffle(c.r, c.g, first), rgCD = __builtin_shuffle(c.r, c.g, second);
    const V8 baAB = __builtin_shuffle(c.b, c.a, first), baCD = __builtin_shuffle(c.b, c.a, second);
    store8(p, __builtin_shuffle(rgAB, baAB, lo));
    store8(p + 8, __builtin_shuffle(rgAB, baAB, hi));
    store8(p + 16, __builtin_shuffle(rgCD, baCD, lo));
    store8(p + 24, __builtin_shuffle(rgCD, baCD, hi));
}

template <M mode>
[[gnu::always_inline]] inline void compositeRows(const float* src, float* dst, const float* mask, float opacity,
                                                 std::int64_t count, std::uint32_t x, std::uint32_t y)
{
    std::int64_t i = 0;
    if constexpr (mode != M::dissolve) {
        for (; i + 8 <= count; i += 8) {
            const V8 w = mask ? opacity * load8(mask + i) : k<V8>(opacity);
            join8(compositeT<mode, V8>(split8(src + 4 * i), split8(dst + 4 * i), w, 0, 0), dst + 4 * i);
        }
    }
    for (; i < count; ++i) {
        const float* s = src + 4 * i;
        float* d = dst + 4 * i;
        const Px<float> o = compositeT<mode, float>({s[0], s[1], s[2], s[3]}, {d[0], d[1], d[2], d[3]},
                                                    mask ? opacity * mask[i] : opacity, x + std::uint32_t(i), y);
        d[0] = o.r;
        d[1] = o.g;
        d[2] = o.b;
        d[3] = o.a;
    }
}

template <M mode>
TAVRIN_TARGET_CLONES("avx2", "default")
void compositeRowT(const float* src, float* dst, const float* mask, float opacity, std::int64_t count,
                   std::uint32_t x, std::uint32_t y)
{
    compositeRows<mode>(src, dst, mask, opacity, count, x, y);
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
    return dispatch(mode, [&]<M m>() { return separableT<m, float>(b, s); });
}

Color3 blend(LayerBlendMode mode, const Color3& cb, const Color3& cs)
{
    const C3<float> r = dispatch(
        mode, [&]<M m>() { return blendT<m, float>({cb[0], cb[1], cb[2]}, {cs[0], cs[1], cs[2]}); });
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
