#include "Features/Effects/Engine/ColorCube.h"
#include "Features/Effects/Engine/Generators.h"
#include "Features/Effects/Filters/NoiseFilters.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;

constexpr double noiseNaN = std::numeric_limits<double>::quiet_NaN();

core::FilterRenderContext noiseContext(const PixelRect& canvas, double scale = 1, std::uint64_t seed = 0)
{
    return core::FilterRenderContext(scale, seed, canvas.rectF(), core::AffineTransform::identity());
}

/// Straight colour values held by engine position (y up), premultiplied into an image.
struct NoiseGrid {
    PixelRect rect;
    std::vector<float> straight;  // rect.height rows bottom first, 4 floats a pixel
    float alpha = 1;

    float at(std::int64_t x, std::int64_t y, int c) const
    {
        return straight[std::size_t(((y - rect.y) * rect.width + (x - rect.x)) * 4 + c)];
    }
    Image image() const
    {
        std::vector<float> pixels;
        for (std::int64_t y = rect.maxY() - 1; y >= rect.y; --y)
            for (std::int64_t x = rect.x; x < rect.maxX(); ++x)
                for (int c = 0; c < 4; ++c) pixels.push_back(c < 3 ? at(x, y, c) * alpha : alpha);
        return Image::fromPixels(std::move(pixels), rect);
    }
};

NoiseGrid noiseRandomGrid(const PixelRect& rect, std::uint32_t seed, float alpha = 1, int levels = 0)
{
    NoiseGrid g{rect, std::vector<float>(std::size_t(rect.width * rect.height * 4)), alpha};
    for (float& v : g.straight) {
        seed = seed * 1664525u + 1013904223u;
        v = float(seed >> 8) / float(1u << 24);
        if (levels > 0) v = std::floor(v * float(levels)) / float(levels);  // ties in the windows
    }
    return g;
}

std::vector<float> noiseRender(const Image& image, const PixelRect& rect) { return image.render(rect); }

// ------------------------------------------------------------ the generator

TEST(NoiseSources, WhiteNoiseIsAFunctionOfPositionAndSeedOnly)
{
    const Image whole = EffectsCI::whiteNoise(core::RectF{0, 0, 96, 80}, 42);
    const Image part = EffectsCI::whiteNoise(core::RectF{30, 17, 40, 50}, 42);
    const PixelRect overlap(30, 17, 40, 50);
    EXPECT_EQ(noiseRender(whole, overlap), noiseRender(part, overlap));
    EXPECT_EQ(noiseRender(whole, PixelRect(0, 0, 96, 80)), noiseRender(whole, PixelRect(0, 0, 96, 80)));
    EXPECT_NE(noiseRender(EffectsCI::whiteNoise(core::RectF{0, 0, 96, 80}, 43), overlap), noiseRender(part, overlap));
    EXPECT_EQ(whole.extent(), (core::RectF{0, 0, 96, 80}));
    EXPECT_TRUE(EffectsCI::whiteNoise(core::RectF::infinite(), 1).isEmpty());
}

TEST(NoiseSources, WhiteNoiseIsUniformOpaqueAndIndependentPerChannel)
{
    const auto v = noiseRender(EffectsCI::whiteNoise(core::RectF{-50, -50, 200, 200}, 9), PixelRect(-50, -50, 200, 200));
    double sum[3] = {0, 0, 0}, cross = 0;
    std::int64_t below[3] = {0, 0, 0};
    const std::size_t n = v.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const float x = v[i * 4 + std::size_t(c)];
            ASSERT_GT(x, 0.0f);
            ASSERT_LT(x, 1.0f);
            sum[c] += x;
            below[c] += x < 0.25f;
        }
        cross += (v[i * 4] - 0.5) * (v[i * 4 + 1] - 0.5);
        ASSERT_EQ(v[i * 4 + 3], 1.0f);
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(sum[c] / double(n), 0.5, 0.01) << "channel " << c;
        EXPECT_NEAR(double(below[c]) / double(n), 0.25, 0.01) << "channel " << c;
    }
    EXPECT_NEAR(cross / double(n), 0.0, 0.003) << "red and green are uncorrelated";
}

TEST(NoiseSources, SeedOffsetsFollowTheirRule)
{
    EXPECT_EQ(EffectsCI::noiseOffset(0), (std::array<std::int64_t, 2>{0, (1013904223 >> 24) & 0xFFFF}));
    const std::uint64_t seed = 0x0123456789ABCDEFull;
    EXPECT_EQ(EffectsCI::noiseOffset(seed)[0], std::int64_t(((seed * 0xF42D4C957F2Dull) >> 32) & 0xFFFF));
    EXPECT_EQ(EffectsCI::noiseOffset(seed)[1], std::int64_t(((seed * 0x9E3779B1ull + 0x3C6EF35Full) >> 24) & 0xFFFF));
    // The seed moves the field: noise of a seed at p is seed 0's generator at p − offset.
    const auto [tx, ty] = EffectsCI::noiseOffset(seed);
    const auto v = noiseRender(EffectsCI::whiteNoise(core::RectF{5, 6, 1, 1}, seed), PixelRect(5, 6, 1, 1));
    const auto g = EffectsCI::randomAt(5 - tx, 6 - ty);
    EXPECT_EQ((std::array<float, 3>{v[0], v[1], v[2]}), g);
}

TEST(NoiseSources, ARowAtOnceGivesTheValuesOneAtATime)
{
    for (const std::int64_t y : {-70000, -1, 0, 12345}) {
        std::vector<float> row(std::size_t(37 * 4), -1.0f);
        for (int c = 0; c < 3; ++c)
            EffectsCI::randomRow(-20, EffectsCI::randomRowKey(y, c), 37, row.data() + c, 4);
        for (std::int64_t x = 0; x < 37; ++x) {
            const auto one = EffectsCI::randomAt(x - 20, y);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(row[std::size_t(x * 4 + c)], one[std::size_t(c)]) << x << "," << y;
            ASSERT_EQ(row[std::size_t(x * 4 + 3)], -1.0f) << "only the given channel is written";
        }
    }
}

// ------------------------------------------------------------ Add Noise

TEST(AddNoise, GaussianFromUniformGivesTheDeviate)
{
    const struct {
        float u, expected, tolerance;
    } cases[] = {{0.5f, 0.0f, 1e-6f},   {0.8413f, 1.0f / 3, 0.002f}, {0.1587f, -1.0f / 3, 0.002f},
                 {0.0f, -1.0f, 0.0f},   {1.0f, 1.0f, 0.0f},          {0.9772f, 2.0f / 3, 0.002f},
                 {0.92f, 0.4685f, 0.002f}};
    for (const auto& c : cases)
        EXPECT_NEAR(AddNoiseFilter::gaussianFromUniform(c.u), c.expected, c.tolerance) << c.u;
    // The tail and the centre meet without a step at |y| = 0.42.
    EXPECT_NEAR(AddNoiseFilter::gaussianFromUniform(0.92f), AddNoiseFilter::gaussianFromUniform(0.920001f), 1e-4f);
}

TEST(AddNoise, AmountsAreLimitedAsRecorded)
{
    const PixelRect canvas(0, 0, 24, 20);
    const Image input = noiseRandomGrid(canvas, 5, 0.8f).image();
    const auto context = noiseContext(canvas, 1, 11);
    EXPECT_EQ(noiseRender(AddNoiseFilter().apply(input, {0, "uniform", false, 0}, context), canvas),
              noiseRender(input, canvas));
    const struct {
        double amount, actsAs;
    } cases[] = {{noiseNaN, 12.5}, {std::numeric_limits<double>::infinity(), 12.5}, {500, 400}, {-5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(noiseRender(AddNoiseFilter().apply(input, {c.amount, "uniform", false, 0}, context), canvas),
                  noiseRender(AddNoiseFilter().apply(input, {c.actsAs, "uniform", false, 0}, context), canvas))
            << c.amount;
    EXPECT_EQ(AddNoiseFilter().margin({}, 1), 0);
}

TEST(AddNoise, OneSeedGivesOneGrainAcrossTilesAndParts)
{
    const PixelRect canvas(0, 0, 64, 48);
    const NoiseGrid grid = noiseRandomGrid(canvas, 3);
    const auto context = noiseContext(canvas, 1, 99);
    const AddNoiseParameters p{50, "gaussian", false, 0};
    const Image whole = AddNoiseFilter().apply(grid.image(), p, context);
    const PixelRect part(10, 7, 30, 25);
    const Image cut = AddNoiseFilter().apply(grid.image().cropped(part.rectF()), p, context);
    EXPECT_EQ(noiseRender(whole, part), noiseRender(cut, part)) << "a part of the layer gets the same noise";
    const PixelRect tileA(0, 0, 40, 30), tileB(20, 10, 44, 38), shared(20, 10, 20, 20);
    const auto a = Image::fromPixels(noiseRender(whole, tileA), tileA);
    const auto b = Image::fromPixels(noiseRender(whole, tileB), tileB);
    EXPECT_EQ(noiseRender(a, shared), noiseRender(b, shared));
}

// The noise as defined pixel by pixel: the seed's generator value per channel
// (green for all three when monochromatic), read through the Gaussian curve
// between its samples, added as k × (2n − 1) to the straight colour, limited,
// premultiplied by the alpha limited to 0 … 1.
std::vector<float> addNoiseOnePixelAtATime(const std::vector<float>& in, const PixelRect& region,
                                           const AddNoiseParameters& p, std::uint64_t seed)
{
    const auto [tx, ty] = EffectsCI::noiseOffset(seed);
    const float k = float(p.amount / 100);
    ColorCube::Table curve;
    if (p.distribution == "gaussian") {
        const ColorCube::Curve shape = [](float x) { return 0.5f * AddNoiseFilter::gaussianFromUniform(x) + 0.5f; };
        curve = ColorCube::curves("effects.addNoise.gaussian", "", shape, shape, shape);
    }
    std::vector<float> out(in.size());
    for (std::int64_t i = 0; i < region.height; ++i)
        for (std::int64_t x = 0; x < region.width; ++x) {
            const std::int64_t gx = region.x + x - tx, gy = region.maxY() - 1 - i - ty;
            float n[3];
            for (int c = 0; c < 3; ++c) n[c] = EffectsCI::randomInRow(gx, EffectsCI::randomRowKey(gy, p.monochromatic ? 1 : c));
            if (curve)
                for (float& v : n) {
                    const float position = v * float(curve->size() / 3 - 1);
                    const auto at = std::size_t(position);
                    const float t = position - float(at);
                    v = (*curve)[at * 3] + t * ((*curve)[at * 3 + 3] - (*curve)[at * 3]);
                }
            const std::size_t o = std::size_t((i * region.width + x) * 4);
            const float* px = &in[o];
            const float a = px[3] > 0 ? (px[3] < 1 ? px[3] : 1) : 0;
            const float inverse = a > 0 ? 1 / a : 1;
            for (int c = 0; c < 3; ++c) {
                const float r = px[c] * inverse + k * (2 * n[c] - 1);
                out[o + std::size_t(c)] = (r > 0 ? (r < 1 ? r : 1) : 0) * a;
            }
            out[o + 3] = a;
        }
    return out;
}

TEST(AddNoise, RowsGiveTheBitsOfTheNoiseDefinedPixelByPixel)
{
    // Odd widths and offsets leave tails after the eight-pixel steps; the
    // alphas include nothing, more than one, negative and NaN.
    const PixelRect region(-13, 21, 45, 9);
    std::vector<float> in;
    std::uint32_t state = 77;
    for (std::int64_t i = 0; i < region.width * region.height; ++i) {
        float v[4];
        for (float& c : v) {
            state = state * 1664525u + 1013904223u;
            c = float(state >> 8) / float(1u << 24);
        }
        const float alphas[] = {v[3], 0, 1.5f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 1};
        const float a = alphas[i % 6 < 2 ? 0 : i % 6 - 1];
        for (int c = 0; c < 3; ++c) in.push_back(v[c] * (std::isnan(a) ? 1 : a) * (i % 5 == 0 ? 1.3f : 1.0f));
        in.push_back(a);
    }
    const Image input = Image::fromPixels(in, region);
    const PixelRect canvas(0, 0, 64, 64);
    const struct {
        AddNoiseParameters p;
    } cases[] = {{{25, "gaussian", false, 0}}, {{25, "gaussian", true, 0}}, {{140, "uniform", false, 12}},
                 {{60, "uniform", true, -3}}, {{400, "gaussian", false, 123456789}}};
    for (const auto& c : cases) {
        const auto seed = c.p.seed != 0 ? std::uint64_t(c.p.seed) : 5;
        const auto got = noiseRender(AddNoiseFilter().apply(input, c.p, noiseContext(canvas, 1, 5)), region);
        const auto expected = addNoiseOnePixelAtATime(in, region, c.p, seed);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
                << c.p.distribution << (c.p.monochromatic ? " mono" : "") << " amount " << c.p.amount << ", float "
                << i;
    }
}

TEST(AddNoise, SeedsDistributionsAndMonochromeNoise)
{
    const PixelRect canvas(0, 0, 32, 32);
    NoiseGrid grey{canvas, std::vector<float>(std::size_t(32 * 32 * 4), 0.5f)};
    const Image input = grey.image();
    auto run = [&](const AddNoiseParameters& p, std::uint64_t contextSeed) {
        return noiseRender(AddNoiseFilter().apply(input, p, noiseContext(canvas, 1, contextSeed)), canvas);
    };
    EXPECT_NE(run({20, "uniform", false, 0}, 1), run({20, "uniform", false, 0}, 2)) << "seed 0 follows the context";
    EXPECT_EQ(run({20, "uniform", false, 7}, 1), run({20, "uniform", false, 7}, 2)) << "seed 7 ignores it";
    EXPECT_EQ(run({20, "uniform", false, 0}, 1), run({20, "uniform", false, 1}, 5)) << "seed 1 is context seed 1";
    EXPECT_EQ(run({20, "Gaussian", false, 3}, 1), run({20, "uniform", false, 3}, 1)) << "only exact text is Gaussian";
    EXPECT_NE(run({20, "gaussian", false, 3}, 1), run({20, "uniform", false, 3}, 1));
    const auto mono = run({20, "gaussian", true, 3}, 1);
    bool changed = false;
    for (std::size_t i = 0; i < mono.size(); i += 4) {
        EXPECT_FLOAT_EQ(mono[i], mono[i + 1]);
        EXPECT_FLOAT_EQ(mono[i + 2], mono[i + 1]);
        changed = changed || mono[i] != 0.5f;
    }
    EXPECT_TRUE(changed);
    // Uniform noise of amount 20 moves each channel by at most 0.2.
    const auto uniform = run({20, "uniform", false, 3}, 1);
    for (std::size_t i = 0; i < uniform.size(); ++i)
        if (i % 4 != 3) {
            ASSERT_LE(std::fabs(uniform[i] - 0.5f), 0.2f + 1e-6f);
        }
}

TEST(NoiseFilters, TransparentPixelsStayTransparent)
{
    const PixelRect canvas(0, 0, 16, 16);
    const Image clear = noiseRandomGrid(canvas, 8, 0.0f).image();
    const auto context = noiseContext(canvas, 1, 4);
    for (const Image& out : {AddNoiseFilter().apply(clear, {400, "uniform", false, 0}, context),
                             ReduceNoiseFilter().apply(clear, {10, 100, 100}, context)})
        for (const float v : noiseRender(out, canvas)) ASSERT_EQ(v, 0.0f);
}

TEST(AddNoise, RecordsNeedEveryKey)
{
    EXPECT_EQ(core::json::dump(core::Json(AddNoiseParameters{})),
              R"({"amount":12.5,"distribution":"uniform","monochromatic":false,"seed":0})");
    EXPECT_THROW(core::json::parse(R"({"amount":1,"distribution":"uniform","monochromatic":false})")
                     .get<AddNoiseParameters>(),
                 std::exception);
    const auto read = core::json::parse(R"({"amount":1,"distribution":"odd","monochromatic":true,"seed":-4})")
                          .get<AddNoiseParameters>();
    EXPECT_EQ(read, (AddNoiseParameters{1, "odd", true, -4}));
}

// ------------------------------------------------------------ Reduce Noise

TEST(ReduceNoise, MarginsAndWhatIsSkipped)
{
    const struct {
        ReduceNoiseParameters p;
        double scale;
        std::int64_t margin;
    } cases[] = {{{6, 60, 45}, 1, 9}, {{0, 60, 0}, 1, 4}, {{6, 60, 100}, 1, 17}, {{6, 60, 100}, 0.25, 6},
                 {{6, 60, noiseNaN}, 1, 4}, {{6, 60, 500}, 1, 17}};
    for (const auto& c : cases) EXPECT_EQ(ReduceNoiseFilter().margin(c.p, c.scale), c.margin) << c.p.colorNoise;
    const PixelRect canvas(0, 0, 20, 20);
    const Image input = noiseRandomGrid(canvas, 2, 0.6f).image();
    const Image same = ReduceNoiseFilter().apply(input, {0, 60, 0}, noiseContext(canvas));
    EXPECT_EQ(noiseRender(same, canvas), noiseRender(input, canvas));
}

TEST(ReduceNoise, ColourNoiseAloneBlursOnlyTheColourDifferences)
{
    const PixelRect canvas(0, 0, 40, 30);
    const NoiseGrid grid = noiseRandomGrid(canvas, 6);
    const auto context = noiseContext(canvas);
    const auto out = noiseRender(ReduceNoiseFilter().apply(grid.image(), {0, 60, 45}, context), canvas);
    const auto in = noiseRender(grid.image(), canvas);
    double moved = 0;
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const float lumaIn = 0.299f * in[i] + 0.587f * in[i + 1] + 0.114f * in[i + 2];
        const float lumaOut = 0.299f * out[i] + 0.587f * out[i + 1] + 0.114f * out[i + 2];
        // Clamping may move a channel that leaves 0 … 1; inside, the luma is kept.
        bool inside = true;
        for (int c = 0; c < 3; ++c) inside = inside && out[i + std::size_t(c)] > 0 && out[i + std::size_t(c)] < 1;
        if (inside) {
            EXPECT_NEAR(lumaOut, lumaIn, 1e-4f);
        }
        moved += std::fabs(out[i] - in[i]);
    }
    EXPECT_GT(moved / double(in.size() / 4), 0.05) << "the colour differences are blurred";
    // Grey has no colour differences: it is left as it is.
    NoiseGrid grey = grid;
    for (std::size_t i = 0; i < grey.straight.size(); i += 4) grey.straight[i] = grey.straight[i + 2] = grey.straight[i + 1];
    const auto greyOut = noiseRender(ReduceNoiseFilter().apply(grey.image(), {0, 60, 45}, context), canvas);
    const auto greyIn = noiseRender(grey.image(), canvas);
    for (std::size_t i = 0; i < greyIn.size(); ++i) ASSERT_NEAR(greyOut[i], greyIn[i], 1e-5f);
}

TEST(ReduceNoise, StrengthAboveTenActsAsTenAndSmoothsSmallNoiseButKeepsSteps)
{
    const PixelRect canvas(0, 0, 40, 20);
    NoiseGrid grid = noiseRandomGrid(canvas, 12);
    // Grey 0.3 left, 0.8 right, with ±0.02 of noise.
    for (std::int64_t y = 0; y < 20; ++y)
        for (std::int64_t x = 0; x < 40; ++x) {
            const std::size_t i = std::size_t((y * 40 + x) * 4);
            const float v = (x < 20 ? 0.3f : 0.8f) + 0.04f * (grid.straight[i] - 0.5f);
            grid.straight[i] = grid.straight[i + 1] = grid.straight[i + 2] = v;
        }
    const auto context = noiseContext(canvas);
    const Image input = grid.image();
    EXPECT_EQ(noiseRender(ReduceNoiseFilter().apply(input, {20, 0, 0}, context), canvas),
              noiseRender(ReduceNoiseFilter().apply(input, {10, 0, 0}, context), canvas));
    const auto out = noiseRender(ReduceNoiseFilter().apply(input, {10, 0, 0}, context), canvas);
    const auto in = noiseRender(input, canvas);
    auto spread = [](const std::vector<float>& v, std::int64_t x0, std::int64_t x1) {
        double sum = 0, sq = 0;
        std::int64_t n = 0;
        for (std::int64_t row = 0; row < 20; ++row)
            for (std::int64_t x = x0; x < x1; ++x) {
                const double g = v[std::size_t((row * 40 + x) * 4 + 1)];
                sum += g;
                sq += g * g;
                ++n;
            }
        return std::sqrt(sq / double(n) - (sum / double(n)) * (sum / double(n)));
    };
    EXPECT_LT(spread(out, 2, 17), 0.7 * spread(in, 2, 17)) << "noise below the level is smoothed";
    for (std::int64_t row = 0; row < 20; ++row) {
        EXPECT_LT(out[std::size_t((row * 40 + 19) * 4 + 1)], 0.35f) << "the step stays sharp";
        EXPECT_GT(out[std::size_t((row * 40 + 20) * 4 + 1)], 0.75f);
    }
    // A part of the layer renders as the same region of the whole.
    const PixelRect part(13, 4, 17, 11);
    EXPECT_EQ(noiseRender(ReduceNoiseFilter().apply(input, {10, 60, 45}, context), part),
              noiseRender(ReduceNoiseFilter().apply(input, {10, 60, 45}, context).cropped(part.rectF()), part));
}

// ------------------------------------------------------------ Median

/// The median of every window, sorted per channel, reading the document's
/// edge pixels where the window leaves it.
std::vector<float> noiseSortedMedian(const NoiseGrid& g, const PixelRect& doc, std::int64_t r)
{
    std::vector<float> out;
    std::vector<float> window;
    for (std::int64_t y = g.rect.maxY() - 1; y >= g.rect.y; --y)
        for (std::int64_t x = g.rect.x; x < g.rect.maxX(); ++x)
            for (int c = 0; c < 4; ++c) {
                window.clear();
                for (std::int64_t dy = -r; dy <= r; ++dy)
                    for (std::int64_t dx = -r; dx <= r; ++dx) {
                        const std::int64_t sx = std::clamp(x + dx, doc.x, doc.maxX() - 1);
                        const std::int64_t sy = std::clamp(y + dy, doc.y, doc.maxY() - 1);
                        window.push_back(c < 3 ? g.at(sx, sy, c) * g.alpha : g.alpha);
                    }
                std::sort(window.begin(), window.end());
                out.push_back(window[window.size() / 2]);
            }
    return out;
}

TEST(Median, RadiiAndMargins)
{
    const struct {
        double radius, scale;
        std::int64_t resolved, margin;
    } cases[] = {{0, 1, 0, 1},       {-3, 1, 0, 1},     {1, 0.25, 1, 1},     {noiseNaN, 1, 2, 3},
                 {10.4, 1, 10, 11},  {10.5, 1, 10, 11}, {2.5, 1, 3, 4},      {2, 0.5, 2, 2},
                 {10, 1.5, 10, 16},  {1e300, 1, 10, 11}};
    for (const auto& c : cases) {
        EXPECT_EQ(MedianParameters{c.radius}.resolvedRadius(), c.resolved) << c.radius;
        EXPECT_EQ(MedianFilter().margin({c.radius}, c.scale), c.margin) << c.radius << " at " << c.scale;
    }
    const PixelRect canvas(0, 0, 12, 12);
    const Image input = noiseRandomGrid(canvas, 1).image();
    for (const auto& [radius, scale] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.25}, std::pair{-2.0, 1.0}})
        EXPECT_EQ(noiseRender(MedianFilter().apply(input, {radius}, noiseContext(canvas, scale)), canvas),
                  noiseRender(input, canvas));
    EXPECT_THROW(core::json::parse("{}").get<MedianParameters>(), std::exception);
    EXPECT_EQ(core::json::dump(core::Json(MedianParameters{})), R"({"radius":2})");
}

TEST(Median, EqualsASortPerWindowOnRandomData)
{
    const struct {
        double radius, scale;
        std::int64_t pixels;
        int levels;
    } cases[] = {{1, 1, 1, 0}, {2, 1, 2, 0}, {2, 1, 2, 5}, {3, 1, 3, 0}, {10, 1, 10, 0}, {10, 1.3, 13, 0},
                 {noiseNaN, 1, 2, 3}};
    for (const auto& c : cases) {
        const PixelRect doc(0, 0, 37, 29);
        const NoiseGrid grid = noiseRandomGrid(doc, 77, 0.9f, c.levels);
        const Image out = MedianFilter().apply(grid.image(), {c.radius}, noiseContext(doc, c.scale));
        const auto got = noiseRender(out, doc);
        const auto expected = noiseSortedMedian(grid, doc, c.pixels);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << "radius " << c.radius << " scale " << c.scale << " value " << i;
    }
}

TEST(Median, LayerContentOutsideTheDocumentStaysOutOfTheWindow)
{
    const PixelRect doc(0, 0, 20, 16), layer(-6, -6, 32, 28);
    NoiseGrid grid = noiseRandomGrid(layer, 31);
    for (std::int64_t y = layer.y; y < layer.maxY(); ++y)
        for (std::int64_t x = layer.x; x < layer.maxX(); ++x)
            if (x < doc.x || y < doc.y || x >= doc.maxX() || y >= doc.maxY())
                for (int c = 0; c < 3; ++c)
                    grid.straight[std::size_t(((y - layer.y) * layer.width + (x - layer.x)) * 4 + c)] = 5.0f;
    const Image out = MedianFilter().apply(grid.image(), {3}, noiseContext(doc));
    NoiseGrid inside{doc, {}, 1};
    for (std::int64_t y = doc.y; y < doc.maxY(); ++y)
        for (std::int64_t x = doc.x; x < doc.maxX(); ++x)
            for (int c = 0; c < 4; ++c) inside.straight.push_back(c < 3 ? grid.at(x, y, c) : 1);
    EXPECT_EQ(noiseRender(out, doc), noiseSortedMedian(inside, doc, 3));
}

} // namespace
} // namespace tavrin::effects
