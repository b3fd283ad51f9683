#include "Features/Effects/Editors/EffectsSource.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace tavrin::effects {
namespace {

using core::CompositeSource;
using core::LayerID;
using core::LayerKind;
using core::LayerNode;

core::OpaqueContent sourceTestContent() { return core::OpaqueContent("effects.test", 1, "{}"); }

LayerNode sourceNode(const std::string& name, LayerKind kind) { return LayerNode(LayerID::make(), name, std::move(kind)); }

TEST(EffectsSource, RulesPickWhatHistogramsAndPipettesRead)
{
    const LayerNode bottom = sourceNode("bottom", LayerKind::pixel());
    const LayerNode text = sourceNode("text", LayerKind::content(sourceTestContent()));
    const LayerNode adjustment = sourceNode("adjustment", LayerKind::adjustment(sourceTestContent()));
    const LayerNode lowestInGroup = sourceNode("inner", LayerKind::adjustment(sourceTestContent()));
    const LayerNode group = sourceNode("group", LayerKind::group({lowestInGroup}, true));
    const LayerNode masked = sourceNode("masked", LayerKind::pixel());
    const LayerNode lowestGroup = sourceNode("lowest group", LayerKind::group({}, true));

    // Bottom first: lowest group, bottom, text, adjustment, group, masked.
    core::DocumentState base = core::tests::document({8, 8}, {lowestGroup, bottom, text, adjustment, group, masked});
    base.pixels[masked.id].mask = core::tests::maskGrid(core::PixelRect(0, 0, 8, 8), 1);
    base.pixels[adjustment.id] = core::LayerPixels{std::nullopt, core::tests::maskGrid(core::PixelRect(0, 0, 8, 8), 1)};

    using Target = core::LayerEditTarget;
    struct Case {
        const char* what;
        std::optional<LayerID> active;
        Target target;
        CompositeSource histogram, pipette;
    };
    const Case cases[] = {
        {"no active layer", std::nullopt, Target::pixels, CompositeSource::visible(), CompositeSource::visible()},
        {"unknown layer", LayerID::make(), Target::pixels, CompositeSource::visible(), CompositeSource::visible()},
        {"pixel layer", bottom.id, Target::pixels, CompositeSource::layer(bottom.id), CompositeSource::visible()},
        {"mask target with a mask", masked.id, Target::mask, CompositeSource::layerMask(masked.id),
         CompositeSource::visible()},
        {"mask target without a mask", bottom.id, Target::mask, CompositeSource::layer(bottom.id),
         CompositeSource::visible()},
        {"content layer", text.id, Target::pixels, CompositeSource::layer(text.id), CompositeSource::visible()},
        {"adjustment above a layer", adjustment.id, Target::pixels, CompositeSource::layerAndBelow(text.id),
         CompositeSource::layerAndBelow(text.id)},
        {"adjustment's own mask", adjustment.id, Target::mask, CompositeSource::layerMask(adjustment.id),
         CompositeSource::layerAndBelow(text.id)},
        {"group above a layer", group.id, Target::pixels, CompositeSource::layerAndBelow(adjustment.id),
         CompositeSource::layerAndBelow(adjustment.id)},
        {"lowest adjustment in a group", lowestInGroup.id, Target::pixels, CompositeSource::visible(),
         CompositeSource::visible()},
        {"lowest group of the document", lowestGroup.id, Target::pixels, CompositeSource::visible(),
         CompositeSource::visible()},
    };
    for (const Case& c : cases) {
        core::DocumentState state = base;
        state.activeLayerID = c.active;
        state.activeEditTarget = c.target;
        EXPECT_EQ(EffectsSource::source(state), c.histogram) << c.what;
        EXPECT_EQ(EffectsSource::pipetteSource(state), c.pipette) << c.what;
    }
}

TEST(EffectsSource, LargeCanvasesAreReadReducedNeverEnlarged)
{
    struct Case {
        std::int64_t width, height, maxSide;
        double scale;
    };
    const Case cases[] = {{4000, 3000, 2048, 0.512}, {3000, 4000, 2048, 0.512}, {1000, 800, 2048, 1},
                          {0, 0, 2048, 1},           {2048, 10, 2048, 1},       {4096, 4096, 0, 1.0 / 4096}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EffectsSource::readScale({c.width, c.height}, c.maxSide), c.scale)
            << c.width << " × " << c.height << " at " << c.maxSide;
}

TEST(EffectsSource, RenderRefusesUnboundedAndHugeImages)
{
    EXPECT_TRUE(core::runSync(EffectsSource::render(core::Image::solid({1, 0, 0, 1}))).empty());
    EXPECT_TRUE(core::runSync(EffectsSource::render(core::Image())).empty());
    // 8000 × 8000 is 64,000,000 pixels: refused before anything is drawn.
    bool drawn = false;
    const auto huge = core::Image::fromProvider(core::PixelRect(0, 0, 8000, 8000),
                                                [&drawn](const core::PixelRect&, float*, std::int64_t) { drawn = true; });
    EXPECT_TRUE(core::runSync(EffectsSource::render(huge)).empty());
    EXPECT_FALSE(drawn);
    // A fractional extent is read over the whole pixels around it.
    const auto small = core::Image::solid({0, 0.5f, 0, 0.5f}).cropped(core::RectF(0.5, 0, 2, 1));
    EXPECT_EQ(core::runSync(EffectsSource::render(small)).size(), std::size_t(3 * 1 * 4));
}

TEST(EffectsSource, PixelsReadTheActiveLayerAloneAtTheReducedSize)
{
    using namespace core::tests;
    const LayerNode bottom = pixelLayer("bottom");
    const LayerNode top = pixelLayer("top");
    // The top layer covers the left half only; the blue bottom shows on the right.
    core::DocumentState state = document({200, 100}, {bottom, top},
                                         {colorGrid(core::PixelRect(0, 0, 200, 100), {0, 0, 1, 1}),
                                          colorGrid(core::PixelRect(0, 0, 100, 100), {1, 0, 0, 1})});
    state.activeLayerID = top.id;
    const auto session = makeSession(std::move(state));
    const auto read = core::runSync(EffectsSource::pixels(*session, 50));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), std::size_t(50 * 25 * 4));
    const auto at = [&](std::size_t x, std::size_t y) {
        const std::size_t i = (y * 50 + x) * 4;
        return core::Float4{(*read)[i], (*read)[i + 1], (*read)[i + 2], (*read)[i + 3]};
    };
    expectPixel(at(10, 12), {1, 0, 0, 1});
    expectPixel(at(40, 12), {0, 0, 0, 0});  // the layer alone, not the visible blue
}

TEST(EffectsSource, AutoLevelsStretchEachColourThatHasARange)
{
    // Red spans the full range, green one level, blue nothing at all.
    EffectsSource::Pixels pixels;
    for (int i = 0; i < 1000; ++i) pixels.insert(pixels.end(), {float(i) / 999, 0.5f, 0, 1});
    LevelsParameters base;
    base.master.gamma = 1.3;
    base.red.gamma = 2;
    base.red.outputWhite = 200;
    base.blue.inputBlack = 10;
    const auto levels = EffectsSource::autoLevels(pixels, base);
    ASSERT_TRUE(levels);
    EXPECT_NEAR(levels->red.inputBlack, 0.255, 0.3);
    EXPECT_NEAR(levels->red.inputWhite, 254.7, 0.3);
    EXPECT_EQ(levels->red.gamma, 1);
    EXPECT_EQ(levels->red.outputWhite, 200);
    EXPECT_EQ(levels->green, base.green);
    EXPECT_EQ(levels->blue, base.blue);
    EXPECT_EQ(levels->master, base.master);
    EXPECT_FALSE(EffectsSource::autoLevels(EffectsSource::Pixels{}, base));
    // Transparent pixels are not counted: nothing left to measure changes nothing.
    EXPECT_EQ(EffectsSource::autoLevels(EffectsSource::Pixels{1, 1, 1, 0, 0, 0, 0, 0}, base), base);
}

TEST(EffectsSource, AutoLevelsOfADocumentMeasureItsActiveLayer)
{
    using namespace core::tests;
    const LayerNode ramp = pixelLayer("ramp");
    core::DocumentState state = document({256, 4}, {ramp},
                                         {core::TestSupport::grid({256, 4}, {0, 0}, [](std::int64_t x, std::int64_t) {
                                             return core::RGBAColor{float(x) / 255, 0.25f, 0, 1};
                                         })});
    state.activeLayerID = ramp.id;
    const auto session = makeSession(std::move(state));
    const auto levels = core::runSync(EffectsSource::autoLevels(*session, LevelsParameters{}));
    ASSERT_TRUE(levels);
    EXPECT_LT(levels->red.inputBlack, 1.5);
    EXPECT_GT(levels->red.inputWhite, 253.5);
    EXPECT_EQ(levels->blue, LevelsChannel{});
}

TEST(EffectsSource, AnEmptyCanvasGivesNoPixelsAndNoLevels)
{
    const auto session = core::tests::makeSession(core::tests::document({0, 0}));
    const auto read = core::runSync(EffectsSource::pixels(*session, 2048));
    EXPECT_TRUE(!read || read->empty());
    EXPECT_FALSE(core::runSync(EffectsSource::autoLevels(*session, LevelsParameters{})));
}

} // namespace
} // namespace tavrin::effects
