#include "Core/Imaging/Resampler.h"

#include "Core/Storage/LevelGeometry.h"
#include "Core/Storage/TileGridTurns.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/SystemInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIN_RESAMPLER_X86 1
#endif

namespace tavrin::core::Resampler {

// ------------------------------------------------------------ probe

BufferProbe::Counts BufferProbe::counts() const
{
    std::lock_guard guard(lock_);
    return counts_;
}

void BufferProbe::begin()
{
    std::lock_guard guard(lock_);
    ++counts_.live;
    counts_.peak = std::max(counts_.peak, counts_.live);
    ++counts_.total;
}

void BufferProbe::end()
{
    std::lock_guard guard(lock_);
    --counts_.live;
}

const TaskLocal<std::shared_ptr<BufferProbe>> bufferProbe;

// ------------------------------------------------------------ kernels

float bilinearKernel(float t) { return t < 1.0f ? 1.0f - t : 0.0f; }

float bicubicKernel(float t)
{
    if (t <= 1.0f) return 1.5f * t * t * t - 2.5f * t * t + 1.0f;
    if (t < 2.0f) return -0.5f * t * t * t + 2.5f * t * t - 4.0f * t + 2.0f;
    return 0.0f;
}

float lanczosKernel(float t)
{
    if (t < 0.000001f) return 1.0f;
    if (t >= 3.0f) return 0.0f;
    // One unit in the last place below the float nearest to π.
    const float p = 3.1415925f * t;
    return 3.0f * std::sin(p) * std::sin(p / 3.0f) / (p * p);
}

namespace {

constexpr std::int64_t kTile = Tile::size;
// The most source pixels one piece of output reads at once (16 MiB of floats).
constexpr std::int64_t kReadBudget = std::int64_t(1) << 20;

inline Float4 splat(float v) { return {v, v, v, v}; }

struct Setup {
    Interpolation kind = Interpolation::nearest;
    AffineTransform inverse;      // level pixels → source pixels, in double
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0; // the same in float, for sampling
    float scale = 1;              // A: how far the kernel is widened
    float support = 0.5f;         // B
    float reach = 0.5f;           // A · B
    bool filtered = false;        // a normalised window rather than nearest or plain bilinear
    bool clamps = false;
    bool separable = false;       // the window of a pixel depends on x for columns, on y for rows only
    Float4 outside{};
    int level = 0;
    // Where the source may hold anything but the outside value (level
    // pixels); none: anywhere. Only a hint for skipping work: outside it
    // every pixel reads as the outside value.
    std::optional<PixelRect> stored;

    float kernel(float t) const
    {
        switch (kind) {
        case Interpolation::bilinear: return bilinearKernel(t);
        case Interpolation::bicubic: return bicubicKernel(t);
        case Interpolation::lanczos: return lanczosKernel(t);
        case Interpolation::nearest: break;
        }
        return t < 0.5f ? 1.0f : 0.0f;
    }
};

Setup makeSetup(const TileGrid& grid, const AffineTransform& transform, Interpolation kind, int level)
{
    Setup s;
    s.kind = kind;
    s.level = std::max(level, 0);
    const AffineTransform L = LevelGeometry::levelTransform(transform, s.level);
    s.inverse = L.inverted();
    s.a = float(s.inverse.a);
    s.b = float(s.inverse.b);
    s.c = float(s.inverse.c);
    s.d = float(s.inverse.d);
    s.tx = float(s.inverse.tx);
    s.ty = float(s.inverse.ty);
    if (kind == Interpolation::nearest) {
        s.scale = 1;
        s.support = 0.5f;
    } else {
        const float lx = float(std::hypot(L.a, L.b)), ly = float(std::hypot(L.c, L.d));
        const float shrink = std::min(lx, ly);
        float A = shrink <= 0.000001f ? 1000000.0f : std::max(1.0f / shrink, 1.0f);
        if (!(A == A)) A = 1000000.0f;
        s.scale = std::min(A, 4.0f);
        s.support = kind == Interpolation::bilinear ? 1.0f : kind == Interpolation::bicubic ? 2.0f : 3.0f;
    }
    s.reach = s.scale * s.support;
    s.filtered = kind != Interpolation::nearest && !(kind == Interpolation::bilinear && s.scale <= 1);
    s.clamps = kind == Interpolation::bicubic || kind == Interpolation::lanczos;
    s.separable = s.filtered && s.b == 0 && s.c == 0;
    s.outside = grid.format() == TileFormat::r16Float ? splat(grid.fill()[0]) : grid.fill();
    return s;
}

// The source pixels (level pixels of the grid) that the output pixels of
// `block` can reach, or nothing for a transform that maps them nowhere finite.
std::optional<PixelRect> sourceRegion(const Setup& s, const PixelRect& block)
{
    // The windows are centred on the pixel centres, so the centres' box grown
    // by the reach holds every source pixel a window can touch.
    const RectF centres{double(block.x) + 0.5, double(block.y) + 0.5, double(block.width - 1), double(block.height - 1)};
    const RectF box = s.inverse.apply(centres);
    const double grow = 1.0 + double(s.reach);
    if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) || !std::isfinite(box.height))
        return std::nullopt;
    const PixelRect r = PixelRect::enclosing(box.insetBy(-grow, -grow));
    if (r.isEmpty()) return std::nullopt;
    return r;
}

// A finite float that can be turned into a 64-bit integer.
inline bool usable(float v) { return std::fabs(v) < 1e15f; }

class Source {
public:
    Source(const RGBABuffer& buffer, const Float4& outside) : b_(buffer), o_(outside) {}
    const Float4& at(std::int64_t i, std::int64_t j) const
    {
        const PixelRect& r = b_.rect;
        if (i < r.x || j < r.y || i >= r.maxX() || j >= r.maxY()) return o_;
        return b_.pixels[std::size_t((j - r.y) * r.width + (i - r.x))];
    }

private:
    const RGBABuffer& b_;
    const Float4& o_;
};

inline void limit(Float4& p)
{
    for (int k = 0; k < 3; ++k) p[std::size_t(k)] = p[std::size_t(k)] < 0 ? 0 : p[std::size_t(k)];
    p[3] = std::clamp(p[3], 0.0f, 1.0f);
}

// One output pixel at (x, y), sampled from `src` by the general rule.
Float4 samplePixel(const Setup& s, const Source& src, std::int64_t x, std::int64_t y)
{
    const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
    const float u = s.tx + (s.c * fy + s.a * fx) - 0.5f;
    const float v = s.ty + (s.d * fy + s.b * fx) - 0.5f;
    if (!usable(u) || !usable(v)) return s.outside;
    if (s.kind == Interpolation::nearest)
        return src.at(std::int64_t(std::floor(u + 0.5f)), std::int64_t(std::floor(v + 0.5f)));
    if (!s.filtered) {
        const float x0 = std::floor(u), y0 = std::floor(v);
        const float ax = u - x0, ay = v - y0;
        const std::int64_t i = std::int64_t(x0), j = std::int64_t(y0);
        const Float4 &p00 = src.at(i, j), &p10 = src.at(i + 1, j), &p01 = src.at(i, j + 1), &p11 = src.at(i + 1, j + 1);
        Float4 out;
        for (std::size_t k = 0; k < 4; ++k)
            out[k] = (1 - ay) * ((1 - ax) * p00[k] + ax * p10[k]) + ay * ((1 - ax) * p01[k] + ax * p11[k]);
        return out;
    }
    const float r = s.reach;
    const std::int64_t i0 = std::int64_t(std::ceil(u - r)), i1 = std::int64_t(std::floor(u + r));
    const std::int64_t j0 = std::int64_t(std::ceil(v - r)), j1 = std::int64_t(std::floor(v + r));
    if (i0 > i1 || j0 > j1) return s.outside;
    float wx[64];
    const std::int64_t columns = std::min<std::int64_t>(i1 - i0 + 1, 64);
    for (std::int64_t i = 0; i < columns; ++i) wx[i] = s.kernel(std::fabs(float(i0 + i) - u) / s.scale);
    Float4 sum{};
    float total = 0;
    for (std::int64_t j = j0; j <= j1; ++j) {
        const float wy = s.kernel(std::fabs(float(j) - v) / s.scale);
        if (wy == 0) continue;
        for (std::int64_t i = 0; i < columns; ++i) {
            const float w = wy * wx[i];
            if (w == 0) continue;
            const Float4& p = src.at(i0 + i, j);
            for (std::size_t k = 0; k < 4; ++k) sum[k] += w * p[k];
            total += w;
        }
    }
    if (total == 0) return s.outside;
    Float4 out{sum[0] / total, sum[1] / total, sum[2] / total, sum[3] / total};
    if (s.clamps) limit(out);
    return out;
}

// Four floats in one register: one pixel's channels, summed together.
typedef float V4 __attribute__((vector_size(16)));

inline V4 load4(const Float4& p)
{
    V4 v;
    std::memcpy(&v, p.data(), sizeof v);
    return v;
}

inline void store4(Float4& p, V4 v) { std::memcpy(p.data(), &v, sizeof v); }

// The window of one output column (or row) of an axis-aligned transform.
struct Window {
    std::int64_t first = 0;
    int count = 0;     // 0: nothing to sample
    float total = 0;
    float weights[64];
};

// Makes the windows of one block. Neighbouring windows often sit the same way
// on the pixel grid (all of them when halving, every other one when
// doubling); they then get the very same kernel arguments, and the kernel is
// evaluated once for them.
class WindowMaker {
public:
    explicit WindowMaker(const Setup& s) : s_(s) {}

    Window operator()(float position)
    {
        Window w;
        if (!usable(position)) return w;
        const std::int64_t lo = std::int64_t(std::ceil(position - s_.reach)),
                           hi = std::int64_t(std::floor(position + s_.reach));
        if (lo > hi) return w;
        w.first = lo;
        w.count = int(std::min<std::int64_t>(hi - lo + 1, 64));
        float t[64];
        for (int i = 0; i < w.count; ++i) t[i] = std::fabs(float(lo + i) - position) / s_.scale;
        for (const Recent& r : recent_)
            if (r.count == w.count && std::memcmp(r.t, t, sizeof(float) * std::size_t(w.count)) == 0) {
                std::copy_n(r.weights, w.count, w.weights);
                w.total = r.total;
                return w;
            }
        for (int i = 0; i < w.count; ++i) {
            w.weights[i] = s_.kernel(t[i]);
            w.total += w.weights[i];
        }
        Recent& r = recent_[next_];
        next_ = 1 - next_;
        r.count = w.count;
        std::copy_n(t, w.count, r.t);
        std::copy_n(w.weights, w.count, r.weights);
        r.total = w.total;
        return w;
    }

private:
    struct Recent {
        int count = 0;
        float total = 0;
        float t[64];
        float weights[64];
    };
    const Setup& s_;
    Recent recent_[2];
    int next_ = 0;
};

// ------------------------------------------------------------ axis-aligned sampling
//
// An axis-aligned transform filters each source row along x once, then sums
// those rows down each output column. A pixel must come out the same whatever
// block it is sampled in (alone, in a tile, on any thread, on any processor),
// so every sum starts at zero and takes its taps in window order, one
// multiplication and one addition each, never fused. Windows padded with
// zero-weight taps still give the same sums: a sum that starts at +0 never
// becomes −0, so adding 0 · p = ±0 leaves it as it was, as long as p is
// finite. Stored pixels always are; a fill that is not keeps every window
// at its own length.

// The column windows of a block, laid out for the row loops: output columns
// go in pairs, and tap i of a pair holds the first column's weight four times,
// then the second's, so that one eight-float multiplication serves both.
struct ColumnFilter {
    int taps = 0;                     // every window padded with zero weights to this length
    std::int64_t pairs = 0;
    std::vector<std::int32_t> starts; // per column: its first tap, in pixels from the start of the row read
    std::vector<int> counts;          // per column: its own length, when windows are not padded
    PixelBuffer<float> weights;       // pairs × taps × 8
};

// One source row filtered along x: out[x] for the columns of pairs
// `begin` … `end` − 1.
void filterRowPortable(const Float4* row, const ColumnFilter& f, std::int64_t begin, std::int64_t end, Float4* out)
{
    const int n = f.taps;
    for (std::int64_t p = begin; p < end; ++p) {
        const float* w = f.weights.data() + std::size_t(p) * std::size_t(n) * 8;
        const Float4* a = row + f.starts[std::size_t(2 * p)];
        const Float4* b = row + f.starts[std::size_t(2 * p + 1)];
        V4 s0{}, s1{};
        if (!f.counts.empty()) {
            for (int i = 0; i < f.counts[std::size_t(2 * p)]; ++i) s0 += w[8 * i] * load4(a[i]);
            for (int i = 0; i < f.counts[std::size_t(2 * p + 1)]; ++i) s1 += w[8 * i + 4] * load4(b[i]);
        } else {
            for (int i = 0; i < n; ++i) {
                s0 += w[8 * i] * load4(a[i]);
                s1 += w[8 * i + 4] * load4(b[i]);
            }
        }
        store4(out[2 * p], s0);
        store4(out[2 * p + 1], s1);
    }
}

// Filtered rows summed down: out[x] = Σ w[j] · rows[j][x], j in order.
void sumRowsPortable(const Float4* const* rows, const float* w, int count, std::int64_t width, Float4* out)
{
    std::int64_t x = 0;
    for (; x + 4 <= width; x += 4) {
        V4 s0{}, s1{}, s2{}, s3{};
        for (int j = 0; j < count; ++j) {
            const Float4* h = rows[j] + x;
            s0 += w[j] * load4(h[0]);
            s1 += w[j] * load4(h[1]);
            s2 += w[j] * load4(h[2]);
            s3 += w[j] * load4(h[3]);
        }
        store4(out[x], s0);
        store4(out[x + 1], s1);
        store4(out[x + 2], s2);
        store4(out[x + 3], s3);
    }
    for (; x < width; ++x) {
        V4 sum{};
        for (int j = 0; j < count; ++j) sum += w[j] * load4(rows[j][x]);
        store4(out[x], sum);
    }
}

// The sums of one output row made into pixels: divided by the weight total
// (the column's times the row's), then limited, as `samplePixel` does; a
// zero total gives the outside value.
void finishRowPortable(const Float4* sums, const float* columnTotals, float rowTotal, const Float4& outside,
                       bool clamps, std::int64_t width, Float4* out)
{
    // Colour is only kept from going negative, alpha also from going above 1.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const V4 upper{inf, inf, inf, 1.0f};
    for (std::int64_t x = 0; x < width; ++x) {
        const float total = columnTotals[x] * rowTotal;
        if (total == 0) {
            out[x] = outside;
            continue;
        }
        V4 p = load4(sums[x]) / total;
        if (clamps) {
            p = p < 0 ? V4{} : p;
            p = upper < p ? upper : p;
        }
        store4(out[x], p);
    }
}

#if TAVRIN_RESAMPLER_X86
// The same three loops with two pixels in each 256-bit register, for
// processors that have AVX2. Multiplications and additions stay separate
// (the file is built without contraction), so both forms give the same bits.
__attribute__((target("avx2"))) void filterRowWide(const Float4* row, const ColumnFilter& f, std::int64_t begin,
                                                   std::int64_t end, Float4* out)
{
    const int n = f.taps;
    const std::size_t stride = std::size_t(n) * 8; // floats from one pair's weights to the next
    const std::int32_t* starts = f.starts.data();
    std::int64_t p = begin;
    // Four pairs at once, so that four chains of additions overlap.
    for (; p + 4 <= end; p += 4) {
        const float* w = f.weights.data() + std::size_t(p) * stride;
        const float* a0 = row[starts[2 * p]].data();
        const float* b0 = row[starts[2 * p + 1]].data();
        const float* a1 = row[starts[2 * p + 2]].data();
        const float* b1 = row[starts[2 * p + 3]].data();
        const float* a2 = row[starts[2 * p + 4]].data();
        const float* b2 = row[starts[2 * p + 5]].data();
        const float* a3 = row[starts[2 * p + 6]].data();
        const float* b3 = row[starts[2 * p + 7]].data();
        __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
        for (int i = 0; i < n; ++i) {
            const __m256 v0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a0 + 4 * i)), _mm_loadu_ps(b0 + 4 * i), 1);
            const __m256 v1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a1 + 4 * i)), _mm_loadu_ps(b1 + 4 * i), 1);
            const __m256 v2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a2 + 4 * i)), _mm_loadu_ps(b2 + 4 * i), 1);
            const __m256 v3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a3 + 4 * i)), _mm_loadu_ps(b3 + 4 * i), 1);
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(_mm256_loadu_ps(w + 8 * i), v0));
            s1 = _mm256_add_ps(s1, _mm256_mul_ps(_mm256_loadu_ps(w + stride + 8 * i), v1));
            s2 = _mm256_add_ps(s2, _mm256_mul_ps(_mm256_loadu_ps(w + 2 * stride + 8 * i), v2));
            s3 = _mm256_add_ps(s3, _mm256_mul_ps(_mm256_loadu_ps(w + 3 * stride + 8 * i), v3));
        }
        _mm256_storeu_ps(out[2 * p].data(), s0);
        _mm256_storeu_ps(out[2 * p + 2].data(), s1);
        _mm256_storeu_ps(out[2 * p + 4].data(), s2);
        _mm256_storeu_ps(out[2 * p + 6].data(), s3);
    }
    for (; p < end; ++p) {
        const float* w = f.weights.data() + std::size_t(p) * stride;
        const float* a = row[starts[2 * p]].data();
        const float* b = row[starts[2 * p + 1]].data();
        __m256 s = _mm256_setzero_ps();
        for (int i = 0; i < n; ++i) {
            const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a + 4 * i)), _mm_loadu_ps(b + 4 * i), 1);
            s = _mm256_add_ps(s, _mm256_mul_ps(_mm256_loadu_ps(w + 8 * i), v));
        }
        _mm256_storeu_ps(out[2 * p].data(), s);
    }
}

// `width` is even: the filtered rows hold whole pairs.
__attribute__((target("avx2"))) void sumRowsWide(const Float4* const* rows, const float* w, int count,
                                                 std::int64_t width, Float4* out)
{
    std::int64_t x = 0;
    // Sixteen pixels at once, in named registers (an array of them would be
    // kept in memory).
    for (; x + 16 <= width; x += 16) {
        __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
        for (int j = 0; j < count; ++j) {
            const __m256 weight = _mm256_set1_ps(w[j]);
            const float* h = rows[j][x].data();
            s0 = _mm256_add_ps(s0, _mm256_mul_ps(weight, _mm256_loadu_ps(h)));
            s1 = _mm256_add_ps(s1, _mm256_mul_ps(weight, _mm256_loadu_ps(h + 8)));
            s2 = _mm256_add_ps(s2, _mm256_mul_ps(weight, _mm256_loadu_ps(h + 16)));
            s3 = _mm256_add_ps(s3, _mm256_mul_ps(weight, _mm256_loadu_ps(h + 24)));
            s4 = _mm256_add_ps(s4, _mm256_mul_ps(weight, _mm256_loadu_ps(h + 32)));
            s5 = _mm256_add_ps(s5, _mm256_mul_ps(weight, _mm256_loadu_ps(h + 40)));
            s6 = _mm256_add_ps(s6, _mm256_mul_ps(weight, _mm256_loadu_ps(h + 48)));
            s7 = _mm256_add_ps(s7, _mm256_mul_ps(weight, _mm256_loadu_ps(h + 56)));
        }
        float* o = out[x].data();
        _mm256_storeu_ps(o, s0);
        _mm256_storeu_ps(o + 8, s1);
        _mm256_storeu_ps(o + 16, s2);
        _mm256_storeu_ps(o + 24, s3);
        _mm256_storeu_ps(o + 32, s4);
        _mm256_storeu_ps(o + 40, s5);
        _mm256_storeu_ps(o + 48, s6);
        _mm256_storeu_ps(o + 56, s7);
    }
    for (; x + 2 <= width; x += 2) {
        __m256 sum = _mm256_setzero_ps();
        for (int j = 0; j < count; ++j)
            sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(w[j]), _mm256_loadu_ps(rows[j][x].data())));
        _mm256_storeu_ps(out[x].data(), sum);
    }
}

// Comparisons that are false for NaN keep NaN where the scalar form does.
__attribute__((target("avx2"))) void finishRowWide(const Float4* sums, const float* columnTotals, float rowTotal,
                                                   const Float4& outside, bool clamps, std::int64_t width, Float4* out)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const __m256 zero = _mm256_setzero_ps();
    const __m256 upper = _mm256_setr_ps(inf, inf, inf, 1.0f, inf, inf, inf, 1.0f);
    const __m128 outside4 = _mm_loadu_ps(outside.data());
    const __m256 outside8 = _mm256_insertf128_ps(_mm256_castps128_ps256(outside4), outside4, 1);
    const __m256 row = _mm256_set1_ps(rowTotal);
    std::int64_t x = 0;
    for (; x + 2 <= width; x += 2) {
        const __m256 columns = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(columnTotals[x])),
                                                    _mm_set1_ps(columnTotals[x + 1]), 1);
        const __m256 total = _mm256_mul_ps(columns, row);
        __m256 p = _mm256_div_ps(_mm256_loadu_ps(sums[x].data()), total);
        if (clamps) {
            p = _mm256_blendv_ps(p, zero, _mm256_cmp_ps(p, zero, _CMP_LT_OQ));
            p = _mm256_blendv_ps(p, upper, _mm256_cmp_ps(upper, p, _CMP_LT_OQ));
        }
        p = _mm256_blendv_ps(p, outside8, _mm256_cmp_ps(total, zero, _CMP_EQ_OQ));
        _mm256_storeu_ps(out[x].data(), p);
    }
    if (x < width) finishRowPortable(sums + x, columnTotals + x, rowTotal, outside, clamps, width - x, out + x);
}
#endif

struct RowLoops {
    void (*filterRow)(const Float4* row, const ColumnFilter& f, std::int64_t begin, std::int64_t end,
                      Float4* out) = filterRowPortable;
    void (*sumRows)(const Float4* const* rows, const float* w, int count, std::int64_t width, Float4* out) = sumRowsPortable;
    void (*finishRow)(const Float4* sums, const float* columnTotals, float rowTotal, const Float4& outside, bool clamps,
                      std::int64_t width, Float4* out) = finishRowPortable;
};

const RowLoops& rowLoops()
{
    static const RowLoops chosen = [] {
        RowLoops loops;
#if TAVRIN_RESAMPLER_X86
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            loops.filterRow = filterRowWide;
            loops.sumRows = sumRowsWide;
            loops.finishRow = finishRowWide;
        }
#endif
        return loops;
    }();
    return chosen;
}

RGBABuffer readSource(const TileGrid& grid, const PixelRect& region, int level)
{
    if (level <= 0) return grid.readRGBA(region);
    return readRGBA(grid, region, level, TilePyramidCache::shared());
}

// Source rows of one column span, read a strip of rows at a time (in the
// direction the output visits them) into a buffer small enough to stay in the
// processor's cache, instead of the whole source region at once.
class RowSource {
public:
    RowSource(const TileGrid& grid, int level, std::int64_t x, std::int64_t width, std::int64_t top,
              std::int64_t bottom, bool downwards)
        : grid_(grid), level_(level), x_(x), width_(width), top_(top), bottom_(bottom), downwards_(downwards),
          stripRows_(std::clamp<std::int64_t>(kStripPixels / std::max<std::int64_t>(width, 1), 1, 64))
    {
    }

    // Row y (top ≤ y ≤ bottom), valid until the next call.
    const Float4* row(std::int64_t y)
    {
        if (y < first_ || y >= first_ + count_) load(y);
        return strip_.pixels.data() + (y - first_) * width_;
    }

private:
    static constexpr std::int64_t kStripPixels = 8192;

    void load(std::int64_t y)
    {
        first_ = downwards_ ? y : std::max(top_, y - stripRows_ + 1);
        const std::int64_t end = downwards_ ? std::min(bottom_ + 1, y + stripRows_) : y + 1;
        count_ = end - first_;
        const PixelRect rect(x_, first_, width_, count_);
        if (level_ <= 0)
            grid_.readRGBA(rect, strip_);
        else
            strip_ = readRGBA(grid_, rect, level_, TilePyramidCache::shared());
    }

    const TileGrid& grid_;
    const int level_;
    const std::int64_t x_, width_, top_, bottom_;
    const bool downwards_;
    const std::int64_t stripRows_;
    std::int64_t first_ = 0, count_ = 0;
    RGBABuffer strip_;
};

// Samples `block` of an axis-aligned transform into `out` (row stride `stride`).
void sampleSeparable(const TileGrid& grid, const Setup& s, const PixelRect& block, Float4* out, std::int64_t stride)
{
    const std::int64_t width = block.width, height = block.height;
    std::vector<Window> columns(static_cast<std::size_t>(width)), rows(static_cast<std::size_t>(height));
    std::int64_t columnLo = std::numeric_limits<std::int64_t>::max(), columnHi = std::numeric_limits<std::int64_t>::min();
    std::int64_t rowLo = columnLo, rowHi = columnHi;
    int columnTaps = 0, rowTaps = 0;
    WindowMaker window(s);
    for (std::int64_t x = 0; x < width; ++x) {
        Window& w = columns[std::size_t(x)];
        w = window(s.tx + (0.0f + s.a * (float(block.x + x) + 0.5f)) - 0.5f);
        if (w.count) {
            columnLo = std::min(columnLo, w.first);
            columnHi = std::max(columnHi, w.first + w.count - 1);
            columnTaps = std::max(columnTaps, w.count);
        }
    }
    for (std::int64_t y = 0; y < height; ++y) {
        Window& w = rows[std::size_t(y)];
        w = window(s.ty + (s.d * (float(block.y + y) + 0.5f) + 0.0f) - 0.5f);
        if (w.count) {
            rowLo = std::min(rowLo, w.first);
            rowHi = std::max(rowHi, w.first + w.count - 1);
            rowTaps = std::max(rowTaps, w.count);
        }
    }
    if (!columnTaps || !rowTaps) {
        for (std::int64_t y = 0; y < height; ++y) std::fill_n(out + y * stride, width, s.outside);
        return;
    }

    ColumnFilter filter;
    filter.taps = columnTaps;
    filter.pairs = (width + 1) / 2;
    filter.starts.assign(std::size_t(2 * filter.pairs), 0);
    const bool padded = std::all_of(s.outside.begin(), s.outside.end(), [](float v) { return std::isfinite(v); });
    if (!padded) filter.counts.assign(std::size_t(2 * filter.pairs), 0);
    filter.weights = PixelBuffer<float>(std::size_t(filter.pairs) * std::size_t(columnTaps) * 8);
    for (std::int64_t x = 0; x < width; ++x) {
        const Window& w = columns[std::size_t(x)];
        if (!w.count) continue; // all-zero weights: sums nothing, and the result is the outside value anyway
        filter.starts[std::size_t(x)] = std::int32_t(w.first - columnLo);
        if (!padded) filter.counts[std::size_t(x)] = w.count;
        float* lane = filter.weights.data() + std::size_t(x / 2) * std::size_t(columnTaps) * 8 + std::size_t(x % 2) * 4;
        for (int i = 0; i < w.count; ++i) std::fill_n(lane + 8 * i, 4, w.weights[i]);
    }
    // The padded taps of the last windows reach past the last column they use.
    const std::int64_t readWidth = columnHi - columnLo + columnTaps;
    RowSource source(grid, s.level, columnLo, readWidth, rowLo, rowHi, !(s.d < 0));
    const RowLoops& loops = rowLoops();
    const auto filterRow = padded ? loops.filterRow : filterRowPortable;
    const std::int64_t filteredWidth = 2 * filter.pairs;

    // Outside the stored part every source pixel reads as the outside value,
    // so a source row lying there whole filters to one blank row for the
    // block, and pairs of columns whose windows lie there take their values
    // from it: only the pairs from liveBegin to liveEnd are ever filtered.
    std::int64_t liveBegin = 0, liveEnd = filter.pairs;
    if (s.stored) {
        liveBegin = filter.pairs;
        liveEnd = 0;
        for (std::int64_t x = 0; x < width; ++x) {
            const std::int64_t first = columnLo + filter.starts[std::size_t(x)];
            if (columns[std::size_t(x)].count && first < s.stored->maxX() && first + columnTaps > s.stored->x) {
                liveBegin = std::min(liveBegin, x / 2);
                liveEnd = x / 2 + 1;
            }
        }
    }
    const bool deadPairs = liveBegin > 0 || liveEnd < filter.pairs;
    auto isBlank = [&](std::int64_t r) {
        return s.stored && (r < s.stored->y || r >= s.stored->maxY() || liveBegin >= liveEnd);
    };
    PixelBuffer<Float4> blank;
    auto blankRow = [&]() -> const Float4* {
        if (blank.empty()) {
            const PixelBuffer<Float4> outside(std::size_t(readWidth), s.outside);
            blank = PixelBuffer<Float4>::uninitialized(std::size_t(filteredWidth));
            filterRow(outside.data(), filter, 0, filter.pairs, blank.data());
        }
        return blank.data();
    };

    // The filtered source rows the current output row needs, each in slot
    // (row − rowLo) mod rowTaps: a window's rows never share a slot, and a row
    // shared by neighbouring output rows is filtered once.
    PixelBuffer<Float4> filtered = PixelBuffer<Float4>::uninitialized(std::size_t(rowTaps * filteredWidth));
    constexpr std::int64_t kEmpty = std::numeric_limits<std::int64_t>::min();
    std::vector<std::int64_t> held(std::size_t(rowTaps), kEmpty);
    std::vector<const Float4*> taps(static_cast<std::size_t>(rowTaps));
    PixelBuffer<Float4> sums = PixelBuffer<Float4>::uninitialized(std::size_t(filteredWidth));
    // A column with nothing to sample counts as a zero total: its pixels read the outside value.
    std::vector<float> columnTotals(static_cast<std::size_t>(width));
    for (std::int64_t x = 0; x < width; ++x)
        columnTotals[std::size_t(x)] = columns[std::size_t(x)].count ? columns[std::size_t(x)].total : 0.0f;
    // The last output row whose source rows were all blank: a later one with
    // the same row weights comes out the same.
    std::int64_t lastBlank = -1;
    for (std::int64_t y = 0; y < height; ++y) {
        const Window& wy = rows[std::size_t(y)];
        Float4* o = out + y * stride;
        if (!wy.count) {
            std::fill_n(o, width, s.outside);
            continue;
        }
        bool allBlank = true;
        // Visited in the direction the source is read, so a strip is read once.
        for (int k = 0; k < wy.count; ++k) {
            const int j = s.d < 0 ? wy.count - 1 - k : k;
            const std::int64_t r = wy.first + j;
            if (isBlank(r)) {
                taps[std::size_t(j)] = blankRow();
                continue;
            }
            allBlank = false;
            const std::size_t slot = std::size_t((r - rowLo) % rowTaps);
            Float4* h = filtered.data() + std::int64_t(slot) * filteredWidth;
            if (held[slot] != r) {
                if (held[slot] == kEmpty && deadPairs) std::copy_n(blankRow(), filteredWidth, h);
                filterRow(source.row(r), filter, liveBegin, liveEnd, h);
                held[slot] = r;
            }
            taps[std::size_t(j)] = h;
        }
        if (allBlank) {
            if (lastBlank >= 0) {
                const Window& before = rows[std::size_t(lastBlank)];
                if (before.count == wy.count && std::memcmp(&before.total, &wy.total, sizeof(float)) == 0
                    && std::memcmp(before.weights, wy.weights, sizeof(float) * std::size_t(wy.count)) == 0) {
                    std::copy_n(out + lastBlank * stride, width, o);
                    continue;
                }
            }
            lastBlank = y;
        }
        loops.sumRows(taps.data(), wy.weights, wy.count, filteredWidth, sums.data());
        loops.finishRow(sums.data(), columnTotals.data(), wy.total, s.outside, s.clamps, width, o);
    }
}

// Samples `block` into `out` (row stride `stride`), reading the source in
// pieces of bounded size: a block whose source is large, or much larger than
// the windows of its pixels together, is split in two.
void sampleBlock(const TileGrid& grid, const Setup& s, const PixelRect& block, Float4* out, std::int64_t stride)
{
    const std::optional<PixelRect> region = sourceRegion(s, block);
    if (!region) {
        for (std::int64_t y = 0; y < block.height; ++y) std::fill_n(out + y * stride, block.width, s.outside);
        return;
    }
    const double area = double(region->width) * double(region->height);
    const double windowSide = 2.0 * double(s.reach) + 2.0;
    const double windows = double(block.width) * double(block.height) * windowSide * windowSide;
    if ((block.width > 1 || block.height > 1) && (area > double(kReadBudget) || area > 4 * windows)) {
        if (block.width >= block.height) {
            const std::int64_t half = block.width / 2;
            sampleBlock(grid, s, PixelRect(block.x, block.y, half, block.height), out, stride);
            sampleBlock(grid, s, PixelRect(block.x + half, block.y, block.width - half, block.height), out + half, stride);
        } else {
            const std::int64_t half = block.height / 2;
            sampleBlock(grid, s, PixelRect(block.x, block.y, block.width, half), out, stride);
            sampleBlock(grid, s, PixelRect(block.x, block.y + half, block.width, block.height - half),
                        out + half * stride, stride);
        }
        return;
    }
    if (s.separable) {
        sampleSeparable(grid, s, block, out, stride);
        return;
    }
    const RGBABuffer buffer = readSource(grid, *region, s.level);
    const Source src(buffer, s.outside);
    for (std::int64_t y = 0; y < block.height; ++y)
        for (std::int64_t x = 0; x < block.width; ++x)
            out[y * stride + x] = samplePixel(s, src, block.x + x, block.y + y);
}

bool isWhole(double v) { return std::isfinite(v) && v == std::floor(v); }
bool isUnitStep(double v) { return v == -1 || v == 0 || v == 1; }

} // namespace

namespace {

RGBABuffer sampleRect(const TileGrid& grid, const Setup& s, const PixelRect& rect)
{
    RGBABuffer out = RGBABuffer::uninitialized(rect);
    // Output tiles are sampled one after another, each reading its own source.
    for (const TileCoord& c : LevelGeometry::tileCoords(rect, kTile)) {
        const PixelRect piece = *PixelRect(std::int64_t(c.x) * kTile, std::int64_t(c.y) * kTile, kTile, kTile)
                                     .intersection(rect);
        sampleBlock(grid, s, piece, out.pixels.data() + (piece.y - rect.y) * rect.width + (piece.x - rect.x),
                    rect.width);
    }
    return out;
}

} // namespace

RGBABuffer sampleTransformed(const TileGrid& grid, const AffineTransform& transform, Interpolation interpolation,
                             const PixelRect& rect, int level)
{
    if (rect.isEmpty()) return RGBABuffer{rect, {}};
    return sampleRect(grid, makeSetup(grid, transform, interpolation, level), rect);
}

Task<TileGrid> transformed(TileGrid grid, AffineTransform t, Interpolation interpolation)
{
    if (t.isIdentity()) co_return grid;
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v)) throw EditError::tooLarge();
    // A transform that flattens the plane has no inverse: every result pixel
    // would sample garbage.
    if (!(std::fabs(t.determinant()) >= 1e-10)) throw EditError::tooLarge();
    const std::optional<PixelRect> occupied = grid.occupiedBounds();
    RectF mapped;
    if (occupied) {
        mapped = t.apply(occupied->rectF());
        if (!DocumentLimits::isWithinLimits(mapped)) throw EditError::tooLarge();
    } else if (std::fabs(t.tx) > double(DocumentLimits::maxCoordinate)
               || std::fabs(t.ty) > double(DocumentLimits::maxCoordinate)) {
        throw EditError::tooLarge();
    }
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && isWhole(t.tx) && isWhole(t.ty))
        co_return grid.translated(std::int64_t(t.tx), std::int64_t(t.ty));
    if (!occupied) co_return TileGrid(grid.format(), grid.fill());

    Interpolation effective = interpolation;
    const bool wholePixelSteps = isUnitStep(t.a) && isUnitStep(t.b) && isUnitStep(t.c) && isUnitStep(t.d)
                                 && isWhole(t.tx) && isWhole(t.ty) && std::fabs(t.a * t.d - t.b * t.c) == 1;
    if (wholePixelSteps) effective = Interpolation::nearest;
    if (wholePixelSteps && t.a * t.b + t.c * t.d == 0) {
        // A quarter turn or mirror moves whole pixels: the pixel whose centre
        // lands in a destination pixel is that pixel's nearest sample, so the
        // tiles are turned instead of sampled.
        const int a = int(t.a), b = int(t.b), c = int(t.c), d = int(t.d);
        const std::int64_t tx = std::int64_t(t.tx) + (a + c - 1) / 2;
        const std::int64_t ty = std::int64_t(t.ty) + (b + d - 1) / 2;
        auto turn = [grid = std::move(grid), a, b, c, d, tx, ty]() {
            checkCancellation();
            return orthogonallyMapped(grid, a, b, c, d, tx, ty);
        };
        co_return co_await runOffMain(std::move(turn));
    }

    const PixelRect destination = PixelRect::enclosing(mapped).insetBy(-1, -1);
    if (destination.width > 2400000 || destination.height > 2400000
        || double(destination.width) * double(destination.height) > double(DocumentLimits::maxTransformPixels()))
        throw EditError::tooLarge();
    std::vector<TileCoord> coords = destination.tileCoords();
    if (coords.empty()) co_return TileGrid(grid.format(), grid.fill());

    Setup setup = makeSetup(grid, t, effective, 0);
    // Lets the sampling skip the source rows and columns that hold nothing.
    setup.stored = occupied;
    auto body = [grid = std::move(grid), setup, coords = std::move(coords)]() {
        const std::shared_ptr<BufferProbe> probe = bufferProbe.get();
        const int processors = std::max(1, SystemInfo::activeProcessorCount());
        const std::size_t batch = std::size_t(std::max(8, 2 * processors));
        const TileGrid empty(grid.format(), grid.fill());
        auto job = [&](const TileCoord& c) -> std::optional<TileRef> {
            if (probe) probe->begin();
            struct End {
                BufferProbe* p;
                ~End()
                {
                    if (p) p->end();
                }
            } end{probe.get()};
            const RGBABuffer pixels = sampleRect(grid, setup, c.rect());
            return empty.tileRef(pixels, c);
        };
        TileMap tiles;
        for (std::size_t start = 0; start < coords.size(); start += batch) {
            checkCancellation();
            const std::vector<TileCoord> part(coords.begin() + std::ptrdiff_t(start),
                                              coords.begin() + std::ptrdiff_t(std::min(coords.size(), start + batch)));
            std::vector<std::optional<TileRef>> refs = parallelMapBlocking(part, processors, job);
            for (std::size_t i = 0; i < part.size(); ++i)
                if (refs[i]) tiles.insert_or_assign(part[i], std::move(*refs[i]));
        }
        TileGrid result(grid.format(), grid.fill());
        result.setTiles(std::move(tiles));
        return result;
    };
    co_return co_await runOffMain(std::move(body));
}

} // namespace tavrin::core::Resampler
