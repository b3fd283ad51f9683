// The effects menu commands: the table with its titles, shortcuts and
// sections, the enabled test, effects applied at once, filter dialogs with
// their memory, Last Filter, replay of recorded steps and the automatic
// corrections.
#include "Features/Effects/EffectsPackage/EffectsCommands.h"

#include "CommandsTestSupport.h"
#include "Core/Actions/ActionRecorder.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Editing/EditContext.h"
#include "Core/Editing/EditTestSupport.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
#include "Features/Effects/Filters/Morphology.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tavrin::effects {
namespace {

using namespace commandtests;
using core::tests::spinUntil;
namespace M = core::Modifier;

struct TableFixture : CommandsFixture {
    std::shared_ptr<core::FeatureRegistry> registry = effectsRegistry();

    const core::CommandDescriptor& command(const std::string& id) const { return registry->commands().at(id); }
    std::vector<std::string> section(const std::string& name) const
    {
        std::vector<core::MenuItemPlacement> items;
        for (const auto& placement : registry->placements())
            if (placement.section.rawValue == name) items.push_back(placement);
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
        std::vector<std::string> titles;
        for (const auto& item : items) titles.push_back(command(item.commandID).title.resolved());
        return titles;
    }
};

TEST_F(TableFixture, HoldsFortySevenCommandsAndPlacementsOfWhichFortyOneRecord)
{
    int commands = 0, recordable = 0, placements = 0;
    for (const auto& [id, descriptor] : registry->commands()) {
        if (id.rfind("effects.", 0) != 0) continue;
        ++commands;
        if (descriptor.isRecordable()) ++recordable;
        EXPECT_FALSE(registry->adjustment(id)) << id;
        EXPECT_FALSE(registry->filter(id)) << id;
    }
    for (const auto& placement : registry->placements())
        if (placement.commandID.rfind("effects.", 0) == 0) ++placements;
    EXPECT_EQ(commands, 47);
    EXPECT_EQ(placements, 47);
    EXPECT_EQ(recordable, 41);
    EXPECT_EQ(registry->adjustments().size(), 18u);
    EXPECT_EQ(registry->filters().size(), 15u);
    EXPECT_EQ(registry->layerEffects().size(), 4u);
    for (const char* notRegistered : {"effects.mosaic", "effects.crystallize", "effects.pointillize",
                                      "effects.colorHalftone"})
        EXPECT_FALSE(registry->filter(notRegistered)) << notRegistered;
    for (const std::string& note : registry->duplicateNotes())
        EXPECT_EQ(note.find("effects."), std::string::npos) << note;
    for (const char* id : {"effects.style.blendingOptions", "effects.style.dropShadow", "effects.style.outerGlow",
                           "effects.style.stroke", "effects.style.colorOverlay", "effects.lastFilter"})
        EXPECT_FALSE(command(id).isRecordable()) << id;
    EXPECT_TRUE(registry->layerEffect("effects.style.dropShadow"));
}

TEST_F(TableFixture, ShortcutsTitlesAndSymbolsFollowTheTable)
{
    struct Row {
        const char* id;
        const char* title;
        std::optional<core::ShortcutKey> shortcut;
        std::optional<std::string> symbol;
    };
    const std::vector<Row> rows = {
        {"effects.adjust.colorBalance", "Color Balance\u2026", core::ShortcutKey("b", M::command), "slider.horizontal.3"},
        {"effects.auto.color", "Auto Color", core::ShortcutKey("b", M::shift | M::command), "paintpalette"},
        {"effects.adjust.blackWhite", "Black & White\u2026", core::ShortcutKey("b", M::option | M::shift | M::command),
         "circle.lefthalf.filled"},
        {"effects.adjust.levels", "Levels\u2026", core::ShortcutKey("l", M::command), "chart.bar.xaxis"},
        {"effects.auto.tone", "Auto Tone", core::ShortcutKey("l", M::shift | M::command), "wand.and.stars.inverse"},
        {"effects.auto.contrast", "Auto Contrast", core::ShortcutKey("l", M::option | M::shift | M::command),
         "circle.lefthalf.filled"},
        {"effects.adjust.hueSaturation", "Hue/Saturation\u2026", core::ShortcutKey("u", M::command), "paintpalette"},
        {"effects.adjust.desaturate", "Desaturate", core::ShortcutKey("u", M::shift | M::command), "circle.dotted"},
        {"effects.adjust.invert", "Invert", core::ShortcutKey("i", M::command), "circle.righthalf.filled.inverse"},
        {"effects.adjust.curves", "Curves\u2026", core::ShortcutKey("m", M::command),
         "point.topleft.down.to.point.bottomright.curvepath"},
        {"effects.lastFilter", "Last Filter", core::ShortcutKey("f", M::option | M::command), "arrow.clockwise"},
        {"effects.filter.gaussianBlur", "Gaussian Blur\u2026", std::nullopt, std::nullopt},
        {"effects.filter.findEdges", "Find Edges", std::nullopt, std::nullopt},
        {"effects.style.dropShadow", "Drop Shadow\u2026", std::nullopt, "shadow"},
        {"effects.style.blendingOptions", "Blending Options\u2026", std::nullopt, "slider.horizontal.3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const auto& c = command(row.id);
        EXPECT_EQ(c.title.resolved(), row.title);
        EXPECT_EQ(c.shortcut, row.shortcut);
        EXPECT_EQ(c.symbol, row.symbol);
    }
}

TEST_F(TableFixture, SectionsReadInTheirMenuOrder)
{
    EXPECT_EQ(section("image/adjustments#color"),
              (std::vector<std::string>{"Vibrance\u2026", "Hue/Saturation\u2026", "Color Balance\u2026",
                                        "Black & White\u2026", "Photo Filter\u2026", "White Balance\u2026",
                                        "Channel Mixer\u2026", "Selective Color\u2026"}));
    EXPECT_EQ(section("image/adjustments#other"),
              (std::vector<std::string>{"Invert", "Posterize\u2026", "Threshold\u2026", "Gradient Map\u2026",
                                        "Color Lookup\u2026", "Shadows/Highlights\u2026", "Desaturate"}));
    EXPECT_EQ(section("image#auto"), (std::vector<std::string>{"Auto Tone", "Auto Contrast", "Auto Color"}));
    EXPECT_EQ(section("layer/style#main"),
              (std::vector<std::string>{"Blending Options\u2026", "Drop Shadow\u2026", "Outer Glow\u2026",
                                        "Stroke\u2026", "Color Overlay\u2026"}));
    EXPECT_EQ(section("filter/render#main"), (std::vector<std::string>{"Vignette\u2026", "Clouds\u2026"}));
    EXPECT_EQ(section("filter/pixelate#main"), (std::vector<std::string>{"Mosaic\u2026", "Crystallize\u2026",
                                                                         "Pointillize\u2026", "Color Halftone\u2026"}));
    EXPECT_EQ(section("filter/stylize#main"), (std::vector<std::string>{"Find Edges"}));
    EXPECT_EQ(section("filter#last"), (std::vector<std::string>{"Last Filter"}));
    // The sections exist in the menu skeleton and no shortcut collides.
    for (const core::RegistryIssue& issue : registry->validate())
        EXPECT_EQ(issue.description.find("effects."), std::string::npos) << issue.description;
}

// ---------------------------------------------------------------- enabled

TEST_F(TableFixture, EveryCommandIsDisabledWithoutALayerDuringAJobAndWhileADialogIsOpen)
{
    // Last Filter needs a remembered filter to be enabled at all.
    LastFilterStore::shared().remember<GaussianBlurParameters>(std::make_shared<const GaussianBlurFilter>(), {});
    auto session = oneLayerSession({0.5f, 0.5f, 0.5f, 1}, registry);
    auto other = oneLayerSession({0.5f, 0.5f, 0.5f, 1}, registry);
    auto window = std::make_shared<CommandsWindow>(session, registry);
    auto noDocument = std::make_shared<CommandsWindow>(nullptr, registry);
    const std::vector<std::string> ids = [&] {
        std::vector<std::string> all;
        for (const auto& [id, c] : registry->commands())
            if (id.rfind("effects.", 0) == 0 && id.rfind("effects.style.", 0) != 0) all.push_back(id);
        return all;
    }();
    ASSERT_EQ(ids.size(), 42u);
    const auto allEnabled = [&](core::CommandContext& context) {
        return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return command(id).enabled(context); });
    };
    const auto noneEnabled = [&](core::CommandContext& context) {
        return std::none_of(ids.begin(), ids.end(), [&](const std::string& id) { return command(id).enabled(context); });
    };
    EXPECT_TRUE(allEnabled(*window));
    EXPECT_TRUE(noneEnabled(*noDocument));

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        bool enabled;
    };
    const core::LayerID layer = *session->state().activeLayerID;
    const std::vector<Case> cases = {
        {"dialog open on this document", [&] { EffectDialogTracker::open()[session->id()] = "effects.levels"; },
         [&] { EffectDialogTracker::open().clear(); }, false},
        {"style window open", [&] { EffectDialogTracker::open()[session->id()] = "effects.style"; },
         [&] { EffectDialogTracker::open().clear(); }, false},
        {"dialog open on another document", [&] { EffectDialogTracker::open()[other->id()] = "effects.levels"; },
         [&] { EffectDialogTracker::open().clear(); }, true},
        {"hidden and locked layer",
         [&] {
             commandsEdit(session, [&](core::DocumentState& s) {
                 s.update(layer, [](core::LayerNode& n) {
                     n.isVisible = false;
                     n.locks = core::LayerLocks::pixels;
                 });
             });
         },
         [] {}, true},
        {"no active layer", [&] { commandsEdit(session, [](core::DocumentState& s) { s.activeLayerID.reset(); }); },
         [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        if (c.enabled) EXPECT_TRUE(allEnabled(*window));
        else EXPECT_TRUE(noneEnabled(*window));
        c.undo();
    }
}

TEST_F(TableFixture, ABlockingJobDisablesTheCommandsOfItsDocument)
{
    auto session = oneLayerSession({0.5f, 0.5f, 0.5f, 1}, registry);
    auto window = std::make_shared<CommandsWindow>(session, registry);
    std::atomic<bool> release{false};
    std::function<core::Task<bool>(core::DocumentState, core::JobReporter)> work =
        [&release](core::DocumentState, core::JobReporter) -> core::Task<bool> {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        co_return true;
    };
    std::function<core::Task<void>(bool, core::DocumentState&, core::EditContext&)> commit =
        [](bool, core::DocumentState&, core::EditContext&) -> core::Task<void> { co_return; };
    auto job = session->runJob<bool>(core::LocalizedString("Tests", "job", "Job"), core::JobKind::blocking, work,
                                     commit);
    ASSERT_TRUE(spinUntil([&] { return session->isBlockedByJob(); }));
    for (const char* id : {"effects.adjust.invert", "effects.filter.gaussianBlur", "effects.auto.tone",
                           "effects.style.dropShadow"})
        EXPECT_FALSE(command(id).enabled(*window)) << id;
    release = true;
    ASSERT_TRUE(spinUntil([&] { return job->isFinished() && !session->isBlockedByJob(); }));
    EXPECT_TRUE(command("effects.adjust.invert").enabled(*window));
}

// ---------------------------------------------------------------- applied at once

struct AtOnceFixture : TableFixture {
    std::shared_ptr<core::DocumentSession> session = oneLayerSession({0.8f, 0.4f, 0.2f, 1}, registry);
    std::shared_ptr<CommandsWindow> window = std::make_shared<CommandsWindow>(session, registry);
    std::shared_ptr<core::ActionRecorder> recorder = std::make_shared<core::ActionRecorder>();

    AtOnceFixture()
    {
        session->actionRecorder = recorder;
        recorder->start();
    }
    std::exception_ptr perform(const std::string& id)
    {
        return core::tests::runCatching(command(id).perform(*window));
    }
    static std::string message(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    core::Float4 pixel() const { return session->state().pixels.at(*session->state().activeLayerID).color->pixel(5, 5); }
};

TEST_F(AtOnceFixture, ProblemsOfTheLayerFailBeforeAnythingIsAppliedOrRecorded)
{
    struct Case {
        const char* name;
        const char* command;
        std::function<void(core::DocumentState&)> arrange;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"Invert on a hidden layer", "effects.adjust.invert",
         [](core::DocumentState& s) { s.update(*s.activeLayerID, [](core::LayerNode& n) { n.isVisible = false; }); },
         "This layer is hidden. Show it to apply the adjustment."},
        {"Find Edges on a hidden layer", "effects.filter.findEdges",
         [](core::DocumentState& s) { s.update(*s.activeLayerID, [](core::LayerNode& n) { n.isVisible = false; }); },
         "This layer is hidden. Show it to apply the filter."},
        {"Desaturate on a text layer", "effects.adjust.desaturate",
         [](core::DocumentState& s) {
             s.update(*s.activeLayerID, [](core::LayerNode& n) {
                 n.kind = core::LayerKind::content(core::OpaqueContent("example.shape", 1, "{}"));
             });
         },
         "Text and shape layers must be rasterized first."},
        {"Auto Tone on a locked layer", "effects.auto.tone",
         [](core::DocumentState& s) {
             s.update(*s.activeLayerID, [](core::LayerNode& n) { n.locks = core::LayerLocks::pixels; });
         },
         "This layer is locked. Unlock it to edit its pixels."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = oneLayerSession({0.8f, 0.4f, 0.2f, 1}, registry);
        commandsEdit(s, c.arrange);
        s->actionRecorder = recorder;
        recorder->start();
        auto w = std::make_shared<CommandsWindow>(s, registry);
        const std::size_t entries = s->history().entries().size();
        const auto error = core::tests::runCatching(command(c.command).perform(*w));
        ASSERT_TRUE(error);
        EXPECT_EQ(message(error), c.text);
        EXPECT_EQ(s->history().entries().size(), entries);
        EXPECT_FALSE(s->nextRecording());
        EXPECT_TRUE(recorder->steps().empty());
    }
}

TEST_F(AtOnceFixture, DesaturateMakesOneEntryAndRecordsHueSaturationAtMinusHundred)
{
    ASSERT_FALSE(perform("effects.adjust.desaturate"));
    ASSERT_EQ(session->history().entries().size(), 2u);
    const auto& entry = session->history().entries()[1];
    EXPECT_EQ(entry.title, "Desaturate");
    ASSERT_TRUE(entry.command);
    EXPECT_EQ(entry.command->commandID, "effects.adjust.desaturate");
    const auto recorded = entry.command->parameters->decode<HueSaturationParameters>();
    EXPECT_EQ(recorded, EffectsCommands::desaturateParameters());
    EXPECT_EQ(recorded.saturation, -100);
    ASSERT_EQ(recorder->steps().size(), 1u);
    EXPECT_EQ(recorder->steps()[0].step.commandID(), "effects.adjust.desaturate");
    const core::Float4 grey = pixel();
    EXPECT_NEAR(grey[0], grey[1], 2e-3f);
    EXPECT_NEAR(grey[1], grey[2], 2e-3f);
}

TEST_F(AtOnceFixture, InvertAndFindEdgesApplyWithoutADialogAndLeaveTheLastFilterAlone)
{
    ASSERT_FALSE(perform("effects.adjust.invert"));
    EXPECT_EQ(window->panel, nullptr);
    core::tests::expectPixel(pixel(), {0.2f, 0.6f, 0.8f, 1});
    ASSERT_FALSE(perform("effects.filter.findEdges"));
    ASSERT_EQ(session->history().entries().size(), 3u);
    EXPECT_EQ(session->history().entries()[1].title, "Invert");
    EXPECT_EQ(session->history().entries()[2].title, "Find Edges");
    EXPECT_EQ(session->history().entries()[2].command->commandID, "effects.filter.findEdges");
    EXPECT_FALSE(LastFilterStore::shared().record());
}

// ---------------------------------------------------------------- filter dialogs and Last Filter

TEST_F(AtOnceFixture, AFilterDialogStartsFromItsLastConfirmedRecordAndResetsToItsDefaults)
{
    auto maximum = std::make_shared<const MaximumFilter>();
    auto minimum = std::make_shared<const MinimumFilter>();
    auto first = EffectDialogs::presentFilter(minimum, *window, std::string("effects.filter.minimum"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parameters(), MorphologyParameters{});
    MorphologyParameters five;
    five.radius = 5;
    first->setParameters(five);
    const auto job = first->confirm();
    ASSERT_TRUE(job);
    ASSERT_TRUE(spinUntil([&] { return job->isFinished() && !session->isBlockedByJob(); }));
    ASSERT_TRUE(spinUntil([&] { return EffectDialogTracker::open().empty(); }));

    auto again = EffectDialogs::presentFilter(minimum, *window, std::string("effects.filter.minimum"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->parameters(), five);
    again->reset();
    EXPECT_EQ(again->parameters(), MorphologyParameters{});
    again->cancel();
    ASSERT_TRUE(spinUntil([&] { return EffectDialogTracker::open().empty(); }));

    auto other = EffectDialogs::presentFilter(maximum, *window, std::string("effects.filter.maximum"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->parameters(), MorphologyParameters{});
    other->cancel();
    EXPECT_EQ(LastFilterStore::shared().record()->filterID, "effects.minimum");
}

TEST_F(AtOnceFixture, LastFilterNamesTheConfirmedFilterEvenWhenItsJobFailsAndRepeatsIt)
{
    const auto& last = command("effects.lastFilter");
    EXPECT_EQ(last.menuTitle(*window), "Last Filter");
    EXPECT_FALSE(last.enabled(*window));

    // A selection beside the canvas: the blur's job fails.
    const core::PixelRect beside(200, 200, 8, 8);
    commandsEdit(session, [&](core::DocumentState& s) {
        s.selection = core::Selection(core::tests::maskGrid(beside, 1), beside);
    });
    auto blur = EffectDialogs::presentFilter(std::make_shared<const GaussianBlurFilter>(), *window,
                                             std::string("effects.filter.gaussianBlur"));
    ASSERT_TRUE(blur);
    GaussianBlurParameters radius;
    radius.radius = 3;
    blur->setParameters(radius);
    const std::size_t entries = session->history().entries().size();
    const auto job = blur->confirm();
    ASSERT_TRUE(job);
    ASSERT_TRUE(spinUntil([&] { return job->isFinished() && !session->isBlockedByJob(); }));
    EXPECT_EQ(session->history().entries().size(), entries);
    EXPECT_EQ(last.menuTitle(*window), "Last Filter: Gaussian Blur");
    ASSERT_TRUE(spinUntil([&] { return EffectDialogTracker::open().empty(); }));
    EXPECT_TRUE(last.enabled(*window));

    // Repeated elsewhere, with the same record, without a dialog or a recorded step.
    auto other = oneLayerSession({1, 1, 1, 1}, registry);
    commandsEdit(other, [](core::DocumentState& s) {
        auto& color = s.pixels[*s.activeLayerID].color;
        color = color->writing(core::tests::solidRGBA(core::PixelRect(0, 0, 32, 64), {0, 0, 0, 1}));
    });
    auto otherWindow = std::make_shared<CommandsWindow>(other, registry);
    ASSERT_FALSE(core::tests::runCatching(last.perform(*otherWindow)));
    ASSERT_EQ(other->history().entries().size(), 3u);
    EXPECT_EQ(other->history().entries()[2].title, "Gaussian Blur");
    EXPECT_FALSE(other->history().entries()[2].command);
    const float edge = other->state().pixels.at(*other->state().activeLayerID).color->pixel(32, 10)[0];
    EXPECT_GT(edge, 0.05f);
    EXPECT_LT(edge, 0.95f);

    // Onto a hidden layer it fails with the filter wording and changes nothing.
    commandsEdit(other, [](core::DocumentState& s) {
        s.update(*s.activeLayerID, [](core::LayerNode& n) { n.isVisible = false; });
    });
    const auto error = core::tests::runCatching(last.perform(*otherWindow));
    ASSERT_TRUE(error);
    EXPECT_EQ(message(error), "This layer is hidden. Show it to apply the filter.");
    EXPECT_EQ(other->history().entries().size(), 4u);
}

// ---------------------------------------------------------------- replay

struct ReplayCase {
    const char* name;
    const char* command;
    std::optional<core::OpaqueContent> parameters;
    bool removeActiveLayer = false;
    bool lockLayer = false;
    const char* error = nullptr;
    core::Float4 expected{};
};

TEST_F(AtOnceFixture, RecordedStepsReplayWithoutADialogAndAFailedStepChangesNothing)
{
    LevelsParameters doubled;
    doubled.master.inputWhite = 127.5;
    CloudsParameters clouds;
    clouds.fromColor = clouds.toColor = core::RGBAColor{0, 0, 1, 1};
    CloudsParameters toolClouds = clouds;
    toolClouds.usesToolColors = true;
    const std::vector<ReplayCase> cases = {
        {"blur without parameters and no layer", "effects.filter.gaussianBlur", std::nullopt, true, false,
         "Not supported: step without parameters"},
        {"invert of a foreign version 7", "effects.adjust.invert", core::OpaqueContent("foreign.kind", 7, "{}"), false,
         false, nullptr, {0.6f, 0.8f, 0.9f, 1}},
        {"auto contrast applies its record", "effects.auto.contrast",
         core::OpaqueContent::encoding("effects.auto.contrast", 1, doubled), false, false, nullptr,
         {0.8f, 0.4f, 0.2f, 1}},
        {"clouds with tool colours", "effects.filter.clouds",
         core::OpaqueContent::encoding("effects.filter.clouds", 1, toolClouds), false, false, nullptr,
         {1, 0, 0, 1}},
        {"clouds with its own colours", "effects.filter.clouds",
         core::OpaqueContent::encoding("effects.filter.clouds", 1, clouds), false, false, nullptr, {0, 0, 1, 1}},
        {"invert on a locked layer", "effects.adjust.invert", core::OpaqueContent("effects.adjust.invert", 1, "{}"),
         false, true, "The layer is locked."},
        {"levels of the wrong shape", "effects.adjust.levels", core::OpaqueContent("effects.adjust.levels", 1, "[1]"),
         false, false, ""},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = oneLayerSession({0.4f, 0.2f, 0.1f, 1}, registry);
        core::DocumentState state = s->state();
        const core::LayerID layer = *state.activeLayerID;
        if (c.removeActiveLayer) state.activeLayerID.reset();
        if (c.lockLayer) state.update(layer, [](core::LayerNode& n) { n.locks = core::LayerLocks::pixels; });
        const core::DocumentState before = state;
        core::ColorState colors;
        colors.setForeground(core::RGBAColor{1, 0, 0, 1});
        colors.setBackground(core::RGBAColor{1, 0, 0, 1});
        auto edit = s->makeEditContext(state);
        core::ActionStepContext step(state, edit.get(), c.parameters, core::RecordedTarget::activeLayer(),
                                     registry.get(), &colors, nullptr, s->renderer().get(), nullptr, nullptr);
        const auto error = core::tests::runCatching(command(c.command).replay(step));
        if (c.error) {
            ASSERT_TRUE(error);
            if (*c.error) {
                EXPECT_EQ(message(error), c.error);
            }
            EXPECT_EQ(step.state.layers, before.layers);
            EXPECT_EQ(step.state.pixels.at(layer).color->pixel(5, 5), before.pixels.at(layer).color->pixel(5, 5));
            continue;
        }
        ASSERT_FALSE(error) << message(error);
        core::tests::expectPixel(step.state.pixels.at(layer).color->pixel(5, 5), c.expected, 5e-3f);
    }
}

// ---------------------------------------------------------------- automatic corrections

TEST(EffectsAutoScale, MeasuresWithTheLongerSideAtMost2048AndNeverEnlarged)
{
    struct Case {
        std::int64_t width, height;
        double scale;
    };
    for (const Case& c : {Case{8192, 4096, 0.25}, Case{1, 1, 1}, Case{1000, 500, 1}, Case{0, 0, 1},
                          Case{4096, 8192, 0.25}, Case{2048, 10, 1}})
        EXPECT_DOUBLE_EQ(EffectsCommands::autoMeasuringScale(c.width, c.height), c.scale)
            << c.width << " x " << c.height;
}

// Three grey bands, 256 × 256: `low` on the left, `high` on the right and
// halfway between in the middle.
core::TileGrid autoTestHalves(float low, float high)
{
    const float mid = (low + high) / 2;
    return core::tests::colorGrid(core::PixelRect(0, 0, 256, 256), {high, high, high, 1})
        .writing(core::tests::solidRGBA(core::PixelRect(0, 0, 96, 256), {low, low, low, 1}))
        .writing(core::tests::solidRGBA(core::PixelRect(96, 0, 64, 256), {mid, mid, mid, 1}));
}

std::shared_ptr<core::DocumentSession> autoTestSession(float low, float high,
                                                       std::shared_ptr<const core::FeatureRegistry> registry)
{
    auto layer = core::tests::pixelLayer("halves");
    core::DocumentState state = core::tests::document({256, 256}, {layer}, {autoTestHalves(low, high)});
    state.activeLayerID = layer.id;
    return core::tests::makeSession(std::move(state), std::move(registry));
}

TEST_F(AtOnceFixture, AutoCorrectionsOfAStretchedImageLeaveNoEntryAndNoStep)
{
    for (const char* id : {"effects.auto.tone", "effects.auto.contrast", "effects.auto.color"}) {
        SCOPED_TRACE(id);
        auto s = autoTestSession(0, 1, registry);
        s->actionRecorder = recorder;
        recorder->start();
        auto w = std::make_shared<CommandsWindow>(s, registry);
        const std::size_t entries = s->history().entries().size();
        ASSERT_FALSE(core::tests::runCatching(command(id).perform(*w)));
        EXPECT_EQ(s->history().entries().size(), entries);
        EXPECT_TRUE(recorder->steps().empty());
    }
}

TEST_F(AtOnceFixture, AutoToneStretchesALowContrastImageAsOneRecordedEntry)
{
    auto s = autoTestSession(0.3f, 0.6f, registry);
    s->actionRecorder = recorder;
    recorder->start();
    auto w = std::make_shared<CommandsWindow>(s, registry);
    ASSERT_FALSE(core::tests::runCatching(command("effects.auto.tone").perform(*w)));
    ASSERT_EQ(s->history().entries().size(), 2u);
    const auto& entry = s->history().entries()[1];
    EXPECT_EQ(entry.title, "Auto Tone");
    ASSERT_TRUE(entry.command);
    EXPECT_EQ(entry.command->commandID, "effects.auto.tone");
    const auto levels = entry.command->parameters->decode<LevelsParameters>();
    EXPECT_NE(levels, LevelsParameters{});
    ASSERT_EQ(recorder->steps().size(), 1u);
    const auto& pixels = *s->state().pixels.at(*s->state().activeLayerID).color;
    EXPECT_LT(pixels.pixel(10, 10)[0], 0.05f);
    EXPECT_GT(pixels.pixel(200, 10)[0], 0.95f);
}

TEST_F(AtOnceFixture, AutoToneMeasuresAgainWhenTheLayerChangesWhileItMeasures)
{
    // Measured as it starts, the image needs nothing; changed during the
    // measurement, it needs stretching, and gets it.
    auto s = autoTestSession(0, 1, registry);
    auto w = std::make_shared<CommandsWindow>(s, registry);
    bool started = false, ended = false;
    const auto run = [](AutoAdjustments::Kind kind, std::shared_ptr<CommandsWindow> context, bool* started,
                        bool* ended) -> core::Task<void> {
        *started = true;
        co_await EffectsCommands::runAuto(kind, *context);
        *ended = true;
    };
    core::startOnMain(run(AutoAdjustments::Kind::tone, w, &started, &ended));
    while (!started) QCoreApplication::processEvents();
    auto edit = s->beginInteractive(core::LocalizedString("Tests", "paint", "Paint"), std::nullopt);
    edit->update([](core::DocumentState& state) { state.pixels[*state.activeLayerID].color = autoTestHalves(0.3f, 0.6f); });
    edit->commit();
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    ASSERT_EQ(s->history().entries().size(), 3u);
    EXPECT_EQ(s->history().entries()[2].title, "Auto Tone");
}

} // namespace
} // namespace tavrin::effects
