// Frame edits: the checks, the image and frame operations, the fill rule,
// placement groups, and frame actions as titled steps of a session.
#include "Core/Editing/FrameEditing.h"
#include "Core/Extensibility/FrameLayerHandler.h"
#include "Core/IO/SampleImages.h"
#include "Core/Editing/SessionTestSupport.h"

using namespace tavrin::core;
using namespace tavrin::core::tests;
using namespace tavrin::core::FrameEditing;

namespace {

DocumentSource picture(int width, int height, std::string name = "picture.png")
{
    std::vector<std::uint16_t> samples(std::size_t(width) * std::size_t(height) * 3, 200);
    return DocumentSource::make(sample::png(width, height, 8, 2, samples), name);
}

LayerNode frameLayer(std::string name, PixelRect rect, FrameFitMode fit = FrameFitMode::fill)
{
    FrameContent frame;
    frame.rect = rect;
    frame.fit = fit;
    return makeLayerNode(name, frame).node;
}

FrameContent contentOf(const DocumentState& state, const LayerID& id) { return require(id, state); }

/// Runs one frame operation on the value with a fresh edit context.
template <class Operation>
void run(DocumentState& state, Operation operation)
{
    RecordingContext ctx(state);
    runSync(operation(state, *ctx));
}

/// The same for an operation that throws: answers its error's kind.
template <class Operation>
std::optional<EditError::Kind> editErrorOf(DocumentState& state, Operation operation)
{
    try {
        run(state, operation);
    } catch (const EditError& error) {
        return error.kind();
    }
    return std::nullopt;
}

/// A document with one fill frame at (100, 100, 200, 100) holding a 100 × 50 picture.
struct Filled {
    LayerNode node;
    LayerID frame;
    DocumentState state;
    DocumentSource source = picture(100, 50);

    explicit Filled(FrameFitMode fit = FrameFitMode::fill, LayerLocks locks = {})
        : node(frameLayer("Frame", {100, 100, 200, 100}, fit)), frame(node.id), state(document({1000, 600}, {node}))
    {
        run(state, [&](DocumentState& s, EditContext& c) -> Task<void> {
            co_await setSource(source, frame, s, c, false);
        });
        state.update(frame, [&](LayerNode& n) { n.locks = locks; });
    }
};

} // namespace

TEST(FrameEditing, ChecksInOrder)
{
    const LayerNode frame = frameLayer("Frame", {0, 0, 10, 10});
    LayerNode transparencyOnly = frameLayer("T", {0, 0, 10, 10});
    transparencyOnly.locks = LayerLocks::transparency;
    LayerNode positionOnly = frameLayer("P", {0, 0, 10, 10});
    positionOnly.locks = LayerLocks::position;
    LayerNode lockedHidden = frameLayer("LH", {0, 0, 10, 10});
    lockedHidden.locks = LayerLocks::all;
    lockedHidden.isVisible = false;
    const LayerNode inner = frameLayer("Inner", {0, 0, 10, 10});
    LayerNode hiddenGroup(LayerID::make(), "Group", LayerKind::group({inner}, true));
    hiddenGroup.isVisible = false;
    const LayerNode pixels = pixelLayer("Pixels");
    const DocumentState state =
        document({100, 100}, {frame, transparencyOnly, positionOnly, lockedHidden, hiddenGroup, pixels});

    EXPECT_TRUE(isEditable(frame.id, state));
    EXPECT_TRUE(isEditable(transparencyOnly.id, state));
    EXPECT_FALSE(isEditable(positionOnly.id, state));
    EXPECT_FALSE(isEditable(inner.id, state));
    EXPECT_THROW(require(LayerID::make(), state), EditError);
    try {
        require(pixels.id, state);
        ADD_FAILURE();
    } catch (const ContentError& error) {
        EXPECT_STREQ(error.what(), "No module can edit the layer type “core.frame”.");
    }
    const auto kindOf = [&](const LayerID& id) -> std::optional<EditError::Kind> {
        try {
            requireEditable(id, state);
        } catch (const EditError& e) {
            return e.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(kindOf(lockedHidden.id), EditError::Kind::layerLocked);  // the lock before the visibility
    EXPECT_EQ(kindOf(inner.id), EditError::Kind::hiddenLayer);
    EXPECT_EQ(kindOf(LayerID::make()), EditError::Kind::layerNotFound);
}

TEST(FrameEditing, PlacingRendersAndReplacingDropsTheOldSource)
{
    Filled f;
    const FrameContent content = contentOf(f.state, f.frame);
    EXPECT_EQ(content.sourceID, f.source.id);
    EXPECT_EQ(content.sourceName, "picture.png");
    // A 100 × 50 picture fills the 200 × 100 frame exactly at scale 2.
    EXPECT_EQ(content.placement, FrameTransform(2, 0, 0, 2, 100, 100));
    const TileGrid& grid = *f.state.pixels.at(f.frame).color;
    EXPECT_GT(grid.pixel(200, 150)[3], 0.99f);
    EXPECT_EQ(grid.pixel(99, 150)[3], 0.0f);

    const DocumentSource next = picture(50, 50, "next.png");
    run(f.state, [&](DocumentState& s, EditContext& c) -> Task<void> {
        co_await setSource(next, f.frame, s, c, false);
    });
    EXPECT_EQ(f.state.sources.size(), 1u);
    EXPECT_TRUE(f.state.sources.contains(next.id));

    run(f.state, [&](DocumentState& s, EditContext& c) -> Task<void> { co_await clear(f.frame, s, c); });
    EXPECT_TRUE(f.state.sources.empty());
    EXPECT_FALSE(contentOf(f.state, f.frame).sourceID);
    EXPECT_EQ(f.state.pixels.at(f.frame).color->tiles().size(), 0u);
}

TEST(FrameEditing, KeepPlacementOnlyForTheSameSize)
{
    struct Case {
        PixelSize next;
        bool keep;
        bool kept;
    };
    for (const Case& c : {Case{{100, 50}, true, true}, Case{{100, 51}, true, false}, Case{{100, 50}, false, false}}) {
        // A fit frame, so that the moved image stays where it was moved.
        Filled f(FrameFitMode::fit);
        run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
            co_await moveContent({-30, 0}, f.frame, s, ctx);
        });
        const FrameTransform moved = contentOf(f.state, f.frame).placement;
        const DocumentSource next = picture(int(c.next.width), int(c.next.height));
        run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
            co_await setSource(next, f.frame, s, ctx, c.keep);
        });
        EXPECT_EQ(contentOf(f.state, f.frame).placement == moved, c.kept) << c.next.height << c.keep;
    }
}

TEST(FrameEditing, GuardsAreSilentButLocksStillThrowFirst)
{
    for (double factor : {0.0, -2.0, std::nan("")}) {
        Filled f;
        const FrameContent before = contentOf(f.state, f.frame);
        EXPECT_EQ(editErrorOf(f.state, [&](DocumentState& s, EditContext& c) -> Task<void> {
                      co_await zoomContent(factor, {150, 150}, f.frame, s, c);
                  }),
                  std::nullopt);
        EXPECT_EQ(contentOf(f.state, f.frame), before);
    }
    Filled locked(FrameFitMode::fill, LayerLocks::pixels);
    EXPECT_EQ(editErrorOf(locked.state, [&](DocumentState& s, EditContext& c) -> Task<void> {
                  co_await zoomContent(0, {150, 150}, locked.frame, s, c);
              }),
              EditError::Kind::layerLocked);
    EXPECT_EQ(editErrorOf(locked.state, [&](DocumentState& s, EditContext& c) -> Task<void> {
                  co_await rotateContent(std::nan(""), {150, 150}, locked.frame, s, c);
              }),
              std::nullopt);
    EXPECT_EQ(editErrorOf(locked.state, [&](DocumentState& s, EditContext& c) -> Task<void> {
                  co_await moveFrame({INFINITY, 0}, locked.frame, s, c);
              }),
              std::nullopt);
}

TEST(FrameEditing, ZoomIsClampedAndFillFramesStayCovered)
{
    struct Case {
        FrameFitMode fit;
        double factor;
        double scale;
    };
    // The fit frame holds the picture at scale 2 (100 × 50 in 200 × 100).
    const Case cases[] = {
        {FrameFitMode::fit, 5000, 2 * 1024.0},
        {FrameFitMode::fit, 0.0001, 2 / 1024.0},
        {FrameFitMode::fill, 0.0001, 2},  // the minimum fill factor wins
    };
    for (const Case& c : cases) {
        Filled f(c.fit);
        run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
            co_await zoomContent(c.factor, {200, 150}, f.frame, s, ctx);
        });
        EXPECT_NEAR(contentOf(f.state, f.frame).placement.scale(), c.scale, 1e-9) << c.factor;
    }
}

TEST(FrameEditing, FillFramesPushTheImageBack)
{
    struct Case {
        FrameFitMode fit;
        PointF delta;
        double tx;
    };
    const Case cases[] = {
        {FrameFitMode::fill, {50, 0}, 100},       // pushed back to the frame edge
        {FrameFitMode::fill, {0.005, 0}, 100.005},  // within the tolerance
        {FrameFitMode::fit, {50, 0}, 150},        // not corrected
    };
    for (const Case& c : cases) {
        Filled f(c.fit);
        run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
            co_await moveContent(c.delta, f.frame, s, ctx);
        });
        EXPECT_NEAR(contentOf(f.state, f.frame).placement.tx, c.tx, 1e-9);
    }

    // An image turned upright (200 × 100 becomes 100 × 200) grows about the
    // centre until its bounds cover the frame.
    Filled f;
    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        co_await rotateContent(std::acos(0.0), {200, 150}, f.frame, s, ctx);
    });
    const FrameContent rotated = contentOf(f.state, f.frame);
    EXPECT_NEAR(rotated.placement.scale(), 4.0, 1e-9);
    EXPECT_FALSE(rotated.leavesGap({100, 50}));
}

TEST(FrameEditing, FlipMirrorsAboutTheFrameCentre)
{
    Filled f;
    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        co_await flipContent(true, f.frame, s, ctx);
    });
    const FrameContent flipped = contentOf(f.state, f.frame);
    EXPECT_TRUE(flipped.flippedH);
    EXPECT_EQ(flipped.placement, FrameTransform(-2, 0, 0, 2, 300, 100));
}

TEST(FrameEditing, FrameGeometry)
{
    Filled f;
    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        co_await moveFrame({0.5, -0.5}, f.frame, s, ctx);
    });
    FrameContent moved = contentOf(f.state, f.frame);
    EXPECT_EQ(moved.rect, (PixelRect{101, 99, 200, 100}));
    EXPECT_EQ(moved.placement, FrameTransform(2, 0, 0, 2, 101, 99));

    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        co_await setFrameRect({0, 0, 0, 50}, f.frame, s, ctx, false);
    });
    EXPECT_EQ(contentOf(f.state, f.frame), moved);

    // Aspect-locked without a stored ratio: the old 2 : 1 is adopted and kept.
    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        co_await setFrameRect({101, 99, 400, 150}, f.frame, s, ctx, false);
    });
    const FrameContent resized = contentOf(f.state, f.frame);
    EXPECT_EQ(resized.aspectRatio, 2.0);
    EXPECT_EQ(resized.rect, (PixelRect{101, 99, 400, 200}));

    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        co_await setFrameRect({101, 99, 300, 300}, f.frame, s, ctx, true);
    });
    EXPECT_EQ(contentOf(f.state, f.frame).rect, (PixelRect{101, 99, 300, 300}));
    EXPECT_FALSE(contentOf(f.state, f.frame).leavesGap({100, 50}));  // the fill rule after the resize
    EXPECT_EQ(contentOf(f.state, f.frame).aspectRatio, 1.0);

    struct Case {
        double ratio;
        PixelRect in, out;
    };
    for (const Case& c : {Case{1, {0, 0, 100, 80}, {0, 0, 100, 100}}, Case{2, {5, 6, 100, 100}, {5, 6, 100, 50}},
                          Case{std::nan(""), {0, 0, 100, 80}, {0, 0, 100, 80}}, Case{2, {0, 0, 0, 80}, {0, 0, 0, 80}}})
        EXPECT_EQ(keepingAspect(c.ratio, c.in), c.out);
    EXPECT_EQ(clampedDelta(0.5), 1);
    EXPECT_EQ(clampedDelta(-0.5), -1);
    EXPECT_EQ(clampedDelta(5e6), 1'200'000);
}

TEST(FrameEditing, RadiusAndAspectLockReportChanges)
{
    Filled f;
    bool changed = false;
    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        changed = co_await setCornerRadius(-5, f.frame, s, ctx);
    });
    EXPECT_FALSE(changed);  // −5 means 0, which it already is
    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        changed = co_await setCornerRadius(12, f.frame, s, ctx);
    });
    EXPECT_TRUE(changed);
    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        changed = co_await setCornerRadius(12.001, f.frame, s, ctx);
    });
    EXPECT_FALSE(changed);
    EXPECT_EQ(contentOf(f.state, f.frame).cornerRadius, 12);
    run(f.state, [&](DocumentState& s, EditContext& ctx) -> Task<void> {
        changed = co_await setAspectLocked(true, f.frame, s, ctx);
    });
    EXPECT_FALSE(changed);
}

TEST(FrameEditing, PlacementGroupsFollowImageEdits)
{
    const LayerNode leader = frameLayer("Leader", {100, 100, 200, 100});
    const LayerNode member = frameLayer("Member", {400, 100, 200, 100});
    const LayerNode big = frameLayer("Big", {100, 300, 400, 200});
    LayerNode locked = frameLayer("Locked", {700, 100, 200, 100});
    LayerNode hidden = frameLayer("Hidden", {700, 300, 200, 100});
    const LayerNode pixels = pixelLayer("Pixels");
    DocumentState state = document({1000, 600}, {leader, member, big, locked, hidden, pixels});
    const std::vector<LayerID> all{leader.id, member.id, big.id, locked.id, hidden.id, pixels.id};
    run(state, [&](DocumentState& s, EditContext& c) -> Task<void> { co_await group(all, s, c); });
    const auto groupOf = [&](const LayerID& id) { return contentOf(state, id).placementGroup; };
    ASSERT_TRUE(groupOf(leader.id));
    for (const LayerID& id : {member.id, big.id, locked.id, hidden.id}) EXPECT_EQ(groupOf(id), groupOf(leader.id));
    state.update(locked.id, [](LayerNode& n) { n.locks = LayerLocks::all; });
    state.update(hidden.id, [](LayerNode& n) { n.isVisible = false; });

    // Zooming while the members are empty leaves them empty.
    EXPECT_TRUE(groupTargets(contentOf(state, leader.id), leader.id, state, false).empty());

    const DocumentSource source = picture(100, 50);
    run(state, [&](DocumentState& s, EditContext& c) -> Task<void> {
        co_await setSource(source, leader.id, s, c, false);
    });
    EXPECT_EQ(groupTargets(contentOf(state, leader.id), leader.id, state, false),
              (std::vector<LayerID>{member.id, big.id}));
    for (const LayerID& id : {member.id, big.id}) EXPECT_EQ(contentOf(state, id).sourceID, source.id);
    for (const LayerID& id : {locked.id, hidden.id}) EXPECT_FALSE(contentOf(state, id).sourceID);

    run(state, [&](DocumentState& s, EditContext& c) -> Task<void> {
        co_await moveContent({-20, 0}, leader.id, s, c);
    });
    const FrameTransform lead = contentOf(state, leader.id).placement;
    const FrameTransform follow = contentOf(state, member.id).placement;
    EXPECT_EQ(follow.tx - 400, lead.tx - 100);
    EXPECT_EQ(follow.a, lead.a);
    // The member twice as large keeps the scale only until it must grow to cover.
    EXPECT_FALSE(contentOf(state, big.id).leavesGap({100, 50}));
    EXPECT_GT(contentOf(state, big.id).placement.a, lead.a);

    // Clearing a member clears only that member; detaching keeps the image.
    run(state, [&](DocumentState& s, EditContext& c) -> Task<void> { co_await clear(member.id, s, c); });
    EXPECT_FALSE(contentOf(state, member.id).sourceID);
    EXPECT_TRUE(contentOf(state, leader.id).sourceID);
    run(state, [&](DocumentState& s, EditContext& c) -> Task<void> { co_await detachFromGroup(big.id, s, c); });
    EXPECT_FALSE(groupOf(big.id));
    EXPECT_TRUE(contentOf(state, big.id).sourceID);

    // One identifier links nothing.
    const std::optional<QUuid> before = groupOf(member.id);
    const std::vector<LayerID> one{member.id};
    run(state, [&](DocumentState& s, EditContext& c) -> Task<void> { co_await group(one, s, c); });
    EXPECT_EQ(groupOf(member.id), before);
}

TEST(FrameEditing, EachActionIsOneTitledEntryAndNoOpsAddNone)
{
    const LayerNode frame = frameLayer("Frame", {100, 100, 200, 100});
    auto session = makeSession(document({1000, 600}, {frame}));
    const DocumentSource source = picture(100, 50);
    const auto entries = [&] { return session->history().entries().size(); };
    const std::size_t start = entries();

    bool added = false;
    runSync([&]() -> Task<void> {
        added = co_await performAction(*session, Action::place, [&](DocumentState& s, EditContext& c) -> Task<void> {
            co_await setSource(source, frame.id, s, c, false);
        });
    }());
    EXPECT_TRUE(added);
    ASSERT_EQ(entries(), start + 1);
    EXPECT_EQ(session->history().entries().back().title, "Place Image in Frame");
    EXPECT_EQ(session->history().entries().back().symbol, "photo.badge.plus");

    using Body = std::function<Task<void>(DocumentState&, EditContext&)>;
    const std::pair<Action, Body> noOps[] = {
        {Action::zoom, [&](DocumentState& s, EditContext& c) { return zoomContent(std::nan(""), {0, 0}, frame.id, s, c); }},
        {Action::resize, [&](DocumentState& s, EditContext& c) -> Task<void> { co_await setCornerRadius(0, frame.id, s, c); }},
        {Action::resize, [&](DocumentState& s, EditContext& c) -> Task<void> { co_await setAspectLocked(true, frame.id, s, c); }},
        {Action::resize, [&](DocumentState& s, EditContext& c) { return setFrameRect({0, 0, 0, 0}, frame.id, s, c, false); }},
    };
    for (const auto& [action, body] : noOps) {
        runSync([&]() -> Task<void> { added = co_await performAction(*session, action, body); }());
        EXPECT_FALSE(added);
    }
    EXPECT_EQ(entries(), start + 1);

    runSync([&]() -> Task<void> {
        added = co_await performAction(*session, Action::move, [&](DocumentState& s, EditContext& c) {
            return moveFrame({10, 0}, frame.id, s, c);
        });
    }());
    EXPECT_TRUE(added);
    EXPECT_EQ(entries(), start + 2);
    EXPECT_EQ(session->history().entries().back().title, "Move Image in Frame");
    EXPECT_EQ(title(Action::detach).resolved(), "Detach Frame from Source");
    EXPECT_EQ(symbol(Action::flip), "arrow.left.and.right.righttriangle.left.righttriangle.right");
}

TEST(FrameEditing, FourDroppedImagesFillThreeFramesThenBecomeALayer)
{
    const LayerNode under = frameLayer("Under", {100, 100, 100, 40});
    const LayerNode right = frameLayer("Right", {210, 100, 100, 40});
    const LayerNode below = frameLayer("Below", {100, 150, 100, 40});
    auto session = makeSession(document({600, 400}, {under, right, below}));
    const std::size_t start = session->history().entries().size();

    std::unordered_set<LayerID> placed;
    std::vector<std::string> messages;
    std::size_t newLayers = 0;
    for (int image = 0; image < 4; ++image) {
        const DocumentSource source = picture(20 + image, 10, "image" + std::to_string(image) + ".png");
        const DropDecision decision = dropTarget({190, 120}, session->state(), false, placed);
        if (const std::optional<LayerID> frame = decision.frame()) {
            const LayerID id = *frame;
            runSync(performAction(*session, Action::place, [source, id](DocumentState& s, EditContext& c) -> Task<void> {
                co_await setSource(source, id, s, c, false);
            }));
            placed.insert(id);
        } else {
            ++newLayers;
        }
        messages.push_back(placementMessage(decision, session->state()).value_or(""));
    }
    const DocumentState& state = session->state();
    EXPECT_EQ(contentOf(state, under.id).sourceName, "image0.png");
    EXPECT_EQ(contentOf(state, right.id).sourceName, "image1.png");
    EXPECT_EQ(contentOf(state, below.id).sourceName, "image2.png");
    EXPECT_EQ(newLayers, 1u);
    EXPECT_EQ(messages, (std::vector<std::string>{"Placed in frame “Under”", "Placed in frame “Right”",
                                                  "Placed in frame “Below”", "No empty frame left – placed as a layer"}));
    EXPECT_EQ(state.sources.size(), 3u);
    ASSERT_EQ(session->history().entries().size(), start + 3);
    for (std::size_t i = start; i < start + 3; ++i)
        EXPECT_EQ(session->history().entries()[i].title, "Place Image in Frame");
}
