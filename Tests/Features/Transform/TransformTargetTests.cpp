// Transform targets, their checks and bounds, and layer transforms under the
// linked-mask rule, run through a real document session.
#include "Features/Transform/TransformTestSupport.h"

#include "Core/IO/FeatureRegistry.h"

namespace tavrin::transform::tests {
namespace {

using namespace TransformOps;

const PixelRect kSquare(8, 8, 8, 8);

LayerNode lockedLayer(std::string name, LayerLocks locks)
{
    LayerNode node = pixelLayer(std::move(name));
    node.locks = locks;
    return node;
}

DocumentEditing::Body applying(TransformTarget target, AffineTransform matrix,
                               Interpolation interpolation = Interpolation::nearest, bool rasterize = false)
{
    return [=](DocumentState& state, EditContext& edit) {
        return apply(target, matrix, interpolation, rasterize, state, edit);
    };
}

DocumentEditing::Body translating(TransformTarget target, std::int64_t dx, std::int64_t dy)
{
    return [=](DocumentState& state, EditContext& edit) { return translate(target, dx, dy, false, state, edit); };
}

TEST(TransformTarget, CurrentIsTheSelectionWithASelectionAndTheLayerOtherwise)
{
    LayerNode layer = pixelLayer();
    DocumentState state = document({32, 32}, {layer});
    EXPECT_EQ(TransformTarget::current(state), TransformTarget::layer(layer.id));
    state.selection = Selection(maskGrid(kSquare, 1), kSquare);
    EXPECT_EQ(TransformTarget::current(state), TransformTarget::selection(layer.id));
    state.activeLayerID.reset();
    EXPECT_FALSE(TransformTarget::current(state));
    EXPECT_NE(std::hash<TransformTarget>{}(TransformTarget::layer(layer.id)),
              std::hash<TransformTarget>{}(TransformTarget::selection(layer.id)));
}

TEST(TransformValidate, LocksStopMovesOfTheLayerAndItsDescendantsButATransparencyLockOnlyStopsSelections)
{
    LayerNode grandchild = lockedLayer("deep", LayerLocks::position);
    LayerNode child = pixelLayer("child");
    LayerNode inner(LayerID::make(), "inner", LayerKind::group({grandchild}, true));
    LayerNode group(LayerID::make(), "group", LayerKind::group({child, inner}, true));
    LayerNode transparent = lockedLayer("transparent", LayerLocks::transparency);
    DocumentState state = document({64, 64}, {group, transparent});
    state.pixels[child.id] = LayerPixels{colorGrid(kSquare, kRed), std::nullopt};
    state.pixels[grandchild.id] = LayerPixels{colorGrid(kSquare, kRed), std::nullopt};
    state.pixels[transparent.id] = LayerPixels{colorGrid(kSquare, kRed), std::nullopt};
    state.selection = Selection(maskGrid(kSquare, 1), kSquare);
    SessionDocument doc(state);

    const std::exception_ptr moved = doc.edit(applying(TransformTarget::layer(group.id), AffineTransform::translation(4, 0)));
    EXPECT_TRUE(isEditError(moved, EditError::Kind::layerLocked));
    EXPECT_EQ(messageOf(moved), "The layer is locked.");
    // Nothing moved, not even the unlocked child that comes first.
    expectPixel(doc.color(child.id).pixel(8, 8), kRed);
    expectPixel(doc.color(grandchild.id).pixel(8, 8), kRed);

    EXPECT_NO_THROW(validate(TransformTarget::layer(transparent.id), doc.state(), false));
    EXPECT_THROW(validate(TransformTarget::selection(transparent.id), doc.state(), false), EditError);
    EXPECT_FALSE(doc.edit(translating(TransformTarget::layer(transparent.id), 4, 0)));
    expectPixel(doc.color(transparent.id).pixel(12, 8), kRed);
    expectPixel(doc.color(transparent.id).pixel(8, 8), kClear);
}

TEST(TransformValidate, TranslateByNothingChecksNothing)
{
    LayerNode locked = lockedLayer("locked", LayerLocks::all);
    SessionDocument doc(document({32, 32}, {locked}, {colorGrid(kSquare, kRed)}));
    const TileGrid before = doc.color(locked.id);
    EXPECT_FALSE(doc.edit(translating(TransformTarget::layer(locked.id), 0, 0)));
    EXPECT_FALSE(doc.color(locked.id).changedTiles(before).size());
    EXPECT_TRUE(isEditError(doc.edit(translating(TransformTarget::layer(locked.id), 1, 0)), EditError::Kind::layerLocked));
}

TEST(TransformValidate, KindsAndEditTargetsDecideWhatCanBeTransformed)
{
    LayerNode pixels = pixelLayer("pixels");
    LayerNode group(LayerID::make(), "group", LayerKind::group({}, true));
    LayerNode adjustment(LayerID::make(), "adjustment", LayerKind::adjustment(OpaqueContent("test.adjust", 1, "{}")));
    LayerNode text(LayerID::make(), "text", LayerKind::content(squareContent("test.rigid")));
    DocumentState state = document({32, 32}, {pixels, group, adjustment, text});
    const auto check = [&](const TransformTarget& target, bool rasterize) -> std::string {
        try {
            validate(target, state, rasterize);
        } catch (const Error& e) {
            return e.message();
        }
        return "ok";
    };
    struct Case {
        TransformTarget target;
        LayerEditTarget editTarget;
        bool rasterize;
        std::string expected;
    };
    const std::vector<Case> cases{
        {TransformTarget::selection(pixels.id), LayerEditTarget::pixels, false, "ok"},
        {TransformTarget::selection(group.id), LayerEditTarget::pixels, false, "This action needs a pixel layer."},
        {TransformTarget::selection(adjustment.id), LayerEditTarget::pixels, true, "This action needs a pixel layer."},
        {TransformTarget::selection(text.id), LayerEditTarget::pixels, false, "This layer must be rasterized first."},
        {TransformTarget::selection(text.id), LayerEditTarget::pixels, true, "ok"},
        {TransformTarget::selection(group.id), LayerEditTarget::mask, false, "The layer has no mask."},
        {TransformTarget::selection(pixels.id), LayerEditTarget::mask, false, "The layer has no mask."},
        {TransformTarget::layer(adjustment.id), LayerEditTarget::pixels, false, "This layer can’t be transformed."},
        {TransformTarget::layer(group.id), LayerEditTarget::pixels, false, "ok"},
        {TransformTarget::layer(text.id), LayerEditTarget::pixels, false, "ok"},
        {TransformTarget::layer(LayerID::make()), LayerEditTarget::pixels, false, "The layer no longer exists."},
    };
    for (const Case& c : cases) {
        state.activeEditTarget = c.editTarget;
        EXPECT_EQ(check(c.target, c.rasterize), c.expected) << "case " << (&c - cases.data());
    }
    // With a mask the adjustment layer can be moved, and the mask target of a group selected.
    state.pixels[adjustment.id] = LayerPixels{std::nullopt, maskGrid(kSquare, 1)};
    state.pixels[group.id] = LayerPixels{std::nullopt, maskGrid(kSquare, 1)};
    state.activeEditTarget = LayerEditTarget::pixels;
    EXPECT_EQ(check(TransformTarget::layer(adjustment.id), false), "ok");
    state.activeEditTarget = LayerEditTarget::mask;
    EXPECT_EQ(check(TransformTarget::selection(group.id), false), "ok");
}

TEST(TransformApply, ASelectedTextLayerNeedsTheRasterizeFlagAndThenBecomesPixels)
{
    LayerNode text(LayerID::make(), "text", LayerKind::content(squareContent("test.rigid")));
    DocumentState state = document({32, 32}, {text}, {colorGrid(PixelRect(0, 0, 4, 4), {0, 0, 1, 1})});
    state.selection = Selection(maskGrid(PixelRect(0, 0, 4, 4), 1), PixelRect(0, 0, 4, 4));
    SessionDocument doc(state);

    const std::exception_ptr refused = doc.edit(applying(TransformTarget::selection(text.id), AffineTransform::translation(8, 0)));
    EXPECT_EQ(messageOf(refused), "This layer must be rasterized first.");
    EXPECT_EQ(doc.state().node(text.id)->kind.kind(), LayerKind::Case::content);

    EXPECT_FALSE(doc.edit(applying(TransformTarget::selection(text.id), AffineTransform::translation(8, 0),
                                   Interpolation::nearest, true)));
    EXPECT_EQ(doc.state().node(text.id)->kind.kind(), LayerKind::Case::pixel);
    expectPixel(doc.color(text.id).pixel(8, 0), {0, 0, 1, 1});
    expectPixel(doc.color(text.id).pixel(0, 0), kClear);
}

TEST(TransformApply, ContentLayersFollowTheirHandlerOrAreRasterizedWhenAllowed)
{
    LayerNode square(LayerID::make(), "square", LayerKind::content(squareContent("test.square")));
    LayerNode rigid(LayerID::make(), "rigid", LayerKind::content(squareContent("test.rigid")));
    LayerNode group(LayerID::make(), "group", LayerKind::group({square, rigid}, true));
    DocumentState state = document({32, 32}, {group});
    state.pixels[square.id] = LayerPixels{colorGrid(PixelRect(0, 0, 4, 4), {0, 0, 1, 1}), std::nullopt};
    state.pixels[rigid.id] = LayerPixels{colorGrid(PixelRect(0, 0, 4, 4), {0, 0, 1, 1}), std::nullopt};
    SessionDocument doc(state);
    const AffineTransform move = AffineTransform::translation(8, 0);

    const std::vector<LayerNode> refusing =
        contentLayersNeedingRasterize(TransformTarget::layer(group.id), move, doc.state(), *doc.session->registry());
    ASSERT_EQ(refusing.size(), 1u);
    EXPECT_EQ(refusing[0].id, rigid.id);
    EXPECT_TRUE(contentLayersNeedingRasterize(TransformTarget::layer(square.id), move, doc.state(),
                                              *doc.session->registry()).empty());

    EXPECT_EQ(messageOf(doc.edit(applying(TransformTarget::layer(group.id), move))),
              "This layer must be rasterized first.");
    EXPECT_FALSE(doc.edit(applying(TransformTarget::layer(group.id), move, Interpolation::bicubic, true)));
    // The square follows its handler and stays content; the rigid one becomes pixels.
    EXPECT_EQ(doc.state().node(square.id)->kind.kind(), LayerKind::Case::content);
    EXPECT_EQ(doc.state().node(rigid.id)->kind.kind(), LayerKind::Case::pixel);
    expectPixel(doc.color(square.id).pixel(8, 0), {0, 0, 1, 1});
    expectPixel(doc.color(rigid.id).pixel(8, 0), {0, 0, 1, 1});
    expectPixel(doc.color(rigid.id).pixel(0, 0), kClear);
}

TEST(TransformTargetBounds, LayersAnswerTheirExactContentAndEmptyLayersOnlyTheirMask)
{
    LayerNode pixels = pixelLayer("pixels");
    LayerNode empty = pixelLayer("empty");
    LayerNode adjustment(LayerID::make(), "adjustment", LayerKind::adjustment(OpaqueContent("test.adjust", 1, "{}")));
    LayerNode group(LayerID::make(), "group", LayerKind::group({pixels}, true));
    DocumentState state = document({40, 30}, {group, empty, adjustment});
    state.pixels[pixels.id] = LayerPixels{colorGrid(PixelRect(3, 5, 7, 2), kRed), std::nullopt};
    state.pixels[empty.id] = LayerPixels::emptyColor();

    const auto bounds = [&](const TransformTarget& target) -> std::string {
        try {
            const PixelRect r = runSync(targetBounds(target, state));
            return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + ","
                 + std::to_string(r.height);
        } catch (const Error& e) {
            return e.message();
        }
    };
    EXPECT_EQ(bounds(TransformTarget::layer(pixels.id)), "3,5,7,2");
    EXPECT_EQ(bounds(TransformTarget::layer(group.id)), "3,5,7,2");
    EXPECT_EQ(bounds(TransformTarget::layer(empty.id)), "The selected layer is empty.");
    EXPECT_EQ(bounds(TransformTarget::layer(adjustment.id)), "This layer can’t be transformed.");
    EXPECT_EQ(bounds(TransformTarget::selection(pixels.id)), "The selection is empty.");

    state.activeEditTarget = LayerEditTarget::mask;
    EXPECT_EQ(bounds(TransformTarget::layer(empty.id)), "The selected layer is empty.");
    state.pixels[empty.id].mask = maskGrid(PixelRect(0, 0, 2, 2), 1);
    state.pixels[adjustment.id] = LayerPixels{std::nullopt, maskGrid(PixelRect(0, 0, 2, 2), 1)};
    EXPECT_EQ(bounds(TransformTarget::layer(empty.id)), "0,0,40,30");
    state.activeEditTarget = LayerEditTarget::pixels;
    EXPECT_EQ(bounds(TransformTarget::layer(adjustment.id)), "0,0,40,30");
    EXPECT_EQ(bounds(TransformTarget::layer(empty.id)), "The selected layer is empty.");
}

TEST(TransformNode, MasksFollowTheLayerUnlessUnlinked)
{
    struct Case {
        std::optional<LayerMaskInfo> settings;
        bool maskMoves;
    };
    const std::vector<Case> cases{{std::nullopt, true}, {LayerMaskInfo{true, true, 1}, true},
                                  {LayerMaskInfo{true, false, 1}, false}};
    for (const Case& c : cases) {
        LayerNode layer = pixelLayer();
        layer.mask = c.settings;
        DocumentState state = document({64, 64}, {layer});
        state.pixels[layer.id] = LayerPixels{colorGrid(kSquare, kRed), maskGrid(kSquare, 1)};
        SessionDocument doc(state);
        EXPECT_FALSE(doc.edit(translating(TransformTarget::layer(layer.id), 10, 0)));
        expectPixel(doc.color(layer.id).pixel(18, 8), kRed);
        EXPECT_FLOAT_EQ(doc.mask(layer.id).value(18, 8), c.maskMoves ? 1 : 0);
        EXPECT_FLOAT_EQ(doc.mask(layer.id).value(8, 8), c.maskMoves ? 0 : 1);
    }
}

TEST(TransformNode, MasksAreResampledBilinearUnlessNearestIsAsked)
{
    // Half a pixel to the right: bilinear gives both edge pixels half the
    // value, nearest keeps every value whole.
    const std::vector<Interpolation> cases{Interpolation::nearest, Interpolation::bilinear, Interpolation::bicubic,
                                           Interpolation::lanczos};
    for (const Interpolation interpolation : cases) {
        LayerNode layer = pixelLayer();
        DocumentState state = document({64, 64}, {layer});
        state.pixels[layer.id] = LayerPixels{colorGrid(kSquare, kRed), maskGrid(kSquare, 1)};
        SessionDocument doc(state);
        EXPECT_FALSE(doc.edit(applying(TransformTarget::layer(layer.id), AffineTransform::translation(0.5, 0),
                                       interpolation)));
        for (const std::int64_t x : {8, 16}) {
            const float value = doc.mask(layer.id).value(x, 10);
            if (interpolation == Interpolation::nearest)
                EXPECT_TRUE(value == 0 || value == 1) << x << ": " << value;
            else
                EXPECT_NEAR(value, 0.5f, 0.01f) << int(interpolation) << " at " << x;
        }
    }
}

TEST(TransformNode, GroupsMoveTheirChildrenAndAnAdjustmentMoveFollowsItsLinkedMask)
{
    LayerNode a = pixelLayer("a");
    LayerNode b = pixelLayer("b");
    LayerNode adjustment(LayerID::make(), "adjustment", LayerKind::adjustment(OpaqueContent("test.adjust", 1, "{}")));
    LayerNode group(LayerID::make(), "group", LayerKind::group({a, adjustment, b}, true));
    DocumentState state = document({64, 64}, {group});
    state.pixels[a.id] = LayerPixels{colorGrid(kSquare, kRed), std::nullopt};
    state.pixels[b.id] = LayerPixels{colorGrid(PixelRect(0, 0, 2, 2), kRed), std::nullopt};
    state.pixels[adjustment.id] = LayerPixels{std::nullopt, maskGrid(kSquare, 1)};
    state.pixels[group.id] = LayerPixels{std::nullopt, maskGrid(PixelRect(0, 0, 64, 64), 1)};
    SessionDocument doc(state);
    EXPECT_FALSE(doc.edit(translating(TransformTarget::layer(group.id), 0, 20)));
    expectPixel(doc.color(a.id).pixel(8, 28), kRed);
    expectPixel(doc.color(b.id).pixel(0, 20), kRed);
    EXPECT_FLOAT_EQ(doc.mask(adjustment.id).value(8, 28), 1);
    EXPECT_FLOAT_EQ(doc.mask(group.id).value(0, 10), 0);

    EXPECT_EQ(previewLayerIDs(group.id, doc.state()), (std::vector<LayerID>{group.id, a.id, adjustment.id, b.id}));
    EXPECT_TRUE(previewLayerIDs(LayerID::make(), doc.state()).empty());
}

TEST(TransformDeepCopy, EveryNodeGetsANewIdentifierAndItsOwnPixelEntry)
{
    LayerNode child = pixelLayer("child");
    LayerNode bare = pixelLayer("bare");
    LayerNode inner(LayerID::make(), "inner", LayerKind::group({bare}, false));
    LayerNode group(LayerID::make(), "group", LayerKind::group({child, inner}, true));
    group.opacity = 0.5f;
    DocumentState state = document({32, 32}, {group});
    state.pixels[child.id] = LayerPixels{colorGrid(kSquare, kRed), maskGrid(kSquare, 1)};
    state.pixels.erase(group.id);

    LayerPixelMap copied;
    const LayerNode copy = deepCopy(group, state, copied);
    const std::vector<LayerNode> before = state.allNodes();
    std::vector<LayerNode> nodes{copy};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const LayerNode& c : nodes[i].children()) nodes.push_back(c);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(copied.size(), 4u);
    for (const LayerNode& node : nodes) {
        for (const LayerNode& old : before) EXPECT_NE(node.id, old.id);
        EXPECT_TRUE(copied.contains(node.id)) << node.name;
    }
    EXPECT_EQ(copy.opacity, 0.5f);
    EXPECT_TRUE(copy.kind.isExpanded());
    EXPECT_FALSE(copy.children()[1].kind.isExpanded());
    const LayerPixels& childCopy = copied.at(copy.children()[0].id);
    expectPixel(childCopy.color->pixel(8, 8), kRed);
    EXPECT_TRUE(childCopy.mask);
    EXPECT_FALSE(copied.at(copy.id).color);
}

} // namespace
} // namespace tavrin::transform::tests
