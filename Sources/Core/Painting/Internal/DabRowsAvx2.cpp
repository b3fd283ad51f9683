// Compiled for AVX2 (see CMakeLists); called only where the processor has it.
// Keep standard headers out: their inline functions would be compiled for AVX2 too.
#include "Core/Painting/Internal/DabRows.h"

#include <immintrin.h>

namespace tavrin::core::DabRows {

namespace {

inline __m256 strengthOf(const Params& p, __m256 rho)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    switch (p.profile) {
    case Profile::pencil: return _mm256_and_ps(_mm256_cmp_ps(rho, _mm256_set1_ps(p.a), _CMP_LE_OQ), one);
    case Profile::rim: {
        const __m256 a = _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(p.a), rho), _mm256_set1_ps(0.5f));
        return _mm256_min_ps(_mm256_max_ps(a, zero), one);
    }
    case Profile::falloff: break;
    }
    const __m256 t = _mm256_min_ps(
        _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(rho, _mm256_set1_ps(p.a)), _mm256_set1_ps(p.b)), zero), one);
    const __m256 smooth = _mm256_mul_ps(_mm256_mul_ps(t, t), _mm256_sub_ps(_mm256_set1_ps(3.0f), _mm256_add_ps(t, t)));
    return _mm256_sub_ps(one, smooth);
}

} // namespace

std::int64_t layWide(const Params& p, float* row, std::int64_t n)
{
    const __m256 cosA = _mm256_set1_ps(p.cosA), sinA = _mm256_set1_ps(p.sinA);
    const __m256 r = _mm256_set1_ps(p.inverseRoundness), cx = _mm256_set1_ps(p.cx), half = _mm256_set1_ps(0.5f);
    const __m256 dy = _mm256_set1_ps(p.dy), flow = _mm256_set1_ps(p.flow), one = _mm256_set1_ps(1.0f);
    const __m256 sinDy = _mm256_mul_ps(sinA, dy), cosDy = _mm256_mul_ps(cosA, dy);
    const __m256 lanes = _mm256_set_ps(7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f);
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 dx =
            _mm256_sub_ps(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(float(p.x + i)), lanes), half), cx);
        const __m256 u = _mm256_add_ps(_mm256_mul_ps(cosA, dx), sinDy);
        const __m256 v = _mm256_mul_ps(_mm256_sub_ps(cosDy, _mm256_mul_ps(sinA, dx)), r);
        const __m256 rho = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(u, u), _mm256_mul_ps(v, v)));
        const __m256 k = _mm256_mul_ps(strengthOf(p, rho), flow);
        const __m256 c = _mm256_loadu_ps(row + i);
        _mm256_storeu_ps(row + i, _mm256_add_ps(c, _mm256_mul_ps(k, _mm256_sub_ps(one, c))));
    }
    return i;
}

} // namespace tavrin::core::DabRows
