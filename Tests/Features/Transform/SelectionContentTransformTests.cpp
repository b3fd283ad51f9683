// Lifting, clearing, moving and putting down the selected pixels of a layer,
// its colour or its mask, through a real document session.
#include "Features/Transform/TransformTestSupport.h"

namespace tavrin::transform::tests {
namespace {

using namespace TransformOps;

const PixelRect kSelected(8, 8, 8, 8);
constexpr Float4 kGreen{0, 1, 0, 1};

DocumentEditing::Body movingSelection(LayerID layer, AffineTransform matrix,
                                      Interpolation interpolation = Interpolation::nearest)
{
    return [=](DocumentState& state, EditContext& edit) {
        return transformSelectionContent(layer, matrix, interpolation, state, edit);
    };
}

DocumentState selectedSquare(const LayerNode& layer, const TileGrid& color, const TileGrid& selection,
                             const PixelRect& bounds)
{
    DocumentState state = document({64, 64}, {layer}, {color});
    state.selection = Selection(selection, bounds);
    return state;
}

TEST(SelectionContentTransform, MovingAFullySelectedSquareLeavesAHoleAndTheSamePixelsAtTheDestination)
{
    LayerNode layer = pixelLayer();
    // The selection reaches 4 transparent columns beyond the square; what they
    // are moved onto (green) must stay visible.
    const TileGrid color = colorGrid(kSelected, kRed).writing(solidRGBA(PixelRect(26, 13, 4, 8), kGreen));
    SessionDocument doc(selectedSquare(layer, color, maskGrid(PixelRect(8, 8, 12, 8), 1), PixelRect(8, 8, 12, 8)));

    EXPECT_FALSE(doc.edit(movingSelection(layer.id, AffineTransform::translation(10, 5))));
    const TileGrid& moved = doc.color(layer.id);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{8, 8}, {15, 15}, {17, 12}})
        expectPixel(moved.pixel(x, y), kClear, 0);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{18, 13}, {25, 20}})
        expectPixel(moved.pixel(x, y), kRed, 0);
    expectPixel(moved.pixel(28, 15), kGreen, 0);
    expectPixel(moved.pixel(26, 13), kGreen, 0);
    ASSERT_TRUE(doc.state().selection);
    EXPECT_EQ(doc.state().selection->bounds, PixelRect(18, 13, 12, 8));
}

TEST(SelectionContentTransform, AHalfSelectedPixelIsLiftedByHalf)
{
    LayerNode layer = pixelLayer();
    SessionDocument doc(selectedSquare(layer, colorGrid(kSelected, kRed), maskGrid(kSelected, 0.5f), kSelected));
    EXPECT_FALSE(doc.edit(movingSelection(layer.id, AffineTransform::translation(20, 0))));
    // Half stays behind, half arrives over transparency (premultiplied values).
    expectPixel(doc.color(layer.id).pixel(10, 10), {0.5f, 0, 0, 0.5f});
    expectPixel(doc.color(layer.id).pixel(30, 10), {0.5f, 0, 0, 0.5f});
    EXPECT_FLOAT_EQ(doc.state().selection->mask.value(30, 10), 0.5f);
}

TEST(SelectionContentTransform, WithTheMaskAsEditTargetTheLiftedMaskBecomesZeroAndMovesItsValues)
{
    LayerNode layer = pixelLayer();
    DocumentState state = selectedSquare(layer, colorGrid(PixelRect(0, 0, 64, 64), kRed), maskGrid(kSelected, 1),
                                         kSelected);
    state.pixels[layer.id].mask = maskGrid(PixelRect(0, 0, 64, 64), 0.25f).writing(solidMask(kSelected, 0.75f));
    state.activeEditTarget = LayerEditTarget::mask;
    SessionDocument doc(state);

    EXPECT_FALSE(doc.edit(movingSelection(layer.id, AffineTransform::translation(10, 5))));
    const TileGrid& mask = doc.mask(layer.id);
    EXPECT_FLOAT_EQ(mask.value(8, 8), 0);        // lifted: hidden
    EXPECT_FLOAT_EQ(mask.value(15, 12), 0);
    EXPECT_FLOAT_EQ(mask.value(17, 12), 0.25f);  // beside the selection: untouched
    EXPECT_FLOAT_EQ(mask.value(18, 13), 0.75f);  // moved values inside the moved outline
    EXPECT_FLOAT_EQ(mask.value(25, 20), 0.75f);
    EXPECT_FLOAT_EQ(mask.value(40, 40), 0.25f);  // outside both: untouched
    EXPECT_FLOAT_EQ(mask.value(26, 13), 0.25f);
    // The colour is not the edit target and stays.
    expectPixel(doc.color(layer.id).pixel(8, 8), kRed, 0);
}

TEST(SelectionContentTransform, RefusalsChangeNothing)
{
    LayerNode layer = pixelLayer();
    LayerNode hidden = pixelLayer("hidden");
    hidden.isVisible = false;
    DocumentState state = document({64, 64}, {layer, hidden}, {colorGrid(kSelected, kRed), colorGrid(kSelected, kRed)});
    SessionDocument none(state);
    EXPECT_EQ(messageOf(none.edit(movingSelection(layer.id, AffineTransform::translation(1, 0)))),
              "The selection is empty.");

    const PixelRect outside(100, 100, 8, 8);
    state.selection = Selection(maskGrid(outside, 1), outside);
    SessionDocument beyond(state);
    EXPECT_EQ(messageOf(beyond.edit(movingSelection(layer.id, AffineTransform::translation(1, 0)))),
              "The selection is empty.");

    state.selection = Selection(maskGrid(kSelected, 1), kSelected);
    SessionDocument doc(state);
    EXPECT_EQ(messageOf(doc.edit(movingSelection(hidden.id, AffineTransform::translation(1, 0)))),
              "The target layer is hidden. Show it to change it.");
    expectPixel(doc.color(hidden.id).pixel(8, 8), kRed, 0);
    EXPECT_EQ(doc.state().selection->bounds, kSelected);
}

TEST(SelectionContentTransform, LiftingNothingStillMovesTheOutline)
{
    LayerNode layer = pixelLayer();
    SessionDocument doc(selectedSquare(layer, colorGrid(PixelRect(40, 40, 4, 4), kRed), maskGrid(kSelected, 1),
                                       kSelected));
    EXPECT_FALSE(doc.edit(movingSelection(layer.id, AffineTransform::translation(3, 4))));
    EXPECT_EQ(doc.state().selection->bounds, PixelRect(11, 12, 8, 8));
    expectPixel(doc.color(layer.id).pixel(40, 40), kRed, 0);
}

TEST(SelectionContentTransform, TheOutlineIsResampledBilinearUnderBicubic)
{
    LayerNode layer = pixelLayer();
    SessionDocument doc(selectedSquare(layer, colorGrid(kSelected, kRed), maskGrid(kSelected, 1), kSelected));
    EXPECT_FALSE(doc.edit(movingSelection(layer.id, AffineTransform::translation(0.5, 0), Interpolation::bicubic)));
    EXPECT_NEAR(doc.state().selection->mask.value(16, 10), 0.5f, 0.01f);
    EXPECT_NEAR(doc.state().selection->mask.value(12, 10), 1.0f, 0.01f);
    // The lifted colour arrives (alpha near 1 in the middle of the square).
    EXPECT_NEAR(doc.color(layer.id).pixel(12, 10)[3], 1.0f, 0.02f);
}

TEST(SelectionContentTransform, ApplyAndTranslateUseItForASelectionTarget)
{
    LayerNode layer = pixelLayer();
    SessionDocument doc(selectedSquare(layer, colorGrid(kSelected, kRed), maskGrid(kSelected, 1), kSelected));
    const TransformTarget target = TransformTarget::selection(layer.id);
    EXPECT_FALSE(doc.edit([target](DocumentState& state, EditContext& edit) {
        return translate(target, 10, 5, false, state, edit);
    }));
    expectPixel(doc.color(layer.id).pixel(18, 13), kRed, 0);
    expectPixel(doc.color(layer.id).pixel(8, 8), kClear, 0);
    EXPECT_FALSE(doc.edit([target](DocumentState& state, EditContext& edit) {
        return apply(target, AffineTransform::translation(-10, -5), Interpolation::nearest, false, state, edit);
    }));
    expectPixel(doc.color(layer.id).pixel(8, 8), kRed, 0);
    expectPixel(doc.color(layer.id).pixel(18, 13), kClear, 0);
}

// A whole-pixel move of a soft selection across tile edges, of colour and of
// mask, with part of the selection beyond the canvas: every pixel follows
// the lift-clear-put-down rule computed from the values before the move.
TEST(SelectionContentTransform, WholePixelMovesAcrossTileEdgesFollowTheRuleAtEveryPixel)
{
    const PixelRect canvas(0, 0, 600, 600);
    RGBABuffer colours{canvas, PixelBuffer<Float4>(std::size_t(canvas.width * canvas.height))};
    MaskBuffer values{canvas, std::vector<float>(colours.pixels.size())};
    for (std::size_t i = 0; i < colours.pixels.size(); ++i) {
        const float a = float(i * 2654435761u % 97) / 96.0f;
        colours.pixels[i] = {a * 0.5f, a * float(i % 13) / 12.0f, a, a};
        values.values[i] = float(i * 40503u % 101) / 100.0f;
    }
    // The selection ramps along x and reaches 20 pixels beyond the right edge.
    const PixelRect selected(230, 240, 390, 40);
    MaskBuffer ramp{selected, std::vector<float>(std::size_t(selected.width * selected.height))};
    for (std::int64_t y = 0; y < selected.height; ++y)
        for (std::int64_t x = 0; x < selected.width; ++x)
            ramp.values[std::size_t(y * selected.width + x)] = float((x + y) % 11) / 10.0f;
    const TileGrid selection = TileGrid::mask(0).writing(ramp);
    const std::int64_t dx = -70, dy = 30;

    for (const bool onMask : {false, true}) {
        SCOPED_TRACE(onMask ? "mask" : "colour");
        LayerNode layer = pixelLayer();
        DocumentState state = document({600, 600}, {layer}, {TileGrid(TileFormat::rgba16Float).writing(colours)});
        state.selection = Selection(selection, PixelRect(230, 240, 370, 40));
        if (onMask) {
            state.pixels[layer.id].mask = TileGrid::mask(0).writing(values);
            state.activeEditTarget = LayerEditTarget::mask;
        }
        const TileGrid before = onMask ? *state.pixels[layer.id].mask : *state.pixels[layer.id].color;
        SessionDocument doc(state);
        ASSERT_FALSE(doc.edit(movingSelection(layer.id, AffineTransform::translation(double(dx), double(dy)))));
        const TileGrid& after = onMask ? doc.mask(layer.id) : doc.color(layer.id);
        auto lifted = [&](std::int64_t x, std::int64_t y) {
            return canvas.contains(x, y) ? selection.value(x, y) : 0.0f;
        };
        for (std::int64_t y = 230; y < 290; y += 3)
            for (std::int64_t x = 140; x < 600; x += 7) {
                const float w = lifted(x, y), f = lifted(x - dx, y - dy);
                if (!onMask) {
                    const Float4 o = before.pixel(x, y), m = before.pixel(x - dx, y - dy);
                    Float4 expected;
                    for (int c = 0; c < 4; ++c) expected[std::size_t(c)] = m[std::size_t(c)] * f + o[std::size_t(c)] * (1 - w) * (1 - m[3] * f);
                    expectPixel(after.pixel(x, y), expected);
                } else {
                    const float expected = before.value(x - dx, y - dy) * f +
                                           before.value(x, y) * (1 - w) * (1 - selection.value(x - dx, y - dy));
                    EXPECT_NEAR(after.value(x, y), expected, 2e-3f) << x << "," << y;
                }
            }
        ASSERT_TRUE(doc.state().selection);
        EXPECT_FLOAT_EQ(doc.state().selection->mask.value(300 + dx, 250 + dy), selection.value(300, 250));
    }
}

} // namespace
} // namespace tavrin::transform::tests
