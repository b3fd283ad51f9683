#include "Core/Actions/PreviousStateActionCommands.h"

#include "Core/Editing/EditContext.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tavrin::core;
using namespace PreviousStateActionCommands;

namespace {

const PixelRect area{0, 0, 4, 4};

TileGrid solid(const Float4& value)
{
    return TileGrid(TileFormat::rgba16Float).writing(RGBABuffer{area, std::vector<Float4>(16, value)});
}

/// A one-layer document whose layer holds `value` on a small area.
struct Scene {
    LayerNode layer = LayerNode(LayerID::make(), "Paint", LayerKind::pixel());

    DocumentState state(const std::optional<Float4>& value, PixelSize size = {300, 200}) const
    {
        LayerPixelMap::Map pixels;
        if (value) pixels[layer.id] = LayerPixels{solid(*value), std::nullopt};
        return DocumentState(CanvasInfo{size, ColorProfile::sRGB(), 72}, {layer}, LayerPixelMap(pixels), std::nullopt,
                             layer.id);
    }
};

/// Runs a Fade step on `working` with `before` as the earlier value.
struct FadeRun {
    std::unique_ptr<EditContext> edit;
    std::unique_ptr<ActionStepContext> context;
    std::vector<std::int64_t> asked;
    bool refuseMemory = false;

    FadeRun(const DocumentState& working, std::optional<DocumentState> before, std::optional<RecordedFade> fade,
            bool refuse = false)
        : refuseMemory(refuse)
    {
        edit = std::make_unique<EditContext>(working, AdjustmentResolver{}, EditContext::HandlerMap{},
                                             LayerEffectResolver{}, [this](std::int64_t bytes) {
                                                 asked.push_back(bytes);
                                                 if (refuseMemory) throw EditError::outOfMemory();
                                             });
        std::optional<OpaqueContent> parameters;
        if (fade) parameters = OpaqueContent::encoding(std::string(fadeID), RecordedFade::currentVersion, *fade);
        context = std::make_unique<ActionStepContext>(
            working, edit.get(), parameters, RecordedTarget::activeLayer(), nullptr, nullptr, nullptr, nullptr,
            nullptr, before ? std::make_shared<ActionPreviousState>(*before) : nullptr);
    }

    /// The skip reason, the error message, or "" when the fade went through.
    std::string run()
    {
        try {
            runSync(PreviousStateActionCommands::fade(*context));
        } catch (const ActionStepSkipped& skipped) {
            return "skipped: " + skipped.reason;
        } catch (const Error& error) {
            return "error: " + error.message();
        }
        return "";
    }

    Float4 pixel(const LayerID& layer, int x = 1, int y = 1) const
    {
        return context->state.pixels.at(layer).color->pixel(x, y);
    }
};

void expectNear(const Float4& actual, const Float4& expected, float tolerance = 2e-3f)
{
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

const Float4 oldPixel{0.5f, 0.5f, 0.5f, 1};
const Float4 newPixel{0.2f, 0.4f, 0.6f, 1};

} // namespace

TEST(Fade, OpacityIsClampedAndBlendsOldWithNew)
{
    Scene scene;
    struct Case {
        double opacity;
        LayerBlendMode mode;
        Float4 expected;
    };
    const Case cases[] = {
        {1, LayerBlendMode::normal, newPixel},
        {1.7, LayerBlendMode::normal, newPixel},
        {0, LayerBlendMode::normal, oldPixel},
        {-0.2, LayerBlendMode::normal, oldPixel},
        {0.5, LayerBlendMode::normal, {0.35f, 0.45f, 0.55f, 1}},
        {0.5, LayerBlendMode::multiply, {0.3f, 0.35f, 0.4f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        FadeRun fade(scene.state(newPixel), scene.state(oldPixel), RecordedFade{c.opacity, c.mode});
        EXPECT_EQ(fade.run(), "");
        expectNear(fade.pixel(scene.layer.id), c.expected);
        EXPECT_FALSE(fade.context->consumedPreviousState);
        EXPECT_EQ(fade.context->reportNote(), std::nullopt);
    }
}

TEST(Fade, StepsThatCannotFadeAreSkippedAndChangeNothing)
{
    Scene scene;
    const std::string layerMissing = "skipped: The active layer did not exist before the previous step \u2013 there "
                                     "is nothing to blend it with, so the step is skipped.";
    DocumentState quickMask = scene.state(newPixel);
    quickMask.isQuickMaskActive = true;
    DocumentState withoutLayer(CanvasInfo{PixelSize{300, 200}, ColorProfile::sRGB(), 72}, {}, {});
    DocumentState masked = scene.state(newPixel);
    masked.update(scene.layer.id, [](LayerNode& n) { n.mask = LayerMaskInfo{}; });
    masked.pixels[scene.layer.id].mask = TileGrid::mask(1);
    masked.activeEditTarget = LayerEditTarget::mask;

    struct Case {
        DocumentState working;
        std::optional<DocumentState> before;
        std::string expected;
    };
    const Case cases[] = {
        {scene.state(newPixel), std::nullopt,
         "skipped: \u201cFade\u201d weakens the result of the step before it \u2013 in this action there is no such "
         "step here, so the step is skipped."},
        {quickMask, scene.state(oldPixel),
         "skipped: \u201cFade\u201d in Quick Mask mode is not rebuilt \u2013 the step is skipped."},
        {scene.state(newPixel), scene.state(oldPixel, {300, 201}),
         "skipped: The step before \u201cFade\u201d changed the canvas size \u2013 the two states cannot be blended "
         "pixel by pixel, so the step is skipped."},
        {scene.state(newPixel), withoutLayer, layerMissing},
        {masked, scene.state(oldPixel), layerMissing},
        {scene.state(newPixel), std::nullopt,
         "skipped: The step before \u201cFade\u201d did not change the active layer \u2013 there is nothing to fade, "
         "so the step is skipped."},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The last case fades after a step that left the layer as it was.
        const std::optional<DocumentState> before =
            i + 1 == std::size(cases) ? std::optional<DocumentState>(cases[i].working) : cases[i].before;
        FadeRun fade(cases[i].working, before, RecordedFade{0.5, LayerBlendMode::normal});
        EXPECT_EQ(fade.run(), cases[i].expected);
        EXPECT_TRUE(fade.asked.empty());
    }
}

TEST(Fade, ErrorsOfParametersAndMemoryPassOn)
{
    Scene scene;
    FadeRun withoutParameters(scene.state(newPixel), scene.state(oldPixel), std::nullopt);
    EXPECT_EQ(withoutParameters.run(), "error: " + EditError::unsupported("step without parameters").message());

    FadeRun refused(scene.state(newPixel), scene.state(oldPixel), RecordedFade{0.5, LayerBlendMode::normal}, true);
    EXPECT_EQ(refused.run(), "error: " + EditError::outOfMemory().message());
    // Every tile of the 300 × 200 canvas (two) at eight bytes a pixel.
    EXPECT_EQ(refused.asked, (std::vector<std::int64_t>{2 * 65536 * 8}));
    expectNear(refused.pixel(scene.layer.id), newPixel);
}

TEST(Fade, ALayerWithoutPixelsBeforeFadesAgainstTransparent)
{
    Scene scene;
    FadeRun fade(scene.state(newPixel), scene.state(std::nullopt), RecordedFade{0.5, LayerBlendMode::normal});
    EXPECT_EQ(fade.run(), "");
    expectNear(fade.pixel(scene.layer.id), {0.1f, 0.2f, 0.3f, 0.5f});
}

TEST(Fade, ALayerWithoutAStoredGridKeepsTheFadedResult)
{
    Scene scene;
    // The previous step dropped the layer's grid; the fade must land somewhere.
    FadeRun fade(scene.state(std::nullopt), scene.state(oldPixel), RecordedFade{0.5, LayerBlendMode::normal});
    EXPECT_EQ(fade.run(), "");
    ASSERT_TRUE(fade.context->state.pixels.contains(scene.layer.id));
    expectNear(fade.pixel(scene.layer.id), {0.25f, 0.25f, 0.25f, 0.5f});
}

TEST(Fade, InsideASelectionOnlyWithANote)
{
    Scene scene;
    DocumentState working = scene.state(newPixel);
    const TileGrid mask = TileGrid::mask(0).writing(MaskBuffer{{0, 0, 2, 4}, std::vector<float>(8, 1.0f)});
    working.selection = Selection(mask, PixelRect{0, 0, 2, 4});
    FadeRun fade(working, scene.state(oldPixel), RecordedFade{0, LayerBlendMode::normal});
    EXPECT_EQ(fade.run(), "");
    expectNear(fade.pixel(scene.layer.id, 1, 1), oldPixel);
    expectNear(fade.pixel(scene.layer.id, 3, 1), newPixel);
    EXPECT_EQ(fade.context->reportNote(),
              "Faded inside the active selection only. Whether Photoshop limits \u201cFade\u201d to the selection in "
              "the same way has not been checked.");
}

TEST(StepBack, ReturnsToThePreviousValueKeepingHoldpoints)
{
    Scene scene;
    DocumentState before = scene.state(oldPixel);
    DocumentState working = scene.state(newPixel);
    const DocumentHoldpoint holdpoint = working.addHoldpoint("Kept");
    ActionStepContext without(working, nullptr, std::nullopt, RecordedTarget(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
    try {
        stepBack(without);
        ADD_FAILURE() << "no previous value";
    } catch (const ActionStepSkipped& skipped) {
        EXPECT_EQ(skipped.reason, "\u201cSelect previous history state\u201d needs a step before it in this action "
                                  "that can still be stepped back to \u2013 there is none here, so the step is skipped.");
    }
    EXPECT_FALSE(without.consumedPreviousState);

    ActionStepContext context(working, nullptr, std::nullopt, RecordedTarget(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, std::make_shared<ActionPreviousState>(before));
    stepBack(context);
    EXPECT_TRUE(context.consumedPreviousState);
    expectNear(context.state.pixels.at(scene.layer.id).color->pixel(0, 0), oldPixel);
    ASSERT_EQ(context.state.holdpoints.size(), 1u);
    EXPECT_EQ(context.state.holdpoints[0].id, holdpoint.id);
    EXPECT_EQ(context.state.currentHoldpointID, holdpoint.id);
}

TEST(RecordedFade, CodedForm)
{
    const RecordedFade fade{0.25, LayerBlendMode::colorBurn};
    const Json j = fade;
    EXPECT_EQ(json::dump(j), R"({"mode":"colorBurn","opacity":0.25})");
    EXPECT_EQ(j.get<RecordedFade>(), fade);
    EXPECT_THROW(json::parse(R"({"opacity":0.5})").get<RecordedFade>(), std::exception);
    EXPECT_THROW(json::parse(R"({"opacity":0.5,"mode":"nope"})").get<RecordedFade>(), std::exception);
}
