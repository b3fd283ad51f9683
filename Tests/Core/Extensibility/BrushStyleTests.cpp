#include "Core/Extensibility/BrushStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

TEST(BrushTip, ClampedDiameter)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> cases[] = {{0, 1}, {-3, 1}, {std::nanf(""), 1}, {inf, 1}, {5000.5f, 5000},
                                             {1e9f, 5000}, {1, 1}, {2.5f, 2.5f}};
    for (const auto& [in, out] : cases) EXPECT_EQ(BrushTip::clampedDiameter(in), out) << in;
}

TEST(BrushTip, CodedFormAndMaskIdentity)
{
    BrushTip tip{30, 0.8f, 1, 0, 0.1f, nullptr, BrushDynamics::none()};
    const Json coded = tip;
    EXPECT_FALSE(coded.contains("mask"));
    EXPECT_EQ(coded.get<BrushTip>(), tip);
    Json withNull = coded;
    withNull["mask"] = nullptr;
    EXPECT_EQ(withNull.get<BrushTip>(), tip);

    const std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    auto a = BrushTipMask::make(id, 2, 1, {0, 255});
    auto b = BrushTipMask::make(id, 2, 1, {9, 9});
    auto c = BrushTipMask::make("", 2, 1, {0, 255});
    ASSERT_TRUE(a && b && c);
    BrushTip withA = tip, withB = tip, withC = tip;
    withA.mask = a;
    withB.mask = b;
    withC.mask = c;
    EXPECT_EQ(withA, withB);
    EXPECT_NE(withA, withC);
    EXPECT_NE(withA, tip);
    const BrushTip decoded = Json(withA).get<BrushTip>();
    EXPECT_EQ(decoded, withA);
    EXPECT_EQ(decoded.mask->coverage(), a->coverage());

    EXPECT_FALSE(BrushTipMask::make(id, 3, 1, {0, 255}));
    EXPECT_FALSE(BrushTipMask::make(id, 0, 0, {}));
    Json lying = Json(*a);
    lying["width"] = 2048;
    lying["height"] = 2048;  // a small array claiming a huge mask
    EXPECT_THROW(brushTipMaskFromJson(lying), DecodingError);
}

TEST(BrushDynamics, ClampsAndReadsLeniently)
{
    const BrushDynamics d(-0.5f, std::nanf(""), std::numeric_limits<float>::infinity(), false, 0, 0.25f, 40, false, 0,
                          0, 0);
    EXPECT_EQ(d.sizeJitter, 0);
    EXPECT_EQ(d.minSizeFactor, 0.1f);
    EXPECT_EQ(d.angleJitter, 0);
    EXPECT_EQ(d.scatter, 16);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(Json::object().get<BrushDynamics>(), BrushDynamics::none());
    const Json odd = {{"count", "7"}, {"scatter", 2}};
    const auto read = odd.get<BrushDynamics>();
    EXPECT_EQ(read.count, 1);
    EXPECT_EQ(read.scatter, 2);
    EXPECT_EQ(Json({{"count", 40}}).get<BrushDynamics>().count, 16);
    EXPECT_THROW(Json::array().get<BrushDynamics>(), DecodingError);
    EXPECT_EQ(Json(BrushDynamics::none()).get<BrushDynamics>(), BrushDynamics::none());
}

TEST(StrokeRecords, ModesTargetsAndStyles)
{
    EXPECT_EQ(Json(StrokeMode::behind), "behind");
    EXPECT_EQ(Json("erase").get<StrokeMode>(), StrokeMode::erase);
    for (const char* text : {"Paint", "smudge", ""}) EXPECT_THROW(Json(text).get<StrokeMode>(), DecodingError) << text;
    EXPECT_THROW(Json(1).get<StrokeMode>(), DecodingError);

    const LayerID layer = LayerID::make();
    EXPECT_NE(StrokeTarget::layerPixels(layer), StrokeTarget::layerMask(layer));
    EXPECT_EQ(StrokeTarget::selection(), StrokeTarget::selection());
    EXPECT_EQ(std::hash<StrokeTarget>()(StrokeTarget::layerMask(layer)),
              std::hash<StrokeTarget>()(StrokeTarget::layerMask(layer)));

    BrushStrokeStyle style;
    style.opacity = 2;
    style.smoothing = 1;
    EXPECT_EQ(style.opacity, 2);
    EXPECT_EQ(style.smoothing, 1);
}
