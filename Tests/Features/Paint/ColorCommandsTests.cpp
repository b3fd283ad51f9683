// The four action-only colour commands, each replayed as the player does and
// together in a stored action played through the action player.
#include "Features/Paint/Commands/ColorCommands.h"

#include "FillCommandsTests.h"

#include "Core/Actions/ActionPlayer.h"
#include "Core/Actions/ActionRunReport.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::paint {
namespace {

using core::RGBAColor;
using testing::FillRig;

const RGBAColor kColRed{1, 0, 0, 1};

core::RecordedCommand colorStep(const std::string& id, const std::optional<core::Json>& parameters,
                                const std::string& typeID = {}, std::int64_t version = 1)
{
    if (!parameters) return core::RecordedCommand(id, core::RecordedTarget::document());
    return core::RecordedCommand(id, core::OpaqueContent(typeID.empty() ? id : typeID, version,
                                                         core::json::dump(*parameters)),
                                 core::RecordedTarget::document());
}

core::Json colorJson(const RGBAColor& c) { return core::Json{{"color", core::Json(c)}}; }

TEST(ColorCommands, SettingAColourMovesItToTheFrontOfTheRecentColoursOnce)
{
    FillRig rig;
    rig.colors.noteUsed(RGBAColor{0, 0, 1, 1});
    for (int i = 0; i < 2; ++i)
        testing::replayOn(rig.state(), colorStep("paint.setForegroundColor", colorJson(kColRed)), rig.registry,
                          &rig.colors);
    EXPECT_EQ(rig.colors.foreground(), kColRed);
    ASSERT_FALSE(rig.colors.recent().empty());
    EXPECT_EQ(rig.colors.recent().front(), kColRed);
    EXPECT_EQ(std::count(rig.colors.recent().begin(), rig.colors.recent().end(), kColRed), 1);

    // Values are used exactly as stored, also outside 0 … 1 and below opaque.
    const RGBAColor odd{1.5f, -0.25f, 0.5f, 0.3f};
    testing::replayOn(rig.state(), colorStep("paint.setBackgroundColor", colorJson(odd)), rig.registry, &rig.colors);
    EXPECT_EQ(rig.colors.background(), odd);
    EXPECT_EQ(rig.colors.recent().front(), odd);
}

TEST(ColorCommands, AnotherTypeIdentifierOrVersionStillPlaysAndBadPayloadsChangeNothing)
{
    FillRig rig;
    testing::replayOn(rig.state(), colorStep("paint.setForegroundColor", colorJson(kColRed), "something.else", 7),
                      rig.registry, &rig.colors);
    EXPECT_EQ(rig.colors.foreground(), kColRed);

    struct Case {
        const char* name;
        std::optional<core::Json> parameters;
    };
    const Case cases[] = {
        {"no parameters", std::nullopt},
        {"no color", core::Json::object()},
        {"colour without alpha", core::Json::parse(R"({"color":{"r":0,"g":1,"b":0}})")},
        {"component not a number", core::Json::parse(R"({"color":{"r":"0","g":1,"b":0,"a":1}})")},
    };
    for (const Case& c : cases) {
        EXPECT_ANY_THROW(testing::replayOn(rig.state(), colorStep("paint.setBackgroundColor", c.parameters),
                                           rig.registry, &rig.colors))
            << c.name;
        EXPECT_EQ(rig.colors.background(), RGBAColor::white) << c.name;
    }
}

TEST(ColorCommands, ResetAndExchangeKeepTheRecentColours)
{
    FillRig rig;
    rig.colors.setForeground(kColRed);
    rig.colors.setBackground(RGBAColor{0, 1, 0, 1});
    rig.colors.noteUsed(kColRed);
    const std::vector<RGBAColor> recent = rig.colors.recent();

    testing::replayOn(rig.state(), colorStep("paint.exchangeColors", std::nullopt), rig.registry, &rig.colors);
    EXPECT_EQ(rig.colors.foreground(), (RGBAColor{0, 1, 0, 1}));
    EXPECT_EQ(rig.colors.background(), kColRed);
    testing::replayOn(rig.state(), colorStep("paint.exchangeColors", std::nullopt), rig.registry, &rig.colors);
    EXPECT_EQ(rig.colors.foreground(), kColRed);
    EXPECT_EQ(rig.colors.background(), (RGBAColor{0, 1, 0, 1}));

    testing::replayOn(rig.state(), colorStep("paint.resetColors", colorJson(kColRed)), rig.registry, &rig.colors);
    EXPECT_EQ(rig.colors.foreground(), RGBAColor::black);
    EXPECT_EQ(rig.colors.background(), RGBAColor::white);
    EXPECT_EQ(rig.colors.recent(), recent);
}

TEST(ColorCommands, AreListedAsRecordableButNeverEnabledNorInAMenu)
{
    FillRig rig;
    const std::vector<std::pair<const char*, const char*>> commands = {
        {"paint.setForegroundColor", "Set Foreground Color"},
        {"paint.setBackgroundColor", "Set Background Color"},
        {"paint.resetColors", "Default Colors"},
        {"paint.exchangeColors", "Swap Colors"},
    };
    for (const auto& [id, title] : commands) {
        const core::CommandDescriptor* descriptor = rig.registry.command(id);
        ASSERT_NE(descriptor, nullptr) << id;
        EXPECT_TRUE(descriptor->isRecordable()) << id;
        EXPECT_FALSE(rig.enabled(id)) << id;
        EXPECT_FALSE(descriptor->shortcut) << id;
        EXPECT_EQ(descriptor->title.resolved(), title);
        for (const core::MenuItemPlacement& placement : rig.registry.placements())
            EXPECT_NE(placement.commandID, id);
        core::runSync(descriptor->perform(rig.context));
    }
    EXPECT_EQ(rig.colors.foreground(), RGBAColor::black);
    EXPECT_EQ(rig.colors.background(), RGBAColor::white);
}

/// A stored action, as an action file holds it.
core::RecordedAction storedAction(const std::vector<core::RecordedCommand>& commands)
{
    core::Json steps = core::Json::array();
    int n = 0;
    for (const core::RecordedCommand& command : commands)
        steps.push_back(core::Json{{"id", "0C0FFEE0-0000-4000-8000-00000000000" + std::to_string(++n)},
                                   {"step", core::Json{{"command", core::Json{{"_0", core::Json(command)}}}}},
                                   {"isEnabled", true},
                                   {"pausesForDialog", false}});
    const std::string text = core::json::dump(
        core::Json{{"id", "5A5E0C12-3D4F-4A6B-9C7D-1E2F3A4B5C6D"}, {"name", "Colours"}, {"steps", std::move(steps)}});
    return core::json::parse(text).get<core::RecordedAction>();
}

core::ActionRunReport playStored(FillRig& rig, const core::RecordedAction& action)
{
    const core::ActionPlayServices services{&rig.registry, &rig.colors, &rig.settings, {}};
    core::ActionPlayOptions options;
    options.policy = core::ActionFailurePolicy::abort;
    return core::runSync(core::ActionPlayer::play(action, core::ActionPlayer::target(rig.session), services, options));
}

TEST(ColorCommands, AStoredActionPlaysColourStepsBeforeTheFillThatUsesThem)
{
    FillRig rig;
    const core::RecordedCommand fill(
        "paint.fillForeground",
        core::OpaqueContent("paint.fillForeground", 1,
                            R"({"blendMode":"normal","color":{"a":1,"b":0,"g":0,"r":0},"opacity":1,"source":"foreground"})"),
        core::RecordedTarget::activeLayer());
    const core::ActionRunReport report =
        playStored(rig, storedAction({colorStep("paint.setBackgroundColor", colorJson(kColRed)),
                                      colorStep("paint.exchangeColors", std::nullopt), fill}));
    EXPECT_TRUE(report.isComplete());
    EXPECT_EQ(rig.colors.foreground(), kColRed);
    EXPECT_EQ(rig.pixel(100, 50), (core::Float4{1, 0, 0, 1}));
}

TEST(ColorCommands, AnActionOfColourStepsOnlyLeavesTheDocumentUnchanged)
{
    FillRig rig;
    const core::DocumentState before = rig.state();
    const core::ActionRunReport report =
        playStored(rig, storedAction({colorStep("paint.setForegroundColor", colorJson(kColRed)),
                                      colorStep("paint.resetColors", std::nullopt),
                                      colorStep("paint.exchangeColors", std::nullopt)}));
    EXPECT_TRUE(report.isComplete());
    EXPECT_EQ(rig.colors.foreground(), RGBAColor::white);
    EXPECT_EQ(rig.colors.background(), RGBAColor::black);
    EXPECT_EQ(rig.colors.recent().front(), kColRed);
    EXPECT_EQ(rig.state().layers, before.layers);
    EXPECT_EQ(rig.state().selection.has_value(), before.selection.has_value());
    EXPECT_EQ(rig.pixel(100, 50), (core::Float4{1, 1, 1, 1}));
}

} // namespace
} // namespace tavrin::paint
