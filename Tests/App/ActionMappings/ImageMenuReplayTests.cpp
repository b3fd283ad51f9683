// Apply Image and Convert Mode steps replayed on an action's working document.
#include "App/ActionMappings/ImageMenuActionMappings.h"
#include "App/CommandTestSupport.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Color/ColorSpace.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <lcms2.h>

using namespace tavrin;
using namespace tavrin::app;
using Calculation = ActionApplyImageParameters::Calculation;
using core::Float4;
using core::PixelRect;

namespace {

struct PixelReplayOutcome {
    core::DocumentState state;
    std::optional<std::string> error;
};

/// Replays command `id` with `record` on `state`, the step targeting `target`;
/// `edit` is the run's edit context when the run began on another document value.
template <typename Record>
PixelReplayOutcome replayPixels(core::FeatureRegistry& registry, const std::string& id, const Record& record,
                                const core::DocumentState& state,
                                core::RecordedTarget target = core::RecordedTarget::document(),
                                const core::DocumentState* runStart = nullptr)
{
    PixelReplayOutcome outcome{state, std::nullopt};
    core::tests::RecordingContext edit(runStart ? *runStart : state);
    core::ActionStepContext step(state, &*edit, core::OpaqueContent::encoding(id, 1, record), std::move(target),
                                 &registry, nullptr, nullptr, nullptr, nullptr, nullptr);
    try {
        core::runSync(registry.command(id)->replay(step));
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    outcome.state = step.state;
    return outcome;
}

Float4 pixelAt(const core::DocumentState& state, const core::LayerID& layer, std::int64_t x, std::int64_t y)
{
    return state.pixels.at(layer).color->readRGBA(PixelRect(x, y, 1, 1)).pixels[0];
}

/// A grey ICC profile made by Little CMS.
core::ColorProfile::Bytes replayGreyICC()
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    core::ColorProfile::Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

core::LayerNode textLayerNamed(std::string name)
{
    return core::LayerNode(core::LayerID::make(), std::move(name),
                           core::LayerKind::content(core::OpaqueContent::encoding("text", 1, nlohmann::json::object())));
}

struct ImageMenuReplays : ::testing::Test {
    ImageMenuReplays() { ImageMenuActionMappings::registerIn(registry); }

    /// Target "T" below source "S", each one colour over 4 × 4.
    static core::DocumentState twoLayers(const Float4& target, const Float4& source)
    {
        const PixelRect all(0, 0, 4, 4);
        return core::tests::document({4, 4}, {core::tests::pixelLayer("T"), core::tests::pixelLayer("S")},
                                     {core::tests::colorGrid(all, target), core::tests::colorGrid(all, source)});
    }

    core::FeatureRegistry registry;
};

} // namespace

TEST_F(ImageMenuReplays, CommandsReplayButAreNeverOfferedToTheUser)
{
    tests::TestCommandContext context(registry);
    for (const char* id : {ImageMenuActionMappings::applyImageID, ImageMenuActionMappings::convertModeID,
                           ImageMenuActionMappings::resampleID}) {
        const core::CommandDescriptor* command = registry.command(id);
        ASSERT_NE(command, nullptr) << id;
        EXPECT_TRUE(command->replay) << id;
        EXPECT_FALSE(registry.isEnabled(id, context)) << id;
        EXPECT_FALSE(command->shortcut) << id;
        for (const auto& placement : registry.placements()) EXPECT_NE(placement.commandID, id);
    }
}

TEST_F(ImageMenuReplays, ApplyImageComputesOnStraightColourAndKeepsTheTargetsAlpha)
{
    struct Case {
        const char* what;
        Calculation calculation;
        double scale;
        double offset;
        bool inverts;
        Float4 target;
        Float4 source;
        Float4 expected;
    };
    const Case cases[] = {
        {"add halves two mid greys", Calculation::add, 2, 0, false, {0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}},
        {"add at scale 1", Calculation::add, 1, 0, false, {0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}, {1, 1, 1, 1}},
        {"add is clamped", Calculation::add, 1, 0, false, {0.75, 0.75, 0.75, 1}, {0.75, 0.75, 0.75, 1}, {1, 1, 1, 1}},
        {"add channel by channel", Calculation::add, 1, 0, false, {0.25, 0.5, 0.75, 1}, {0.25, 0.25, 0.25, 1},
         {0.5, 0.75, 1, 1}},
        {"add an inverted equal source", Calculation::add, 1, 0, true, {0.2, 0.6, 0.9, 1}, {0.2, 0.6, 0.9, 1}, {1, 1, 1, 1}},
        {"subtract with offset 255", Calculation::subtract, 1, 255, false, {0.3, 0.3, 0.3, 1}, {0.3, 0.3, 0.3, 1},
         {1, 1, 1, 1}},
        {"subtract a lighter source", Calculation::subtract, 1, 0, false, {0.2, 0.2, 0.2, 1}, {0.6, 0.6, 0.6, 1},
         {0, 0, 0, 1}},
        {"subtract with an offset", Calculation::subtract, 2, 51, false, {0.8, 0.6, 0.4, 1}, {0.2, 0.2, 0.2, 1},
         {0.5, 0.4, 0.3, 1}},
        {"subtract an inverted source", Calculation::subtract, 1, 0, true, {0.8, 0.6, 0.4, 1}, {0.8, 0.8, 0.8, 1},
         {0.6, 0.4, 0.2, 1}},
        // Colours are taken straight: a half-covered target computes its own colour, not half of it.
        {"a half-covered target", Calculation::add, 2, 0, false, {0.3, 0.2, 0.1, 0.5}, {0.4, 0.4, 0.4, 1},
         {0.35f, 0.3f, 0.25f, 0.5f}},
        {"a transparent target stays so", Calculation::add, 1, 255, true, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {"a transparent source counts as black", Calculation::add, 1, 0, false, {0.4, 0.4, 0.4, 1}, {0, 0, 0, 0},
         {0.4, 0.4, 0.4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The grids store premultiplied colour.
        const Float4 target{c.target[0] * c.target[3], c.target[1] * c.target[3], c.target[2] * c.target[3], c.target[3]};
        const Float4 source{c.source[0] * c.source[3], c.source[1] * c.source[3], c.source[2] * c.source[3], c.source[3]};
        const core::DocumentState state = twoLayers(target, source);
        const core::LayerID targetID = state.layers[0].id;
        const auto outcome = replayPixels(registry, ImageMenuActionMappings::applyImageID,
                                          ActionApplyImageParameters{"S", c.calculation, c.scale, c.offset, c.inverts},
                                          state, core::RecordedTarget::layerNamed("T"));
        ASSERT_FALSE(outcome.error) << *outcome.error;
        const Float4 expected{c.expected[0] * c.expected[3], c.expected[1] * c.expected[3],
                              c.expected[2] * c.expected[3], c.expected[3]};
        core::tests::expectPixel(pixelAt(outcome.state, targetID, 1, 2), expected);
        core::tests::expectPixel(pixelAt(outcome.state, state.layers[1].id, 1, 2), source);
    }
}

TEST_F(ImageMenuReplays, ApplyImageOfALayerFromItselfClearsItsColourAndKeepsItsAlpha)
{
    const PixelRect all(0, 0, 4, 4);
    core::TileGrid grid = core::tests::colorGrid(all, {0, 0, 0, 0});
    grid = grid.writing(core::tests::solidRGBA(PixelRect(0, 0, 2, 4), {0.9f, 0.5f, 0.1f, 1}));
    grid = grid.writing(core::tests::solidRGBA(PixelRect(2, 0, 1, 4), {0.2f, 0.1f, 0.05f, 0.25f}));
    const core::DocumentState state = core::tests::document({4, 4}, {core::tests::pixelLayer("A")}, {grid});
    const core::LayerID a = state.layers[0].id;
    const auto outcome = replayPixels(registry, ImageMenuActionMappings::applyImageID,
                                      ActionApplyImageParameters{"A", Calculation::subtract, 1, 0, false}, state,
                                      core::RecordedTarget::layerNamed("A"));
    ASSERT_FALSE(outcome.error) << *outcome.error;
    core::tests::expectPixel(pixelAt(outcome.state, a, 0, 0), {0, 0, 0, 1});
    core::tests::expectPixel(pixelAt(outcome.state, a, 2, 3), {0, 0, 0, 0.25f});
    core::tests::expectPixel(pixelAt(outcome.state, a, 3, 1), {0, 0, 0, 0});
}

TEST_F(ImageMenuReplays, ApplyImageReadsTheSourceWhereTheWorkingCanvasPutsIt)
{
    // The run began on a taller canvas (an earlier step cut it): the source's
    // top row must still meet the target's top row.
    const PixelRect all(0, 0, 4, 4);
    core::TileGrid source = core::tests::colorGrid(all, {0, 0, 0, 1});
    source = source.writing(core::tests::solidRGBA(PixelRect(0, 0, 4, 1), {1, 1, 1, 1}));
    const core::DocumentState state = core::tests::document({4, 4}, {core::tests::pixelLayer("T"), core::tests::pixelLayer("S")},
                                                            {core::tests::colorGrid(all, {0, 0, 0, 1}), source});
    core::DocumentState runStart = state;
    runStart.canvas.size = {4, 10};
    const auto outcome = replayPixels(registry, ImageMenuActionMappings::applyImageID,
                                      ActionApplyImageParameters{"S", Calculation::add, 1, 0, false}, state,
                                      core::RecordedTarget::layerNamed("T"), &runStart);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    core::tests::expectPixel(pixelAt(outcome.state, state.layers[0].id, 2, 0), {1, 1, 1, 1});
    core::tests::expectPixel(pixelAt(outcome.state, state.layers[0].id, 2, 1), {0, 0, 0, 1});
}

TEST_F(ImageMenuReplays, ApplyImageRefusesASourceWithoutPixelsAndLeavesTheDocument)
{
    const PixelRect all(0, 0, 4, 4);
    core::LayerNode group(core::LayerID::make(), "G", core::LayerKind::group({}, true));
    const core::DocumentState state = core::tests::document(
        {4, 4}, {core::tests::pixelLayer("T"), textLayerNamed("Words"), group},
        {core::tests::colorGrid(all, {0.5f, 0.5f, 0.5f, 1})});
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"Words", "The layer “Words” holds no pixels that could be used as the source of an Apply Image step."},
        {"G", "The layer “G” holds no pixels that could be used as the source of an Apply Image step."},
        {"Missing", "Missing"},
    };
    for (const Case& c : cases) {
        const auto outcome = replayPixels(registry, ImageMenuActionMappings::applyImageID,
                                          ActionApplyImageParameters{c.source, Calculation::add, 1, 0, false}, state,
                                          core::RecordedTarget::layerNamed("T"));
        ASSERT_TRUE(outcome.error) << c.source;
        EXPECT_NE(outcome.error->find(c.error), std::string::npos) << *outcome.error;
        core::tests::expectPixel(pixelAt(outcome.state, state.layers[0].id, 0, 0), {0.5f, 0.5f, 0.5f, 1});
    }
}

TEST_F(ImageMenuReplays, GrayscaleDesaturatesEveryPixelLayerAndLeavesTheOthers)
{
    const PixelRect all(0, 0, 4, 4);
    core::LayerNode hidden = core::tests::pixelLayer("Hidden");
    hidden.isVisible = false;
    const core::LayerNode text = textLayerNamed("Words");
    const core::DocumentState state = core::tests::document(
        {4, 4}, {core::tests::pixelLayer("Red"), hidden, text, core::tests::pixelLayer("Empty")},
        {core::tests::colorGrid(all, {1, 0, 0, 1}), core::tests::colorGrid(all, {0, 0.5f, 0, 0.5f}),
         core::tests::colorGrid(all, {0, 0, 1, 1}), core::TileGrid(core::TileFormat::rgba16Float)});
    const auto outcome = replayPixels(registry, ImageMenuActionMappings::convertModeID,
                                      ActionConvertModeParameters{ActionConvertModeParameters::Mode::grayscale}, state);
    ASSERT_FALSE(outcome.error) << *outcome.error;
    core::tests::expectPixel(pixelAt(outcome.state, state.layers[0].id, 3, 3), {0.299f, 0.299f, 0.299f, 1});
    // Straight green 1 at half cover: grey 0.587, stored premultiplied.
    core::tests::expectPixel(pixelAt(outcome.state, state.layers[1].id, 0, 0),
                             {0.2935f, 0.2935f, 0.2935f, 0.5f});
    core::tests::expectPixel(pixelAt(outcome.state, state.layers[2].id, 0, 0), {0, 0, 1, 1});
    EXPECT_FALSE(outcome.state.pixels.at(state.layers[3].id).color->occupiedBounds());
}

TEST_F(ImageMenuReplays, ConvertModeRefusals)
{
    const PixelRect all(0, 0, 4, 4);
    const core::LayerNode shape(core::LayerID::make(), "Shape",
                                core::LayerKind::content(core::OpaqueContent::encoding("shape", 1, nlohmann::json::object())));
    const core::DocumentState contentOnly =
        core::tests::document({4, 4}, {textLayerNamed("Words"), shape}, {core::tests::colorGrid(all, {1, 0, 0, 1})});
    core::DocumentState p3 = core::tests::document({4, 4}, {core::tests::pixelLayer("Red")},
                                                   {core::tests::colorGrid(all, {1, 0, 0, 1})});
    p3.canvas.profile = core::ColorProfile::displayP3();
    core::DocumentState grey = p3;
    grey.canvas.profile = core::ColorProfile::icc(replayGreyICC());
    ASSERT_EQ(grey.canvas.profile.colorSpace().model(), core::ColorModel::monochrome);

    using Mode = ActionConvertModeParameters::Mode;
    struct Case {
        const char* what;
        Mode mode;
        const core::DocumentState& state;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"only text and shape layers", Mode::grayscale, contentOnly,
         "This document has no pixel layer that could be desaturated."},
        {"RGB on Display P3", Mode::rgb, p3, std::nullopt},
        {"RGB on a grey document", Mode::rgb, grey,
         "This document is not in RGB; Tavrin cannot convert color modes."},
    };
    for (const Case& c : cases) {
        const auto outcome =
            replayPixels(registry, ImageMenuActionMappings::convertModeID, ActionConvertModeParameters{c.mode}, c.state);
        if (c.error) {
            ASSERT_TRUE(outcome.error) << c.what;
            EXPECT_NE(outcome.error->find(*c.error), std::string::npos) << *outcome.error;
        } else {
            EXPECT_FALSE(outcome.error) << c.what << ": " << *outcome.error;
        }
        for (std::int64_t x = 0; x < 4; ++x)
            core::tests::expectPixel(pixelAt(outcome.state, c.state.layers[0].id, x, x),
                                     pixelAt(c.state, c.state.layers[0].id, x, x));
    }
}

TEST_F(ImageMenuReplays, AStepWithoutParametersOrWithAForeignRecordChangesNothing)
{
    const core::DocumentState state = twoLayers({0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1});
    for (const char* id : {ImageMenuActionMappings::applyImageID, ImageMenuActionMappings::convertModeID}) {
        core::tests::RecordingContext edit(state);
        core::ActionStepContext bare(state, &*edit, std::nullopt, core::RecordedTarget::document(), &registry, nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
        EXPECT_THROW(core::runSync(registry.command(id)->replay(bare)), core::EditError) << id;
        const auto foreign =
            replayPixels(registry, id, nlohmann::json{{"mode", "lab"}, {"sourceLayer", 3}}, state);
        EXPECT_TRUE(foreign.error) << id;
        core::tests::expectPixel(pixelAt(foreign.state, state.layers[0].id, 0, 0), {0.5f, 0.5f, 0.5f, 1});
    }
}
