#include "Features/Effects/Adjustments/ToneAdjustments.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

float greyThrough(const BrightnessContrastAdjustment& type, const BrightnessContrastParameters& p, float v)
{
    const core::Image pixel = core::Image::fromPixels({v, v, v, 1}, core::PixelRect(0, 0, 1, 1));
    return type.apply(pixel, p, core::FilterRenderContext()).render(core::PixelRect(0, 0, 1, 1))[0];
}

TEST(PointwiseEffect, RecordsWithoutAnEncodingNeverShareACachedTable)
{
    // Neither record can be encoded (JSON has no NaN or infinity): a cache
    // keyed by an empty payload would draw the second with the first's table.
    const BrightnessContrastAdjustment type;
    const std::string tag = "curves:" + type.descriptor().id;
    const float darkened = greyThrough(type, {NAN, 0}, 0.25f);
    EXPECT_EQ(darkened, 0) << "a NaN transfer is made safe as 0";
    const float contrasted = greyThrough(type, {0, INFINITY}, 0.25f);
    EXPECT_NEAR(contrasted, 0.0627f, 1e-3f) << "infinite contrast acts as 100";
    EXPECT_FALSE(ColorCube::isCached({tag, "", ColorCube::curveSamples}));
}

TEST(PointwiseEffect, EncodableRecordsAreCachedUnderTheirSortedJSON)
{
    const BrightnessContrastAdjustment type;
    const float once = greyThrough(type, {12.5, 30}, 0.4f);
    EXPECT_TRUE(ColorCube::isCached(
        {"curves:effects.brightnessContrast", R"({"brightness":12.5,"contrast":30})", ColorCube::curveSamples}));
    EXPECT_EQ(greyThrough(type, {12.5, 30}, 0.4f), once);
    EXPECT_NEAR(once, type.transfer({12.5, 30})({0.4f, 0.4f, 0.4f})[0], 1e-4f);
    EXPECT_EQ(type.kind(), core::AdjustmentKind::pointwise);
    EXPECT_EQ(type.margin({500, 0}, 2), 0);
    EXPECT_EQ(type.currentVersion(), 1);
    // An older stored version is read as the current record.
    EXPECT_EQ(type.migrate(R"({"brightness":3,"contrast":4})", 0), (BrightnessContrastParameters{3, 4}));
}

} // namespace
} // namespace tavrin::effects
