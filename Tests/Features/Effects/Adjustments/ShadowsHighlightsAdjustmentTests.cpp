#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace tavrin::effects {
namespace {

using core::Image;
using core::PixelRect;
using Parameters = ShadowsHighlightsParameters;

constexpr double shNaN = std::numeric_limits<double>::quiet_NaN();

core::FilterRenderContext shContext(const PixelRect& canvas, double scale = 1)
{
    return core::FilterRenderContext(scale, 0, canvas.rectF(), core::AffineTransform::identity());
}

/// An opaque grey image over `rect` whose level at (x, y), y up, is `level(x, y)`.
Image shGrey(const PixelRect& rect, const std::function<float(std::int64_t, std::int64_t)>& level)
{
    std::vector<float> pixels;
    for (std::int64_t y = rect.maxY() - 1; y >= rect.y; --y)
        for (std::int64_t x = rect.x; x < rect.maxX(); ++x) {
            const float v = level(x, y);
            pixels.insert(pixels.end(), {v, v, v, 1});
        }
    return Image::fromPixels(std::move(pixels), rect);
}

float shRed(const Image& image, std::int64_t x, std::int64_t y) { return image.render(PixelRect(x, y, 1, 1))[0]; }

TEST(ShadowsHighlights, MarginIsThreeBlurSigmasRoundedUpPlusTwo)
{
    const ShadowsHighlightsAdjustment adjustment;
    struct Case {
        double radius, scale;
        std::int64_t margin;
    };
    const Case cases[] = {{30, 1, 32}, {30, 0.25, 10}, {600, 1, 502}, {500, 1, 502},
                          {-4, 1, 2},  {shNaN, 1, 2},  {0, 1, 2},     {10, 0.5, 7}};
    for (const Case& c : cases) {
        Parameters p;
        p.radius = c.radius;
        EXPECT_EQ(adjustment.margin(p, c.scale), c.margin) << c.radius << " at " << c.scale;
    }
}

TEST(ShadowsHighlights, NoAmountReturnsTheInputImageItself)
{
    const PixelRect canvas(0, 0, 4, 4);
    const Image input = shGrey(canvas, [](auto, auto) { return 0.2f; });
    for (const Parameters& p : {Parameters{0, 50, 0, 50, 30}, Parameters{-10, 50, shNaN, 50, 30},
                                Parameters{shNaN, 50, 0, 50, 30}}) {
        const Image out = ShadowsHighlightsAdjustment().apply(input, p, shContext(canvas));
        EXPECT_EQ(&out.extent(), &input.extent()) << p.shadowsAmount << " / " << p.highlightsAmount;
    }
}

TEST(ShadowsHighlights, MaskCurvesFollowAmountAndTone)
{
    struct Case {
        Parameters parameters;
        float level;
        float shadow, highlight;
    };
    const Parameters defaults;
    const Case cases[] = {
        // The defaults: 0.35 at black, 0.35 · (1 − 0.104) at 0.1, nothing from the tone level up.
        {defaults, 0, 0.35f, 0},
        {defaults, 0.1f, 0.35f * (1 - 0.104f), 0},
        {defaults, 0.5f, 0, 0},
        {defaults, 1, 0, 0},
        // Tone 0 behaves as 1: only the very darkest levels are masked.
        {{100, 0, 0, 50, 30}, 0.005f, 0.5f, 0},
        {{100, 0, 0, 50, 30}, 0.02f, 0, 0},
        // Highlights at tone 100 start at black and reach the amount only at white.
        {{0, 50, 100, 100, 30}, 0.5f, 0, 0.5f},
        {{0, 50, 100, 100, 30}, 1, 0, 1},
        {{0, 50, 80, 50, 30}, 0.5f, 0, 0},
        {{0, 50, 80, 50, 30}, 1, 0, 0.8f},
        // Amounts above 100 act as 100; NaN as 0.
        {{250, 50, shNaN, 50, 30}, 0, 1, 0},
        {{250, 50, shNaN, 50, 30}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ShadowsHighlightsAdjustment::shadowMask(c.parameters, c.level), c.shadow, 1e-4f)
            << c.parameters.shadowsAmount << " tone " << c.parameters.shadowsTone << " at " << c.level;
        EXPECT_NEAR(ShadowsHighlightsAdjustment::highlightMask(c.parameters, c.level), c.highlight, 1e-4f)
            << c.parameters.highlightsAmount << " tone " << c.parameters.highlightsTone << " at " << c.level;
    }
}

TEST(ShadowsHighlights, CubesReshapeTheLumaAndKeepTheHue)
{
    const auto lift = ShadowsHighlightsAdjustment::liftCube();
    const auto compress = ShadowsHighlightsAdjustment::compressionCube();
    ASSERT_EQ(lift->size(), std::size_t(65 * 65 * 65 * 4));
    const auto entry = [](const ColorCube::Table& cube, int r, int g, int b) {
        const std::size_t i = std::size_t(4 * (r + 65 * (g + 65 * b)));
        return std::array<float, 4>{(*cube)[i], (*cube)[i + 1], (*cube)[i + 2], (*cube)[i + 3]};
    };
    // Grey 0.25: lifted to 1 − 0.75³, compressed to 0.25³; black stays black.
    EXPECT_NEAR(entry(lift, 16, 16, 16)[0], 1 - 0.75f * 0.75f * 0.75f, 1e-5f);
    EXPECT_NEAR(entry(compress, 32, 32, 32)[2], 0.125f, 1e-5f);
    EXPECT_EQ(entry(lift, 0, 0, 0), (std::array<float, 4>{0, 0, 0, 1}));
    // A colour keeps the ratios between its components (red twice green here).
    const auto c = entry(compress, 48, 24, 0);
    EXPECT_NEAR(c[0], 2 * c[1], 1e-5f);
    EXPECT_LT(c[0], 0.75f);
    // Lifting a bright colour clips at 1 rather than overflowing.
    EXPECT_EQ(entry(lift, 64, 64, 32)[0], 1.0f);
}

TEST(ShadowsHighlights, FlatGreysComeOutAsTheMasksAndCubesPredict)
{
    const PixelRect canvas(0, 0, 8, 8);
    struct Case {
        Parameters parameters;
        float level, expected, tolerance;
    };
    const Case cases[] = {
        // Mask 0.5 at 0.5, compressed grey 0.125: half of each.
        {{0, 50, 100, 100, 30}, 0.5f, 0.3125f, 1e-3f},
        // The defaults lift a grey of 0.1 (lifted 0.271) through a mask of 0.3136.
        {{}, 0.1f, 0.1f + 0.3136f * (0.271f - 0.1f), 3e-3f},
        // Mid-grey is untouched by the default shadows.
        {{}, 0.5f, 0.5f, 1e-6f},
        {{}, 0, 0, 1e-6f},
        // Both stages: grey 0.5 lifted through a mask of 0.158 to 0.559, then
        // compressed through the highlight mask of the same luma (0.158).
        {{50, 80, 50, 80, 30}, 0.5f, 0.4985f, 2e-3f},
    };
    for (const Case& c : cases) {
        const Image input = shGrey(canvas, [&](auto, auto) { return c.level; });
        const Image out = ShadowsHighlightsAdjustment().apply(input, c.parameters, shContext(canvas));
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 7}, std::pair{3, 4}})
            EXPECT_NEAR(shRed(out, x, y), c.expected, c.tolerance) << c.level << " at " << x << ", " << y;
        // An unbounded image goes through the same steps one image at a time.
        const Image endless = ShadowsHighlightsAdjustment().apply(core::Image::solid({c.level, c.level, c.level, 1}),
                                                                  c.parameters, shContext(canvas));
        EXPECT_TRUE(endless.extent().isInfinite());
        EXPECT_NEAR(shRed(endless, 3, 4), shRed(out, 3, 4), 1e-5f) << c.level;
    }
}

TEST(ShadowsHighlights, TheNeighbourhoodDecidesWhatIsDark)
{
    // A dark pixel in a bright field: with the blur its neighbourhood counts as
    // bright and it is barely lifted; without a blur its own luma decides.
    const PixelRect canvas(0, 0, 31, 31);
    const Image input = shGrey(canvas, [](auto x, auto y) { return x == 15 && y == 15 ? 0.05f : 0.8f; });
    Parameters p{100, 50, 0, 50, 10};
    const float blurred = shRed(ShadowsHighlightsAdjustment().apply(input, p, shContext(canvas)), 15, 15);
    p.radius = 0;
    const float own = shRed(ShadowsHighlightsAdjustment().apply(input, p, shContext(canvas)), 15, 15);
    EXPECT_LT(blurred, 0.06f);
    EXPECT_GT(own, 0.12f);  // lifted towards 1 − 0.95³ ≈ 0.143
    // A scale that takes the sigma below 0.05 blurs nothing either.
    p.radius = 10;
    EXPECT_NEAR(shRed(ShadowsHighlightsAdjustment().apply(input, p, shContext(canvas, 0.01)), 15, 15), own, 1e-6f);
}

TEST(ShadowsHighlights, ALayerSmallerThanTheCanvasKeepsItsExtentAndEdges)
{
    // The mask reads the layer's own edge pixels repeated, not transparency:
    // the layer's corner comes out as its centre does.
    const PixelRect canvas(0, 0, 40, 40);
    const PixelRect layer(10, 12, 9, 7);
    const Image input = shGrey(layer, [](auto, auto) { return 0.2f; });
    const Image out = ShadowsHighlightsAdjustment().apply(input, Parameters{}, shContext(canvas));
    EXPECT_EQ(out.extent(), input.extent());
    EXPECT_NEAR(shRed(out, 10, 12), shRed(out, 14, 15), 1e-5f);
    EXPECT_GT(shRed(out, 10, 12), 0.25f);
    // Nothing appears outside the layer.
    EXPECT_EQ(out.render(PixelRect(9, 12, 1, 1))[3], 0.0f);
}

TEST(ShadowsHighlights, NothingBeyondTheCanvasDarkensTheMask)
{
    // A layer reaching past the canvas's right edge, black out there: the
    // bright pixels at the edge see only the canvas's pixels repeated, so they
    // count as bright and stay as they are.
    const PixelRect canvas(0, 0, 20, 10);
    const Image input = shGrey(PixelRect(0, 0, 40, 10), [](auto x, auto) { return x < 20 ? 0.8f : 0.0f; });
    const Image out = ShadowsHighlightsAdjustment().apply(input, Parameters{100, 50, 0, 50, 10}, shContext(canvas));
    EXPECT_NEAR(shRed(out, 19, 5), 0.8f, 1e-4f);
    EXPECT_NEAR(shRed(out, 5, 5), 0.8f, 1e-4f);
}

// A layer on whole pixels is drawn region by region in one pass; the same
// pixels repeated past their edges (an infinite image) go through the engine
// steps one after another. Inside the layer both agree to float rounding
// (the steps weigh the straight colour, the pass the premultiplied one), for
// varied colours and alphas across several render tiles, whichever stages
// run and with or without a blur.
TEST(ShadowsHighlights, TheOnePassMatchesTheSeparateSteps)
{
    const PixelRect rect(3, 5, 1100, 70);
    std::vector<float> pixels;
    std::uint32_t state = 99;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (std::int64_t i = 0; i < rect.width * rect.height; ++i) {
        const float a = i % 97 == 0 ? 0.0f : 0.2f + 0.8f * next();
        const float r = next() * a, g = next() * a, b = next() * a;
        pixels.insert(pixels.end(), {r, g, b, a});
    }
    const Image image = Image::fromPixels(std::move(pixels), rect);
    const Parameters records[] = {Parameters{}, Parameters{100, 50, 0, 50, 10}, Parameters{0, 50, 60, 30, 30},
                                  Parameters{40, 20, 50, 50, 0}};
    for (const Parameters& p : records) {
        const ShadowsHighlightsAdjustment adjustment;
        const std::vector<float> fused = adjustment.apply(image, p, shContext(rect)).render(rect);
        const std::vector<float> separate =
            adjustment.apply(image.clampedToExtent(), p, shContext(rect)).render(rect);
        ASSERT_EQ(fused.size(), separate.size());
        for (std::size_t i = 0; i < fused.size(); ++i)
            ASSERT_NEAR(fused[i], separate[i], 2e-6f) << "radius " << p.radius << ", float " << i;
    }
}

TEST(ShadowsHighlights, RecordsThatCannotBeWrittenAsJSONDoNotShareMaskCurves)
{
    // Two records differing in their shadow tone, both with a NaN elsewhere:
    // their shadow masks differ, so the cached curves must too.
    const PixelRect canvas(0, 0, 4, 4);
    const Image input = shGrey(canvas, [](auto, auto) { return 0.3f; });
    const Image low = ShadowsHighlightsAdjustment().apply(input, Parameters{100, 20, 0, shNaN, 0}, shContext(canvas));
    const Image high = ShadowsHighlightsAdjustment().apply(input, Parameters{100, 80, 0, shNaN, 0}, shContext(canvas));
    EXPECT_NEAR(shRed(low, 1, 1), 0.3f, 1e-5f);  // 0.3 lies above the tone level 0.2
    EXPECT_GT(shRed(high, 1, 1), 0.35f);
}

TEST(ShadowsHighlights, StoredRecordKeepsItsKeysAndRequiresThemAll)
{
    const core::Json defaults = Parameters{};
    EXPECT_EQ(core::json::dump(defaults),
              R"({"highlightsAmount":0,"highlightsTone":50,"radius":30,"shadowsAmount":35,"shadowsTone":50})");
    const Parameters odd{-5, 120, 0.5, 0, 900};
    EXPECT_EQ(core::Json(odd).get<Parameters>(), odd);  // nothing clamped on reading
    for (const char* key : {"shadowsAmount", "shadowsTone", "highlightsAmount", "highlightsTone", "radius"}) {
        core::Json partial = defaults;
        partial.erase(key);
        EXPECT_ANY_THROW(partial.get<Parameters>()) << key;
    }
    core::Json wrong = defaults;
    wrong["radius"] = "30";
    EXPECT_ANY_THROW(wrong.get<Parameters>());
    const ShadowsHighlightsAdjustment adjustment;
    EXPECT_EQ(adjustment.migrate(core::json::dump(defaults), 7), Parameters{});
    EXPECT_EQ(adjustment.descriptor().id, "effects.shadowsHighlights");
    EXPECT_EQ(adjustment.descriptor().order, 20);
    EXPECT_EQ(adjustment.kind(), core::AdjustmentKind::spatial);
}

} // namespace
} // namespace tavrin::effects
