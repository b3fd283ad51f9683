#include "Core/Support/Half.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIN_HAVE_X86 1
#endif

namespace tavrin::core::Half {

namespace {

inline std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float floatOf(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

#if TAVRIN_HAVE_X86
__attribute__((target("f16c,avx2"))) void toFloatF16C(const std::uint16_t* src, float* dst, std::size_t n) noexcept
{
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 16));
        _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(_mm256_castsi256_si128(a)));
        _mm256_storeu_ps(dst + i + 8, _mm256_cvtph_ps(_mm256_extracti128_si256(a, 1)));
        _mm256_storeu_ps(dst + i + 16, _mm256_cvtph_ps(_mm256_castsi256_si128(b)));
        _mm256_storeu_ps(dst + i + 24, _mm256_cvtph_ps(_mm256_extracti128_si256(b, 1)));
    }
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))));
    if (i < n) {
        alignas(16) std::uint16_t in[8] = {};
        alignas(32) float out[8];
        std::memcpy(in, src + i, (n - i) * sizeof(std::uint16_t));
        _mm256_store_ps(out, _mm256_cvtph_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(in))));
        std::memcpy(dst + i, out, (n - i) * sizeof(float));
    }
}

__attribute__((target("f16c,avx2"))) void fromFloatF16C(const float* src, std::uint16_t* dst, std::size_t n) noexcept
{
    constexpr int kRound = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m128i a = _mm256_cvtps_ph(_mm256_loadu_ps(src + i), kRound);
        const __m128i b = _mm256_cvtps_ph(_mm256_loadu_ps(src + i + 8), kRound);
        const __m128i c = _mm256_cvtps_ph(_mm256_loadu_ps(src + i + 16), kRound);
        const __m128i d = _mm256_cvtps_ph(_mm256_loadu_ps(src + i + 24), kRound);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_set_m128i(b, a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 16), _mm256_set_m128i(d, c));
    }
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm256_cvtps_ph(_mm256_loadu_ps(src + i), kRound));
    if (i < n) {
        alignas(32) float in[8] = {};
        alignas(16) std::uint16_t out[8];
        std::memcpy(in, src + i, (n - i) * sizeof(float));
        _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm256_cvtps_ph(_mm256_load_ps(in), kRound));
        std::memcpy(dst + i, out, (n - i) * sizeof(std::uint16_t));
    }
}
#endif

using ToFloatFn = void (*)(const std::uint16_t*, float*, std::size_t) noexcept;
using FromFloatFn = void (*)(const float*, std::uint16_t*, std::size_t) noexcept;

struct Conversions {
    ToFloatFn toFloat = portable::toFloat;
    FromFloatFn fromFloat = portable::fromFloat;
    bool hardware = false;
};

// Chosen once; a function-local static so that callers in other libraries'
// static initialisers still find it ready.
const Conversions& conversions() noexcept
{
    static const Conversions chosen = [] {
        Conversions c;
#if TAVRIN_HAVE_X86
        __builtin_cpu_init();
        if (__builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx2")) {
            c.toFloat = toFloatF16C;
            c.fromFloat = fromFloatF16C;
            c.hardware = true;
        }
#endif
        return c;
    }();
    return chosen;
}

} // namespace

float toFloat(std::uint16_t h) noexcept
{
    const std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1Fu;
    const std::uint32_t mantissa = h & 0x3FFu;
    if (exponent == 0) {
        // Zero or subnormal: mantissa · 2^-24 is exact in a float.
        const float magnitude = float(mantissa) * 5.9604644775390625e-8f;
        return floatOf(bitsOf(magnitude) | sign);
    }
    if (exponent == 31) {
        // Infinity, or NaN with its payload kept and the quiet bit set, as F16C does.
        const std::uint32_t quiet = mantissa ? 0x00400000u : 0u;
        return floatOf(sign | 0x7F800000u | quiet | (mantissa << 13));
    }
    return floatOf(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

std::uint16_t fromFloat(float value) noexcept
{
    std::uint32_t x = bitsOf(value);
    const std::uint16_t sign = std::uint16_t((x >> 16) & 0x8000u);
    x &= 0x7FFFFFFFu;
    if (x >= 0x7F800000u) {
        if (x == 0x7F800000u) return sign | 0x7C00u;
        return std::uint16_t(sign | 0x7E00u | ((x >> 13) & 0x3FFu));
    }
    if (x >= 0x477FF000u) return sign | 0x7C00u; // 65520 and above round to infinity
    if (x < 0x38800000u) {
        // Below the smallest normal half: let the FPU round the subnormal by
        // adding 0.5, whose exponent lines the mantissa up with 2^-24 steps.
        const float rounded = floatOf(x) + 0.5f;
        return std::uint16_t(sign | std::uint16_t(bitsOf(rounded) - 0x3F000000u));
    }
    const std::uint32_t odd = (x >> 13) & 1u;
    x += (std::uint32_t(15 - 127) << 23) + 0xFFFu + odd;
    return std::uint16_t(sign | std::uint16_t(x >> 13));
}

void toFloat(const std::uint16_t* halves, float* floats, std::size_t count) noexcept
{
    conversions().toFloat(halves, floats, count);
}

void fromFloat(const float* floats, std::uint16_t* halves, std::size_t count) noexcept
{
    conversions().fromFloat(floats, halves, count);
}

bool usesHardwareConversion() noexcept { return conversions().hardware; }

namespace portable {
void toFloat(const std::uint16_t* halves, float* floats, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) floats[i] = Half::toFloat(halves[i]);
}

void fromFloat(const float* floats, std::uint16_t* halves, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) halves[i] = Half::fromFloat(floats[i]);
}
} // namespace portable

} // namespace tavrin::core::Half
