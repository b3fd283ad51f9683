// Shape layers: geometry, ink, stored form and the content handler, drawn
// through the shared content rasterization.
#include "Features/Text/Handlers/ShapeLayerHandler.h"
#include "Features/Text/Model/ShapeLayerModel.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::text;

namespace {
ShapeLayerModel filledRectangle()
{
    ShapeLayerModel m;
    m.kind = ShapeLayerModel::Kind::rectangle;
    m.width = 100;
    m.height = 50;
    m.fill = core::RGBAColor{1, 0, 0, 1};
    m.transform = ContentMatrix::translation({10, 10});
    return m;
}
} // namespace

TEST(ShapeLayerModel, InkBoundsGrowByHalfTheStrokeAndTwoPixels)
{
    ShapeLayerModel m = filledRectangle();
    EXPECT_EQ(m.inkBounds(), (core::RectF{8, 8, 104, 54}));
    m.stroke = core::RGBAColor{0, 0, 0, 1};
    m.strokeWidth = 6;
    EXPECT_EQ(m.inkBounds(), (core::RectF{5, 5, 110, 60}));
    // Neither fill nor a visible stroke: nothing.
    m.fill.reset();
    m.strokeWidth = 0;
    EXPECT_TRUE(m.isEmpty());
    EXPECT_TRUE(m.inkBounds().isNull());
}

TEST(ShapeLayerModel, GeometryEdgeCases)
{
    ShapeLayerModel m = filledRectangle();
    m.transform = ContentMatrix::identity();
    m.width = 100;
    m.height = 40;
    m.cornerRadius = 500;
    // Radius limited to 20: (4, 4) lies 22.6 from the corner's centre (20, 20),
    // outside; a smaller radius would take it in, a larger one would cut (6, 6).
    EXPECT_FALSE(m.localPath().contains(QPointF(4, 4)));
    EXPECT_TRUE(m.localPath().contains(QPointF(6.5, 6.5)));
    EXPECT_TRUE(m.localPath().contains(QPointF(50, 1)));
    m.cornerRadius = 0;
    m.width = -100;
    m.height = 50;
    EXPECT_EQ(m.localPath().boundingRect(), QRectF(-100, 0, 100, 50));

    ShapeLayerModel line;
    line.kind = ShapeLayerModel::Kind::line;
    line.fill = core::RGBAColor{1, 0, 0, 1};
    line.width = 100;
    EXPECT_TRUE(line.isEmpty());  // a line never fills
    line.stroke = core::RGBAColor{0, 0, 0, 1};
    line.strokeWidth = 2;
    EXPECT_FALSE(line.isEmpty());
    line.width = 0;
    EXPECT_TRUE(line.isEmpty());
}

TEST(ShapeLayerModel, SanitizedAndTransformed)
{
    ShapeLayerModel m = filledRectangle();
    m.width = 5'000'000;
    m.height = std::nan("");
    m.strokeWidth = -3;
    m.cornerRadius = 20'000;
    const ShapeLayerModel s = m.sanitized();
    EXPECT_EQ(std::tuple(s.width, s.height, s.strokeWidth, s.cornerRadius), std::tuple(1.2e6, 0.0, 0.0, 1e4));
    EXPECT_EQ(filledRectangle().transformed(core::AffineTransform::scale(0, 0)), std::nullopt);
    EXPECT_EQ(filledRectangle().transformed(core::AffineTransform::translation(5, 0))->transform.tx, 15);
}

TEST(ShapeLayerHandler, MigrateRefusesNewerAndRewritesOlderUnchanged)
{
    const ShapeLayerHandler& handler = *ShapeLayerHandler::shared();
    core::OpaqueContent stored = content(filledRectangle());
    stored.version = 2;
    try {
        (void)handler.migrate(stored);
        FAIL();
    } catch (const core::ContentError& e) {
        EXPECT_EQ(e, core::ContentError::unsupportedVersion(2));
        EXPECT_STREQ(e.what(), "The layer content has an unsupported version (2).");
    }
    stored.version = 0;
    const core::OpaqueContent migrated = handler.migrate(stored);
    EXPECT_EQ(migrated.version, 1);
    EXPECT_EQ(decode<ShapeLayerModel>(migrated), filledRectangle());
}

TEST(ShapeLayerHandler, SummariesNameKindAndSize)
{
    const ShapeLayerHandler& handler = *ShapeLayerHandler::shared();
    ShapeLayerModel line;
    line.kind = ShapeLayerModel::Kind::line;
    line.width = 100;
    line.stroke = core::RGBAColor{0, 0, 0, 1};
    line.strokeWidth = 3;
    EXPECT_EQ(handler.accessibilitySummary(content(line)), "Shape layer: Line, 100 × 0 px");
    EXPECT_EQ(handler.accessibilitySummary(content(filledRectangle())), "Shape layer: Rectangle, 100 × 50 px");
    core::Json j = core::json::parse(content(line).payload);
    j.erase("antiAlias");
    EXPECT_EQ(handler.accessibilitySummary(core::OpaqueContent("text.shape", 1, j.dump())), "Shape layer (unreadable)");
    EXPECT_EQ(handler.transformed(core::OpaqueContent("text.shape", 1, j.dump()), {}), std::nullopt);
    EXPECT_TRUE(handler.canRender(content(line)));
    EXPECT_EQ(handler.status(content(line)), std::nullopt);
}

TEST(ShapeLayerHandler, RasterizeDrawsOnlyTheShapeOnTheCanvas)
{
    using namespace tavrin::core::tests;
    const core::DocumentState state = document({200, 100});
    RecordingContext ctx(state);
    const core::TileGrid grid =
        core::runSync(ShapeLayerHandler::shared()->rasterize(content(filledRectangle()), state.canvas, *ctx));
    expectPixel(grid.pixel(50, 30), {1, 0, 0, 1});
    EXPECT_EQ(grid.pixel(5, 5)[3], 0.0f);
    EXPECT_EQ(grid.pixel(150, 30)[3], 0.0f);

    ShapeLayerModel away = filledRectangle();
    away.transform = ContentMatrix::translation({5000, 0});
    RecordingContext second(state);
    const core::TileGrid empty =
        core::runSync(ShapeLayerHandler::shared()->rasterize(content(away), state.canvas, *second));
    EXPECT_TRUE(empty.tiles().empty());
}
