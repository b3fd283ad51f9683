// Where dropped and pasted images go among a document's frames.
#include "Core/Editing/FrameEditing.h"
#include "Core/Editing/EditTestSupport.h"

using namespace tavrin::core;
using namespace tavrin::core::tests;
using namespace tavrin::core::FrameEditing;

namespace {

LayerNode routingFrameLayer(std::string name, PixelRect rect, bool filled = false, LayerLocks locks = {},
                     bool visible = true)
{
    FrameContent frame;
    frame.rect = rect;
    if (filled) {
        frame.sourceID = SourceID::make();
        frame.sourceName = "old.png";
    }
    LayerNode node = makeLayerNode(name, frame).node;
    node.locks = locks;
    node.isVisible = visible;
    return node;
}

const std::unordered_set<LayerID> none;

} // namespace

TEST(FrameRouting, FourImagesFillThreeFramesThenBecomeALayer)
{
    const LayerNode under = routingFrameLayer("Under", {100, 100, 100, 40});
    const LayerNode right = routingFrameLayer("Right", {210, 100, 100, 40});   // 20 px from the point
    const LayerNode below = routingFrameLayer("Below", {100, 150, 100, 40});   // 30 px from the point
    const DocumentState state = document({600, 400}, {under, right, below});
    const PointF point{190, 120};

    std::unordered_set<LayerID> placed;
    std::vector<DropDecision> decisions;
    for (int image = 0; image < 4; ++image) {
        const DropDecision decision = dropTarget(point, state, false, placed);
        decisions.push_back(decision);
        if (decision.frame()) placed.insert(*decision.frame());
    }
    EXPECT_EQ(decisions[0], DropDecision::intoFrame(under.id));
    EXPECT_EQ(decisions[1], DropDecision::intoFrame(right.id));
    EXPECT_EQ(decisions[2], DropDecision::intoFrame(below.id));
    EXPECT_EQ(decisions[3], DropDecision::newLayer(SimpleDropReason::noEmptyFrame));
    EXPECT_EQ(placementMessage(decisions[3], state), "No empty frame left – placed as a layer");
    EXPECT_EQ(placementMessage(decisions[0], state), "Placed in frame “Under”");
}

TEST(FrameRouting, DropDecisions)
{
    const LayerNode empty = routingFrameLayer("Empty", {100, 100, 100, 40});
    const LayerNode filled = routingFrameLayer("Filled", {300, 100, 100, 40}, true);
    const LayerNode neighbour = routingFrameLayer("Neighbour", {401, 100, 100, 40});
    const LayerNode coveredEmpty = routingFrameLayer("Covered", {300, 100, 100, 40});
    // The filled frame lies above an empty one at the same place.
    const DocumentState state = document({1000, 400}, {empty, coveredEmpty, filled, neighbour});
    struct Case {
        const char* what;
        PointF point;
        bool force;
        DropDecision expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"on an empty frame", {150, 120}, false, DropDecision::intoFrame(empty.id)},
        {"on a filled frame, even with empty ones around", {399, 120}, false,
         DropDecision::newLayer(FrameOccupied{filled.id})},
        {"forced", {150, 120}, true, DropDecision::newLayer(SimpleDropReason::forced)},
        {"50 px left of a 100 × 40 frame", {50, 120}, false, DropDecision::newLayer(SimpleDropReason::tooFar)},
        {"30 px left of it", {70, 120}, false, DropDecision::intoFrame(empty.id)},
        {"not a number", {nan, 120}, false, DropDecision::newLayer(SimpleDropReason::tooFar)},
    };
    for (const Case& c : cases) EXPECT_EQ(dropTarget(c.point, state, c.force, none), c.expected) << c.what;

    EXPECT_EQ(dropTarget({5, 5}, document({100, 100}), true, none),
              DropDecision::newLayer(SimpleDropReason::noFrames));
    EXPECT_EQ(placementMessage(DropDecision::newLayer(SimpleDropReason::tooFar), state), std::nullopt);
    EXPECT_EQ(placementMessage(DropDecision::newLayer(SimpleDropReason::noFrames), state), std::nullopt);
    EXPECT_EQ(placementMessage(DropDecision::newLayer(FrameOccupied{filled.id}), state),
              "Frame “Filled” already holds an image – placed as a layer. To replace: Layer ▸ Placeholder Frame ▸ "
              "Replace Content…");
    EXPECT_EQ(placementMessage(DropDecision::intoFrame(LayerID::make()), state), "Placed in frame “”");
}

TEST(FrameRouting, LockedAndHiddenFramesAreNoTargets)
{
    const PixelRect rect{100, 100, 100, 40};
    struct Case {
        LayerLocks locks;
        bool hiddenGroup;
        bool target;
    };
    const Case cases[] = {
        {LayerLocks::pixels, false, false}, {LayerLocks::position, false, false}, {LayerLocks::all, false, false},
        {LayerLocks::transparency, false, true}, {{}, true, false}, {{}, false, true},
    };
    for (const Case& c : cases) {
        const LayerNode lower = routingFrameLayer("Lower", {100, 100, 100, 41});
        LayerNode frame = routingFrameLayer("Upper", rect, false, c.locks);
        LayerNode holder(LayerID::make(), "Group", LayerKind::group({frame}, true));
        holder.isVisible = !c.hiddenGroup;
        const DocumentState state = document({400, 400}, {lower, holder});
        EXPECT_EQ(dropTarget({150, 120}, state, false, none),
                  DropDecision::intoFrame(c.target ? frame.id : lower.id))
            << int(c.locks.rawValue) << (c.hiddenGroup ? " hidden" : "");
    }
}

TEST(FrameRouting, EqualDistanceGoesToTheHigherFrame)
{
    const LayerNode left = routingFrameLayer("Left", {0, 0, 100, 100});
    const LayerNode right = routingFrameLayer("Right", {120, 0, 100, 100});
    const DocumentState state = document({400, 400}, {left, right});
    EXPECT_EQ(dropTarget({110, 50}, state, false, none), DropDecision::intoFrame(right.id));
}

TEST(FrameRouting, PasteRoutes)
{
    const LayerNode empty = routingFrameLayer("Empty", {0, 0, 10, 10});
    const LayerNode filled = routingFrameLayer("Filled", {0, 0, 10, 10}, true);
    const LayerNode locked = routingFrameLayer("Locked", {0, 0, 10, 10}, false, LayerLocks::position);
    const LayerNode hidden = routingFrameLayer("Hidden", {0, 0, 10, 10}, false, {}, false);
    const LayerNode pixels = pixelLayer("Pixels");
    DocumentState state = document({100, 100}, {empty, filled, locked, hidden, pixels});
    struct Case {
        std::optional<LayerID> active;
        bool hasImage;
        PasteRoute expected;
    };
    const Case cases[] = {
        {empty.id, false, PasteRoute::newLayer(PasteReason::noImageData)},
        {pixels.id, true, PasteRoute::newLayer(PasteReason::notAFrame)},
        {std::nullopt, true, PasteRoute::newLayer(PasteReason::notAFrame)},
        {LayerID::make(), true, PasteRoute::newLayer(PasteReason::notAFrame)},
        {locked.id, true, PasteRoute::newLayer(PasteReason::locked)},
        {hidden.id, true, PasteRoute::newLayer(PasteReason::hidden)},
        {filled.id, true, PasteRoute::newLayer(PasteReason::frameOccupied)},
        {empty.id, true, PasteRoute::intoFrame(empty.id)},
    };
    for (const Case& c : cases) {
        state.activeLayerID = c.active;
        EXPECT_EQ(pasteRoute(state, c.hasImage), c.expected);
    }
}
