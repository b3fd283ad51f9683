// Transactions, the queue, adoption and invalidation, interactive edits.
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Extensibility/TestEffects.h"

#include "Core/Support/CoreErrors.h"

namespace tavrin::core::tests {
namespace {

const LocalizedString kSessionTitle("Core", "test.edit", "Edit");

DocumentState oneLayerDocument(PixelSize size = {1024, 1024})
{
    auto layer = pixelLayer("Layer");
    return document(size, {layer}, {colorGrid(PixelRect(0, 0, 256, 256), {0.5f, 0, 0, 0.5f})});
}

Task<void> recordAndWait(Gate* gate, std::vector<std::string>* order, std::string name)
{
    order->push_back(std::move(name));
    if (gate) co_await gate->wait();
}

DocumentSession::Body logging(Gate* gate, std::vector<std::string>* order, std::string name)
{
    return [gate, order, name](DocumentState&, EditContext&) { return recordAndWait(gate, order, name); };
}

/// Writes one solid 256 × 256 tile at `tile` into the colour grid of `layer`.
Task<void> paintTile(LayerID layer, TileCoord tile, Float4 value, DocumentState& s)
{
    LayerPixels& p = s.pixels[layer];
    TileGrid grid = p.color ? *p.color : TileGrid(TileFormat::rgba16Float);
    p.color = grid.writing(solidRGBA(PixelRect(tile.x * 256, tile.y * 256, 256, 256), value));
    co_return;
}

DocumentSession::Body painting(LayerID layer, TileCoord tile, Float4 value = {0, 0.5f, 0, 1})
{
    return [layer, tile, value](DocumentState& s, EditContext&) { return paintTile(layer, tile, value, s); };
}

TEST(DocumentSession, QueuedTransactionsAndPointerReplaysRunInTicketOrder)
{
    auto s = makeSession(oneLayerDocument());
    Gate gate;
    std::vector<std::string> order;
    startOnMain(s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, logging(&gate, &order, "holder")));
    ASSERT_TRUE(spinUntil([&] { return gate.waiting() == 1; }));
    EXPECT_TRUE(s->isTransactionActive());

    const std::uint64_t early = s->takePointerTicket();
    startOnMain(s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, logging(nullptr, &order, "first")));
    spinFor(20);
    s->enqueuePointerReplay(early, [&] { order.push_back("early replay"); });
    startOnMain(s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, logging(nullptr, &order, "second")));
    spinFor(20);
    const std::uint64_t late = s->takePointerTicket();
    s->enqueuePointerReplay(late, [&] { order.push_back("late replay"); });
    startOnMain(s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, logging(nullptr, &order, "third")));
    spinFor(20);
    EXPECT_EQ(order, std::vector<std::string>{"holder"});

    gate.open();
    ASSERT_TRUE(spinUntil([&] { return !s->isTransactionActive(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"holder", "early replay", "first", "second", "late replay", "third"}));
    EXPECT_EQ(s->history().entries().size(), 5u);
}

TEST(DocumentSession, TicketsAndWaitersShareOneCounter)
{
    auto s = makeSession(oneLayerDocument());
    Gate gate;
    std::vector<std::string> order;
    startOnMain(s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, logging(&gate, &order, "holder")));
    ASSERT_TRUE(spinUntil([&] { return gate.waiting() == 1; }));
    EXPECT_EQ(s->takePointerTicket(), 1u);
    EXPECT_EQ(s->takePointerTicket(), 2u);
    EXPECT_EQ(s->takePointerTicket(), 3u);
    startOnMain(s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, logging(nullptr, &order, "waiting")));
    spinFor(20);
    EXPECT_EQ(s->takePointerTicket(), 5u);
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return !s->isTransactionActive(); }));
}

TEST(DocumentSession, ReplayOnAFreeDocumentRunsAtOnce)
{
    auto s = makeSession(oneLayerDocument());
    bool ran = false;
    s->enqueuePointerReplay(s->takePointerTicket(), [&] { ran = true; });
    EXPECT_TRUE(ran);
}

Task<void> nestedBody(std::shared_ptr<DocumentSession> same, std::shared_ptr<DocumentSession> other,
                      std::vector<std::string>* log)
{
    try {
        auto task = same->perform(kSessionTitle, std::nullopt, HistoryKind::edit, logging(nullptr, log, "nested"));
        log->push_back("not refused");
    } catch (const EditError& e) {
        log->push_back(e.kind() == EditError::Kind::reentrant ? "reentrant" : "other error");
    }
    const bool idle = co_await same->waitUntilIdle();
    log->push_back(idle ? "idle" : "not idle");
    co_await same->undo(); // logged and ignored
    co_await other->perform(kSessionTitle, std::nullopt, HistoryKind::edit, logging(nullptr, log, "other document"));
}

TEST(DocumentSession, NestedCallsOnTheSameDocumentAreRefusedOnAnotherTheyRun)
{
    auto a = makeSession(oneLayerDocument());
    auto b = makeSession(oneLayerDocument());
    std::vector<std::string> log;
    DocumentSession::Body body = [a, b, &log](DocumentState&, EditContext&) { return nestedBody(a, b, &log); };
    EXPECT_EQ(runCatching(a->perform(kSessionTitle, std::nullopt, HistoryKind::edit, body)), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"reentrant", "not idle", "other document"}));
    EXPECT_EQ(a->history().entries().size(), 2u);
    EXPECT_EQ(b->history().entries().size(), 2u);
}

TEST(DocumentSession, LiveEditDuringASuspendedBodyIsAConflict)
{
    auto s = makeSession(oneLayerDocument());
    const LayerID layer = s->state().layers[0].id;
    Gate gate;
    std::vector<std::string> order;
    std::exception_ptr error;
    bool done = false;
    // Driven by hand: start the transaction, change the document live, then let the body finish.
    DocumentSession::Body body = [&](DocumentState& st, EditContext&) {
        st.layers[0].name = "changed by the body";
        return recordAndWait(&gate, &order, "body");
    };
    startOnMain([](std::shared_ptr<DocumentSession> s, DocumentSession::Body body, std::exception_ptr* error,
                   bool* done) -> Task<void> {
        try {
            co_await s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, std::move(body));
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
    }(s, body, &error, &done));
    ASSERT_TRUE(spinUntil([&] { return gate.waiting() == 1; }));
    auto edit = s->beginInteractive(kSessionTitle, std::nullopt);
    edit->update([&](DocumentState& st) { st.layers[0].opacity = 0.25f; });
    edit->commit();
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(isEditError(error, EditError::Kind::conflict));
    EXPECT_EQ(s->state().layers[0].name, "Layer");
    EXPECT_FLOAT_EQ(s->state().layers[0].opacity, 0.25f);
    EXPECT_EQ(s->history().entries().size(), 2u);
    EXPECT_FALSE(s->isTransactionActive());
    (void)layer;
}

// ---------------------------------------------------------------------- invalidation

struct MarginCase {
    std::int64_t layerMargin;
    std::int64_t groupMargin;
    std::int64_t grownBy;
};

class PaintInvalidation : public ::testing::TestWithParam<MarginCase> {};

TEST_P(PaintInvalidation, GrowsTheTouchedTilesByTheEffectsOfTheLayerAndItsGroups)
{
    const MarginCase c = GetParam();
    auto registry = std::make_shared<FeatureRegistry>();
    auto effect = std::make_shared<TestEffect>("test.shadow", LayerEffectPlacement::below, 0);
    registry->registerLayerEffect(effect);
    LayerNode layer = pixelLayer("Painted");
    if (c.layerMargin > 0) layer.effects = std::vector<OpaqueContent>{effect->content(GainParameters{1, 65, c.layerMargin, ""})};
    LayerNode group(LayerID::make(), "Group", LayerKind::group({layer}, true));
    if (c.groupMargin > 0) group.effects = std::vector<OpaqueContent>{effect->content(GainParameters{1, 65, c.groupMargin, ""})};
    std::unordered_map<LayerID, LayerPixels> pixels;
    pixels[layer.id] = LayerPixels{colorGrid(PixelRect(0, 0, 256, 256), {1, 0, 0, 1}), std::nullopt};
    DocumentState state(CanvasInfo({4096, 4096}, ColorProfile::sRGB(), 72), {group}, std::move(pixels));
    auto s = makeSession(std::move(state), registry);
    EventLog log(s);
    ASSERT_EQ(runCatching(s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, painting(layer.id, {5, 5}))), nullptr);
    const auto displays = log.of(SessionEvent::Kind::display);
    ASSERT_EQ(displays.size(), 1u);
    ASSERT_TRUE(displays[0].tiles.has_value());
    EXPECT_EQ(*displays[0].tiles, grown(TileCoordSet{{5, 5}}, c.grownBy));
    EXPECT_TRUE(log.of(SessionEvent::Kind::canvasChanged).empty());
    EXPECT_TRUE(log.of(SessionEvent::Kind::selectionChanged).empty());
}

INSTANTIATE_TEST_SUITE_P(Margins, PaintInvalidation,
                         ::testing::Values(MarginCase{0, 0, 0}, MarginCase{300, 0, 2}, MarginCase{256, 0, 1},
                                           MarginCase{0, 256, 1}, MarginCase{300, 256, 3}));

TEST(DocumentSession, HidingATransparentLayerRedrawsOnlyItsTiles)
{
    auto bottom = pixelLayer("Bottom");
    auto top = pixelLayer("Top");
    auto s = makeSession(document({2048, 2048}, {bottom, top},
                                  {colorGrid(PixelRect(0, 0, 2048, 2048), {0, 0, 1, 1}),
                                   colorGrid(PixelRect(512, 256, 300, 10), {1, 0, 0, 1})}));
    EventLog log(s);
    DocumentSession::Body hide = [id = top.id](DocumentState& st, EditContext&) -> Task<void> {
        st.update(id, [](LayerNode& n) { n.isVisible = false; });
        co_return;
    };
    ASSERT_EQ(runCatching(s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, hide)), nullptr);
    const auto displays = log.of(SessionEvent::Kind::display);
    ASSERT_EQ(displays.size(), 1u);
    ASSERT_TRUE(displays[0].tiles.has_value());
    EXPECT_EQ(*displays[0].tiles, (TileCoordSet{{2, 1}, {3, 1}}));

    // Renaming is not a visibility change: everything is redrawn.
    log.events.clear();
    DocumentSession::Body rename = [id = top.id](DocumentState& st, EditContext&) -> Task<void> {
        st.update(id, [](LayerNode& n) { n.name = "Renamed"; });
        co_return;
    };
    ASSERT_EQ(runCatching(s->perform(kSessionTitle, std::nullopt, HistoryKind::edit, rename)), nullptr);
    ASSERT_EQ(log.of(SessionEvent::Kind::display).size(), 1u);
    EXPECT_FALSE(log.of(SessionEvent::Kind::display)[0].tiles.has_value());
}

TEST(DocumentSession, InvalidationCases)
{
    auto a = pixelLayer("A");
    auto b = pixelLayer("B");
    const DocumentState base = document({1024, 1024}, {a, b},
                                        {colorGrid(PixelRect(0, 0, 10, 10), {1, 0, 0, 1}),
                                         colorGrid(PixelRect(300, 300, 10, 10), {0, 1, 0, 1})});
    const auto none = [](const LayerID&) { return std::int64_t(0); };
    // Nothing changed: an empty set.
    auto same = DocumentSession::invalidation(base, base, none);
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->empty());
    // Two layers hidden at once: everything.
    DocumentState hidden = base;
    hidden.update(a.id, [](LayerNode& n) { n.isVisible = false; });
    hidden.update(b.id, [](LayerNode& n) { n.isVisible = false; });
    EXPECT_FALSE(DocumentSession::invalidation(base, hidden, none));
    // A layer clipped to the hidden one: everything.
    DocumentState clipped = base;
    clipped.update(b.id, [](LayerNode& n) { n.isClipped = true; });
    DocumentState clippedHidden = clipped;
    clippedHidden.update(a.id, [](LayerNode& n) { n.isVisible = false; });
    EXPECT_FALSE(DocumentSession::invalidation(clipped, clippedHidden, none));
    // A mask added: everything.
    DocumentState masked = base;
    masked.pixels[a.id].mask = TileGrid::mask(1);
    EXPECT_FALSE(DocumentSession::invalidation(base, masked, none));
    // A changed resolution: everything.
    DocumentState dpi = base;
    dpi.canvas.dpi = 300;
    EXPECT_FALSE(DocumentSession::invalidation(base, dpi, none));
}

// ---------------------------------------------------------------------- interactive edits

TEST(DocumentSession, InteractiveEditCommitsOnceAndUndoRestoresExactPixels)
{
    auto s = makeSession(oneLayerDocument());
    const LayerID layer = s->state().layers[0].id;
    const DocumentState before = s->state();
    const auto revision = s->stateRevision();
    auto edit = s->beginInteractive(kSessionTitle, std::string("slider"));
    for (int i = 1; i <= 3; ++i)
        edit->update([&](DocumentState& st) {
            st.pixels[layer].color = st.pixels[layer].color->writing(
                solidRGBA(PixelRect(0, 0, 256, 256), {0.1f * float(i), 0.2f, 0.3f, 1}));
            st.layers[0].opacity = 0.5f;
        });
    EXPECT_EQ(s->focusLayer(), layer);
    edit->commit();
    EXPECT_EQ(s->stateRevision(), revision + 4);
    ASSERT_EQ(s->history().entries().size(), 2u);
    EXPECT_EQ(s->history().entries()[1].kind, HistoryKind::interactive);
    EXPECT_EQ(s->history().entries()[1].title, "Edit");
    const DocumentState after = s->state();

    runSync(s->undo());
    EXPECT_TRUE(s->state().pixels.at(layer).color->changedTiles(*before.pixels.at(layer).color).empty());
    EXPECT_EQ(s->state().pixels.at(layer).color->pixel(3, 3), before.pixels.at(layer).color->pixel(3, 3));
    EXPECT_FLOAT_EQ(s->state().layers[0].opacity, before.layers[0].opacity);
    runSync(s->redo());
    EXPECT_EQ(s->state().pixels.at(layer).color->pixel(3, 3), after.pixels.at(layer).color->pixel(3, 3));
    EXPECT_FLOAT_EQ(s->state().pixels.at(layer).color->pixel(3, 3)[0], after.pixels.at(layer).color->pixel(3, 3)[0]);
}

TEST(DocumentSession, InteractiveCancelAndEmptyCommit)
{
    auto s = makeSession(oneLayerDocument());
    const auto revision = s->stateRevision();
    auto edit = s->beginInteractive(kSessionTitle, std::nullopt);
    edit->update([](DocumentState& st) { st.layers[0].opacity = 0.1f; });
    edit->cancel();
    EXPECT_FLOAT_EQ(s->state().layers[0].opacity, 1.0f);
    EXPECT_EQ(s->stateRevision(), revision + 2);
    EXPECT_EQ(s->history().entries().size(), 1u);
    auto empty = s->beginInteractive(kSessionTitle, std::nullopt);
    empty->commit();
    EXPECT_EQ(s->stateRevision(), revision + 2);
    EXPECT_EQ(s->history().entries().size(), 1u);
}

} // namespace
} // namespace tavrin::core::tests
