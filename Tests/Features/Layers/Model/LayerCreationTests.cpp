// New pixel layers, deep duplicates sharing their tiles, and layers copied or
// cut from the selected pixels.
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/Json.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;
using IDs = std::vector<LayerID>;

namespace {

LayerNode creationGroup(std::string name, std::vector<LayerNode> children)
{
    return LayerNode(LayerID::make(), std::move(name), LayerKind::group(std::move(children), true));
}

/// A 64² selection at (8, 8) whose outer ring of 4 px is half selected.
Selection creationFeathered()
{
    TileGrid mask = maskGrid(PixelRect(8, 8, 64, 64), 0.5f).writing(solidMask(PixelRect(12, 12, 56, 56), 1));
    return Selection(mask, PixelRect(8, 8, 64, 64));
}

std::string creationMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(LayerCreation, DuplicatingAGroupCopiesItsChildrenUnderFreshIdsSharingTheirTiles)
{
    LayerNode a = pixelLayer("a");
    LayerNode b = pixelLayer("b");
    LayerNode group = creationGroup("G", {a, b});
    DocumentState state = document({300, 300}, {group});
    const TileGrid red = colorGrid(PixelRect(0, 0, 300, 300), {1, 0, 0, 1});
    state.pixels[a.id] = LayerPixels{red, std::nullopt};
    state.pixels[b.id] = LayerPixels{red, std::nullopt};

    const IDs copies = LayerOps::duplicate({group.id}, std::nullopt, state);
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(state.layers.size(), 2u);
    const LayerNode& copy = state.layers[1];
    EXPECT_EQ(copy.id, copies[0]);
    EXPECT_EQ(copy.name, "G copy");
    ASSERT_EQ(copy.children().size(), 2u);
    std::unordered_set<LayerID> ids{a.id, b.id, group.id};
    for (const LayerNode& child : copy.children()) {
        EXPECT_TRUE(ids.insert(child.id).second) << "a copy has a fresh id";
        const TileGrid& grid = *state.pixels.at(child.id).color;
        EXPECT_TRUE(grid.changedTiles(red).empty()) << "every tile is the source's own";
        EXPECT_EQ(grid[(TileCoord{0, 0})]->sharedTile(), red[(TileCoord{0, 0})]->sharedTile());
    }
    EXPECT_TRUE(state.pixels.contains(copy.id));
    EXPECT_EQ(state.activeLayerID, copy.id);
}

TEST(LayerCreation, DuplicateNamesTheCopyWithTheTrimmedNameOrByTheCopyRule)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  Sky \n", "Sky"}, {"   ", "a copy"}, {"\n", "a copy"}};
    for (const auto& [given, expected] : cases) {
        LayerNode a = pixelLayer("a");
        DocumentState state = document({8, 8}, {a});
        const IDs copies = LayerOps::duplicate({a.id}, given, state);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(state.findNode(copies[0])->name, expected) << given;
    }
}

TEST(LayerCreation, AddPixelLayerSanitizesOpacityAndBlendModeAndClipsOnlyAboveALayer)
{
    const std::vector<std::pair<float, float>> opacities{{1.7f, 1}, {NAN, 1}, {INFINITY, 1}, {-0.3f, 0}, {0.4f, 0.4f}};
    for (const auto& [given, stored] : opacities) {
        DocumentState state = document({8, 8});
        const LayerID id = LayerOps::addPixelLayer(std::nullopt, LayerBlendMode::passThrough, given, true, state);
        const LayerNode* node = state.findNode(id);
        ASSERT_TRUE(node);
        EXPECT_FLOAT_EQ(node->opacity, stored) << given;
        EXPECT_EQ(node->blendMode, LayerBlendMode::normal);
        EXPECT_FALSE(node->isClipped) << "nothing below to clip to";
        EXPECT_EQ(node->name, "Layer 1");
        EXPECT_EQ(state.activeLayerID, id);
    }
    DocumentState state = document({8, 8}, {pixelLayer("base")});
    state.activeLayerID = state.layers[0].id;
    const LayerID id = LayerOps::addPixelLayer("Mine", LayerBlendMode::multiply, 1, true, state);
    EXPECT_TRUE(state.findNode(id)->isClipped);
    EXPECT_EQ(state.findNode(id)->name, "Mine");
    EXPECT_EQ(state.layers.back().id, id);
}

TEST(LayerCreation, LayerViaCopyOfAFeatheredSelectionKeepsSoftEdgesAndNothingOutside)
{
    LayerNode source = pixelLayer("source");
    source.isVisible = false;
    source.locks = LayerLocks::all;
    DocumentState state = document({80, 80}, {source}, {colorGrid(PixelRect(0, 0, 80, 80), {0, 0, 1, 1})});
    state.activeLayerID = source.id;
    state.selection = creationFeathered();
    EditContext edit(state, {}, {}, {});
    ASSERT_EQ(runCatching(LayerOps::layerViaCopy(state, edit, std::nullopt)), nullptr);

    ASSERT_EQ(state.layers.size(), 2u);
    const LayerNode& made = state.layers[1];
    EXPECT_EQ(made.name, "Layer 1");
    EXPECT_EQ(state.activeLayerID, made.id);
    const TileGrid& grid = *state.pixels.at(made.id).color;
    expectPixel(grid.pixel(9, 9), {0, 0, 0.5f, 0.5f});
    expectPixel(grid.pixel(40, 40), {0, 0, 1, 1});
    expectPixel(grid.pixel(4, 40), {0, 0, 0, 0});
    expectPixel(grid.pixel(75, 75), {0, 0, 0, 0});
    expectPixel(state.pixels.at(source.id).color->pixel(40, 40), {0, 0, 1, 1});
}

TEST(LayerCreation, LayerViaCutErasesTheSelectionAndRefusesLockedLayersBeforeAnyChange)
{
    LayerNode source = pixelLayer("source");
    const TileGrid blue = colorGrid(PixelRect(0, 0, 80, 80), {0, 0, 1, 1});
    DocumentState state = document({80, 80}, {source}, {blue});
    state.activeLayerID = source.id;
    state.selection = creationFeathered();

    for (const LayerLocks locks : {LayerLocks::transparency, LayerLocks::pixels, LayerLocks::all}) {
        DocumentState locked = state;
        locked.update(source.id, [locks](LayerNode& n) { n.locks = locks; });
        const DocumentState before = locked;
        EditContext edit(locked, {}, {}, {});
        const std::exception_ptr error = runCatching(LayerOps::layerViaCut(locked, edit));
        EXPECT_TRUE(isEditError(error, EditError::Kind::layerLocked));
        EXPECT_EQ(creationMessage(error), "The layer is locked.");
        EXPECT_TRUE(locked.pixels.at(source.id).color->changedTiles(blue).empty());
        EXPECT_EQ(locked.layers.size(), 1u);
    }

    state.update(source.id, [](LayerNode& n) { n.locks = LayerLocks::position; });
    EditContext edit(state, {}, {}, {});
    ASSERT_EQ(runCatching(LayerOps::layerViaCut(state, edit)), nullptr);
    ASSERT_EQ(state.layers.size(), 2u);
    expectPixel(state.pixels.at(source.id).color->pixel(40, 40), {0, 0, 0, 0});
    expectPixel(state.pixels.at(source.id).color->pixel(9, 9), {0, 0, 0.5f, 0.5f});
    expectPixel(state.pixels.at(source.id).color->pixel(2, 2), {0, 0, 1, 1});
    expectPixel(state.pixels.at(state.layers[1].id).color->pixel(40, 40), {0, 0, 1, 1});
}

TEST(LayerCreation, LayerViaCopyAndCutReportWhatIsMissing)
{
    LayerNode group = creationGroup("G", {pixelLayer("in")});
    DocumentState state = document({16, 16}, {group});
    state.activeLayerID.reset();
    EditContext edit(state, {}, {}, {});
    EXPECT_TRUE(isEditError(runCatching(LayerOps::layerViaCopy(state, edit, std::nullopt)),
                            EditError::Kind::noActiveLayer));
    state.activeLayerID = group.id;
    EXPECT_TRUE(isEditError(runCatching(LayerOps::layerViaCut(state, edit)), EditError::Kind::emptySelection));
    state.selection = creationFeathered();
    EXPECT_TRUE(isEditError(runCatching(LayerOps::layerViaCopy(state, edit, std::nullopt)),
                            EditError::Kind::notPixelLayer));
    state.selection.reset();
    ASSERT_EQ(runCatching(LayerOps::layerViaCopy(state, edit, std::nullopt)), nullptr);
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers[1].name, "G copy");
    EXPECT_EQ(state.layers[1].children().size(), 1u);
}

namespace {

/// Default parameters of the test adjustment; a NaN default cannot be encoded.
template <bool Broken>
struct CreationLevel {
    float level = Broken ? std::nanf("") : 0.5f;
    bool operator==(const CreationLevel&) const = default;
};
template <bool Broken>
void to_json(Json& j, const CreationLevel<Broken>& v)
{
    j = Json{{"level", json::number(v.level)}};
}
template <bool Broken>
void from_json(const Json& j, CreationLevel<Broken>& v)
{
    v.level = json::flt(j, "level");
}

/// An adjustment of no effect, titled "Level".
template <bool Broken>
class CreationAdjustment : public TypedAdjustment<CreationLevel<Broken>> {
public:
    using P = CreationLevel<Broken>;
    const AdjustmentDescriptor& descriptor() const override { return descriptor_; }
    AdjustmentKind kind() const override { return AdjustmentKind::pointwise; }
    std::int64_t currentVersion() const override { return 3; }
    P migrate(const std::string&, std::int64_t) const override { return {}; }
    std::int64_t margin(const P&, double) const override { return 0; }
    Image apply(const Image& image, const P&, const FilterRenderContext&) const override { return image; }

private:
    AdjustmentDescriptor descriptor_{"test.level", LocalizedString("Layers", "test.level.title", "Level"),
                                     "slider.horizontal.3", 0, "tone"};
};

} // namespace

TEST(LayerCreation, AddAdjustmentLayerGoesOnTopOfTheExpandedActiveGroupWithARevealingMask)
{
    LayerNode inner = pixelLayer("inner");
    LayerNode group = creationGroup("G", {inner});
    LayerNode below = pixelLayer("below");
    DocumentState state = document({64, 64}, {below, group});
    state.setActiveLayer(group.id);
    const CreationAdjustment<false> adjustment;

    const LayerID id = LayerOps::addAdjustmentLayer(adjustment, state);
    const LayerNode* node = state.findNode(id);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(state.layers[1].children().size(), 2u);
    EXPECT_EQ(state.layers[1].children()[1].id, id) << "on top inside the expanded active group";
    EXPECT_EQ(node->name, "Level");
    ASSERT_EQ(node->kind.kind(), LayerKind::Case::adjustment);
    EXPECT_EQ(node->kind.payload()->typeID, "test.level");
    EXPECT_EQ(node->kind.payload()->version, 3);
    EXPECT_EQ(*node->kind.payload(), LayerOps::defaultContent(adjustment));
    EXPECT_EQ(node->mask, (LayerMaskInfo{true, true, 1}));
    const LayerPixels& pixels = state.pixels.at(id);
    EXPECT_FALSE(pixels.color.has_value());
    ASSERT_TRUE(pixels.mask.has_value());
    EXPECT_FLOAT_EQ(pixels.mask->readMask(PixelRect(0, 0, 4, 4)).values[0], 1.0f);
    EXPECT_EQ(state.activeLayerID, id);
    EXPECT_EQ(state.selectedLayerIDs, IDs{id});
    EXPECT_EQ(state.activeEditTarget, LayerEditTarget::pixels);
}

TEST(LayerCreation, AddAdjustmentLayerWhoseDefaultsCannotBeEncodedChangesNothing)
{
    LayerNode a = pixelLayer("a");
    DocumentState state = document({8, 8}, {a});
    const DocumentState before = state;
    const CreationAdjustment<true> adjustment;
    EXPECT_ANY_THROW(LayerOps::addAdjustmentLayer(adjustment, state));
    EXPECT_EQ(state.layers, before.layers);
    EXPECT_EQ(state.pixels.size(), before.pixels.size());
    EXPECT_EQ(state.activeLayerID, before.activeLayerID);
}
