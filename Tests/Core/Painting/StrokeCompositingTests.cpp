// The compositor shows the stroke in progress exactly as it will be committed.
#include "StrokeTestSupport.h"

#include "Core/Compositing/CompositeSource.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
using namespace tavrin::core::testing;

TEST(StrokeCompositing, LiveStrokeShowsWhatTheMergeCommits)
{
    const PixelRect canvas(0, 0, 512, 512);
    StrokeDoc doc = strokeDoc({512, 512}, TileGrid(TileFormat::rgba16Float)
                                              .writing(RGBABuffer{PixelRect(0, 0, 300, 300),
                                                                  PixelBuffer<Float4>(90000, Float4{0, 0.3f, 0, 0.6f})}));
    BrushStrokeStyle style = roundStyle(40, 0.5f, 0.1f);
    style.blendMode = LayerBlendMode::screen;
    BrushStrokeSession stroke(style, StrokeTarget::layerPixels(doc.layer), doc.state, {}, {}, {}, 5, false);
    for (int i = 0; i < 30; ++i) stroke.add(at(20 + 10 * i, 250));

    CompositeInputs live(doc.state);
    live.stroke = stroke.overlay();
    const RGBABuffer shown = Compositor::composite(live, CompositeSource::visible(), canvas);

    DocumentState committed = doc.state;
    stroke.applyResult(committed);
    const RGBABuffer after = Compositor::composite(CompositeInputs(committed), CompositeSource::visible(), canvas);
    // The display works on the floats; the commit stores halves.
    for (std::size_t i = 0; i < shown.pixels.size(); ++i)
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(shown.pixels[i][k], after.pixels[i][k], 2e-3) << i;

    const RGBABuffer before = Compositor::composite(CompositeInputs(doc.state), CompositeSource::visible(), canvas);
    EXPECT_NE(shown.pixels[250 * 512 + 100], before.pixels[250 * 512 + 100]);

    // At a reduced level the stroke comes through the stroke level cache.
    live.level = 1;
    const RGBABuffer reduced = Compositor::composite(live, CompositeSource::visible(), PixelRect(0, 0, 256, 256));
    CompositeInputs plain(doc.state);
    plain.level = 1;
    const RGBABuffer reducedBefore = Compositor::composite(plain, CompositeSource::visible(), PixelRect(0, 0, 256, 256));
    EXPECT_NE(reduced.pixels[125 * 256 + 50], reducedBefore.pixels[125 * 256 + 50]);
}

TEST(StrokeCompositing, MaskAndQuickMaskStrokesShowLive)
{
    const PixelRect r(0, 0, 256, 256);
    StrokeDoc doc = strokeDoc({256, 256}, TileGrid(TileFormat::rgba16Float)
                                              .writing(RGBABuffer{r, PixelBuffer<Float4>(65536, Float4{1, 1, 1, 1})}));
    doc.state.pixels[doc.layer].mask = TileGrid::mask(1);
    doc.state.update(doc.layer, [](LayerNode& n) { n.mask = LayerMaskInfo(); });
    BrushStrokeStyle black = roundStyle(30);
    black.source = StrokeSource::color(RGBAColor{0, 0, 0, 1});
    BrushStrokeSession maskStroke(black, StrokeTarget::layerMask(doc.layer), doc.state, {}, {}, {}, 5, false);
    maskStroke.add(at(100, 100));
    CompositeInputs live(doc.state);
    live.stroke = maskStroke.overlay();
    const RGBABuffer shown = Compositor::composite(live, CompositeSource::visible(), r);
    EXPECT_EQ(shown.pixels[100 * 256 + 100][3], 0.0f);  // hidden by the mask being painted
    EXPECT_EQ(shown.pixels[10 * 256 + 10][3], 1.0f);

    // Painting into the selection under the quick mask tints what it deselects,
    // also while the document has no selection yet.
    BrushStrokeSession selection(black, StrokeTarget::selection(), doc.state, {}, {}, {}, 5, false);
    selection.add(at(50, 50));
    CompositeInputs quick(doc.state);
    quick.quickMask = QuickMaskOverlay{};
    const RGBABuffer untinted = Compositor::composite(quick, CompositeSource::visible(), r);
    quick.stroke = selection.overlay();
    const RGBABuffer tinted = Compositor::composite(quick, CompositeSource::visible(), r);
    EXPECT_NE(tinted.pixels[50 * 256 + 50], untinted.pixels[50 * 256 + 50]);
    EXPECT_EQ(tinted.pixels[200 * 256 + 200], untinted.pixels[200 * 256 + 200]);
}
