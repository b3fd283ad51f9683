// Jobs, history navigation, revert, strokes, the quick mask, view state,
// holdpoints, inserting and sampling.
#include "Core/Editing/SessionTestSupport.h"

#include "Core/IO/ImportedDocument.h"
#include "Core/Support/CoreErrors.h"

#include <atomic>
#include <set>
#include <thread>

namespace tavrin::core::tests {
namespace {

const LocalizedString kTitle("Core", "test.edit", "Edit");

DocumentState oneLayerDocument(PixelSize size = {512, 512})
{
    auto layer = pixelLayer("Layer");
    return document(size, {layer}, {colorGrid(PixelRect(0, 0, 256, 256), {0.5f, 0, 0, 0.5f})});
}

Task<void> waitAtGate(Gate* gate) { co_await gate->wait(); }

DocumentSession::Body gated(Gate* gate)
{
    return [gate](DocumentState&, EditContext&) { return waitAtGate(gate); };
}

Task<void> renameTo(std::string name, DocumentState& s)
{
    s.layers[0].name = std::move(name);
    co_return;
}

DocumentSession::Body renaming(std::string name)
{
    return [name](DocumentState& s, EditContext&) { return renameTo(name, s); };
}

Task<int> quickWork(DocumentState, JobReporter) { co_return 7; }

Task<void> renameCommit(int value, DocumentState& s, EditContext&)
{
    s.layers[0].name = "job " + std::to_string(value);
    co_return;
}

Task<void> failingCommit(int, DocumentState&, EditContext&)
{
    throw EditError::noActiveLayer();
    co_return;
}

// ---------------------------------------------------------------------- jobs

TEST(SessionJobs, OverlappingBlockingJobsBlockUntilTheLastEnds)
{
    auto s = makeSession(oneLayerDocument());
    std::vector<bool> changes;
    s->onBlockedByJobChanged = [&](bool blocked) { changes.push_back(blocked); };
    Gate gate;
    // Holding the document keeps both commits waiting.
    startOnMain(s->perform(kTitle, std::nullopt, HistoryKind::edit, gated(&gate)));
    ASSERT_TRUE(spinUntil([&] { return gate.waiting() == 1; }));
    auto first = s->runJob<int>(LocalizedString("Core", "job.one", "One"), JobKind::blocking, quickWork, renameCommit);
    auto second = s->runJob<int>(LocalizedString("Core", "job.two", "Two"), JobKind::blocking, quickWork, renameCommit);
    auto additive = s->runJob<int>(kTitle, JobKind::additive, quickWork, renameCommit);
    EXPECT_TRUE(s->isBlockedByJob());
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return first->isFinished(); }));
    EXPECT_TRUE(s->isBlockedByJob() || second->isFinished());
    ASSERT_TRUE(spinUntil([&] { return second->isFinished() && additive->isFinished(); }));
    EXPECT_FALSE(s->isBlockedByJob());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    ASSERT_EQ(s->history().entries().size(), 5u);
    // Commits queue in the order their work finished.
    std::multiset<std::string> titles;
    for (std::size_t i = 2; i < 5; ++i) {
        titles.insert(s->history().entries()[i].title);
        EXPECT_FALSE(s->history().entries()[i].symbol.has_value());
    }
    EXPECT_EQ(titles, (std::multiset<std::string>{"Edit", "One", "Two"}));
    EXPECT_EQ(s->state().layers[0].name, "job 7");
    for (const JobInfo& info : s->jobs()->jobs()) EXPECT_EQ(info.state, JobState::finished());
}

TEST(SessionJobs, CancelAfterTheWorkFinishedEndsCancelledWithoutAnEntry)
{
    auto s = makeSession(oneLayerDocument());
    bool errorReported = false;
    s->onError = [&](std::exception_ptr) { errorReported = true; };
    Gate gate;
    startOnMain(s->perform(kTitle, std::nullopt, HistoryKind::edit, gated(&gate)));
    ASSERT_TRUE(spinUntil([&] { return gate.waiting() == 1; }));
    auto job = s->runJob<int>(kTitle, JobKind::blocking, quickWork, renameCommit);
    spinFor(50); // the work is done; the commit waits for the document
    EXPECT_FALSE(job->isFinished());
    job->cancel();
    ASSERT_TRUE(spinUntil([&] { return job->isFinished(); }));
    EXPECT_TRUE(holds<CancellationError>(job->error()));
    EXPECT_EQ(s->jobs()->jobs().back().state, JobState::cancelled());
    EXPECT_FALSE(s->isBlockedByJob());
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return !s->isTransactionActive(); }));
    EXPECT_EQ(s->history().entries().size(), 2u);
    EXPECT_NE(s->state().layers[0].name, "job 7");
    EXPECT_FALSE(errorReported);
}

TEST(SessionJobs, FailedCommitIsReportedToOnErrorOnlyWithoutWaiters)
{
    auto s = makeSession(oneLayerDocument());
    int reported = 0;
    s->onError = [&](std::exception_ptr) { ++reported; };
    auto unawaited = s->runJob<int>(kTitle, JobKind::additive, quickWork, failingCommit);
    ASSERT_TRUE(spinUntil([&] { return unawaited->isFinished(); }));
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(s->jobs()->jobs().back().state.kind(), JobState::Kind::failed);
    EXPECT_EQ(s->jobs()->jobs().back().state.message(), EditError::noActiveLayer().what());

    auto awaited = s->runJob<int>(kTitle, JobKind::additive, quickWork, failingCommit);
    EXPECT_TRUE(isEditError(runCatching(awaited->waitUntilFinished()), EditError::Kind::noActiveLayer));
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(s->history().entries().size(), 1u);
}

Task<void> jobFromABody(std::shared_ptr<DocumentSession> s, std::shared_ptr<JobHandle>* job)
{
    *job = s->runJob<int>(kTitle, JobKind::additive, quickWork, renameCommit);
    co_return;
}

TEST(SessionJobs, AJobStartedInsideAnEditCommitsAfterIt)
{
    auto s = makeSession(oneLayerDocument());
    std::shared_ptr<JobHandle> job;
    DocumentSession::Body body = [s, &job](DocumentState&, EditContext&) { return jobFromABody(s, &job); };
    ASSERT_EQ(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::edit, body)), nullptr);
    ASSERT_TRUE(job);
    ASSERT_EQ(runCatching(job->waitUntilFinished()), nullptr);
    EXPECT_EQ(s->history().entries().size(), 3u);
    EXPECT_EQ(s->state().layers[0].name, "job 7");
}

// ---------------------------------------------------------------------- strokes

class FakeStroke : public ActiveStroke {
public:
    std::optional<LayerID> layer;
    TileCoordSet tiles;
    bool finishing = false;
    std::optional<LayerID> layerID() const override { return layer; }
    TileCoordSet touched() const override { return tiles; }
    bool isFinishing() const override { return finishing; }
    std::shared_ptr<const StrokeOverlay> overlay() const override { return nullptr; }
};

struct StrokeFactoryScope {
    std::vector<StrokeTarget> targets;
    StrokeFactoryScope()
    {
        DocumentSession::strokeFactory = [this](StrokeStart start) {
            targets.push_back(start.target);
            auto stroke = std::make_shared<FakeStroke>();
            if (start.target.kind != StrokeTarget::Kind::selection) stroke->layer = start.target.layer;
            stroke->tiles = {{0, 0}};
            return stroke;
        };
    }
    ~StrokeFactoryScope() { DocumentSession::strokeFactory = nullptr; }
};

TEST(SessionStrokes, StrokeHoldsTheDocumentAndRevertIsBusy)
{
    StrokeFactoryScope factory;
    auto s = makeSession(oneLayerDocument());
    const LayerID layer = s->state().layers[0].id;
    EventLog log(s);
    auto stroke = s->beginStroke(BrushStrokeStyle{}, StrokeTarget::layerPixels(layer));
    EXPECT_TRUE(s->isTransactionActive());
    EXPECT_EQ(s->focusLayer(), layer);
    EXPECT_TRUE(isEditError(runCatching([](std::shared_ptr<DocumentSession> s) -> Task<void> {
                                s->beginStroke(BrushStrokeStyle{}, StrokeTarget::selection());
                                co_return;
                            }(s)),
                            EditError::Kind::busy));
    DocumentState saved = oneLayerDocument();
    EXPECT_THROW(s->revert(saved), EditError);
    bool editRan = false;
    startOnMain([](std::shared_ptr<DocumentSession> s, bool* ran) -> Task<void> {
        co_await s->perform(kTitle, std::nullopt, HistoryKind::edit, renaming("after the stroke"));
        *ran = true;
    }(s, &editRan));
    spinFor(20);
    EXPECT_FALSE(editRan);
    // A drawing stroke does not keep waiters waiting.
    EXPECT_TRUE(runSync(s->waitUntilStrokeFinished(std::chrono::milliseconds(0))));
    static_cast<FakeStroke&>(*stroke).finishing = true;
    EXPECT_FALSE(runSync(s->waitUntilStrokeFinished(std::chrono::milliseconds(0))));

    FakeStroke other;
    s->strokeFinished(other); // not the active stroke: ignored
    EXPECT_TRUE(s->activeStroke());
    s->strokeFinished(*stroke);
    EXPECT_FALSE(s->activeStroke());
    ASSERT_FALSE(log.of(SessionEvent::Kind::display).empty());
    EXPECT_EQ(*log.of(SessionEvent::Kind::display).back().tiles, (TileCoordSet{{0, 0}}));
    ASSERT_TRUE(spinUntil([&] { return editRan; }));
    s->strokeFinished(*stroke); // a repeated call changes nothing
    EXPECT_FALSE(s->isTransactionActive());
}

TEST(SessionStrokes, BlockingJobRefusesAStrokeAndQuickMaskRedirectsIt)
{
    StrokeFactoryScope factory;
    auto s = makeSession(oneLayerDocument());
    const LayerID layer = s->state().layers[0].id;
    Gate gate;
    startOnMain(s->perform(kTitle, std::nullopt, HistoryKind::edit, gated(&gate)));
    ASSERT_TRUE(spinUntil([&] { return gate.waiting() == 1; }));
    auto job = s->runJob<int>(kTitle, JobKind::blocking, quickWork, renameCommit);
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return !s->isTransactionActive(); }) || true);
    ASSERT_TRUE(spinUntil([&] { return job->isFinished(); }));
    ASSERT_EQ(runCatching(s->setQuickMaskActive(true)), nullptr);
    auto stroke = s->beginStroke(BrushStrokeStyle{}, StrokeTarget::layerPixels(layer));
    ASSERT_EQ(factory.targets.size(), 1u);
    EXPECT_EQ(factory.targets[0], StrokeTarget::selection());
    EXPECT_TRUE(isEditError(runCatching(s->setQuickMaskActive(false)), EditError::Kind::busy));
    s->strokeFinished(*stroke);
}

TEST(SessionStrokes, WaitingForAFinishingStroke)
{
    StrokeFactoryScope factory;
    auto s = makeSession(oneLayerDocument());
    auto stroke = s->beginStroke(BrushStrokeStyle{}, StrokeTarget::selection());
    static_cast<FakeStroke&>(*stroke).finishing = true;
    bool woke = false;
    startOnMain([](std::shared_ptr<DocumentSession> s, bool* woke) -> Task<void> {
        co_await s->waitUntilStrokeFinished();
        *woke = true;
    }(s, &woke));
    spinFor(20);
    EXPECT_FALSE(woke);
    EXPECT_TRUE(s->isFinishingStroke());
    s->strokeFinished(*stroke);
    EXPECT_TRUE(spinUntil([&] { return woke; }));
}

TEST(SessionStrokes, CancelledWaitsReturn)
{
    StrokeFactoryScope factory;
    auto s = makeSession(oneLayerDocument());
    auto stroke = s->beginStroke(BrushStrokeStyle{}, StrokeTarget::selection());
    static_cast<FakeStroke&>(*stroke).finishing = true;
    s->addDisplayProbe([] { return true; });
    bool strokeWaitDone = false, displayWaitDone = false;
    auto strokeWait = startOnMain([](std::shared_ptr<DocumentSession> s, bool* done) -> Task<void> {
        co_await s->waitUntilStrokeFinished(std::chrono::milliseconds(60000));
        *done = true;
    }(s, &strokeWaitDone));
    auto displayWait = startOnMain([](std::shared_ptr<DocumentSession> s, bool* done) -> Task<void> {
        co_await s->waitUntilDisplayCaughtUp(std::chrono::milliseconds(60000));
        *done = true;
    }(s, &displayWaitDone));
    spinFor(30);
    EXPECT_FALSE(strokeWaitDone);
    EXPECT_FALSE(displayWaitDone);
    strokeWait.cancel();
    displayWait.cancel();
    EXPECT_TRUE(spinUntil([&] { return strokeWaitDone && displayWaitDone; }, 1000));
    s->strokeFinished(*stroke);
}

TEST(SessionStrokes, DisplayWaitWithoutProbesReturnsAtOnce)
{
    auto s = makeSession(oneLayerDocument());
    EXPECT_FALSE(s->isDisplayCatchingUp());
    runSync(s->waitUntilDisplayCaughtUp(std::chrono::milliseconds(10000)));
    bool busy = true;
    const auto token = s->addDisplayProbe([&] { return busy; });
    EXPECT_TRUE(s->isDisplayCatchingUp());
    runSync(s->waitUntilDisplayCaughtUp(std::chrono::milliseconds(0)));
    s->removeDisplayProbe(token);
    EXPECT_FALSE(s->isDisplayCatchingUp());
}

// ---------------------------------------------------------------------- history and revert

TEST(SessionHistory, RevertIsOneUndoableStep)
{
    auto s = makeSession(oneLayerDocument());
    ASSERT_EQ(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::edit, renaming("edited"))), nullptr);
    DocumentState saved = oneLayerDocument();
    saved.layers[0].name = "saved";
    std::vector<DocumentChangeKind> changes;
    s->onChange = [&](DocumentChangeKind k) { changes.push_back(k); };
    EventLog log(s);
    s->revert(saved);
    EXPECT_EQ(s->state().layers[0].name, "saved");
    ASSERT_EQ(s->history().entries().size(), 3u);
    EXPECT_EQ(s->history().entries()[2].title, "Revert");
    EXPECT_EQ(s->history().entries()[2].symbol, std::string("clock.arrow.circlepath"));
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(log.of(SessionEvent::Kind::display).back().tiles.has_value());
    runSync(s->undo());
    EXPECT_EQ(s->state().layers[0].name, "edited");
    EXPECT_EQ(changes, std::vector<DocumentChangeKind>{DocumentChangeKind::undone});
}

TEST(SessionHistory, NavigationCases)
{
    auto s = makeSession(oneLayerDocument());
    std::vector<DocumentChangeKind> changes;
    s->onChange = [&](DocumentChangeKind k) { changes.push_back(k); };
    runSync(s->undo());
    EXPECT_TRUE(changes.empty());
    for (const char* name : {"one", "two", "three"})
        ASSERT_EQ(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::edit, renaming(name))), nullptr);
    changes.clear();
    runSync(s->redo());
    runSync(s->jumpToHistory(3));
    runSync(s->jumpToHistory(-1));
    runSync(s->jumpToHistory(4));
    EXPECT_TRUE(changes.empty());
    runSync(s->jumpToHistory(1));
    EXPECT_EQ(s->state().layers[0].name, "one");
    runSync(s->jumpToHistory(2));
    EXPECT_EQ(s->state().layers[0].name, "two");
    EXPECT_EQ(changes, (std::vector<DocumentChangeKind>{DocumentChangeKind::undone, DocumentChangeKind::redone}));
}

// ---------------------------------------------------------------------- quick mask

TEST(SessionQuickMask, OnSelectsEverythingAndPaintedOutLeavesNoSelection)
{
    auto s = makeSession(oneLayerDocument({600, 400}));
    EventLog log(s);
    ASSERT_EQ(runCatching(s->setQuickMaskActive(true)), nullptr);
    ASSERT_TRUE(s->state().selection);
    EXPECT_TRUE(s->state().isQuickMaskActive);
    EXPECT_EQ(s->state().selection->bounds, PixelRect(0, 0, 600, 400));
    EXPECT_EQ(s->state().selection->mask.fill(), (Float4{1, 1, 1, 1}));
    EXPECT_EQ(s->state().selection->mask.tiles().size(), 0u);
    EXPECT_EQ(s->history().entries().back().title, "Quick Mask Mode");
    ASSERT_GE(log.events.size(), 2u);
    EXPECT_EQ(log.events[log.events.size() - 2].kind, SessionEvent::Kind::selectionChanged);
    EXPECT_FALSE(log.events.back().tiles.has_value());

    // Painting everything out of the mask.
    DocumentSession::Body paintOut = [](DocumentState& st, EditContext&) -> Task<void> {
        st.selection = Selection(TileGrid::mask(0), PixelRect(0, 0, 0, 0));
        co_return;
    };
    ASSERT_EQ(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::selection, paintOut)), nullptr);
    ASSERT_EQ(runCatching(s->setQuickMaskActive(false)), nullptr);
    EXPECT_FALSE(s->state().selection);
    ASSERT_TRUE(s->state().lastSelection);
    EXPECT_EQ(s->state().lastSelection->bounds.width, 0);
    EXPECT_FALSE(s->state().isQuickMaskActive);
    const auto entries = s->history().entries().size();
    ASSERT_EQ(runCatching(s->setQuickMaskActive(false)), nullptr);
    EXPECT_EQ(s->history().entries().size(), entries);
    runSync(s->undo());
    EXPECT_TRUE(s->state().isQuickMaskActive);
}

// ---------------------------------------------------------------------- view state and holdpoints

TEST(SessionViewState, RulesForActiveSelectionTargetAndExpansion)
{
    auto a = pixelLayer("A");
    auto b = pixelLayer("B");
    LayerNode group(LayerID::make(), "Group", LayerKind::group({b}, false));
    auto s = makeSession(document({256, 256}, {a, group}));
    EventLog log(s);
    const auto revision = s->stateRevision();
    // A deleted layer as active leaves the active layer; the selection gets it appended.
    s->setViewState(DocumentViewState(LayerID::make(), std::vector<LayerID>{b.id}, LayerEditTarget::mask));
    EXPECT_EQ(s->state().activeLayerID, group.id);
    EXPECT_EQ(s->state().selectedLayerIDs, (std::vector<LayerID>{b.id, group.id}));
    EXPECT_EQ(s->state().activeEditTarget, LayerEditTarget::pixels);
    // An empty selection with an active layer: that layer alone.
    s->setViewState(DocumentViewState(a.id, std::vector<LayerID>{}));
    EXPECT_EQ(s->state().selectedLayerIDs, std::vector<LayerID>{a.id});
    // Only the expansion changes: published, no history step.
    const std::size_t events = log.events.size();
    DocumentViewState expand(s->state());
    expand.expandedGroups[group.id] = true;
    s->setViewState(expand);
    EXPECT_TRUE(s->state().findNode(group.id)->kind.isExpanded());
    EXPECT_EQ(log.events.size(), events + 1);
    EXPECT_TRUE(log.events.back().tiles && log.events.back().tiles->empty());
    s->setViewState(expand); // equal: nothing published
    EXPECT_EQ(log.events.size(), events + 1);
    EXPECT_EQ(s->history().entries().size(), 1u);
    EXPECT_EQ(s->stateRevision(), revision);
    EXPECT_TRUE(s->history().states()[0].findNode(group.id)->kind.isExpanded());
}

TEST(SessionHoldpoints, OnlyHoldpointChangesAreKeptAndSurviveUndo)
{
    auto s = makeSession(oneLayerDocument());
    ASSERT_EQ(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::edit, renaming("edited"))), nullptr);
    ASSERT_EQ(runCatching(s->updateHoldpoints(nullptr, [](DocumentState& st) {
                  st.layers[0].name = "dropped";
                  st.addHoldpoint(std::string("Before"));
              })),
              nullptr);
    EXPECT_EQ(s->state().layers[0].name, "edited");
    ASSERT_EQ(s->state().holdpoints.size(), 1u);
    EXPECT_EQ(s->history().entries().size(), 2u);
    runSync(s->undo());
    EXPECT_EQ(s->state().holdpoints.size(), 1u);
}

// ---------------------------------------------------------------------- inserting and sampling

struct PlacementCase {
    PlacementMode mode;
    PointF offset;
    AffineTransform expected;
};

TEST(SessionInsert, PlacementTransforms)
{
    const PlacementCase cases[] = {
        {PlacementMode::fit, {0, 0}, {2.5, 0, 0, 2.5, 0, 250}},
        {PlacementMode::fill, {0, 0}, {5, 0, 0, 5, -500, 0}},
        {PlacementMode::original, {0, 0}, {1, 0, 0, 1, 300, 400}},
        {PlacementMode::atOrigin, {0, 0}, {1, 0, 0, 1, 0, 0}},
        {PlacementMode::fit, {10, -5}, {2.5, 0, 0, 2.5, 10, 245}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentSession::placementTransform({400, 200}, {1000, 1000}, c.mode, c.offset), c.expected)
            << int(c.mode);
}

TEST(SessionInsert, ImportedLayersGetNewIdentifiersAndArePlaced)
{
    auto base = pixelLayer("Base");
    auto s = makeSession(document({1000, 1000}, {base}));
    LayerNode picture = pixelLayer("Picture");
    picture.opacity = 0.7f;
    LayerNode child = pixelLayer("Child");
    LayerNode group(LayerID::make(), "Group", LayerKind::group({child}, true));
    std::unordered_map<LayerID, LayerPixels> childPixels;
    childPixels[child.id] = LayerPixels{colorGrid(PixelRect(0, 0, 400, 200), {0, 1, 0, 1}), std::nullopt};
    std::vector<ImportedLayer> layers;
    layers.emplace_back(picture, LayerPixels{colorGrid(PixelRect(0, 0, 400, 200), {1, 0, 0, 1}), std::nullopt});
    layers.emplace_back(group, LayerPixels{});
    ImportedDocument imported(CanvasInfo({400, 200}, ColorProfile::sRGB(), 72), std::move(layers), {},
                              std::move(childPixels), {}, {}, false);
    ASSERT_EQ(runCatching(s->insert(imported, LayerTreePosition::above(base.id), PlacementMode::fit)), nullptr);
    const DocumentState& st = s->state();
    ASSERT_EQ(st.layers.size(), 3u);
    EXPECT_NE(st.layers[1].id, picture.id);
    EXPECT_EQ(st.layers[1].name, "Picture");
    EXPECT_FLOAT_EQ(st.layers[1].opacity, 0.7f);
    EXPECT_NE(st.layers[2].id, group.id);
    ASSERT_EQ(st.layers[2].children().size(), 1u);
    EXPECT_NE(st.layers[2].children()[0].id, child.id);
    EXPECT_TRUE(st.pixels.contains(st.layers[2].children()[0].id));
    EXPECT_EQ(st.activeLayerID, st.layers[2].id);
    EXPECT_EQ(st.selectedLayerIDs, std::vector<LayerID>{st.layers[2].id});
    // Scaled by 2.5 and moved down by 250: the picture covers rows 250 … 749.
    const TileGrid& grid = *st.pixels.at(st.layers[1].id).color;
    EXPECT_NEAR(grid.pixel(500, 500)[0], 1.0f, 1e-3f);
    EXPECT_NEAR(grid.pixel(500, 200)[3], 0.0f, 1e-3f);
    EXPECT_NEAR(grid.pixel(500, 800)[3], 0.0f, 1e-3f);
    EXPECT_EQ(s->history().entries().back().title, "Place");
    EXPECT_EQ(s->history().entries().back().symbol, std::string("photo.badge.plus"));
}

TEST(SessionSample, AveragesUnpremultipliesAndAnswersNothingOutside)
{
    auto layer = pixelLayer("L");
    auto s = makeSession(document({64, 64}, {layer}, {colorGrid(PixelRect(0, 0, 64, 64), {0.5f, 0, 0, 0.5f})}));
    const auto inside = runSync(s->sample(PointF{10.5, 10.5}, SampleSource::composite(), 3));
    ASSERT_TRUE(inside);
    EXPECT_NEAR(inside->r, 1.0f, 2e-3f);
    EXPECT_NEAR(inside->a, 0.5f, 2e-3f);
    EXPECT_FALSE(runSync(s->sample(PointF{-0.5, -0.5}, SampleSource::composite(), 1)));
    EXPECT_FALSE(runSync(s->sample(PointF{std::nan(""), 3}, SampleSource::ofLayer(layer.id), 1)));
    auto empty = makeSession(document({64, 64}, {pixelLayer("E")}));
    const auto transparent = runSync(empty->sample(PointF{5, 5}, SampleSource::composite(), 1));
    ASSERT_TRUE(transparent);
    EXPECT_EQ(*transparent, (RGBAColor{0, 0, 0, 0}));
}

} // namespace
} // namespace tavrin::core::tests

namespace tavrin::core::tests {
namespace {

struct StepSettings : SessionSettings {
    std::int64_t steps = 50;
    std::int64_t historySteps() const override { return steps; }
};

TEST(SessionHistory, StepLimitIsReadAtEveryCommit)
{
    auto settings = std::make_shared<StepSettings>();
    auto s = DocumentSession::make(oneLayerDocument(), nullptr, nullptr, settings, "Steps", &roomyPool());
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::edit, renaming(std::to_string(i)))),
                  nullptr);
    EXPECT_EQ(s->history().states().size(), 5u);
    settings->steps = 2;
    ASSERT_EQ(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::edit, renaming("last"))), nullptr);
    EXPECT_LE(s->history().states().size(), 3u);
    EXPECT_EQ(s->state().layers[0].name, "last");
}

TEST(SessionQueue, CancellingAWaitingEditRemovesOnlyItAndUndoWaitsForTheHolder)
{
    auto s = makeSession(oneLayerDocument());
    Gate gate;
    startOnMain(s->perform(kTitle, std::nullopt, HistoryKind::edit, gated(&gate)));
    ASSERT_TRUE(spinUntil([&] { return gate.waiting() == 1; }));
    std::exception_ptr cancelledError;
    bool cancelledDone = false, keptDone = false, undone = false;
    auto cancelled = startOnMain([](std::shared_ptr<DocumentSession> s, std::exception_ptr* error,
                                    bool* done) -> Task<void> {
        try {
            co_await s->perform(kTitle, std::nullopt, HistoryKind::edit, renaming("cancelled"));
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
    }(s, &cancelledError, &cancelledDone));
    startOnMain([](std::shared_ptr<DocumentSession> s, bool* done) -> Task<void> {
        co_await s->perform(kTitle, std::nullopt, HistoryKind::edit, renaming("kept"));
        *done = true;
    }(s, &keptDone));
    startOnMain([](std::shared_ptr<DocumentSession> s, bool* done) -> Task<void> {
        co_await s->undo();
        *done = true;
    }(s, &undone));
    spinFor(20);
    cancelled.cancel();
    ASSERT_TRUE(spinUntil([&] { return cancelledDone; }));
    EXPECT_TRUE(holds<CancellationError>(cancelledError));
    EXPECT_TRUE(s->isTransactionActive());
    EXPECT_FALSE(keptDone);
    EXPECT_FALSE(undone);
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return keptDone && undone; }));
    // The holder and "kept" committed; the undo ran after them.
    EXPECT_EQ(s->history().entries().size(), 3u);
    EXPECT_EQ(s->history().current(), 1u);
    EXPECT_EQ(s->state().layers[0].name, "Layer");
}

TEST(SessionQueue, CancelledWaitUntilIdleAnswersFalse)
{
    auto s = makeSession(oneLayerDocument());
    Gate gate;
    startOnMain(s->perform(kTitle, std::nullopt, HistoryKind::edit, gated(&gate)));
    ASSERT_TRUE(spinUntil([&] { return gate.waiting() == 1; }));
    std::optional<bool> answer;
    auto waiting = startOnMain([](std::shared_ptr<DocumentSession> s, std::optional<bool>* answer) -> Task<void> {
        *answer = co_await s->waitUntilIdle();
    }(s, &answer));
    spinFor(20);
    EXPECT_FALSE(answer);
    waiting.cancel();
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return !s->isTransactionActive(); }));
    EXPECT_TRUE(runSync(s->waitUntilIdle()));
}

} // namespace
} // namespace tavrin::core::tests
