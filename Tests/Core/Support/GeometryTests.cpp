#include "Core/Support/Geometry.h"
#include "Core/Support/Json.h"

#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tavrin::core;

TEST(Geometry, TileCoordsOfRectangleAreRowMajorAndFloorNegative)
{
    std::vector<TileCoord> expected{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};
    EXPECT_EQ(PixelRect(-1, -1, 2, 2).tileCoords(), expected);
    EXPECT_EQ(PixelRect(0, 0, 256, 256).tileCoords(), (std::vector<TileCoord>{{0, 0}}));
    EXPECT_EQ(PixelRect(0, 0, 257, 256).tileCoords(), (std::vector<TileCoord>{{0, 0}, {1, 0}}));
    EXPECT_TRUE(PixelRect(0, 0, 0, 5).tileCoords().empty());
    EXPECT_EQ(TileCoord(-1, 0).rect(), PixelRect(-256, 0, 256, 256));
    EXPECT_EQ(floorDiv(-257, 256), -2);
    EXPECT_EQ(floorDiv(-256, 256), -1);
}

TEST(Geometry, IntersectionUnionAndInsetFollowTheirRules)
{
    EXPECT_FALSE(PixelRect(0, 0, 10, 10).intersection(PixelRect(10, 0, 5, 5)));
    EXPECT_EQ(*PixelRect(0, 0, 10, 10).intersection(PixelRect(-5, -5, 10, 10)), PixelRect(0, 0, 5, 5));
    EXPECT_EQ(PixelRect(0, 0, -1, 10).united(PixelRect(5, 5, -3, 10)), PixelRect(5, 5, -3, 10));
    EXPECT_EQ(PixelRect(0, 0, 10, 10).united(PixelRect(20, 5, 5, 10)), PixelRect(0, 0, 25, 15));
    EXPECT_EQ(PixelRect(0, 0, 10, 10).insetBy(6, 6), PixelRect(6, 6, -2, -2));
    EXPECT_TRUE(PixelRect(0, 0, 10, 10).contains(PixelRect(2, 2, 0, 0)));
    EXPECT_FALSE(PixelRect(0, 0, 10, 10).contains(PixelRect(20, 20, 0, 0)));
    EXPECT_FALSE(PixelRect(0, 0, 10, 10).contains(10, 5));
}

TEST(Geometry, ArithmeticSaturatesInsteadOfOverflowing)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(PixelRect(kMax - 10, 0, 50, 1).maxX(), kMax);
    EXPECT_EQ(PixelRect(kMin + 1, 0, 1, 1).offsetBy(-5, 0).x, kMin);
    EXPECT_EQ(PixelRect(0, 0, 10, 10).insetBy(kMin, 0).width, kMax);
    EXPECT_EQ(TileCoord::clamped(5000000000, -5000000000), TileCoord(2147483647, -2147483647 - 1));
}

TEST(Geometry, EnclosingRectangleGrowsToWholePixels)
{
    EXPECT_EQ(PixelRect::enclosing(RectF{0.5, 0.5, 1, 1}), PixelRect(0, 0, 2, 2));
    EXPECT_EQ(PixelRect::enclosing(RectF{2.2, 3.7, 0.2, 0.2}), PixelRect(2, 3, 1, 1));
    EXPECT_EQ(PixelRect::enclosing(RectF::null()), PixelRect());
    EXPECT_EQ(PixelRect::enclosing(RectF{0, 0, std::numeric_limits<double>::infinity(), 1}), PixelRect());
    EXPECT_EQ(PixelRect::enclosing(RectF{0, 0, 1e300, 1}).width, 281474976710656);
}

TEST(Geometry, TileOrderAndGrowth)
{
    EXPECT_LT(TileCoord(5, 0), TileCoord(0, 1));
    TileCoordSet one{{0, 0}};
    EXPECT_EQ(grown(one, 1).size(), 9u);
    EXPECT_TRUE(grown(one, 1).count({-1, 1}));
    EXPECT_EQ(grown(one, 0), one);
}

TEST(Geometry, LimitsAndResolution)
{
    EXPECT_EQ(DocumentLimits::sanitizedDPI(std::nan("")), 72);
    EXPECT_EQ(DocumentLimits::sanitizedDPI(0), 1);
    EXPECT_EQ(DocumentLimits::sanitizedDPI(2000000), 1000000);
    EXPECT_EQ(DocumentLimits::sanitizedDPI(300), 300);
    EXPECT_TRUE(DocumentLimits::isWithinLimits(RectF{-1200000, 0, 2400000, 10}));
    EXPECT_FALSE(DocumentLimits::isWithinLimits(RectF{-1200000.5, 0, 2400000, 10}));
    EXPECT_FALSE(DocumentLimits::isWithinLimits(RectF::infinite()));
    EXPECT_GT(DocumentLimits::maxTransformPixels(), 0);
}

TEST(Geometry, DocumentAndEngineSpacesFlipWithTheCanvasHeight)
{
    auto f = DocumentGeometry::documentToEngine(100);
    EXPECT_EQ(f.apply(PointF{10, 30}), (PointF{10, 70}));
    EXPECT_EQ(DocumentGeometry::engineRect(PixelRect(0, 10, 5, 20), 100), (RectF{0, 70, 5, 20}));
    EXPECT_EQ(DocumentGeometry::documentRect(RectF{0, 90, 5, -20}, 100), (RectF{0, 10, 5, 20}));
    // A downward move in the document is an upward move in engine space.
    auto t = DocumentGeometry::engineTransform(AffineTransform::translation(0, 10), 100);
    EXPECT_EQ(t.apply(PointF{0, 50}), (PointF{0, 40}));
}

TEST(Geometry, CodedFormsUseTheirKeysAndRefuseWrongShapes)
{
    Json j = PixelRect(1, 2, 3, 4);
    EXPECT_EQ(json::dump(j), R"({"height":4,"width":3,"x":1,"y":2})");
    EXPECT_EQ(j.get<PixelRect>(), PixelRect(1, 2, 3, 4));
    EXPECT_THROW(json::parse(R"({"x":1,"y":2,"width":3})").get<PixelRect>(), DecodingError);
    EXPECT_THROW(json::parse(R"({"x":1.5,"y":2,"width":3,"height":1})").get<PixelRect>(), DecodingError);
    EXPECT_THROW(json::parse(R"({"x":true,"y":2})").get<TileCoord>(), DecodingError);
    EXPECT_THROW(json::parse(R"({"x":3000000000,"y":2})").get<TileCoord>(), DecodingError);

    auto id = LayerID::make();
    Json ij = id;
    EXPECT_EQ(ij["raw"].get<std::string>(), id.description());
    EXPECT_EQ(id.description().size(), 36u);
    EXPECT_EQ(QString::fromStdString(id.description()), QString::fromStdString(id.description()).toUpper());
    EXPECT_EQ(ij.get<LayerID>(), id);
    EXPECT_THROW(json::parse(R"({"raw":"nonsense"})").get<LayerID>(), DecodingError);
    EXPECT_THROW(json::parse(R"({"raw":5})").get<TileID>(), DecodingError);
}

TEST(Geometry, UuidValueMatchesQtsTextOrderAndEquality)
{
    std::vector<QUuid> qt = {QUuid(), QUuid("{00000000-0000-0000-0000-000000000007}"),
                             QUuid("{FFFFFFFF-0000-0000-C000-000000000000}"),
                             QUuid("{00000001-0000-0000-E000-000000000000}")};
    for (int i = 0; i < 40; ++i) qt.push_back(QUuid::createUuid());
    for (const QUuid& a : qt) {
        const Uuid u = Uuid::fromQt(a);
        EXPECT_EQ(u.toQt(), a);
        EXPECT_EQ(uuidString(u), uuidString(a));
        EXPECT_EQ(Uuid::parse(uuidString(a)), u);
        for (const QUuid& b : qt) {
            EXPECT_EQ(u < Uuid::fromQt(b), a < b) << uuidString(a) << " " << uuidString(b);
            EXPECT_EQ(u == Uuid::fromQt(b), a == b);
        }
    }
    EXPECT_FALSE(Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950"));
    EXPECT_NE(LayerID::make(), LayerID::make());
    EXPECT_EQ(LayerID(qt[1]).raw, Uuid::fromQt(qt[1]));
}

TEST(Json, CanonicalNumbers)
{
    EXPECT_EQ(json::dump(json::number(0.6f)), "0.6");
    EXPECT_EQ(json::dump(json::number(13.0)), "13");
    EXPECT_EQ(json::dump(json::number(0.1)), "0.1");
    EXPECT_THROW(json::number(std::nan("")), EncodingError);
    EXPECT_THROW(json::number(std::numeric_limits<float>::infinity()), EncodingError);
}
