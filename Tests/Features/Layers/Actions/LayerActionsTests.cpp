// Layer actions on a live session: where new layers go, the values they
// store, the one history entry each change makes or the none a check
// refuses, and what the view-state comparison reports.
#include "Features/Layers/Actions/LayerActions.h"

#include "Features/Layers/Styles/LayerStyleOps.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/Json.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace
{

LayerNode actionsGroup(std::string name, std::vector<LayerNode> children, bool expanded)
{
    return LayerNode(LayerID::make(), std::move(name), LayerKind::group(std::move(children), expanded));
}

std::string actionsMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

/// A session over a document and the actions on it.
struct ActionsDocument {
    std::shared_ptr<DocumentSession> session;

    explicit ActionsDocument(DocumentState state) : session(makeSession(std::move(state))) {}
    LayerActions actions() { return LayerActions(*session); }
    const DocumentState& state() const { return session->state(); }
    std::size_t entries() const { return session->history().entries().size(); }
    const LayerNode& active() const { return *state().findNode(*state().activeLayerID); }
    std::exception_ptr run(Task<void> task) { return runCatching(std::move(task)); }
};

} // namespace

TEST(LayerActions, ANewLayerGoesOnTopIntoAnExpandedGroupOrAboveACollapsedOne)
{
    const LayerNode base = pixelLayer("base");
    const LayerNode inner = pixelLayer("inner");
    const LayerNode open = actionsGroup("open", {inner}, true);
    const LayerNode closed = actionsGroup("closed", {pixelLayer("x")}, false);
    struct Case {
        std::optional<LayerID> active;
        std::function<void(const DocumentState&, const LayerID&)> check;
    };
    const std::vector<Case> cases{
        {std::nullopt, [](const DocumentState& s, const LayerID& made) { EXPECT_EQ(s.layers.back().id, made); }},
        {open.id, [&](const DocumentState& s,
                      const LayerID& made) { EXPECT_EQ(s.findNode(open.id)->kind.children().back().id, made); }},
        {closed.id, [&](const DocumentState& s, const LayerID& made) {
             EXPECT_EQ(s.parent(made), std::nullopt);
             EXPECT_EQ(s.layerBelow(made)->id, closed.id);
         }}};
    for (const Case& c : cases) {
        DocumentState state = document({16, 16}, {closed, base, open});
        state.setActiveLayer(c.active);
        if (!c.active) state.selectedLayerIDs.clear();
        ActionsDocument doc(std::move(state));
        ASSERT_EQ(doc.run(doc.actions().newLayer(std::nullopt, LayerBlendMode::normal, 1, false)), nullptr);
        c.check(doc.state(), *doc.state().activeLayerID);
        EXPECT_EQ(doc.entries(), 2u);
    }
}

TEST(LayerActions, NewLayersStoreSanitisedOpacityAndPassThroughOnlyOnGroups)
{
    struct Case {
        float opacity;
        float stored;
    };
    const std::vector<Case> cases{{1.5f, 1},
                                  {-0.2f, 0},
                                  {std::numeric_limits<float>::quiet_NaN(), 1},
                                  {std::numeric_limits<float>::infinity(), 1},
                                  {0.25f, 0.25f}};
    for (const Case& c : cases) {
        ActionsDocument doc(document({16, 16}, {pixelLayer("base")}));
        ASSERT_EQ(doc.run(doc.actions().newLayer("n", LayerBlendMode::passThrough, c.opacity, false)), nullptr);
        EXPECT_EQ(doc.active().opacity, c.stored) << c.opacity;
        EXPECT_EQ(doc.active().blendMode, LayerBlendMode::normal);
        ASSERT_EQ(doc.run(doc.actions().newGroup(std::nullopt, LayerBlendMode::passThrough, c.opacity)), nullptr);
        EXPECT_EQ(doc.active().opacity, c.stored);
        EXPECT_EQ(doc.active().blendMode, LayerBlendMode::passThrough);
        EXPECT_EQ(doc.active().name, "Group 1");
    }
}

TEST(LayerActions, AClippedNewLayerWithNothingBelowStaysUnclipped)
{
    ActionsDocument empty(document({16, 16}, {}));
    ASSERT_EQ(empty.run(empty.actions().newLayer("", LayerBlendMode::normal, 1, true)), nullptr);
    EXPECT_FALSE(empty.active().isClipped);
    EXPECT_EQ(empty.active().name, "");

    DocumentState state = document({16, 16}, {pixelLayer("base")});
    state.setActiveLayer(state.layers[0].id);
    ActionsDocument doc(std::move(state));
    ASSERT_EQ(doc.run(doc.actions().newLayer(std::nullopt, LayerBlendMode::normal, 1, true)), nullptr);
    EXPECT_TRUE(doc.active().isClipped);
    EXPECT_EQ(doc.active().name, "Layer 1");
}

TEST(LayerActions, ANewSolidFillStoresAPremultipliedUniformFillAndAFullMask)
{
    ActionsDocument doc(document({16, 16}, {pixelLayer("base")}));
    ASSERT_EQ(doc.run(doc.actions().newSolidFillLayer({1, 0, 0, 0.5f}, std::nullopt, LayerBlendMode::passThrough, 1)),
              nullptr);
    const LayerNode& fill = doc.active();
    EXPECT_EQ(fill.name, "Color Fill 1");
    EXPECT_EQ(fill.blendMode, LayerBlendMode::normal);
    ASSERT_TRUE(fill.mask);
    EXPECT_EQ(*fill.mask, (LayerMaskInfo{true, true, 1}));
    const LayerPixels& pixels = doc.state().pixels.at(fill.id);
    ASSERT_TRUE(pixels.color && pixels.mask);
    EXPECT_EQ(pixels.color->fill(), (Float4{0.5f, 0, 0, 0.5f}));
    EXPECT_TRUE(pixels.color->tiles().empty());
    EXPECT_EQ(pixels.mask->fill()[0], 1.0f);
    EXPECT_TRUE(pixels.mask->tiles().empty());
}

TEST(LayerActions, ViewStateReportsOnlyViewChanges)
{
    const LayerNode a = actionsGroup("a", {pixelLayer("x")}, true);
    const LayerNode b = actionsGroup("b", {}, true);
    DocumentState original = document({16, 16}, {a, b}, {});
    original.setActiveLayer(b.id);

    DocumentState painted = original;
    painted.pixels[a.kind.children()[0].id] = LayerPixels{colorGrid(PixelRect(0, 0, 4, 4), {1, 1, 1, 1}), std::nullopt};
    EXPECT_EQ(LayerActions::viewState(painted, original), std::nullopt);

    DocumentState collapsed = original;
    LayerOps::setExpanded(false, a.id, collapsed);
    const std::optional<DocumentViewState> view = LayerActions::viewState(collapsed, original);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->expandedGroups, (std::unordered_map<LayerID, bool>{{a.id, false}}));
    EXPECT_EQ(view->activeLayerID, b.id);
    EXPECT_EQ(view->selectedLayerIDs, original.selectedLayerIDs);
}

TEST(LayerActions, RefusedOrEmptyChangesAddNoHistoryEntry)
{
    LayerNode a = pixelLayer("a");
    LayerNode b = pixelLayer("b");
    a.opacity = 0.5f;
    b.opacity = 0.5f;
    DocumentState state = document({16, 16}, {a, b});
    state.selectedLayerIDs = {a.id, b.id};
    state.activeLayerID = b.id;
    ActionsDocument doc(std::move(state));
    const std::size_t before = doc.entries();

    const std::exception_ptr refused = doc.run(doc.actions().remove(std::nullopt));
    EXPECT_TRUE(isEditError(refused, EditError::Kind::unsupported));
    EXPECT_EQ(actionsMessage(refused), "Not supported: the last layer");
    EXPECT_TRUE(isEditError(doc.run(doc.actions().removeHidden()), EditError::Kind::unsupported));
    EXPECT_EQ(doc.run(doc.actions().setOpacity(0.5f, std::nullopt)), nullptr);
    EXPECT_EQ(doc.run(doc.actions().setBlendMode(LayerBlendMode::normal, std::nullopt)), nullptr);
    EXPECT_EQ(doc.run(doc.actions().rename(a.id, "  a \n")), nullptr);
    EXPECT_EQ(doc.run(doc.actions().rename(a.id, "   ")), nullptr);
    EXPECT_EQ(doc.run(doc.actions().setStyleEnabled(true, 0, a.id)), nullptr);
    EXPECT_EQ(doc.run(doc.actions().deleteAllStyles(a.id)), nullptr);
    EXPECT_EQ(doc.entries(), before);
    EXPECT_EQ(doc.state().layers.size(), 2u);

    ASSERT_EQ(doc.run(doc.actions().rename(a.id, "  renamed\n")), nullptr);
    EXPECT_EQ(doc.state().findNode(a.id)->name, "renamed");
    ASSERT_EQ(doc.run(doc.actions().remove(std::vector<LayerID>{a.id})), nullptr);
    EXPECT_EQ(doc.entries(), before + 2);
}

TEST(LayerActions, LockingTwoLayersOfWhichOneIsLockedLocksBothThenUnlocksBoth)
{
    LayerNode a = pixelLayer("a");
    a.locks = LayerLocks::pixels;
    const LayerNode b = pixelLayer("b");
    DocumentState state = document({16, 16}, {a, b});
    state.selectedLayerIDs = {a.id, b.id};
    ActionsDocument doc(std::move(state));
    ASSERT_EQ(doc.run(doc.actions().toggleLock(LayerLocks::pixels, std::nullopt)), nullptr);
    EXPECT_TRUE(doc.state().findNode(a.id)->locks.contains(LayerLocks::pixels));
    EXPECT_TRUE(doc.state().findNode(b.id)->locks.contains(LayerLocks::pixels));
    ASSERT_EQ(doc.run(doc.actions().toggleLock(LayerLocks::pixels, std::nullopt)), nullptr);
    EXPECT_FALSE(doc.state().findNode(a.id)->locks.contains(LayerLocks::pixels));
    EXPECT_FALSE(doc.state().findNode(b.id)->locks.contains(LayerLocks::pixels));
}

TEST(LayerActions, SoloInsideAGroupKeepsTheGroupAndTheSecondCallRestores)
{
    const LayerNode inner = pixelLayer("inner");
    const LayerNode sibling = pixelLayer("sibling");
    const LayerNode group = actionsGroup("g", {inner, sibling}, true);
    LayerNode other = pixelLayer("other");
    other.isVisible = false;
    const LayerNode top = pixelLayer("top");
    ActionsDocument doc(document({16, 16}, {other, group, top}));
    Task<std::optional<LayerOps::SoloMemory>> first = doc.actions().toggleSolo(inner.id, std::nullopt);
    const std::optional<LayerOps::SoloMemory> memory = runSync(std::move(first));
    ASSERT_TRUE(memory);
    EXPECT_TRUE(doc.state().findNode(group.id)->isVisible);
    EXPECT_TRUE(doc.state().findNode(inner.id)->isVisible);
    EXPECT_FALSE(doc.state().findNode(sibling.id)->isVisible);
    EXPECT_FALSE(doc.state().findNode(top.id)->isVisible);

    const std::optional<LayerOps::SoloMemory> second = runSync(doc.actions().toggleSolo(inner.id, memory));
    EXPECT_FALSE(second);
    for (const auto& [id, visible] : *memory) EXPECT_EQ(doc.state().findNode(id)->isVisible, visible);
    EXPECT_FALSE(doc.state().findNode(other.id)->isVisible);
}

TEST(LayerActions, AMaskWithoutASourceFollowsTheSelection)
{
    for (const bool selected : {true, false}) {
        DocumentState state = document({32, 32}, {pixelLayer("a")});
        state.setActiveLayer(state.layers[0].id);
        if (selected) state.selection = Selection(maskGrid(PixelRect(0, 0, 8, 8), 1), PixelRect(0, 0, 8, 8));
        ActionsDocument doc(std::move(state));
        ASSERT_EQ(doc.run(doc.actions().addMask(std::nullopt, std::nullopt)), nullptr);
        const LayerPixels& pixels = doc.state().pixels.at(doc.active().id);
        ASSERT_TRUE(pixels.mask);
        EXPECT_EQ(pixels.mask->value(2, 2), 1.0f);
        EXPECT_EQ(pixels.mask->value(20, 20), selected ? 0.0f : 1.0f);
        EXPECT_EQ(doc.state().activeEditTarget, LayerEditTarget::mask);
    }

    ActionsDocument bare(document({32, 32}, {pixelLayer("a")}));
    const LayerID id = bare.state().layers[0].id;
    EXPECT_TRUE(isEditError(bare.run(bare.actions().addMask(LayerOps::MaskSource::hideSelection, id)),
                            EditError::Kind::emptySelection));
    EXPECT_TRUE(isEditError(bare.run(bare.actions().toggleMaskEnabled(id)), EditError::Kind::noMask));
}

TEST(LayerActions, MovingAStyleReordersTheListInOneStep)
{
    LayerNode layer = pixelLayer("styled");
    std::vector<OpaqueContent> list;
    for (const char* name : {"first", "second", "third"})
        list.push_back(OpaqueContent(std::string("effects.") + name, 1, "{}"));
    layer.effects = list;
    ActionsDocument doc(document({8, 8}, {layer}));
    const std::size_t before = doc.entries();
    ASSERT_EQ(doc.run(doc.actions().moveStyle(0, 2, layer.id)), nullptr);
    std::vector<std::string> names;
    for (const auto& style : LayerStyleOps::combined(*doc.state().findNode(layer.id)))
        names.push_back(style.content.typeID);
    EXPECT_EQ(names, (std::vector<std::string>{"effects.second", "effects.third", "effects.first"}));
    ASSERT_EQ(doc.run(doc.actions().setStyleEnabled(true, 1, layer.id)), nullptr);
    ASSERT_EQ(doc.run(doc.actions().moveStyle(1, 1, layer.id)), nullptr);
    EXPECT_EQ(doc.entries(), before + 1);
}

namespace
{

struct ActionsLevel {
    float level = 0.5f;
    bool operator==(const ActionsLevel&) const = default;
};
void to_json(Json& j, const ActionsLevel& v) { j = Json{{"level", json::number(v.level)}}; }
void from_json(const Json& j, ActionsLevel& v) { v.level = json::flt(j, "level"); }

/// An adjustment of no effect, titled "Curves" with its own symbol.
class ActionsAdjustment : public TypedAdjustment<ActionsLevel>
{
public:
    const AdjustmentDescriptor& descriptor() const override { return descriptor_; }
    AdjustmentKind kind() const override { return AdjustmentKind::pointwise; }
    std::int64_t currentVersion() const override { return 1; }
    ActionsLevel migrate(const std::string&, std::int64_t) const override { return {}; }
    std::int64_t margin(const ActionsLevel&, double) const override { return 0; }
    Image apply(const Image& image, const ActionsLevel&, const FilterRenderContext&) const override { return image; }

private:
    AdjustmentDescriptor descriptor_{"test.curves", LocalizedString("Layers", "test.curves.title", "Curves"),
                                     "chart.xyaxis.line", 0, "tone"};
};

} // namespace

TEST(LayerActions, ANewAdjustmentLayerIsOneStepTitledByItsAdjustment)
{
    ActionsDocument doc(document({8, 8}, {pixelLayer("a")}));
    ASSERT_EQ(doc.run(doc.actions().newAdjustmentLayer(std::make_shared<ActionsAdjustment>())), nullptr);
    ASSERT_EQ(doc.entries(), 2u);
    const HistoryEntry& entry = doc.session->history().entries().back();
    EXPECT_EQ(entry.title, "Curves");
    EXPECT_EQ(entry.symbol, std::optional<std::string>("chart.xyaxis.line"));
    EXPECT_EQ(doc.active().kind.kind(), LayerKind::Case::adjustment);
    EXPECT_EQ(doc.state().layers.size(), 2u);
    EXPECT_TRUE(isEditError(doc.run(doc.actions().newAdjustmentLayer(nullptr)), EditError::Kind::unsupported));
    EXPECT_EQ(doc.entries(), 2u);
}
