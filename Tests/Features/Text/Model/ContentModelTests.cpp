// The placement matrix, the packing and merging every content model shares,
// and the tile-aligned bitmap live edits draw into.
#include "Features/Text/Model/ContentMatrix.h"
#include "Features/Text/Model/RenderableContent.h"
#include "Features/Text/Model/TextLayerModel.h"

#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace tavrin;
using namespace tavrin::text;

TEST(ContentMatrix, ValidityNeedsFiniteCoefficientsAndADeterminantAboveOneBillionth)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ContentMatrix m;
        bool valid;
    };
    for (const Case& c : {Case{ContentMatrix::identity(), true}, Case{{1, 0, 0, 0, 0, 0}, false},
                          Case{{1, 0, 0, 1, inf, 0}, false}, Case{{1e-9, 0, 0, 1, 0, 0}, false},
                          Case{{-1e-9, 0, 0, 1, 0, 0}, false}, Case{{2e-9, 0, 0, 1, 0, 0}, true}})
        EXPECT_EQ(c.m.isValid(), c.valid) << c.m.a << " " << c.m.d << " " << c.m.tx;
}

TEST(ContentMatrix, LimitedClampsAndRepairsASingularMatrix)
{
    EXPECT_EQ(ContentMatrix(5'000'000, 0, 0, 1, 0, 0).limited(), ContentMatrix(1'200'000, 0, 0, 1, 0, 0));
    EXPECT_EQ(ContentMatrix(0, 0, 0, 0, 10, 20).limited(), ContentMatrix(1, 0, 0, 1, 10, 20));
    EXPECT_EQ(ContentMatrix(std::nan(""), 0, 0, 1, 0, 0).limited(), ContentMatrix::identity());
}

TEST(ContentMatrix, FollowedAndEditorDecomposition)
{
    const ContentMatrix moved = ContentMatrix::translation({10, 0}).followed(core::AffineTransform::scale(2, 2));
    EXPECT_EQ(moved.affine().apply(core::PointF{0, 0}), (core::PointF{20, 0}));

    const auto r = ContentMatrix(0, 3, -3, 0, 0, 0).editorDecomposition();
    EXPECT_NEAR(r.rotation, std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(r.scaleX, 3, 1e-12);
    EXPECT_NEAR(r.scaleY, 3, 1e-12);
    const auto zero = ContentMatrix(0, 0, 0, 0, 0, 0).editorDecomposition();
    EXPECT_EQ(std::tuple(zero.rotation, zero.scaleX, zero.scaleY), std::tuple(0.0, 1.0, 1.0));
}

TEST(ContentMatrix, EqualMatricesHashAlikeWithNegativeZero)
{
    std::hash<ContentMatrix> hash;
    EXPECT_EQ(ContentMatrix(1, 0, 0, 1, 0, 0), ContentMatrix(1, -0.0, 0, 1, 0, 0));
    EXPECT_EQ(hash(ContentMatrix(1, 0, 0, 1, 0, 0)), hash(ContentMatrix(1, -0.0, 0, 1, 0, 0)));
}

TEST(ContentRaster, ImageCoversWholeTilesAroundTheRegion)
{
    bool drew = false;
    const auto raster = ContentRaster::image({-10, 0, 20, 10}, QColorSpace(QColorSpace::SRgb), [&](QPainter& p) {
        drew = true;
        p.fillRect(QRectF(-100, -100, 1000, 1000), Qt::red);  // clipped to the region
    });
    ASSERT_TRUE(raster);
    EXPECT_TRUE(drew);
    EXPECT_EQ(raster->image.size(), QSize(512, 256));
    EXPECT_EQ(raster->origin, (core::TileCoord{-1, 0}));
    // Document (−10, 0) is bitmap (246, 0); the clip keeps only the region.
    EXPECT_EQ(raster->image.pixelColor(246, 0).alpha(), 255);
    EXPECT_EQ(raster->image.pixelColor(265, 9).alpha(), 255);
    EXPECT_EQ(raster->image.pixelColor(245, 0).alpha(), 0);
    EXPECT_EQ(raster->image.pixelColor(266, 0).alpha(), 0);
    EXPECT_EQ(raster->image.pixelColor(250, 10).alpha(), 0);
}

TEST(ContentRaster, RegionGrowsInkByAPixelAndClipsToTheCanvas)
{
    const core::CanvasInfo canvas({1000, 1000}, {}, 72);
    EXPECT_EQ(rasterRegion(core::RectF{10.2, 10.7, 5, 5}, canvas), (core::PixelRect{9, 9, 8, 8}));
    EXPECT_EQ(rasterRegion(core::RectF::null(), canvas), std::nullopt);
    EXPECT_EQ(rasterRegion(core::RectF{2000, 10, 5, 5}, canvas), std::nullopt);
    EXPECT_EQ(rasterRegion(core::RectF{-5, -5, 10, 10}, canvas), (core::PixelRect{0, 0, 6, 6}));
}

namespace {
TextLayerModel contentTestModel()
{
    TextLayerModel m;
    m.text = "Hello";
    return m;
}
} // namespace

TEST(RenderableContent, DecodeChecksTypeAndVersionFirst)
{
    const core::OpaqueContent stored = content(contentTestModel());
    EXPECT_EQ(stored.typeID, "text.layer");
    EXPECT_EQ(stored.version, 1);

    core::OpaqueContent shape = stored;
    shape.typeID = "text.shape";
    try {
        (void)decode<TextLayerModel>(shape);
        FAIL();
    } catch (const ContentModelError& e) {
        EXPECT_EQ(e, ContentModelError::wrongType("text.shape"));
        EXPECT_STREQ(e.what(), "The layer content “text.shape” cannot be read by the Text module.");
    }
    core::OpaqueContent newer = stored;
    newer.version = 2;
    try {
        (void)decode<TextLayerModel>(newer);
        FAIL();
    } catch (const ContentModelError& e) {
        EXPECT_EQ(e.kind(), ContentModelError::Kind::newerVersion);
        EXPECT_STREQ(e.what(), "This layer was created with a newer version of Tavrin (content version 2).");
    }
    core::OpaqueContent older = stored;
    older.version = 0;
    EXPECT_EQ(decode<TextLayerModel>(older), contentTestModel());
}

TEST(RenderableContent, RebasedKeepsTheChangesOfBothSides)
{
    const TextLayerModel base = contentTestModel();
    TextLayerModel mine = base;
    mine.color = {1, 0, 0, 1};
    TextLayerModel theirs = base;
    theirs.text = "Changed";
    const TextLayerModel merged = rebased(mine, base, theirs);
    EXPECT_EQ(merged.text, "Changed");
    EXPECT_EQ(merged.color, (core::RGBAColor{1, 0, 0, 1}));
}
