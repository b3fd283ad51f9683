// Cropping, canvas size, image size and turning the whole document.
#include "Features/Transform/Operations/TransformLimits.h"
#include "Features/Transform/TransformTestSupport.h"

#include <cmath>
#include <limits>

namespace tavrin::transform::tests {
namespace {

using namespace TransformOps;

/// Plenty of memory for the sizes these tests make.
constexpr std::uint64_t kDocumentTestMemory = std::uint64_t(64) << 30;
constexpr Float4 kBlue{0, 0, 1, 1};

/// A 4 × 2 layer: red except a blue pixel at (0, 0), so turns are told apart.
SessionDocument markedDocument(LayerNode& layer)
{
    layer = pixelLayer("marked");
    TileGrid grid = colorGrid(PixelRect(0, 0, 4, 2), kRed).writing(solidRGBA(PixelRect(0, 0, 1, 1), kBlue));
    return SessionDocument(document({4, 2}, {layer}, {grid}));
}

DocumentEditing::Body turningBy(double degrees, Interpolation interpolation = Interpolation::bicubic)
{
    return [=](DocumentState& state, EditContext& edit) {
        return rotateCanvas(degrees, interpolation, state, edit, kDocumentTestMemory);
    };
}

bool sameTransformError(const std::exception_ptr& error, TransformError expected)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const TransformError& e) {
        return e == expected;
    } catch (...) {
    }
    return false;
}

TEST(RotateCanvas, FullTurnsChangeNothingAndQuarterTurnsAreExact)
{
    for (const double degrees : {0.0, 360.0, 720.0}) {
        LayerNode layer;
        SessionDocument doc = markedDocument(layer);
        const TileGrid before = doc.color(layer.id);
        ASSERT_FALSE(doc.edit(turningBy(degrees)));
        EXPECT_EQ(doc.state().canvas.size, (PixelSize{4, 2})) << degrees;
        EXPECT_TRUE(doc.color(layer.id).changedTiles(before).empty()) << degrees;
    }
    for (const double degrees : {90.0, 450.0, -270.0, 89.9999999999}) {
        LayerNode layer;
        SessionDocument doc = markedDocument(layer);
        ASSERT_FALSE(doc.edit(turningBy(degrees)));
        EXPECT_EQ(doc.state().canvas.size, (PixelSize{2, 4})) << degrees;
        // Clockwise: the top-left pixel goes to the top-right, untouched by bicubic smoothing.
        EXPECT_EQ(doc.color(layer.id).pixel(1, 0), kBlue) << degrees;
        EXPECT_EQ(doc.color(layer.id).pixel(0, 0), kRed) << degrees;
        EXPECT_EQ(doc.color(layer.id).pixel(1, 1), kRed) << degrees;
    }
}

TEST(RotateCanvas, AnyAngleEnlargesTheCanvasAboutItsCentre)
{
    EXPECT_EQ(rotatedCanvasSize({1000, 500}, 30), (PixelSize{1117, 934}));
    EXPECT_EQ(rotatedCanvasSize({100, 100}, 45), (PixelSize{142, 142}));
    LayerNode layer = pixelLayer();
    SessionDocument doc(document({100, 100}, {layer}, {colorGrid(PixelRect(0, 0, 100, 100), kRed)}));
    ASSERT_FALSE(doc.edit(turningBy(45)));
    EXPECT_EQ(doc.state().canvas.size, (PixelSize{142, 142}));
    expectPixel(doc.color(layer.id).pixel(71, 71), kRed);
    EXPECT_LT(doc.color(layer.id).pixel(1, 1)[3], 0.01f);
    EXPECT_TRUE(sameTransformError(doc.edit(turningBy(std::nan(""))), TransformError::invalidSize()));
}

TEST(RotateCanvas, AnUnlinkedMaskTurnsWithTheCanvasButGuidesStay)
{
    LayerNode layer = pixelLayer();
    layer.mask = LayerMaskInfo{};
    layer.mask->isLinked = false;
    DocumentState state = document({4, 2}, {layer}, {colorGrid(PixelRect(0, 0, 4, 2), kRed)});
    state.pixels[layer.id].mask = maskGrid(PixelRect(0, 0, 4, 2), 0).writing(solidMask(PixelRect(0, 0, 1, 1), 1));
    state.guides = {Guide(QUuid::createUuid(), GuideAxis::vertical, 3)};
    SessionDocument doc(std::move(state));
    ASSERT_FALSE(doc.edit([](DocumentState& s, EditContext& edit) {
        return rotateCanvas(OrthogonalTransform::rotate90CW, s, edit);
    }));
    EXPECT_EQ(doc.mask(layer.id).value(1, 0), 1);
    EXPECT_EQ(doc.mask(layer.id).value(0, 0), 0);
    ASSERT_EQ(doc.state().guides.size(), 1u);
    EXPECT_EQ(doc.state().guides[0].position, 3);
}

TEST(RotateCanvas, FlippingTwiceIsBitIdentical)
{
    for (const OrthogonalTransform flip : {OrthogonalTransform::flipHorizontal, OrthogonalTransform::flipVertical}) {
        LayerNode layer;
        SessionDocument doc = markedDocument(layer);
        const TileGrid before = doc.color(layer.id);
        for (int i = 0; i < 2; ++i)
            ASSERT_FALSE(doc.edit([flip](DocumentState& s, EditContext& edit) { return rotateCanvas(flip, s, edit); }));
        RGBABuffer a{PixelRect(0, 0, 4, 2), {}}, b{PixelRect(0, 0, 4, 2), {}};
        before.readRGBA(a.rect, a);
        doc.color(layer.id).readRGBA(b.rect, b);
        EXPECT_EQ(a.pixels, b.pixels) << Orthogonal::rawValue(flip);
    }
}

DocumentEditing::Body resizingCanvas(PixelSize size, UnitPoint anchor, ExtensionFill fill = {})
{
    return [=](DocumentState& state, EditContext& edit) {
        return canvasSize(size, anchor, fill, state, edit, kDocumentTestMemory);
    };
}

TEST(CanvasSize, TheCentreAnchorGivesTheExtraColumnToTheLeft)
{
    LayerNode layer = pixelLayer();
    SessionDocument doc(document({10, 10}, {layer}, {colorGrid(PixelRect(0, 0, 10, 10), kRed)}));
    ASSERT_FALSE(doc.edit(resizingCanvas({111, 10}, {0.5, 0.5})));
    EXPECT_EQ(doc.state().canvas.size, (PixelSize{111, 10}));
    EXPECT_EQ(doc.color(layer.id).tightBounds(), PixelRect(51, 0, 10, 10));
}

TEST(CanvasSize, AColourPaintsOnlyTheAddedBandsOpaquely)
{
    LayerNode layer = pixelLayer();
    SessionDocument doc(document({4, 4}, {layer}, {colorGrid(PixelRect(0, 0, 4, 4), kRed)}));
    const ExtensionFill halfGreen = ExtensionFill::colored(RGBAColor(0, 1, 0, 0.5f));
    ASSERT_FALSE(doc.edit(resizingCanvas({8, 8}, {0.5, 0.5}, halfGreen)));
    const TileGrid& grid = doc.color(layer.id);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {7, 7}, {0, 4}, {7, 3}, {3, 0}})
        expectPixel(grid.pixel(x, y), {0, 1, 0, 1});
    expectPixel(grid.pixel(2, 2), kRed);
    expectPixel(grid.pixel(5, 5), kRed);
    EXPECT_EQ(grid.tightBounds(), PixelRect(0, 0, 8, 8));
}

TEST(CanvasSize, AColourNeverPaintsAGroupAnAdjustmentOrALockedBottomLayer)
{
    LayerNode group(LayerID::make(), "group", LayerKind::group({pixelLayer("inside")}, true));
    LayerNode adjustment(LayerID::make(), "adjustment", LayerKind::adjustment(OpaqueContent("test.adjust", 1, "{}")));
    LayerNode locked = pixelLayer("locked");
    locked.locks = LayerLocks::pixels;
    for (const LayerNode& bottom : {group, adjustment, locked}) {
        LayerNode top = pixelLayer("top");
        SessionDocument doc(document({4, 4}, {bottom, top}, {std::nullopt, colorGrid(PixelRect(0, 0, 4, 4), kRed)}));
        ASSERT_FALSE(doc.edit(resizingCanvas({8, 8}, {0, 0}, ExtensionFill::colored(RGBAColor::white))));
        for (const auto& [id, entry] : doc.state().pixels) {
            if (entry.color) {
                EXPECT_EQ(entry.color->tightBounds(), std::optional<PixelRect>(PixelRect(0, 0, 4, 4))) << bottom.name;
            }
        }
    }
}

TEST(CanvasSize, AnAnchorFarOutsideOrNotFiniteIsRefusedBeforeAnythingChanges)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const UnitPoint anchor : {UnitPoint{std::nan(""), 0}, UnitPoint{0, inf}, UnitPoint{20000, 0}}) {
        LayerNode layer = pixelLayer();
        SessionDocument doc(document({10, 10}, {layer}, {colorGrid(PixelRect(0, 0, 10, 10), kRed)}));
        const std::size_t entries = doc.historyCount();
        EXPECT_TRUE(sameTransformError(doc.edit(resizingCanvas({110, 110}, anchor)), TransformError::invalidSize()));
        EXPECT_EQ(doc.state().canvas.size, (PixelSize{10, 10}));
        EXPECT_EQ(doc.historyCount(), entries);
    }
    EXPECT_NO_THROW(validateAnchor({-5, 0.5}, {10, 10}, {110, 110}));
}

DocumentEditing::Body cropping(CropBox box, bool deleting)
{
    return [=](DocumentState& state, EditContext& edit) { return crop(box, deleting, state, edit, kDocumentTestMemory); };
}

TEST(Crop, KeptPixelsComeBackWhenTheCanvasGrowsAgain)
{
    for (const bool deleting : {false, true}) {
        LayerNode layer = pixelLayer();
        SessionDocument doc(document({10, 10}, {layer}, {colorGrid(PixelRect(0, 0, 10, 10), kRed)}));
        ASSERT_FALSE(doc.edit(cropping(CropBox(RectF{2, 2, 4, 4}, 0), deleting)));
        EXPECT_EQ(doc.state().canvas.size, (PixelSize{4, 4}));
        ASSERT_FALSE(doc.edit(resizingCanvas({10, 10}, {0.5, 0.5})));
        // The old canvas lay 2 pixels left of the cut and is now 3 pixels in: column 1.
        EXPECT_EQ(doc.color(layer.id).pixel(3, 3)[3], 1.0f);
        const float alpha = doc.color(layer.id).pixel(1, 1)[3];
        EXPECT_EQ(alpha, deleting ? 0.0f : 1.0f) << deleting;
    }
}

TEST(Crop, RefusesBoxesTheProgramCannotHold)
{
    LayerNode layer = pixelLayer();
    SessionDocument doc(document({10, 10}, {layer}, {colorGrid(PixelRect(0, 0, 10, 10), kRed)}));
    const std::size_t entries = doc.historyCount();
    EXPECT_TRUE(sameTransformError(doc.edit(cropping(CropBox(RectF{0, 0, 65537, 10}, 0), false)),
                                   TransformError::invalidSize()));
    EXPECT_TRUE(sameTransformError(doc.edit(cropping(CropBox(RectF{0, 0, 10, 10}, std::nan("")), false)),
                                   TransformError::invalidSize()));
    // Every edge is allowed, but not the pixel count of a 65,536² canvas on a small machine.
    const std::exception_ptr huge = doc.edit([](DocumentState& state, EditContext& edit) {
        return crop(CropBox(RectF{0, 0, 65536, 65536}, 0), false, state, edit, std::uint64_t(8) << 30);
    });
    EXPECT_EQ(messageOf(huge), messageOf(std::make_exception_ptr(EditError::tooLarge())));
    EXPECT_EQ(doc.state().canvas.size, (PixelSize{10, 10}));
    EXPECT_EQ(doc.historyCount(), entries);
}

TEST(ImageSize, OnlyAUsableResolutionIsTaken)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> cases{
        {0, 72}, {-3, 72}, {inf, 72}, {std::nan(""), 72}, {0.5, 1}, {2000000, 1000000}, {5000000, 1000000}, {300, 300}};
    for (const auto& [dpi, expected] : cases) {
        LayerNode layer = pixelLayer();
        SessionDocument doc(document({10, 10}, {layer}, {colorGrid(PixelRect(0, 0, 10, 10), kRed)}));
        ASSERT_FALSE(doc.edit([dpi](DocumentState& state, EditContext& edit) {
            return imageSize({10, 10}, dpi, Interpolation::bicubic, state, edit, kDocumentTestMemory);
        }));
        EXPECT_EQ(doc.state().canvas.dpi, expected) << dpi;
    }
    LayerNode layer = pixelLayer();
    SessionDocument doc(document({10, 10}, {layer}, {colorGrid(PixelRect(0, 0, 10, 10), kRed)}));
    ASSERT_FALSE(doc.edit([](DocumentState& state, EditContext& edit) {
        return imageSize({20, 5}, 144, Interpolation::bilinear, state, edit, kDocumentTestMemory);
    }));
    EXPECT_EQ(doc.state().canvas.size, (PixelSize{20, 5}));
    EXPECT_EQ(doc.state().canvas.dpi, 144);
    expectPixel(doc.color(layer.id).pixel(10, 2), kRed);
    expectPixel(doc.color(layer.id).pixel(15, 2), kRed);
}

} // namespace
} // namespace tavrin::transform::tests
