#include "Features/Effects/Styles/StyleRecords.h"

#include "Core/Extensibility/StoredParameters.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

core::OpaqueContent shadowContent(std::int64_t version, const std::string& payload)
{
    return {"effects.style.dropShadow", version, payload};
}

DropShadowParameters readShadow(const core::OpaqueContent& content)
{
    return core::StoredParameters::decode<DropShadowParameters>(content, StyleRecords::dropShadowVersion,
                                                                StyleRecords::migrateDropShadow);
}

TEST(StyleRecords, DefaultsEncodeAsStoredAndRoundTrip)
{
    EXPECT_EQ(core::json::dump(core::Json(DropShadowParameters{})),
              R"({"angle":120,"blendMode":"multiply","color":{"a":1,"b":0,"g":0,"r":0},"distance":5,)"
              R"("knocksOutLayer":true,"opacity":75,"size":5,"spread":0})");
    EXPECT_EQ(core::Json(DropShadowParameters{}).get<DropShadowParameters>(), DropShadowParameters{});
    EXPECT_EQ(core::Json(OuterGlowParameters{}).get<OuterGlowParameters>(), OuterGlowParameters{});
    EXPECT_EQ(core::Json(StrokeStyleParameters{}).get<StrokeStyleParameters>(), StrokeStyleParameters{});
    EXPECT_EQ(core::Json(ColorOverlayParameters{}).get<ColorOverlayParameters>(), ColorOverlayParameters{});
    StrokeStyleParameters diagonal;
    diagonal.position = "diagonal";
    diagonal.size = -4;
    diagonal.opacity = 250;
    EXPECT_EQ(core::Json(diagonal).get<StrokeStyleParameters>(), diagonal) << "stored values are kept as they are";
    ColorOverlayParameters clearer;
    clearer.color.a = 0.5f;
    EXPECT_NE(clearer, ColorOverlayParameters{}) << "alpha counts in equality";
}

TEST(StyleRecords, OlderDropShadowsAndGlowsMigrate)
{
    const std::string first = R"({"angle":30,"color":{"a":1,"b":0,"g":0,"r":0.5},"distance":7,)"
                              R"("knocksOutLayer":false,"opacity":40,"size":9,"spread":10})";
    const DropShadowParameters v1 = readShadow(shadowContent(1, first));
    EXPECT_TRUE(v1.knocksOutLayer) << "version 1 ignores a stored knock-out";
    EXPECT_EQ(v1.blendMode, core::LayerBlendMode::multiply);
    EXPECT_EQ(v1.angle, 30);
    EXPECT_EQ(v1.color.r, 0.5f);
    const DropShadowParameters v2 = readShadow(shadowContent(2, first));
    EXPECT_FALSE(v2.knocksOutLayer);
    EXPECT_EQ(v2.blendMode, core::LayerBlendMode::multiply);

    const auto glow = core::StoredParameters::decode<OuterGlowParameters>(
        {"effects.style.outerGlow", 1, R"({"color":{"a":1,"b":1,"g":1,"r":1},"opacity":20,"size":3,"spread":50})"},
        StyleRecords::outerGlowVersion, StyleRecords::migrateOuterGlow);
    EXPECT_EQ(glow.blendMode, core::LayerBlendMode::screen);
    EXPECT_EQ(glow.opacity, 20);
    EXPECT_EQ(glow.spread, 50);
}

TEST(StyleRecords, UnreadablePayloadsFailWithoutDefaults)
{
    const std::string current = core::json::dump(core::Json(DropShadowParameters{}));
    try {
        readShadow(shadowContent(4, current));
        FAIL() << "a newer version must not read";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The layer content has an unsupported version (4).");
    }
    core::Json noMode = core::Json(DropShadowParameters{});
    noMode.erase("blendMode");
    EXPECT_ANY_THROW(readShadow(shadowContent(3, core::json::dump(noMode))));
    core::Json badMode = core::Json(DropShadowParameters{});
    badMode["blendMode"] = "sparkle";
    EXPECT_ANY_THROW(readShadow(shadowContent(3, core::json::dump(badMode))));
    EXPECT_ANY_THROW(readShadow(shadowContent(1, "{not json")));
}

TEST(StyleRecords, DescriptorsAndStrokePositions)
{
    struct Case {
        const core::LayerEffectDescriptor& d;
        const char* id;
        std::int64_t order;
        core::LayerEffectPlacement placement;
        core::LayerBlendMode mode;
    };
    const Case cases[] = {
        {StyleRecords::outerGlowDescriptor(), "effects.style.outerGlow", 10, core::LayerEffectPlacement::below,
         core::LayerBlendMode::screen},
        {StyleRecords::dropShadowDescriptor(), "effects.style.dropShadow", 20, core::LayerEffectPlacement::below,
         core::LayerBlendMode::multiply},
        {StyleRecords::colorOverlayDescriptor(), "effects.style.colorOverlay", 10, core::LayerEffectPlacement::above,
         core::LayerBlendMode::normal},
        {StyleRecords::strokeDescriptor(), "effects.style.stroke", 20, core::LayerEffectPlacement::above,
         core::LayerBlendMode::normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.d.id, c.id);
        EXPECT_EQ(c.d.title.key(), c.id);
        EXPECT_EQ(c.d.order, c.order) << c.id;
        EXPECT_EQ(c.d.placement, c.placement) << c.id;
        EXPECT_EQ(c.d.defaultBlendMode, c.mode) << c.id;
    }
    EXPECT_EQ(strokePositionFromRawValue("center"), StrokePosition::center);
    EXPECT_EQ(strokePositionFromRawValue("diagonal"), std::nullopt);
    EXPECT_EQ(strokePositionFromRawValue("Outside"), std::nullopt);
    EXPECT_EQ(title(StrokePosition::inside).resolved(), "Inside");
}

} // namespace
} // namespace tavrin::effects
