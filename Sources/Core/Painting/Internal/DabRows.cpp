#include "Core/Painting/Internal/DabRows.h"

#include <immintrin.h>

namespace tavrin::core::DabRows {

namespace {

struct Lanes {
    using V = __m128;
    static constexpr std::int64_t width = 4;
    static V splat(float v) { return _mm_set1_ps(v); }
    static V zero() { return _mm_setzero_ps(); }
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V min(V a, V b) { return _mm_min_ps(a, b); }
    static V max(V a, V b) { return _mm_max_ps(a, b); }
    static V sqrt(V a) { return _mm_sqrt_ps(a); }
    static V lessOrEqual(V a, V b) { return _mm_cmple_ps(a, b); }
    static V bitAnd(V a, V b) { return _mm_and_ps(a, b); }
    static V lessThan(V a, V b) { return _mm_cmplt_ps(a, b); }
    static V bitOr(V a, V b) { return _mm_or_ps(a, b); }
    static V bitAndNot(V mask, V b) { return _mm_andnot_ps(mask, b); }
    /// Truncates positive values and adds `offset`.
    static void storeFloor(std::int32_t* p, V v, std::int32_t offset)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_add_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(offset)));
    }
};

#include "Core/Painting/Internal/DabRowsKernel.h"

} // namespace

bool hasWidePath()
{
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
}

namespace {

template <class Column>
void fillColumnsWith(const Shape& shape, float cx, std::int64_t count, float* first, float* second, Column column)
{
    if (isUpright(shape)) {
        for (std::int64_t i = 0; i < count; ++i) {
            const float dx = (column(i) + 0.5f) - cx;
            first[i] = dx * dx;
        }
        return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const float dx = (column(i) + 0.5f) - cx;
        first[i] = shape.cosA * dx;
        second[i] = shape.sinA * dx;
    }
}

} // namespace

void fillColumns(const Shape& shape, float cx, std::int64_t left, std::int64_t count, float* first, float* second)
{
    // Pixel centres: (x + 0.5) − cx, with x exact as a float. Columns that fit
    // 32 bits are converted from those, which runs several at a time.
    constexpr std::int64_t limit = std::int64_t(1) << 30;
    if (left >= -limit && left + count <= limit) {
        const auto x = std::int32_t(left);
        fillColumnsWith(shape, cx, count, first, second, [x](std::int64_t i) { return float(x + std::int32_t(i)); });
    } else {
        fillColumnsWith(shape, cx, count, first, second, [left](std::int64_t i) { return float(left + i); });
    }
}

void layNarrow(const Shape& shape, const Columns& columns, const TileRows& rows)
{
    layRowsAll(shape, columns, rows);
}

void lay(const Shape& shape, const Columns& columns, const TileRows& rows)
{
    if (hasWidePath())
        layWide(shape, columns, rows);
    else
        layNarrow(shape, columns, rows);
}

void reachOfRows(const Reach& reach, const float* dy, std::size_t count, std::int32_t* left, std::int32_t* right)
{
    if (hasWidePath())
        reachOfRowsWide(reach, dy, count, left, right);
    else
        reachOfRowsAll(reach, dy, count, left, right);
}

} // namespace tavrin::core::DabRows
