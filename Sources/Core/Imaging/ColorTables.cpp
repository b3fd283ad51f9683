#include "Core/Imaging/ColorTables.h"
#include "Core/Imaging/ColorTableRows.h"

#include <immintrin.h>

#include <algorithm>

namespace tavrin::core::ColorTables {

// The vector helpers are always inlined into functions built for AVX2, so the
// warning about passing AVX vectors between functions compiled for different
// targets does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// ------------------------------------------------------------ one pixel at a time

// `in` and `out` may be the same pixels: each pixel is read whole before
// it is written.
template <typename Sample>
void applyEach(const float* in, float* out, std::int64_t count, Sample sample)
{
    for (std::int64_t i = 0; i < count; ++i) {
        const float* p = in + i * 4;
        float* q = out + i * 4;
        const auto c = sample(p);
        const float a = p[3];
        q[0] = c[0] * a;
        q[1] = c[1] * a;
        q[2] = c[2] * a;
        q[3] = a;
    }
}

// ------------------------------------------------------------ eight pixels at a time
//
// The same operations in the same order as `position`, `sampleCube` and
// `sampleCurves` (no fused multiply-adds), so each lane gives the bits the
// one-pixel reading gives. The comparisons that replace fmax and fmin keep
// their NaN rule: _mm256_max_ps answers its second operand when either is NaN.

// Eight pixels as four vectors of one component each. The lanes hold the
// pixels in the order 0, 2, 4, 6, 1, 3, 5, 7, which `storePixels` undoes.
struct PixelLanes {
    __m256 component[4];
};

[[gnu::target("avx2"), gnu::always_inline]] inline PixelLanes loadPixels(const float* p)
{
    const __m256 m0 = _mm256_loadu_ps(p), m1 = _mm256_loadu_ps(p + 8);
    const __m256 m2 = _mm256_loadu_ps(p + 16), m3 = _mm256_loadu_ps(p + 24);
    const __m256 t0 = _mm256_unpacklo_ps(m0, m1), t1 = _mm256_unpackhi_ps(m0, m1);
    const __m256 t2 = _mm256_unpacklo_ps(m2, m3), t3 = _mm256_unpackhi_ps(m2, m3);
    PixelLanes lanes;
    lanes.component[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    lanes.component[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    lanes.component[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    lanes.component[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    return lanes;
}

// Writes the colours times alpha, and alpha as it was.
[[gnu::target("avx2"), gnu::always_inline]] inline void storePixels(float* p, const __m256 (&colour)[3], __m256 alpha)
{
    const __m256 r = _mm256_mul_ps(colour[0], alpha), g = _mm256_mul_ps(colour[1], alpha);
    const __m256 b = _mm256_mul_ps(colour[2], alpha);
    const __m256 t0 = _mm256_unpacklo_ps(r, g), t1 = _mm256_unpackhi_ps(r, g);
    const __m256 t2 = _mm256_unpacklo_ps(b, alpha), t3 = _mm256_unpackhi_ps(b, alpha);
    _mm256_storeu_ps(p, _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu_ps(p + 8, _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm256_storeu_ps(p + 16, _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)));
    _mm256_storeu_ps(p + 24, _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2)));
}

struct LanePositions {
    __m256i index[3];
    __m256 fraction[3];
    __m256 alpha;
};

[[gnu::target("avx2"), gnu::always_inline]] inline LanePositions lanePositions(const float* p, std::int64_t n)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 last = _mm256_set1_ps(float(n - 1)), highest = _mm256_set1_ps(float(n - 2));
    const PixelLanes lanes = loadPixels(p);
    LanePositions pos;
    pos.alpha = lanes.component[3];
    const __m256 visible = _mm256_cmp_ps(pos.alpha, _mm256_set1_ps(1e-6f), _CMP_GT_OQ);
    const __m256 inverse = _mm256_and_ps(_mm256_div_ps(one, pos.alpha), visible);
    for (int c = 0; c < 3; ++c) {
        __m256 v = _mm256_mul_ps(lanes.component[c], inverse);
        v = _mm256_max_ps(v, zero);
        v = _mm256_min_ps(v, one);
        const __m256 at = _mm256_mul_ps(last, v);
        pos.index[c] = _mm256_cvttps_epi32(_mm256_min_ps(at, highest));
        pos.fraction[c] = _mm256_sub_ps(at, _mm256_cvtepi32_ps(pos.index[c]));
    }
    return pos;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 laneLerp(__m256 a, __m256 b, __m256 t)
{
    return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), t));
}


// A cube's entries are read with plain loads, four pairs of neighbouring
// entries per pixel, which costs fewer reads than gathering each corner's
// channels apart.

// Lane i of the vectors holds pixel laneOrder[i] (see `loadPixels`).
constexpr int laneOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};

// The pairs of entries a, b, c and d of one channel as [a b | c d].
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 curvePairLanes(const float* channel, std::int32_t a,
                                                                       std::int32_t b, std::int32_t c, std::int32_t d)
{
    const auto pair = [channel](std::int32_t at) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(channel + std::int64_t(at) * 2));
    };
    const __m128i low = _mm_unpacklo_epi64(pair(a), pair(b)), high = _mm_unpacklo_epi64(pair(c), pair(d));
    return _mm256_castsi256_ps(_mm256_setr_m128i(low, high));
}

// A curve's working form: for every channel and entry i, the pair (v[i],
// v[i + 1] − v[i]), so one 64-bit load fetches both numbers a lane
// interpolates between, and a + d·t gives the bits of lerp(v[i], v[i + 1], t),
// which subtracts the same two floats. The pairs are read with plain loads:
// on the processors measured, gathering them took longer than loading each
// lane's pair apart.
[[gnu::target("avx2")]] std::int64_t applyCurvesWide(const float* pairs, std::int64_t n, const float* in, float* out,
                                                     std::int64_t count)
{
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const LanePositions pos = lanePositions(in + i * 4, n);
        __m256 colour[3];
        for (int c = 0; c < 3; ++c) {
            alignas(32) std::int32_t at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), pos.index[c]);
            const float* channel = pairs + c * n * 2;
            // Lanes 0, 1, 4, 5 in the first vector and 2, 3, 6, 7 in the
            // second, so that taking the even and the odd floats of both puts
            // each lane's numbers back in its own lane.
            const __m256 g0 = curvePairLanes(channel, at[0], at[1], at[4], at[5]);
            const __m256 g1 = curvePairLanes(channel, at[2], at[3], at[6], at[7]);
            const __m256 low = _mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 step = _mm256_shuffle_ps(g0, g1, _MM_SHUFFLE(3, 1, 3, 1));
            colour[c] = _mm256_add_ps(low, _mm256_mul_ps(step, pos.fraction[c]));
        }
        storePixels(out + i * 4, colour, pos.alpha);
    }
    return i;
}

// The cube's cells for eight pixels: each lane's first entry (in floats) and
// its fractions.
struct CubeCells {
    alignas(32) std::int32_t base[8];
    alignas(32) float fraction[3][8];
};

[[gnu::target("avx2"), gnu::always_inline]] inline void findCells(const float* p, std::int64_t n, CubeCells& cells)
{
    const __m256i side = _mm256_set1_epi32(int(n));
    const LanePositions pos = lanePositions(p, n);
    const __m256i entry = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(pos.index[2], side), pos.index[1]), side),
        pos.index[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(cells.base), _mm256_slli_epi32(entry, 2));
    for (int c = 0; c < 3; ++c) _mm256_store_ps(cells.fraction[c], pos.fraction[c]);
}

// Asks for the cube entries a group of eight pixels will read.
[[gnu::target("avx2"), gnu::always_inline]] inline void prefetchCells(const float* table, std::int64_t n,
                                                                    const CubeCells& cells)
{
    const std::int64_t dg = n * 4, db = n * n * 4;
    for (int lane = 0; lane < 8; ++lane) {
        const float* e = table + cells.base[lane];
        _mm_prefetch(reinterpret_cast<const char*>(e), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(e + dg), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(e + db), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(e + db + dg), _MM_HINT_T0);
    }
}

[[gnu::target("avx2")]] std::int64_t applyCubeWide(const float* table, std::int64_t n, const float* in, float* out,
                                                   std::int64_t count)
{
    const std::int64_t dg = n * 4, db = n * n * 4;
    // The cells of the groups of eight pixels `ahead` groups on are found,
    // and their entries asked for, while the current group is read: a large
    // cube does not fit the nearest caches, colours far apart land in cells
    // far apart, and one group's work is shorter than a wait on memory.
    constexpr std::int64_t ahead = 4;
    CubeCells cells[ahead];
    const std::int64_t groups = count / 8;
    for (std::int64_t g = 0; g < std::min(ahead, groups); ++g) {
        findCells(in + g * 32, n, cells[g]);
        prefetchCells(table, n, cells[g]);
    }
    std::int64_t i = 0;
    for (std::int64_t g = 0; g < groups; ++g, i += 8) {
        const float* p = in + i * 4;
        float* q = out + i * 4;
        CubeCells& now = cells[g % ahead];
        for (int lane = 0; lane < 8; ++lane) {
            const float* px = p + laneOrder[lane] * 4;
            const float* e = table + now.base[lane];
            // Each load holds an entry and its red neighbour.
            const __m256 a = _mm256_loadu_ps(e), b = _mm256_loadu_ps(e + dg);
            const __m256 c = _mm256_loadu_ps(e + db), d = _mm256_loadu_ps(e + db + dg);
            const __m256 fr = _mm256_set1_ps(now.fraction[0][lane]), fg = _mm256_set1_ps(now.fraction[1][lane]);
            // Red first: [r00 | r10] and [r01 | r11].
            const __m256 red0 = laneLerp(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31), fr);
            const __m256 red1 = laneLerp(_mm256_permute2f128_ps(c, d, 0x20), _mm256_permute2f128_ps(c, d, 0x31), fr);
            // Then green: [g0 | g1]; then blue.
            const __m256 green =
                laneLerp(_mm256_permute2f128_ps(red0, red1, 0x20), _mm256_permute2f128_ps(red0, red1, 0x31), fg);
            const __m128 g0 = _mm256_castps256_ps128(green), g1 = _mm256_extractf128_ps(green, 1);
            const __m128 mixed = _mm_add_ps(g0, _mm_mul_ps(_mm_sub_ps(g1, g0), _mm_set1_ps(now.fraction[2][lane])));
            const __m128 pixel = _mm_loadu_ps(px);
            const __m128 alpha = _mm_shuffle_ps(pixel, pixel, _MM_SHUFFLE(3, 3, 3, 3));
            // Colour times alpha; alpha as it was.
            _mm_storeu_ps(q + laneOrder[lane] * 4, _mm_blend_ps(_mm_mul_ps(mixed, alpha), pixel, 0b1000));
        }
        if (g + ahead < groups) {
            findCells(in + (g + ahead) * 32, n, now);
            prefetchCells(table, n, now);
        }
    }
    return i;
}

bool colorTablesHaveAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

} // namespace

void applyCube(const float* table, std::int64_t n, const float* in, float* out, std::int64_t count)
{
    const std::int64_t done = colorTablesHaveAvx2() ? applyCubeWide(table, n, in, out, count) : 0;
    applyEach(in + done * 4, out + done * 4, count - done, [&](const float* p) { return sampleCube(table, n, p); });
}

void applyCube(const float* table, std::int64_t n, float* pixels, std::int64_t count)
{
    applyCube(table, n, pixels, pixels, count);
}

std::vector<float> curvePairs(const float* table, std::int64_t n)
{
    std::vector<float> pairs(std::size_t(3 * n * 2), 0.0f);
    for (std::int64_t c = 0; c < 3; ++c)
        for (std::int64_t i = 0; i < n; ++i) {
            float* pair = pairs.data() + (c * n + i) * 2;
            pair[0] = table[i * 3 + c];
            pair[1] = i + 1 < n ? table[(i + 1) * 3 + c] - table[i * 3 + c] : 0.0f;
        }
    return pairs;
}

void applyCurvePairs(const float* pairs, std::int64_t n, float* pixels, std::int64_t count)
{
    applyCurvePairs(pairs, n, pixels, pixels, count);
}

void applyCurvePairs(const float* pairs, std::int64_t n, const float* in, float* out, std::int64_t count)
{
    const std::int64_t done = colorTablesHaveAvx2() ? applyCurvesWide(pairs, n, in, out, count) : 0;
    applyEach(in + done * 4, out + done * 4, count - done, [&](const float* p) {
        const auto pos = detail::position(p, n);
        std::array<float, 3> out;
        for (std::int64_t c = 0; c < 3; ++c) {
            const float* pair = pairs + (c * n + pos.index[std::size_t(c)]) * 2;
            out[std::size_t(c)] = pair[0] + pair[1] * pos.fraction[std::size_t(c)];
        }
        return out;
    });
}

void applyCurves(const float* table, std::int64_t n, float* pixels, std::int64_t count)
{
    const std::vector<float> pairs = curvePairs(table, n);
    applyCurvePairs(pairs.data(), n, pixels, count);
}

} // namespace tavrin::core::ColorTables
