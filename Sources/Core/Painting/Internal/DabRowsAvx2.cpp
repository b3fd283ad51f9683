// Compiled for AVX2 (see CMakeLists); called only where the processor has it.
// Keep standard headers out: their inline functions would be compiled for AVX2 too.
#include "Core/Painting/Internal/DabRows.h"

#include <immintrin.h>

namespace tavrin::core::DabRows {

namespace {

struct Lanes {
    using V = __m256;
    static constexpr std::int64_t width = 8;
    static V splat(float v) { return _mm256_set1_ps(v); }
    static V zero() { return _mm256_setzero_ps(); }
    static V load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V min(V a, V b) { return _mm256_min_ps(a, b); }
    static V max(V a, V b) { return _mm256_max_ps(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_ps(a); }
    static V lessOrEqual(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static V bitAnd(V a, V b) { return _mm256_and_ps(a, b); }
    static V lessThan(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static V bitOr(V a, V b) { return _mm256_or_ps(a, b); }
    static V bitAndNot(V mask, V b) { return _mm256_andnot_ps(mask, b); }
    /// Truncates positive values and adds `offset`.
    static void storeFloor(std::int32_t* p, V v, std::int32_t offset)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                            _mm256_add_epi32(_mm256_cvttps_epi32(v), _mm256_set1_epi32(offset)));
    }
};

#include "Core/Painting/Internal/DabRowsKernel.h"

} // namespace

void layWide(const Shape& shape, const Columns& columns, const TileRows& rows)
{
    layRowsAll(shape, columns, rows);
}

void reachOfRowsWide(const Reach& reach, const float* dy, std::size_t count, std::int32_t* left, std::int32_t* right)
{
    reachOfRowsAll(reach, dy, count, left, right);
}

} // namespace tavrin::core::DabRows
