// The colour range values: their tolerant stored options, strict recorded
// parameters, the move between document pixels and canvas fractions, and the
// description the colour engine matches against.
#include "Features/Selection/Model/ColorRangeModel.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"
#include "Core/Support/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::selection {
namespace {

TEST(ColorRangeModel, StoredOptionsDecodeTolerantly)
{
    struct Case {
        const char* json;
        ColorRangeOptions expected;
    };
    ColorRangeOptions red;
    red.preview = ColorRangePreviewStyle::redMask;
    red.mode = SelectionModeOption::subtract;
    red.tolerance = 12;
    const Case cases[] = {
        {"{}", ColorRangeOptions{}},
        {R"({"tolerance":null,"preview":"sepia","mode":"replace"})", ColorRangeOptions{}},
        {R"({"preview":"redMask","mode":"subtract","tolerance":12})", red},
    };
    for (const Case& c : cases) EXPECT_EQ(core::json::parse(c.json).get<ColorRangeOptions>(), c.expected) << c.json;
    for (const char* bad : {R"({"tolerance":"40"})", R"({"invert":1})", R"({"range":"all"})", "[]"})
        EXPECT_THROW(core::json::parse(bad).get<ColorRangeOptions>(), core::DecodingError) << bad;
}

TEST(ColorRangeModel, CleanedOptionsKeepToleranceAndRangeUsable)
{
    struct Case {
        std::int64_t tolerance;
        double range;
        std::int64_t cleanTolerance;
        double cleanRange;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{300, 0.5, 255, 1}, {-5, nan, 0, 100}, {40, inf, 40, 100}, {40, 250, 40, 100},
                          {7, 33.5, 7, 33.5}};
    for (const Case& c : cases) {
        ColorRangeOptions o;
        o.tolerance = c.tolerance;
        o.range = c.range;
        o.invert = true;
        const ColorRangeOptions cleaned = o.cleaned();
        EXPECT_EQ(cleaned.tolerance, c.cleanTolerance) << c.range;
        EXPECT_EQ(cleaned.range, c.cleanRange) << c.range;
        EXPECT_TRUE(cleaned.invert);
    }
}

TEST(ColorRangeModel, EncodedOptionsAndParametersAreStable)
{
    ColorRangeParameters p;
    p.samples = {{QUuid("{6f1c2b9e-8c1d-4f4e-9a55-0d5b8f0e2a11}"), {1, 0.5f, 0, 1}, {0.5, 0.25}}};
    const std::string text = core::json::dump(core::Json(p));
    EXPECT_EQ(text, R"({"exclusions":[],"options":{"invert":false,"localized":false,"mode":"new","preview":"grayscale",)"
                    R"("range":100,"tolerance":40},"samples":[{"color":[1,0.5,0,1],)"
                    R"("id":"6F1C2B9E-8C1D-4F4E-9A55-0D5B8F0E2A11","point":[0.5,0.25]}]})");
    EXPECT_EQ(core::json::parse(text).get<ColorRangeParameters>(), p);
    EXPECT_THROW(core::json::parse(R"({"options":{},"samples":[]})").get<ColorRangeParameters>(), core::DecodingError);
}

TEST(ColorRangeModel, PointsMoveBetweenPixelsAndFractions)
{
    ColorRangeParameters p;
    p.samples = {{QUuid::createUuid(), {}, {100, 50}}};
    p.exclusions = {{QUuid::createUuid(), {}, {20, 10}}};
    const ColorRangeParameters relative = p.relative({200, 100});
    EXPECT_EQ(relative.samples[0].point, (core::PointF{0.5, 0.5}));
    EXPECT_EQ(relative.exclusions[0].point, (core::PointF{0.1, 0.1}));
    EXPECT_EQ(relative.absolute({400, 200}).samples[0].point, (core::PointF{200, 100}));
    // A side below 2 counts as 1 both ways.
    EXPECT_EQ(p.relative({1, 100}).samples[0].point, (core::PointF{100, 0.5}));
    EXPECT_EQ(p.absolute({0, 2}).samples[0].point, (core::PointF{100, 100}));
}

TEST(ColorRangeModel, MaskSpecClampsToleranceAndRange)
{
    struct Case {
        std::int64_t tolerance;
        bool localized;
        double range;
        core::PixelSize canvas;
        double scale;
        std::int64_t expectedTolerance;
        std::optional<double> expectedRadius;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {-5, false, 10, {3000, 4000}, 1, 0, std::nullopt},
        {300, false, 10, {3000, 4000}, 1, 255, std::nullopt},
        {40, true, 10, {3000, 4000}, 0.096, 40, 48},
        {40, true, 1, {10, 10}, 0.5, 40, 1},
        {40, true, 0.5, {3000, 4000}, 1, 40, 50},
        {40, true, 250, {3000, 4000}, 1, 40, 5000},
        {40, true, nan, {3000, 4000}, 1, 40, 5000},
        {40, true, 0, {3000, 4000}, 1, 40, 50},
        {40, true, std::numeric_limits<double>::infinity(), {3000, 4000}, 1, 40, 5000},
        {40, false, 250, {3000, 4000}, 1, 40, std::nullopt},
    };
    for (const Case& c : cases) {
        ColorRangeParameters p;
        p.options.tolerance = c.tolerance;
        p.options.localized = c.localized;
        p.options.range = c.range;
        p.samples = {{QUuid::createUuid(), {0.2f, 0.4f, 0.6f, 1}, {100, 200}}};
        p.exclusions = {{QUuid::createUuid(), {1, 1, 1, 1}, {7, 7}}};
        const ColorMaskSpec spec = p.maskSpec(c.scale, c.canvas);
        EXPECT_EQ(spec.tolerance, c.expectedTolerance);
        ASSERT_EQ(spec.radius.has_value(), c.expectedRadius.has_value()) << c.range;
        if (c.expectedRadius) {
            EXPECT_NEAR(*spec.radius, *c.expectedRadius, 1e-9) << c.range;
        }
        EXPECT_EQ(spec.points, (std::vector<core::PointF>{{100 * c.scale, 200 * c.scale}})); // exclusions never
        EXPECT_EQ(spec.excludedColors.size(), 1u);
    }
}

TEST(ColorRangeModel, TheSettingStartsWithTheDefaults)
{
    auto defaults = core::UserDefaults::temporary();
    core::SettingsStore settings(*defaults);
    const ColorRangeOptions o = settings.get(SelectionSettings::colorRange);
    EXPECT_EQ(SelectionSettings::colorRange.name, "qv.selection.colorRange");
    EXPECT_EQ(o.tolerance, 40);
    EXPECT_FALSE(o.invert);
    EXPECT_FALSE(o.localized);
    EXPECT_EQ(o.range, 100);
    EXPECT_EQ(o.preview, ColorRangePreviewStyle::grayscale);
    EXPECT_EQ(o.mode, SelectionModeOption::newSelection);
}

} // namespace
} // namespace tavrin::selection
