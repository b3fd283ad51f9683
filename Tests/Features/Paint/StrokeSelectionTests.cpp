// Stroking the selection edge: where the band lies for each location and
// width, the canvas frame, the width bound, recording and replay.
#include "Features/Paint/Commands/StrokeSelectionCommands.h"

#include "FillCommandsTests.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin::paint {
namespace {

using core::RGBAColor;
using testing::FillRig;

/// Which of the columns `from` … `to` on row 50 are painted red (white is unpainted).
std::string strokedColumns(const FillRig& rig, std::int64_t from, std::int64_t to, std::int64_t row = 50)
{
    std::string s;
    for (std::int64_t x = from; x <= to; ++x) s += rig.pixel(x, row)[1] < 0.5f ? '#' : '.';
    return s;
}

void strokeRed(FillRig& rig, std::int64_t width, StrokeLocation location)
{
    core::runSync(StrokeSelectionCommands::stroke(rig.context, width, location, FillPaint::color(RGBAColor{1, 0, 0, 1}),
                                                  std::nullopt, core::LayerBlendMode::normal, 1.0f));
}

TEST(StrokeSelection, TheBandLiesInsideAcrossOrOutsideTheEdge)
{
    // The selection's left edge runs between columns 39 and 40; columns 36 … 44 shown.
    struct Case {
        std::int64_t width;
        StrokeLocation location;
        const char* columns;
    };
    const Case cases[] = {
        {1, StrokeLocation::center, "...#....."},
        {3, StrokeLocation::center, "..###...."},
        {4, StrokeLocation::center, "..####..."},
        {0, StrokeLocation::center, "...#....."},
        {-7, StrokeLocation::center, "...#....."},
        {2, StrokeLocation::inside, "....##..."},
        {2, StrokeLocation::outside, "..##....."},
    };
    for (const Case& c : cases) {
        FillRig rig;
        rig.select({40, 20, 60, 60});
        strokeRed(rig, c.width, c.location);
        EXPECT_EQ(strokedColumns(rig, 36, 44), c.columns) << "width " << c.width << " location " << int(c.location);
    }
}

TEST(StrokeSelection, OutsideCornersAreSquareAndTheEntryIsRecorded)
{
    FillRig rig;
    rig.select({40, 20, 60, 60});
    strokeRed(rig, 2, StrokeLocation::outside);
    EXPECT_LT(rig.pixel(38, 18)[1], 0.5f);
    EXPECT_EQ(rig.lastEntry().title, "Stroke");
    EXPECT_EQ(rig.lastEntry().symbol, "squareshape.dashed.squareshape");
    ASSERT_TRUE(rig.lastEntry().command);
    EXPECT_EQ(rig.lastEntry().command->commandID, "paint.strokeSelection");
    const core::Json j = core::json::parse(rig.lastEntry().command->parameters->payload);
    EXPECT_EQ(j.at("width"), 2);
    EXPECT_EQ(j.at("location"), "outside");
    EXPECT_EQ(j.at("blendMode"), "normal");
    EXPECT_FALSE(j.contains("source"));
    EXPECT_FALSE(j.contains("pattern"));
}

TEST(StrokeSelection, SelectAllGivesAFrameInsideAndNothingOutside)
{
    auto selectAll = [](FillRig& rig) {
        core::DocumentEditing::Body body = [](core::DocumentState& s, core::EditContext&) -> core::Task<void> {
            s.selection = core::Selection(core::TileGrid::mask(1), core::PixelRect(0, 0, 200, 100));
            co_return;
        };
        core::runSync(rig.session->perform(core::LocalizedString("Core", "t", "All"), std::nullopt,
                                           core::HistoryKind::selection, 0, nullptr, body));
    };
    FillRig inside;
    selectAll(inside);
    strokeRed(inside, 2, StrokeLocation::inside);
    EXPECT_EQ(strokedColumns(inside, 0, 3), "##..");
    EXPECT_EQ(strokedColumns(inside, 196, 199), "..##");
    EXPECT_EQ(strokedColumns(inside, 50, 50, 0), "#");
    EXPECT_EQ(strokedColumns(inside, 50, 50, 2), ".");

    FillRig outside;
    selectAll(outside);
    const core::TileGrid before = *outside.state().pixels.at(outside.layer).color;
    EXPECT_NO_THROW(strokeRed(outside, 5, StrokeLocation::outside));
    EXPECT_TRUE(outside.state().pixels.at(outside.layer).color->changedTiles(before).empty());
}

TEST(StrokeSelection, AHugeRecordedWidthIsBoundedAndGivesTheSameBand)
{
    EXPECT_EQ(StrokeSelectionCommands::effectiveWidth(1'000'000'000, core::CanvasInfo({200, 100}, {}, 72),
                                                      core::TileGrid::mask(0)),
              402);
    EXPECT_EQ(StrokeSelectionCommands::effectiveWidth(7, core::CanvasInfo({200, 100}, {}, 72), core::TileGrid::mask(0)), 7);

    FillRig huge, bounded;
    huge.select({40, 20, 60, 60});
    bounded.select({40, 20, 60, 60});
    const auto started = std::chrono::steady_clock::now();
    strokeRed(huge, 1'000'000'000, StrokeLocation::outside);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    strokeRed(bounded, 402, StrokeLocation::outside);
    for (std::int64_t y : {0, 50, 99})
        EXPECT_EQ(strokedColumns(huge, 0, 199, y), strokedColumns(bounded, 0, 199, y)) << y;
    EXPECT_EQ(strokedColumns(huge, 0, 3), "####");
}

TEST(StrokeSelection, ReplayNeedsASelectionAndTakesThePlayersColourForASource)
{
    FillRig player;
    const core::Json record{{"width", 1},
                            {"location", "center"},
                            {"color", core::Json{{"r", 1}, {"g", 0}, {"b", 0}, {"a", 1}}},
                            {"blendMode", "normal"},
                            {"opacity", 1}};
    auto step = [](const core::Json& parameters) {
        return core::RecordedCommand("paint.strokeSelection",
                                     core::OpaqueContent("paint.strokeSelection", 1, core::json::dump(parameters)),
                                     core::RecordedTarget::activeLayer());
    };
    try {
        testing::replayOn(player.state(), step(record), player.registry, &player.colors);
        FAIL() << "a stroke without a selection must fail";
    } catch (const core::EditError& e) {
        EXPECT_EQ(e.message(), "Not supported: Stroke needs a selection.");
    }
    EXPECT_FALSE(player.enabled("paint.strokeSelection"));

    player.select({40, 20, 60, 60});
    EXPECT_TRUE(player.enabled("paint.strokeSelection"));
    core::Json sourced = record;
    sourced["source"] = "foreground";
    player.colors.setForeground(RGBAColor{0, 0, 1, 1});
    const core::DocumentState played = testing::replayOn(player.state(), step(sourced), player.registry, &player.colors);
    const core::Float4 p = played.pixels.at(player.layer).color->pixel(39, 50);
    EXPECT_NEAR(p[2], 1, 2e-3f);
    EXPECT_NEAR(p[0], 0, 2e-3f);

    for (const char* broken : {"opacity", "location"}) {
        core::Json bad = record;
        if (std::string(broken) == "location")
            bad["location"] = "middle";
        else
            bad.erase(broken);
        EXPECT_THROW(testing::replayOn(player.state(), step(bad), player.registry, &player.colors),
                     core::DecodingError)
            << broken;
    }
}

} // namespace
} // namespace tavrin::paint
