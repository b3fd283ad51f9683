#include "Core/Extensibility/EffectTypes.h"

#include "Core/Model/CanvasInfo.h"

#include <gtest/gtest.h>

using namespace tavrin::core;

TEST(LevelGeometry, FilterContextRendersAtLevelScale)
{
    CanvasInfo canvas;
    canvas.size = {1000, 1001};
    const FilterRenderContext full = LevelGeometry::filterContext(canvas, 0, 42);
    EXPECT_EQ(full, FilterRenderContext(1, 42, RectF{0, 0, 1000, 1001}, AffineTransform{1, 0, 0, -1, 0, 1001}));

    const FilterRenderContext reduced = LevelGeometry::filterContext(canvas, 2, 7);
    EXPECT_EQ(reduced.scale, 0.25);
    EXPECT_EQ(reduced.seed, 7u);
    EXPECT_EQ(reduced.documentExtent, (RectF{0, 0.75, 250, 250.25}));
    // The document's top-left corner lands on the top-left of the level canvas.
    const PointF topLeft = reduced.documentToImage.apply(PointF{0, 0});
    EXPECT_DOUBLE_EQ(topLeft.x, 0);
    EXPECT_DOUBLE_EQ(topLeft.y, 251);
    const PointF inside = reduced.documentToImage.apply(PointF{8, 4});
    EXPECT_DOUBLE_EQ(inside.x, 2);
    EXPECT_DOUBLE_EQ(inside.y, 250);
}
