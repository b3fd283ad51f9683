#include "Core/Model/FrameContent.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

namespace {

FrameContent frame(PixelRect rect)
{
    FrameContent c;
    c.rect = rect;
    return c;
}

FrameContent decodePayload(const std::string& payload)
{
    return OpaqueContent(FrameContent::typeID, 1, payload).decode<FrameContent>();
}

void expectTransform(const FrameTransform& t, FrameTransform expected)
{
    EXPECT_DOUBLE_EQ(t.a, expected.a);
    EXPECT_DOUBLE_EQ(t.b, expected.b);
    EXPECT_DOUBLE_EQ(t.c, expected.c);
    EXPECT_DOUBLE_EQ(t.d, expected.d);
    EXPECT_DOUBLE_EQ(t.tx, expected.tx);
    EXPECT_DOUBLE_EQ(t.ty, expected.ty);
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

// ------------------------------------------------------------ payload

TEST(FrameContent, PayloadWithOnlyRectDecodesToEmptyFrame)
{
    const FrameContent c = decodePayload(R"({"rect":{"x":1,"y":2,"width":3,"height":4},"unknown":5,"role":null})");
    EXPECT_EQ(c, frame({1, 2, 3, 4}));
    EXPECT_TRUE(c.aspectLocked);
    EXPECT_EQ(c.cornerRadius, 0);
    EXPECT_EQ(c.fit, FrameFitMode::fill);
    EXPECT_EQ(c.placement, FrameTransform::identity());
    EXPECT_FALSE(c.flippedH || c.flippedV || c.isFilled() || c.role);
}

TEST(FrameContent, EncodesSortedKeysWithoutAbsentFields)
{
    const OpaqueContent content = frame({1, 2, 3, 4}).content();
    EXPECT_EQ(content.typeID, "core.frame");
    EXPECT_EQ(content.version, 1);
    EXPECT_EQ(content.payload,
              R"({"aspectLocked":true,"cornerRadius":0,"fit":"fill","flippedH":false,"flippedV":false,)"
              R"("placement":{"a":1,"b":0,"c":0,"d":1,"tx":0,"ty":0},"rect":{"height":4,"width":3,"x":1,"y":2}})");
}

TEST(FrameContent, FullRecordRoundTrips)
{
    FrameContent c = frame({-5, 6, 70, 80});
    c.aspectLocked = false;
    c.cornerRadius = 2.5;
    c.fit = FrameFitMode::stretch;
    c.sourceID = SourceID::make();
    c.sourceName = "Beach.jpg";
    c.placement = {0.5, 0.25, -0.25, 0.5, 10.125, -3};
    c.flippedH = true;
    c.flippedV = true;
    c.placementGroup = QUuid::createUuid();
    c.exampleAsset = "portrait";
    c.role = "cover";
    c.aspectRatio = 1.5;
    const OpaqueContent content = c.content();
    EXPECT_EQ(content.decode<FrameContent>(), c);
    EXPECT_EQ(std::hash<FrameContent>{}(content.decode<FrameContent>()), std::hash<FrameContent>{}(c));
    EXPECT_LT(content.payload.find("\"aspectLocked\""), content.payload.find("\"aspectRatio\""));
    EXPECT_EQ(content.payload.rfind("\"sourceName\":\"Beach.jpg\"}"), content.payload.size() - 25);
    for (FrameFitMode mode : FrameFitModes::allCases) {
        c.fit = mode;
        EXPECT_EQ(c.content().decode<FrameContent>().fit, mode);
    }
}

TEST(FrameContent, MalformedPayloadsFailWhole)
{
    const std::string rect = R"("rect":{"x":0,"y":0,"width":1,"height":1})";
    const std::string cases[] = {
        R"({})",
        R"({"rect":null})",
        R"([])",
        R"({"rect":{"x":0,"y":0,"width":1}})",
        R"({"rect":{"x":0,"y":0,"width":1.5,"height":1}})",
        "{" + rect + R"(,"fit":"cover"})",
        "{" + rect + R"(,"fit":1})",
        "{" + rect + R"(,"placement":{"a":1,"b":0,"c":0,"d":1,"tx":0}})",
        "{" + rect + R"(,"placement":{"a":"1","b":0,"c":0,"d":1,"tx":0,"ty":0}})",
        "{" + rect + R"(,"cornerRadius":"3"})",
        "{" + rect + R"(,"aspectLocked":1})",
        "{" + rect + R"(,"sourceID":{"raw":"nope"}})",
        "{" + rect + R"(,"sourceID":"0F8FAD5B-D9CB-469F-A165-70867728950E"})",
        "{" + rect + R"(,"placementGroup":"nope"})",
        "{" + rect + R"(,"sourceName":7})",
        "{" + rect + R"(,"aspectRatio":true})",
        "{" + rect,
    };
    for (const std::string& payload : cases)
        EXPECT_THROW(decodePayload(payload), DecodingError) << payload;
}

TEST(FrameContent, EncodingNonFiniteNumbersFails)
{
    FrameContent c = frame({0, 0, 1, 1});
    c.cornerRadius = notANumber;
    EXPECT_THROW(c.content(), EncodingError);
    c.cornerRadius = 0;
    c.placement.tx = inf;
    EXPECT_THROW(c.content(), EncodingError);
    c.placement.tx = 0;
    c.aspectRatio = inf;
    EXPECT_THROW(c.content(), EncodingError);
}

TEST(FrameFitMode, RawValuesAndTitles)
{
    EXPECT_EQ(FrameFitModes::fromRawValue("none"), FrameFitMode::none);
    EXPECT_FALSE(FrameFitModes::fromRawValue("Fill"));
    EXPECT_EQ(FrameFitModes::rawValue(FrameFitMode::stretch), "stretch");
    EXPECT_EQ(FrameFitModes::title(FrameFitMode::none), "Actual size");
    EXPECT_EQ(FrameFitModes::title(FrameFitMode::fit), "Fit");
}

// ------------------------------------------------------------ sanitizing

TEST(FrameContent, SanitizedClampsGeometry)
{
    EXPECT_EQ(frame({5'000'000, -5'000'000, -5, 9'000'000}).sanitized().rect, (PixelRect{1'200'000, -1'200'000, 0, 2'400'000}));

    struct Case {
        double radius, expected;
    };
    for (Case c : {Case{notANumber, 0}, Case{inf, 0}, Case{-inf, 0}, Case{-3, 0}, Case{2e6, 1.2e6}, Case{12.5, 12.5}}) {
        FrameContent f = frame({});
        f.cornerRadius = c.radius;
        EXPECT_EQ(f.sanitized().cornerRadius, c.expected) << c.radius;
    }
}

TEST(FrameTransform, SanitizedRepairsNonFiniteAndSingular)
{
    expectTransform(FrameTransform(notANumber, 0, 0, 2, 3, 4).sanitized(), {1, 0, 0, 2, 3, 4});
    expectTransform(FrameTransform(2, notANumber, inf, 1, -inf, notANumber).sanitized(), {2, 0, 0, 1, 0, 0});
    expectTransform(FrameTransform(2, 0, 0, 0, 10, 10).sanitized(), {1, 0, 0, 1, 10, 10});
    expectTransform(FrameTransform(3e6, 0, 0, -3e6, 5e6, -5e6).sanitized(), {1.2e6, 0, 0, -1.2e6, 1.2e6, -1.2e6});
    // Tiny but invertible survives.
    expectTransform(FrameTransform(1e-5, 0, 0, 1e-5, 0, 0).sanitized(), {1e-5, 0, 0, 1e-5, 0, 0});
}

TEST(FrameContent, SanitizedCleansTextsAndRatio)
{
    FrameContent c = frame({0, 0, 10, 10});
    c.role = std::string(200, 'r');
    c.sourceName = "ab/cd:ef";
    c.exampleAsset = " \n ";
    c.aspectRatio = 10000;
    FrameContent s = c.sanitized();
    EXPECT_EQ(s.role, std::string(128, 'r'));
    EXPECT_EQ(s.sourceName, "abcdef");
    EXPECT_EQ(s.exampleAsset, "Image");
    EXPECT_EQ(s.aspectRatio, 10000);

    for (double bad : {0.00005, inf, notANumber, 10000.5, -1.0}) {
        c.aspectRatio = bad;
        EXPECT_FALSE(c.sanitized().aspectRatio) << bad;
    }
    c.aspectRatio = 0.0001;
    EXPECT_EQ(c.sanitized().aspectRatio, 0.0001);
    c.role.reset();
    c.sourceName.reset();
    EXPECT_FALSE(c.sanitized().role || c.sanitized().sourceName);
}

TEST(FrameContent, NominalAspect)
{
    FrameContent c = frame({0, 0, 300, 100});
    EXPECT_DOUBLE_EQ(c.nominalAspect(), 3);
    c.aspectRatio = 0.5;
    EXPECT_DOUBLE_EQ(c.nominalAspect(), 0.5);
    c.aspectRatio = notANumber;
    EXPECT_DOUBLE_EQ(c.nominalAspect(), 3);
    c.rect.height = 0;
    EXPECT_DOUBLE_EQ(c.nominalAspect(), 1);
}

TEST(FrameTransform, ZeroAndNegativeZeroHashAlike)
{
    const FrameTransform plus(1, 0, 0, 1, 0, 0), minus(1, -0.0, -0.0, 1, -0.0, 0);
    EXPECT_EQ(plus, minus);
    EXPECT_EQ(std::hash<FrameTransform>{}(plus), std::hash<FrameTransform>{}(minus));
}

// ------------------------------------------------------------ placement geometry

TEST(FrameContent, PlacementCentresImageByFitMode)
{
    const FrameContent c = frame({10, 20, 100, 100});
    const PixelSize image{200, 100};
    expectTransform(c.placementFor(image, FrameFitMode::fill), {1, 0, 0, 1, -40, 20});
    expectTransform(c.placementFor(image, FrameFitMode::fit), {0.5, 0, 0, 0.5, 10, 45});
    expectTransform(c.placementFor(image, FrameFitMode::stretch), {0.5, 0, 0, 1, 10, 20});
    expectTransform(c.placementFor(image, FrameFitMode::none), {1, 0, 0, 1, -40, 20});
    FrameContent fitted = c;
    fitted.fit = FrameFitMode::fit;
    expectTransform(fitted.placementFor(image), {0.5, 0, 0, 0.5, 10, 45});
    // An empty image counts as one pixel.
    expectTransform(c.placementFor({0, 0}, FrameFitMode::stretch), {100, 0, 0, 100, 10, 20});
}

TEST(FrameContent, FlipsMirrorWithinTheSameRectangle)
{
    FrameContent c = frame({10, 20, 100, 100});
    c.flippedH = true;
    const FrameTransform t = c.placementFor({200, 100}, FrameFitMode::fill);
    EXPECT_DOUBLE_EQ(t.apply(PointF{0, 0}).x, 160);
    EXPECT_DOUBLE_EQ(t.apply(PointF{200, 0}).x, -40);
    c.flippedH = false;
    c.flippedV = true;
    const FrameTransform v = c.placementFor({200, 100}, FrameFitMode::fill);
    EXPECT_DOUBLE_EQ(v.apply(PointF{0, 0}).y, 120);
    EXPECT_DOUBLE_EQ(v.apply(PointF{0, 100}).y, 20);
}

TEST(FrameContent, ImageRectAndGaps)
{
    FrameContent c = frame({0, 0, 100, 100});
    c.placement = {1, 0, 0, 1, -10, -10};
    EXPECT_EQ(c.imageRect({120, 120}), (RectF{-10, -10, 120, 120}));
    EXPECT_TRUE(c.imageRect({0, 0}).isEmpty());
    EXPECT_FALSE(c.leavesGap({120, 120}));  // overshoots on every side

    struct Case {
        double tx, width;
        bool gap;
    };
    for (Case k : {Case{0.01, 100, false}, Case{0.02, 100, true}, Case{0, 99.99, false}, Case{0, 99.98, true}}) {
        c.placement = {k.width / 100, 0, 0, 1, k.tx, 0};
        EXPECT_EQ(c.leavesGap({100, 100}), k.gap) << k.tx << " " << k.width;
    }
}

TEST(FrameContent, ScaledPlacementFollowsFrame)
{
    const PixelRect from{0, 0, 100, 100}, to{0, 0, 200, 100};
    // Axis-aligned: stretched with the frame.
    expectTransform(FrameContent::scaledPlacement({1, 0, 0, 1, 10, 5}, from, to, FrameFitMode::fit),
                    {2, 0, 0, 1, 20, 5});
    // Rotated: scaled uniformly about the centres.
    const FrameTransform rotated(0, 1, -1, 0, 50, 50);
    expectTransform(FrameContent::scaledPlacement(rotated, from, to, FrameFitMode::fill), {0, 2, -2, 0, 100, 50});
    expectTransform(FrameContent::scaledPlacement(rotated, from, to, FrameFitMode::fit), {0, 1, -1, 0, 100, 50});
    // Degenerate rectangles change nothing, not even by sanitizing.
    const FrameTransform wild(notANumber, 0, 0, 1, 0, 0);
    const FrameTransform same = FrameContent::scaledPlacement(wild, {0, 0, 0, 100}, to, FrameFitMode::fill);
    EXPECT_TRUE(std::isnan(same.a));
    expectTransform(FrameContent::scaledPlacement(rotated, from, {5, 5, 100, 0}, FrameFitMode::fill), rotated);
    // The result is sanitized.
    expectTransform(FrameContent::scaledPlacement({1, 0, 0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 2'400'000, 1},
                                                  FrameFitMode::fill),
                    {1.2e6, 0, 0, 1, 0, 0});
}

TEST(FrameTransform, FlipsAndConcatenation)
{
    const FrameTransform t(2, 0, 0, 3, 5, 7);
    EXPECT_DOUBLE_EQ(t.scale(), 2);
    EXPECT_DOUBLE_EQ(t.flippedHorizontally(10).apply(PointF{0, 0}).x, 25);
    EXPECT_DOUBLE_EQ(t.flippedVertically(10).apply(PointF{0, 0}).y, 37);
    // This transform first, then the given one.
    const PointF p = t.concatenating(AffineTransform::translation(1, 0)).concatenating(AffineTransform::scale(2, 2)).apply(PointF{1, 1});
    EXPECT_DOUBLE_EQ(p.x, 16);
    EXPECT_DOUBLE_EQ(p.y, 20);
    EXPECT_EQ(FrameTransform(t.cg()), t);
}
