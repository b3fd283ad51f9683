// Fill with Foreground or Background Color and Delete: registration, what a
// run changes and records, the transparency lock and masks, enabling, and
// the replay of recorded steps, patterns included.
#include "Features/Paint/Commands/FillCommands.h"

#include "FillCommandsTests.h"

#include "Core/Support/Json.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tavrin::paint {
namespace {

using core::RGBAColor;
using testing::FillRig;

void expectFillPixel(core::Float4 p, core::Float4 expected, const char* where)
{
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], expected[c], 2e-3f) << where << " channel " << c;
}

core::RecordedCommand recordedFill(const std::string& id, const core::Json& parameters)
{
    return core::RecordedCommand(id, core::OpaqueContent(id, 1, core::json::dump(parameters)),
                                 core::RecordedTarget::activeLayer());
}

TEST(FillCommands, RegistersFourCommandsWithTheirShortcutsAndPlacements)
{
    core::FeatureRegistry registry;
    PaintPackage::registerIn(registry);
    struct Case {
        const char* id;
        const char* title;
        std::string key;
        core::ModifierFlags modifiers;
    };
    const Case cases[] = {
        {"paint.fillDialog", "Fill…", core::ShortcutKey::Special::function(5), core::Modifier::shift},
        {"paint.fillForeground", "Fill with Foreground Color", core::ShortcutKey::Special::backspace,
         core::Modifier::option},
        {"paint.fillBackground", "Fill with Background Color", core::ShortcutKey::Special::backspace,
         core::Modifier::command},
        {"paint.clear", "Delete", core::ShortcutKey::Special::backspace, 0},
    };
    for (const Case& c : cases) {
        const core::CommandDescriptor* d = registry.command(c.id);
        ASSERT_TRUE(d) << c.id;
        EXPECT_EQ(d->title.resolved(), c.title);
        ASSERT_TRUE(d->shortcut) << c.id;
        EXPECT_EQ(d->shortcut->key, c.key) << c.id;
        EXPECT_EQ(d->shortcut->modifiers, c.modifiers) << c.id;
        EXPECT_TRUE(d->isRecordable()) << c.id;
    }
    std::vector<std::tuple<std::string, std::string, std::int64_t>> placements;
    for (const core::MenuItemPlacement& p : registry.placements())
        if (p.commandID.rfind("paint.", 0) == 0) placements.emplace_back(p.commandID, p.section.rawValue, p.order);
    const std::vector<std::tuple<std::string, std::string, std::int64_t>> expected{
        {"paint.clear", "edit#clipboard", 50},
        {"paint.fillDialog", "edit#fill", 10},
        {"paint.fillForeground", "edit#fill", 20},
        {"paint.fillBackground", "edit#fill", 30},
        {"paint.fillDialog", "context.canvas.selection#main", 70},
        {"paint.strokeSelection", "edit#fill", 40},
        {"paint.strokeSelection", "context.canvas.selection#main", 75},
        {"paint.definePattern", "edit#fill", 50},
        {"paint.importPhotoshopPresets", "paint.psImport#main", 10},
        {"paint.importPhotoshopFolder", "paint.psImport#main", 20},
    };
    EXPECT_EQ(placements, expected);
}

TEST(FillCommands, FillWithForegroundFillsTheCanvasAndRecordsExactlyColourModeAndOpacity)
{
    FillRig rig;
    rig.colors.setForeground(RGBAColor{0.2f, 0.4f, 0.6f, 1});
    rig.run("paint.fillForeground");
    expectFillPixel(rig.pixel(0, 0), {0.2f, 0.4f, 0.6f, 1}, "top left");
    expectFillPixel(rig.pixel(199, 99), {0.2f, 0.4f, 0.6f, 1}, "bottom right");
    EXPECT_EQ(rig.lastEntry().title, "Fill");
    EXPECT_EQ(rig.lastEntry().symbol, "drop.fill");
    ASSERT_TRUE(rig.lastEntry().command);
    const core::RecordedCommand& recorded = *rig.lastEntry().command;
    EXPECT_EQ(recorded.commandID, "paint.fillForeground");
    ASSERT_TRUE(recorded.parameters);
    EXPECT_EQ(recorded.parameters->version, 1);
    const core::Json j = core::json::parse(recorded.parameters->payload);
    EXPECT_EQ(j.size(), 3u) << j.dump();
    EXPECT_EQ(j.at("blendMode"), "normal");
    EXPECT_EQ(j.at("opacity"), 1);
    EXPECT_FLOAT_EQ(j.at("color").at("g").get<float>(), 0.4f);

    rig.colors.setBackground(RGBAColor{1, 0, 0, 1});
    rig.run("paint.fillBackground");
    expectFillPixel(rig.pixel(50, 50), {1, 0, 0, 1}, "background fill");
    EXPECT_EQ(rig.lastEntry().command->commandID, "paint.fillBackground");
}

TEST(FillCommands, ReplayUsesTheRecordedColourUnlessASourceNamesThePlayers)
{
    FillRig rig;
    rig.colors.setForeground(RGBAColor{0, 0, 1, 1});
    rig.run("paint.fillForeground");
    const core::RecordedCommand recorded = *rig.lastEntry().command;
    rig.colors.setForeground(RGBAColor{0, 1, 0, 1});

    FillRig player;
    const core::DocumentState played = testing::replayOn(player.state(), recorded, player.registry, &rig.colors);
    expectFillPixel(played.pixels.at(player.layer).color->pixel(10, 10), {0, 0, 1, 1}, "recorded colour");

    const core::Json fromForeground{{"color", core::Json{{"r", 1}, {"g", 0}, {"b", 0}, {"a", 1}}},
                                    {"blendMode", "normal"},
                                    {"opacity", 1},
                                    {"source", "foreground"}};
    const core::DocumentState sourced =
        testing::replayOn(player.state(), recordedFill("paint.fillForeground", fromForeground), player.registry,
                          &rig.colors);
    expectFillPixel(sourced.pixels.at(player.layer).color->pixel(10, 10), {0, 1, 0, 1}, "player's foreground");

    core::Json withoutColor = fromForeground;
    withoutColor.erase("color");
    EXPECT_THROW(testing::replayOn(player.state(), recordedFill("paint.fillForeground", withoutColor),
                                   player.registry, &rig.colors),
                 core::DecodingError);
}

TEST(FillCommands, TheTransparencyLockKeepsEveryAlphaUnderFillAndDelete)
{
    FillRig rig(core::LayerLocks::transparency, RGBAColor{0, 0, 0, 0});
    core::DocumentEditing::Body half = [layer = rig.layer](core::DocumentState& s, core::EditContext&) -> core::Task<void> {
        s.pixels.at(layer).color = core::TileGrid::filled(RGBAColor{1, 1, 1, 0.5f}, {0, 0, 100, 100});
        co_return;
    };
    core::runSync(rig.session->perform(core::LocalizedString("Core", "t", "Paint"), std::nullopt,
                                       core::HistoryKind::edit, 0, nullptr, half));
    rig.colors.setForeground(RGBAColor{1, 0, 0, 1});
    rig.run("paint.fillForeground");
    expectFillPixel(rig.pixel(10, 10), {0.5f, 0, 0, 0.5f}, "half covered");
    expectFillPixel(rig.pixel(150, 10), {0, 0, 0, 0}, "transparent");

    rig.select({0, 0, 200, 100});
    rig.colors.setBackground(RGBAColor{0, 0, 1, 1});
    rig.run("paint.clear");
    expectFillPixel(rig.pixel(10, 10), {0, 0, 0.5f, 0.5f}, "background painted, alpha kept");
    expectFillPixel(rig.pixel(150, 10), {0, 0, 0, 0}, "still transparent");
}

TEST(FillCommands, AMaskTakesTheLumaOfTheColourInsideTheSelection)
{
    FillRig rig({}, RGBAColor::white, 0.0f);
    rig.select({10, 10, 20, 20});
    rig.colors.setForeground(RGBAColor{1, 0, 0, 1});
    rig.run("paint.fillForeground");
    EXPECT_NEAR(rig.maskValue(15, 15), 0.299f, 1e-3f);
    EXPECT_NEAR(rig.maskValue(50, 50), 0.0f, 1e-6f);
    rig.colors.setBackground(RGBAColor::white);
    rig.run("paint.clear");
    EXPECT_NEAR(rig.maskValue(15, 15), 1.0f, 1e-3f);
}

TEST(FillCommands, DeleteFadesSelectedPixelsByTheirCoverageAndIsRecorded)
{
    FillRig rig({}, RGBAColor{0.8f, 0.6f, 0.4f, 1});
    EXPECT_FALSE(rig.enabled("paint.clear"));
    rig.select({20, 20, 10, 10}, 0.5f);
    EXPECT_TRUE(rig.enabled("paint.clear"));
    rig.colors.setBackground(RGBAColor{0, 1, 0, 1});
    rig.run("paint.clear");
    expectFillPixel(rig.pixel(25, 25), {0.4f, 0.3f, 0.2f, 0.5f}, "half selected");
    expectFillPixel(rig.pixel(5, 5), {0.8f, 0.6f, 0.4f, 1}, "outside");
    EXPECT_EQ(rig.lastEntry().title, "Delete");
    EXPECT_EQ(rig.lastEntry().symbol, "delete.left");
    ASSERT_TRUE(rig.lastEntry().command);
    const core::Json j = core::json::parse(rig.lastEntry().command->parameters->payload);
    EXPECT_EQ(j.at("background").at("g"), 1);

    // Replayed on a document without a selection it succeeds and changes nothing.
    FillRig player({}, RGBAColor{0.8f, 0.6f, 0.4f, 1});
    const core::DocumentState played =
        testing::replayOn(player.state(), *rig.lastEntry().command, player.registry, &rig.colors);
    EXPECT_TRUE(played.pixels.at(player.layer).color->changedTiles(*player.state().pixels.at(player.layer).color).empty());
}

TEST(FillCommands, ASelectionOutsideTheCanvasChangesNothingWithoutAnError)
{
    FillRig rig;
    rig.select({300, 300, 10, 10});
    const core::TileGrid before = *rig.state().pixels.at(rig.layer).color;
    EXPECT_NO_THROW(rig.run("paint.fillForeground"));
    EXPECT_NO_THROW(rig.run("paint.clear"));
    EXPECT_TRUE(rig.state().pixels.at(rig.layer).color->changedTiles(before).empty());
}

TEST(FillCommands, EnablingFollowsTheLayerItsLocksAndItsMask)
{
    struct Case {
        const char* name;
        core::LayerLocks locks;
        bool maskTarget;
        bool hasMask;
        bool fills;
    };
    const Case cases[] = {
        {"pixel layer", {}, false, false, true},
        {"pixels lock", core::LayerLocks::pixels, false, false, false},
        {"all lock", core::LayerLocks::all, false, false, false},
        {"transparency lock", core::LayerLocks::transparency, false, false, true},
        {"mask edited, none there", {}, true, false, false},
        {"mask edited", {}, true, true, true},
    };
    for (const Case& c : cases) {
        FillRig rig(c.locks, RGBAColor::white, c.hasMask ? std::optional<float>(1) : std::nullopt);
        if (c.maskTarget && !c.hasMask) {
            core::DocumentEditing::Body target = [](core::DocumentState& s, core::EditContext&) -> core::Task<void> {
                s.activeEditTarget = core::LayerEditTarget::mask;
                co_return;
            };
            core::runSync(rig.session->perform(core::LocalizedString("Core", "t", "Target"), std::nullopt,
                                               core::HistoryKind::selection, 0, nullptr, target));
        }
        rig.select({0, 0, 10, 10});
        for (const char* id : {"paint.fillDialog", "paint.fillForeground", "paint.fillBackground", "paint.clear"})
            EXPECT_EQ(rig.enabled(id), c.fills) << c.name << " " << id;
    }
    FillRig none;
    none.context.session = nullptr;
    EXPECT_FALSE(none.enabled("paint.fillForeground"));
}

TEST(FillCommands, TheFillShortcutsAreOffWhileATextFieldHasTheKeyboard)
{
    FillRig rig;
    EXPECT_TRUE(rig.enabled("paint.fillForeground"));
    QLineEdit field;
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &field);
    EXPECT_FALSE(rig.enabled("paint.fillForeground"));
    EXPECT_FALSE(rig.enabled("paint.fillBackground"));
    EXPECT_TRUE(rig.enabled("paint.fillDialog"));
    field.hide();
}

// ------------------------------------------------------------ patterns

core::Json patternFill(const std::string& photoshopID, const std::string& name, double scale)
{
    return core::Json{{"color", core::Json{{"r", 0}, {"g", 0}, {"b", 0}, {"a", 1}}},
                      {"blendMode", "normal"},
                      {"opacity", 1},
                      {"pattern", core::Json{{"photoshopID", photoshopID}, {"name", name}, {"scale", scale}}}};
}

TEST(FillCommands, PatternReplayMatchesByIdentifierThenNameAndNotesTheWeakMatches)
{
    testing::ScratchPatternLibrary library;
    const RGBAColor red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    library.add("Set A", {{"Bricks", "id-bricks", red, red}, {"Waves", "", blue, blue}, {"Dots", "", green, green}});
    library.add("Set B", {{"Dots", "", blue, blue}, {"Dots", "", red, red}});
    struct Case {
        const char* name;
        core::Json parameters;
        core::Float4 pixel;
        std::string note;
    };
    const Case cases[] = {
        {"by identifier, renamed", patternFill("ID-BRICKS", "Old name", 1), {1, 0, 0, 1}, ""},
        {"by name only", patternFill("gone", "Waves", 1), {0, 0, 1, 1},
         "The pattern “Waves” was found by name only – it can be a different one than when recorded."},
        {"three of the name", patternFill("", "Dots", 1), {0, 1, 0, 1},
         "The pattern library holds 3 patterns called “Dots”. The step was played back with the first one – "
         "which that is depends on the order of the sets."},
    };
    for (const Case& c : cases) {
        FillRig player;
        std::string note;
        const core::DocumentState played = testing::replayOn(
            player.state(), recordedFill("paint.fillDialog", c.parameters), player.registry, &player.colors, &note);
        expectFillPixel(played.pixels.at(player.layer).color->pixel(7, 7), c.pixel, c.name);
        EXPECT_EQ(note, c.note) << c.name;
    }

    FillRig player;
    try {
        testing::replayOn(player.state(), recordedFill("paint.fillDialog", patternFill("", "Missing", 1)),
                          player.registry, &player.colors);
        FAIL() << "a missing pattern must fail the step";
    } catch (const core::EditError& e) {
        EXPECT_EQ(e.message(),
                  "The pattern “Missing” is not in the library – nothing was filled with a colour instead.");
    }
}

TEST(FillCommands, PatternScalesAreHeldToTheTilersLimits)
{
    testing::ScratchPatternLibrary library;
    library.add("Set", {{"Stripes", "id-stripes", RGBAColor{1, 0, 0, 1}, RGBAColor{0, 0, 1, 1}}});
    FillRig player;
    // Scale 50 draws at 10: the 2-pixel pattern repeats every 20 columns (at 50 it would take 100).
    const core::DocumentState large = testing::replayOn(
        player.state(), recordedFill("paint.fillDialog", patternFill("id-stripes", "Stripes", 50)), player.registry,
        &player.colors);
    const core::TileGrid& drawn = *large.pixels.at(player.layer).color;
    expectFillPixel(drawn.pixel(25, 0), drawn.pixel(5, 0), "one repetition on");
    EXPECT_GT(drawn.pixel(5, 0)[0], 0.9f);
    EXPECT_GT(drawn.pixel(15, 0)[2], 0.9f);
    // Scale 0.001 draws at 0.01: one averaged pixel repeated.
    const core::DocumentState small = testing::replayOn(
        player.state(), recordedFill("paint.fillDialog", patternFill("id-stripes", "Stripes", 0.001)),
        player.registry, &player.colors);
    const core::Float4 a = small.pixels.at(player.layer).color->pixel(0, 0);
    const core::Float4 b = small.pixels.at(player.layer).color->pixel(1, 0);
    expectFillPixel(a, b, "one pixel repeated");
}

TEST(FillCommands, AnUnusablePatternIsRefusedWithAClearMessage)
{
    auto empty = std::make_shared<const core::PatternImage>();
    try {
        FillCommands::source(FillPaint::pattern(empty, 1), core::CanvasInfo({10, 10}, {}, 72));
        FAIL();
    } catch (const core::EditError& e) {
        EXPECT_EQ(e.message(), "Not supported: pattern without pixels");
    }
}

} // namespace
} // namespace tavrin::paint
