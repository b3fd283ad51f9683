#include "Features/Effects/Filters/NoiseFilters.h"

#include "Core/Support/Json.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"
#include "Features/Effects/Engine/ColorCube.h"
#include "Features/Effects/Engine/ColorMath.h"
#include "Features/Effects/Engine/EffectsCI.h"
#include "Features/Effects/Engine/Generators.h"
#include "Features/Effects/Filters/FilterSteps.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin::effects {

using core::Image;
using core::PixelRect;

namespace {

double addNoiseAmount(double amount) { return std::isfinite(amount) ? std::clamp(amount, 0.0, 400.0) : 12.5; }

std::uint64_t noiseSeed(std::int64_t recordSeed, const core::FilterRenderContext& context)
{
    return recordSeed != 0 ? std::uint64_t(recordSeed) : context.seed;
}

/// What the noise of one row of a render needs: the generator column of its
/// first pixel, the row keys of the three channels, the Gaussian curve (null
/// for uniform noise) and the amount k.
struct AddNoiseRowSetup {
    std::int64_t column = 0;
    std::array<std::uint32_t, 3> keys{};
    bool mono = false;
    const float* curve = nullptr;  // 4096 entries of three floats; red read for every channel
    float last = 0;                // entries − 1
    float k = 0;
};

/// A generator value shaped into its curve: between samples ⌊v · (n − 1)⌋
/// and the next (generator values lie strictly inside 0 … 1, so without
/// limits).
float addNoiseShape(const AddNoiseRowSetup& s, float v)
{
    if (!s.curve) return v;
    const float position = v * s.last;
    const auto at = std::size_t(position);
    const float t = position - float(at);
    return s.curve[at * 3] + t * (s.curve[at * 3 + 3] - s.curve[at * 3]);
}

/// One pixel: its straight colour plus k × (2n − 1), limited to 0 … 1 (NaN
/// to 0), then premultiplied by its alpha (limited to 0 … 1) again.
void addNoisePixel(float* p, const float (&noise)[3], float k)
{
    const float a = p[3] > 0 ? (p[3] < 1 ? p[3] : 1) : 0;  // NaN to 0
    const float inverse = a > 0 ? 1 / a : 1;
    for (int c = 0; c < 3; ++c) {
        const float r = p[c] * inverse + k * (2 * noise[c] - 1);
        p[c] = (r > 0 ? (r < 1 ? r : 1) : 0) * a;
    }
    p[3] = a;
}

/// Pixels from `first` to `end` of a row, one at a time.
void addNoiseEach(float* row, std::int64_t first, std::int64_t end, const AddNoiseRowSetup& s)
{
    for (std::int64_t x = first; x < end; ++x) {
        float n[3];
        for (int c = 0; c < 3; ++c)
            if (!s.mono || c == 1) n[c] = EffectsCI::randomInRow(s.column + x, s.keys[std::size_t(c)]);
        if (s.mono) n[0] = n[2] = n[1];
        for (float& v : n) v = addNoiseShape(s, v);
        addNoisePixel(row + x * 4, n, s.k);
    }
}

// The same eight pixels at a time, with the same operations in the same
// order (no fused multiply-adds), so every lane gives the bits of
// `addNoiseEach`. Lanes hold the pixels in the order 0, 2, 4, 6, 1, 3, 5, 7,
// the order in which the four components are taken apart and put together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i addNoiseMix(__m256i v)
{
    v = _mm256_xor_si256(v, _mm256_srli_epi32(v, 16));
    v = _mm256_mullo_epi32(v, _mm256_set1_epi32(std::int32_t(0x7FEB352Du)));
    v = _mm256_xor_si256(v, _mm256_srli_epi32(v, 15));
    v = _mm256_mullo_epi32(v, _mm256_set1_epi32(std::int32_t(0x846CA68Bu)));
    return _mm256_xor_si256(v, _mm256_srli_epi32(v, 16));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 addNoiseLanes(__m256i hashedColumns, std::uint32_t key,
                                                                      const AddNoiseRowSetup& s)
{
    const __m256i v = addNoiseMix(_mm256_xor_si256(hashedColumns, _mm256_set1_epi32(std::int32_t(key))));
    // The top 24 bits, exact as a float.
    const __m256 uniform = _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(v, 8)),
                                                       _mm256_set1_ps(0.5f)),
                                         _mm256_set1_ps(1.0f / 16777216.0f));
    if (!s.curve) return uniform;
    const __m256 position = _mm256_mul_ps(uniform, _mm256_set1_ps(s.last));
    const __m256i at = _mm256_cvttps_epi32(position);
    const __m256 t = _mm256_sub_ps(position, _mm256_cvtepi32_ps(at));
    const __m256i entry = _mm256_mullo_epi32(at, _mm256_set1_epi32(3));
    const __m256 low = _mm256_i32gather_ps(s.curve, entry, 4);
    const __m256 high = _mm256_i32gather_ps(s.curve + 3, entry, 4);
    return _mm256_add_ps(low, _mm256_mul_ps(t, _mm256_sub_ps(high, low)));
}

// Returns how many pixels of the row it did (a multiple of eight).
[[gnu::target("avx2")]] std::int64_t addNoiseWide(float* row, std::int64_t width, const AddNoiseRowSetup& s)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f);
    const __m256 k = _mm256_set1_ps(s.k);
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    std::int64_t x = 0;
    for (; x + 8 <= width; x += 8) {
        float* p = row + x * 4;
        const __m256i columns = _mm256_add_epi32(_mm256_set1_epi32(std::int32_t(std::uint32_t(s.column + x))), order);
        const __m256i hashed = _mm256_mullo_epi32(columns, _mm256_set1_epi32(std::int32_t(0x9E3779B1u)));
        __m256 noise[3];
        if (s.mono) {
            noise[0] = noise[1] = noise[2] = addNoiseLanes(hashed, s.keys[1], s);
        } else {
            for (int c = 0; c < 3; ++c) noise[c] = addNoiseLanes(hashed, s.keys[std::size_t(c)], s);
        }
        // Four components of eight pixels apart.
        const __m256 m0 = _mm256_loadu_ps(p), m1 = _mm256_loadu_ps(p + 8);
        const __m256 m2 = _mm256_loadu_ps(p + 16), m3 = _mm256_loadu_ps(p + 24);
        const __m256 t0 = _mm256_unpacklo_ps(m0, m1), t1 = _mm256_unpackhi_ps(m0, m1);
        const __m256 t2 = _mm256_unpacklo_ps(m2, m3), t3 = _mm256_unpackhi_ps(m2, m3);
        const __m256 in[4] = {_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)),
                              _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
                              _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)),
                              _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))};
        const __m256 a = _mm256_and_ps(_mm256_blendv_ps(one, in[3], _mm256_cmp_ps(in[3], one, _CMP_LT_OQ)),
                                       _mm256_cmp_ps(in[3], zero, _CMP_GT_OQ));
        const __m256 inverse = _mm256_blendv_ps(one, _mm256_div_ps(one, a), _mm256_cmp_ps(a, zero, _CMP_GT_OQ));
        __m256 colour[3];
        for (int c = 0; c < 3; ++c) {
            const __m256 shift = _mm256_mul_ps(k, _mm256_sub_ps(_mm256_mul_ps(two, noise[c]), one));
            const __m256 r = _mm256_add_ps(_mm256_mul_ps(in[c], inverse), shift);
            const __m256 limited = _mm256_and_ps(_mm256_blendv_ps(one, r, _mm256_cmp_ps(r, one, _CMP_LT_OQ)),
                                                 _mm256_cmp_ps(r, zero, _CMP_GT_OQ));
            colour[c] = _mm256_mul_ps(limited, a);
        }
        // And together again.
        const __m256 u0 = _mm256_unpacklo_ps(colour[0], colour[1]), u1 = _mm256_unpackhi_ps(colour[0], colour[1]);
        const __m256 u2 = _mm256_unpacklo_ps(colour[2], a), u3 = _mm256_unpackhi_ps(colour[2], a);
        _mm256_storeu_ps(p, _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm256_storeu_ps(p + 8, _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2)));
        _mm256_storeu_ps(p + 16, _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm256_storeu_ps(p + 24, _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    return x;
}

#pragma GCC diagnostic pop

bool addNoiseHasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

/// Noise added to one row of `width` pixels in place.
void addNoiseRow(float* row, std::int64_t width, const AddNoiseRowSetup& s)
{
    const std::int64_t done = addNoiseHasAvx2() ? addNoiseWide(row, width, s) : 0;
    addNoiseEach(row, done, width, s);
}

double reduceNoiseColorSigma(double colorNoise)
{
    const double c = std::isfinite(colorNoise) ? std::clamp(colorNoise, 0.0, 100.0) : 0.0;
    return c / 100 * 5;
}

double limitedPercent(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 0.0; }

std::int64_t roundHalfAway(double v) { return std::int64_t(std::round(v)); }

} // namespace

std::string_view rawValue(NoiseDistribution distribution)
{
    return distribution == NoiseDistribution::gaussian ? "gaussian" : "uniform";
}

// ------------------------------------------------------------ records

void to_json(core::Json& j, const AddNoiseParameters& v)
{
    j = core::Json{{"amount", core::json::number(v.amount)},
                   {"distribution", v.distribution},
                   {"monochromatic", v.monochromatic},
                   {"seed", v.seed}};
}
void from_json(const core::Json& j, AddNoiseParameters& v)
{
    AddNoiseParameters read;
    read.amount = core::json::dbl(j, "amount");
    read.distribution = core::json::string(j, "distribution");
    read.monochromatic = core::json::boolean(j, "monochromatic");
    read.seed = core::json::int64(j, "seed");
    v = read;
}

void to_json(core::Json& j, const ReduceNoiseParameters& v)
{
    j = core::Json{{"strength", core::json::number(v.strength)},
                   {"preserveDetails", core::json::number(v.preserveDetails)},
                   {"colorNoise", core::json::number(v.colorNoise)}};
}
void from_json(const core::Json& j, ReduceNoiseParameters& v)
{
    ReduceNoiseParameters read;
    read.strength = core::json::dbl(j, "strength");
    read.preserveDetails = core::json::dbl(j, "preserveDetails");
    read.colorNoise = core::json::dbl(j, "colorNoise");
    v = read;
}

std::int64_t MedianParameters::resolvedRadius() const
{
    if (!std::isfinite(radius)) return 2;
    return std::clamp<std::int64_t>(roundHalfAway(std::clamp(radius, -1e6, 1e6)), 0, 10);
}
void to_json(core::Json& j, const MedianParameters& v) { j = core::Json{{"radius", core::json::number(v.radius)}}; }
void from_json(const core::Json& j, MedianParameters& v) { v.radius = core::json::dbl(j, "radius"); }

// ------------------------------------------------------------ Add Noise

const core::FilterDescriptor& AddNoiseFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.addNoise", EffectsStrings::r("effects.addNoise", "Add Noise"),
                                          core::FilterCategory::noise, 5, true};
    return d;
}

std::int64_t AddNoiseFilter::margin(const Parameters&, double) const { return 0; }

float AddNoiseFilter::gaussianFromUniform(float value)
{
    const double u = std::clamp(double(value), 0.0001, 0.9999);
    const double y = u - 0.5;
    double z;
    if (std::fabs(y) <= 0.42) {
        const double r = y * y;
        z = y * (((-25.44106049637 * r + 41.39119773534) * r - 18.61500062529) * r + 2.50662823884) /
            ((((3.13082909833 * r - 21.06224101826) * r + 23.08336743743) * r - 8.4735109309) * r + 1);
    } else {
        const double p = y > 0 ? 1 - u : u;
        const double s = std::log(-std::log(p));
        constexpr double c[9] = {0.3374754822726147, 0.9761690190917186, 0.1607979714918209,
                                 0.0276438810333863, 0.0038405729373609, 0.0003951896511919,
                                 3.21767881768e-5,   2.888167364e-7,     3.960315187e-7};
        z = c[8];
        for (int i = 7; i >= 0; --i) z = c[i] + s * z;
        if (y < 0) z = -z;
    }
    return float(std::clamp(z / 3, -1.0, 1.0));
}

Image AddNoiseFilter::apply(const Image& image, const Parameters& parameters,
                            const core::FilterRenderContext& context) const
{
    const auto k = float(addNoiseAmount(parameters.amount) / 100);
    if (!(k > 0) || !FilterSteps::hasPixelArea(image.extent())) return image;
    ColorCube::Table gaussian;
    if (parameters.distribution == "gaussian") {
        const ColorCube::Curve curve = [](float x) { return 0.5f * gaussianFromUniform(x) + 0.5f; };
        gaussian = ColorCube::curves("effects.addNoise.gaussian", "", curve, curve, curve);
    }
    const bool mono = parameters.monochromatic;
    const auto [tx, ty] = EffectsCI::noiseOffset(noiseSeed(parameters.seed, context));
    // One pass over the rendered input, in place: the straight opaque colour
    // plus the signed noise of the same position, clamped, and the input's
    // alpha again. The noise is the seed's white noise, pixel for pixel.
    auto provide = [image, k, mono, gaussian, tx = tx, ty = ty](const PixelRect& region, float* out,
                                                               std::int64_t rowStride) {
        image.render(region, out, rowStride, core::Threading::single);
        AddNoiseRowSetup setup;
        setup.column = region.x - tx;
        setup.mono = mono;
        setup.curve = gaussian ? gaussian->data() : nullptr;
        setup.last = gaussian ? float(gaussian->size() / 3 - 1) : 0.0f;
        setup.k = k;
        for (std::int64_t i = 0; i < region.height; ++i) {
            const std::int64_t y = region.maxY() - 1 - i - ty;
            for (int c = 0; c < 3; ++c) setup.keys[std::size_t(c)] = EffectsCI::randomRowKey(y, c);
            addNoiseRow(out + i * rowStride, region.width, setup);
        }
    };
    const core::RectF& e = image.extent();
    const PixelRect area = PixelRect::enclosing(e);
    const Image noisy = Image::fromProvider(area, std::move(provide));
    return area.rectF() == e ? noisy : noisy.cropped(e);
}

// ------------------------------------------------------------ Reduce Noise

const core::FilterDescriptor& ReduceNoiseFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.reduceNoise",
                                          EffectsStrings::r("effects.reduceNoise", "Reduce Noise"),
                                          core::FilterCategory::noise, 20, true};
    return d;
}

std::int64_t ReduceNoiseFilter::margin(const Parameters& parameters, double scale) const
{
    const double reach = std::ceil(scale * reduceNoiseColorSigma(parameters.colorNoise) * 3);
    const std::int64_t blur = std::isfinite(reach) ? std::int64_t(std::max(reach, 0.0)) + 2 : 2;
    return std::max<std::int64_t>(4, blur);
}

Image ReduceNoiseFilter::noiseReduced(const Image& source, float level, float sharpness, const core::RectF& extent)
{
    const PixelRect area = PixelRect::enclosing(extent);
    if (area.isEmpty()) return Image::empty();
    auto provide = [source, level, sharpness](const PixelRect& region, float* out, std::int64_t rowStride) {
        const PixelRect grown = region.insetBy(-2, -2);
        const std::vector<float> in = source.render(grown, core::Threading::single);
        const std::int64_t sw = region.width + 2, sh = region.height + 2;
        std::vector<float> smooth(std::size_t(sw * sh * 4));
        for (std::int64_t i = 0; i < sh; ++i)
            for (std::int64_t x = 0; x < sw; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float centre = in[std::size_t(((i + 1) * grown.width + x + 1) * 4 + c)];
                    float sum = 0, weight = 0;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx) {
                            const float v = in[std::size_t(((i + dy) * grown.width + x + dx) * 4 + c)];
                            const float w = std::fabs(v - centre) <= level ? 1.0f : 0.0f;
                            sum += w * v;
                            weight += w;
                        }
                    smooth[std::size_t((i * sw + x) * 4 + c)] = weight > 0 ? sum / weight : centre;
                }
        for (std::int64_t i = 0; i < region.height; ++i)
            for (std::int64_t x = 0; x < region.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    float box = 0;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx) box += smooth[std::size_t(((i + dy) * sw + x + dx) * 4 + c)];
                    const float s = smooth[std::size_t(((i + 1) * sw + x + 1) * 4 + c)];
                    out[i * rowStride + x * 4 + c] = s + sharpness * (s - box / 9);
                }
    };
    return Image::fromProvider(area, std::move(provide)).cropped(extent);
}

Image ReduceNoiseFilter::apply(const Image& image, const Parameters& parameters,
                               const core::FilterRenderContext& context) const
{
    const double s = std::isfinite(parameters.strength) ? std::clamp(parameters.strength, 0.0, 10.0) : 0.0;
    const double sigma = reduceNoiseColorSigma(parameters.colorNoise) * context.scale;
    const bool denoise = s > 0, blurColor = sigma >= 0.05;
    if ((!denoise && !blurColor) || !FilterSteps::hasPixelArea(image.extent())) return image;
    const core::RectF& e = image.extent();
    const Image base = FilterSteps::straightOpaque(FilterSteps::edgeClampedSource(image, context).cropped(e));
    const Image smoothed =
        denoise ? noiseReduced(base.clampedToExtent(), float(s * 0.005),
                               float(limitedPercent(parameters.preserveDetails) * 2 / 100), e)
                : base;
    const auto w = ColorMath::luma601;
    core::ColorMatrix toLuma;
    toLuma.red = toLuma.green = toLuma.blue = {w[0], w[1], w[2], 0};
    core::ColorMatrix toChroma;
    toChroma.red = {1 - w[0], -w[1], -w[2], 0};
    toChroma.green = {-w[0], 1 - w[1], -w[2], 0};
    toChroma.blue = {-w[0], -w[1], 1 - w[2], 0};
    const Image luma = smoothed.applyingColorMatrix(toLuma);
    Image chroma = base.applyingColorMatrix(toChroma);
    if (blurColor) chroma = chroma.clampedToExtent().gaussianBlurred(sigma).cropped(e);
    return FilterSteps::alphaFinish(EffectsCI::add(luma, chroma), image);
}

// ------------------------------------------------------------ Median

const core::FilterDescriptor& MedianFilter::staticDescriptor()
{
    static const core::FilterDescriptor d{"effects.median", EffectsStrings::r("effects.median", "Median"),
                                          core::FilterCategory::noise, 30, true};
    return d;
}

std::int64_t MedianFilter::margin(const Parameters& parameters, double scale) const
{
    const double reach = scale * double(parameters.resolvedRadius());
    return std::isfinite(reach) ? std::max<std::int64_t>(roundHalfAway(std::min(reach, 1e9)), 0) + 1 : 1;
}

Image MedianFilter::apply(const Image& image, const Parameters& parameters,
                          const core::FilterRenderContext& context) const
{
    const double reach = context.scale * double(parameters.resolvedRadius());
    if (!std::isfinite(reach) || !FilterSteps::hasPixelArea(image.extent())) return image;
    const std::int64_t p = roundHalfAway(std::min(reach, 1e6));
    if (p <= 0) return image;
    return EffectsCI::medianWindow(FilterSteps::edgeClampedSource(image, context), p, image.extent())
        .cropped(image.extent());
}

} // namespace tavrin::effects
