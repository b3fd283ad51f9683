// Live edits of text layers on a real document session: bursts of models
// folded into one more pass, blank new layers, undo under a running edit
// (lost layers and merged models), memory refusal, and how commit and cancel
// end the pass (one entry, none, removal, stale writes, deferred rollback).
#include "Features/Text/Editing/LiveContentEdit.h"

#include "Features/Text/Model/ContentRasterGrid.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/ImportedDocument.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Support/CoreErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <coroutine>

using namespace tavrin;
using namespace tavrin::text;

namespace {

core::HistoryMemoryPool& liveEditPool()
{
    static core::HistoryMemoryPool pool(std::uint64_t(4) << 30);
    return pool;
}

bool liveEditSpin(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

TextLayerModel liveEditModel(const std::string& text, double size = 20)
{
    TextLayerModel m;
    m.text = text;
    m.size = size;
    m.transform = ContentMatrix(1, 0, 0, 1, 10, 30);
    return m;
}

/// Holds an edit of the document open until released.
struct LiveEditGate {
    bool open = false;
    std::coroutine_handle<> waiting;
    bool await_ready() const noexcept { return open; }
    void await_suspend(std::coroutine_handle<> h) { waiting = h; }
    void await_resume() const noexcept {}
    void release()
    {
        open = true;
        if (auto h = std::exchange(waiting, nullptr)) h.resume();
    }
};

core::Task<void> liveEditHold(LiveEditGate* gate, bool fail)
{
    co_await *gate;
    if (fail) throw core::EditError::conflict();
}

core::Task<void> liveEditNothing() { co_return; }

core::Task<void> liveEditCommitIgnoring(std::shared_ptr<TextLiveEdit> edit) { (void)co_await edit->commit(); }

/// A 200 × 100 document at 72 dpi: a pixel background and one text layer "Hello", the text layer active.
struct LiveEditRig {
    std::shared_ptr<core::DocumentSession> session;
    core::LayerID background;
    core::LayerID text;
    TextLayerModel original = liveEditModel("Hello");

    explicit LiveEditRig(core::HistoryMemoryPool* pool = &liveEditPool())
    {
        core::LayerNode bg(core::LayerID::make(), "Background", core::LayerKind::pixel());
        core::LayerNode layer(core::LayerID::make(), "Hello", core::LayerKind::content(content(original)));
        background = bg.id;
        text = layer.id;
        core::LayerPixelMap pixels;
        pixels[bg.id] = core::LayerPixels::emptyColor();
        pixels[layer.id] = core::LayerPixels::emptyColor();
        core::DocumentState state(core::CanvasInfo(core::PixelSize{200, 100}, {}, 72), {bg, layer}, pixels,
                                  std::nullopt, layer.id);
        session = core::DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Live", pool);
    }

    std::shared_ptr<TextLiveEdit> existing(std::shared_ptr<core::StartedTask> after = nullptr)
    {
        auto edit = std::make_shared<TextLiveEdit>(session, text, original, original, false,
                                                   core::LayerTreePosition::top(),
                                                   core::LocalizedString("Text", "text.undo.edit", "Edit Text"),
                                                   "textformat", std::move(after));
        edit->naming = &textAutoNaming;
        edit->isBlank = [](const TextLayerModel& m) { return isBlankText(m.text); };
        return edit;
    }
    std::shared_ptr<TextLiveEdit> fresh()
    {
        auto edit = std::make_shared<TextLiveEdit>(
            session, core::LayerID::make(), liveEditModel(""), std::nullopt, true,
            core::LayerTreePosition::above(background),
            core::LocalizedString("Text", "text.undo.create", "Create Text Layer"), "textformat", nullptr);
        edit->naming = &textAutoNaming;
        edit->isBlank = [](const TextLayerModel& m) { return isBlankText(m.text); };
        return edit;
    }
    static bool settle(const std::shared_ptr<TextLiveEdit>& edit)
    {
        return liveEditSpin([&] { return !edit->isRendering(); });
    }
    std::size_t entries() const { return session->history().entries().size(); }
    std::optional<TextLayerModel> layerModel(const core::LayerID& id) const
    {
        return TextLiveEdit::layerContent(id, session->state()).model;
    }
    /// Replaces the text layer's model as one history entry, as another command would.
    void write(const TextLayerModel& model)
    {
        const core::LayerID id = text;
        core::DocumentEditing::Body body = [id, model](core::DocumentState& state, core::EditContext&) {
            state.update(id, [&](core::LayerNode& n) { n.kind = core::LayerKind::content(content(model)); });
            return liveEditNothing();
        };
        core::runSync(session->perform(core::LocalizedString("Core", "t", "Other"), std::nullopt,
                                       core::HistoryKind::edit, 0, nullptr, std::move(body)));
    }
};


bool liveEditCommit(const std::shared_ptr<TextLiveEdit>& edit, std::exception_ptr* error = nullptr)
{
    try {
        return core::runSync(edit->commit());
    } catch (...) {
        if (error) *error = std::current_exception();
    }
    return false;
}

} // namespace

TEST(LiveContentEdit, TenModelsDuringOneRasterCostOneMorePass)
{
    LiveEditRig rig;
    const auto edit = rig.existing();
    int applications = 0;
    edit->naming = [&applications](const TextLayerModel& m, const std::optional<TextLayerModel>& o,
                                   const std::optional<std::string>& n) {
        ++applications;
        return textAutoNaming(m, o, n);
    };
    edit->set(liveEditModel("a0"));
    // Let the pass start and capture the first model.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (int i = 1; i <= 9; ++i) edit->set(liveEditModel("a" + std::to_string(i)));
    ASSERT_TRUE(LiveEditRig::settle(edit));
    EXPECT_EQ(applications, 2);
    EXPECT_EQ(edit->appliedGeneration(), 10u);
    EXPECT_EQ(rig.layerModel(rig.text)->text, "a9");
    EXPECT_EQ(rig.session->state().findNode(rig.text)->name, "a9");
    EXPECT_EQ(rig.entries(), 1u);

    // The same model again renders nothing.
    edit->set(liveEditModel("a9"));
    EXPECT_FALSE(edit->isRendering());
    EXPECT_EQ(edit->generation(), 10u);
    edit->cancel();
}

TEST(LiveContentEdit, BlankNewLayerIsNotInsertedUntilItHasText)
{
    LiveEditRig rig;
    const auto edit = rig.fresh();
    edit->set(liveEditModel("   "));
    ASSERT_TRUE(LiveEditRig::settle(edit));
    EXPECT_EQ(rig.session->state().findNode(edit->layerID()), nullptr);
    edit->set(liveEditModel("New"));
    ASSERT_TRUE(LiveEditRig::settle(edit));
    const core::DocumentState& state = rig.session->state();
    ASSERT_NE(state.findNode(edit->layerID()), nullptr);
    EXPECT_EQ(state.layers[1].id, edit->layerID()); // directly above the background
    EXPECT_EQ(state.activeLayerID, edit->layerID());
    EXPECT_EQ(state.findNode(edit->layerID())->name, "New");
    EXPECT_EQ(rig.entries(), 1u);
    edit->cancel();
    EXPECT_EQ(rig.session->state().findNode(edit->layerID()), nullptr);
}

TEST(LiveContentEdit, UndoRemovingTheInsertedLayerLosesItOnce)
{
    LiveEditRig rig;
    const auto edit = rig.fresh();
    int lost = 0;
    edit->onLayerLost = [&lost] { ++lost; };
    edit->set(liveEditModel("Gone"));
    ASSERT_TRUE(LiveEditRig::settle(edit));
    ASSERT_NE(rig.session->state().findNode(edit->layerID()), nullptr);
    // Another command commits the live document, then the user undoes it.
    rig.write(liveEditModel("Other"));
    ASSERT_NE(rig.session->state().findNode(edit->layerID()), nullptr);
    core::runSync(rig.session->undo());
    ASSERT_EQ(rig.session->state().findNode(edit->layerID()), nullptr);
    edit->set(liveEditModel("Gone again"));
    ASSERT_TRUE(LiveEditRig::settle(edit));
    edit->set(liveEditModel("and again"));
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(edit->isFinished());
    EXPECT_FALSE(liveEditCommit(edit));
    EXPECT_EQ(lost, 1);
}

TEST(LiveContentEdit, UndoRestoringOtherContentKeepsTheUsersFields)
{
    LiveEditRig rig;
    rig.write(liveEditModel("Hello", 30));
    const TextLayerModel start = *rig.layerModel(rig.text);
    auto edit = std::make_shared<TextLiveEdit>(rig.session, rig.text, start, start, false,
                                               core::LayerTreePosition::top(),
                                               core::LocalizedString("Text", "text.undo.edit", "Edit Text"),
                                               "textformat", nullptr);
    std::vector<TextLayerModel> rebases;
    edit->onRebase = [&rebases](const TextLayerModel& m) { rebases.push_back(m); };
    TextLayerModel typed = start;
    typed.text = "Typed";
    edit->set(typed);
    ASSERT_TRUE(LiveEditRig::settle(edit));
    core::runSync(rig.session->undo()); // the size goes back to 20
    typed.tracking = 5;
    edit->set(typed);
    ASSERT_TRUE(LiveEditRig::settle(edit));
    ASSERT_FALSE(rebases.empty());
    EXPECT_EQ(rebases.front().text, "Typed");
    EXPECT_EQ(rebases.front().size, 20);
    EXPECT_EQ(edit->model().size, 20);
    EXPECT_EQ(edit->model().text, "Typed");
    EXPECT_EQ(rig.layerModel(rig.text)->text, "Typed");
    EXPECT_EQ(rig.layerModel(rig.text)->size, 20);
    edit->cancel();
}

TEST(LiveContentEdit, RefusedMemoryIsReportedAndNothingIsApplied)
{
    // A machine so small that the budget refuses a bitmap of one tile.
    core::HistoryMemoryPool tiny(std::uint64_t(1) << 16);
    LiveEditRig rig(&tiny);
    const auto edit = rig.existing();
    std::vector<std::string> errors;
    edit->onError = [&errors](const std::exception& e) { errors.emplace_back(e.what()); };
    edit->set(liveEditModel("Large"));
    ASSERT_TRUE(LiveEditRig::settle(edit));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Not enough memory for this action.");
    EXPECT_EQ(rig.layerModel(rig.text)->text, "Hello");
    edit->cancel();
}

TEST(ContentRasterGrid, AsksForTheWholeTileAlignedBitmapFirst)
{
    std::vector<std::int64_t> asked;
    core::EditContext::MemoryCheck check = [&asked](std::int64_t bytes) { asked.push_back(bytes); };
    const core::CanvasInfo canvas(core::PixelSize{600, 300}, {}, 72);
    TextLayerModel m = liveEditModel("Tiles");
    m.transform = ContentMatrix(1, 0, 0, 1, 250, 30); // straddles the first tile column
    const core::TileGrid grid = core::runSync(ContentRaster::grid(m, canvas, check));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], 2 * 256 * 256 * 8);
    EXPECT_TRUE(grid.occupiedBounds().has_value());

    core::EditContext::MemoryCheck refuse = [](std::int64_t) { throw core::EditError::outOfMemory(); };
    EXPECT_THROW(core::runSync(ContentRaster::grid(m, canvas, refuse)), core::EditError);
    // Nothing on the canvas: an empty grid, no question asked.
    m.transform = ContentMatrix(1, 0, 0, 1, 5000, 5000);
    asked.clear();
    EXPECT_FALSE(core::runSync(ContentRaster::grid(m, canvas, check)).occupiedBounds());
    EXPECT_TRUE(asked.empty());
}

TEST(LiveContentEdit, CommitWritesOneEntryOrNoneAsTheModelAsks)
{
    struct Case {
        const char* name;
        bool isNew;
        std::string text;
        bool written;
        std::size_t entries;
        bool layerExists;
    };
    const std::vector<Case> cases = {
        {"new text", true, "Fresh", true, 2, true},
        {"new blank text", true, "  \n ", false, 1, false},
        {"existing erased to white space", false, " ", true, 2, false},
        {"existing unchanged", false, "Hello", false, 1, true},
        {"existing changed", false, "Changed", true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveEditRig rig;
        const auto edit = c.isNew ? rig.fresh() : rig.existing();
        edit->set(liveEditModel(c.text));
        ASSERT_TRUE(LiveEditRig::settle(edit));
        EXPECT_EQ(liveEditCommit(edit), c.written);
        EXPECT_EQ(rig.entries(), c.entries);
        EXPECT_EQ(rig.session->state().findNode(edit->layerID()) != nullptr, c.layerExists);
        if (c.written) {
            EXPECT_EQ(rig.session->history().entries().back().title, c.isNew ? "Create Text Layer" : "Edit Text");
        }
        // A second commit writes nothing.
        EXPECT_FALSE(liveEditCommit(edit));
        EXPECT_EQ(rig.entries(), c.entries);
    }
}

TEST(LiveContentEdit, CommitWithoutALiveRasterRendersAndUndoesAsOneStep)
{
    LiveEditRig rig;
    const auto edit = rig.existing();
    edit->set(liveEditModel("Direct"));
    EXPECT_TRUE(liveEditCommit(edit));
    EXPECT_EQ(rig.layerModel(rig.text)->text, "Direct");
    EXPECT_TRUE(rig.session->state().pixels.at(rig.text).color->occupiedBounds().has_value());
    core::runSync(rig.session->undo());
    EXPECT_EQ(rig.layerModel(rig.text)->text, "Hello");
}

TEST(LiveContentEdit, CancelDuringAnotherEditRevertsOnlyAfterItAndOnlyWithoutAHistoryMove)
{
    for (const bool otherFails : {true, false}) {
        SCOPED_TRACE(otherFails ? "the other edit writes nothing" : "the other edit adds an entry");
        LiveEditRig rig;
        const auto edit = rig.existing();
        edit->set(liveEditModel("Live"));
        ASSERT_TRUE(LiveEditRig::settle(edit));
        LiveEditGate gate;
        core::DocumentEditing::Body body = [&gate, otherFails](core::DocumentState&, core::EditContext&) {
            return liveEditHold(&gate, otherFails);
        };
        const auto other = core::StartedTask::start(rig.session->perform(
            core::LocalizedString("Core", "t", "Other"), std::nullopt, core::HistoryKind::edit, 0, nullptr,
            std::move(body)));
        ASSERT_TRUE(liveEditSpin([&] { return rig.session->isTransactionActive(); }));
        const std::shared_ptr<core::StartedTask> rollback = edit->cancel();
        ASSERT_NE(rollback, nullptr);
        EXPECT_EQ(rig.layerModel(rig.text)->text, "Live");
        gate.release();
        ASSERT_TRUE(liveEditSpin([&] { return rollback->isFinished() && other->isFinished(); }));
        EXPECT_EQ(rig.layerModel(rig.text)->text, otherFails ? "Hello" : "Live");
        EXPECT_EQ(edit->cancel(), nullptr);
    }
}

namespace {

/// A document that, before every write it is asked for, lets another
/// command change the edited layer first: every commit finds it stale.
class LiveEditMeddlingDocument final : public core::DocumentEditing {
public:
    LiveEditMeddlingDocument(std::shared_ptr<core::DocumentSession> inner, core::LayerID layer)
        : inner_(std::move(inner)), layer_(layer)
    {
    }
    int meddled = 0;

    const core::DocumentID& id() const override { return inner_->id(); }
    const std::string& displayName() const override { return inner_->displayName(); }
    const core::DocumentState& state() const override { return inner_->state(); }
    const std::shared_ptr<core::OffscreenRenderer>& renderer() const override { return inner_->renderer(); }
    std::optional<core::LayerID> activeLayerID() const override { return inner_->activeLayerID(); }
    core::LayerEditTarget activeEditTarget() const override { return inner_->activeEditTarget(); }
    std::optional<core::PixelRect> selectionBounds() const override { return inner_->selectionBounds(); }
    bool isTransactionActive() const override { return inner_->isTransactionActive(); }
    core::Task<void> perform(core::LocalizedString title, std::optional<std::string> symbol, core::HistoryKind kind,
                             std::int64_t reserve, std::shared_ptr<const core::RecordedCommand> recording,
                             Body body) override
    {
        return meddleThenPerform(this, std::move(title), std::move(symbol), kind, reserve, std::move(recording),
                                 std::move(body));
    }
    std::shared_ptr<core::InteractiveEdit> beginInteractive(const core::LocalizedString& title,
                                                            std::optional<std::string> symbol) override
    {
        return inner_->beginInteractive(title, std::move(symbol));
    }
    std::shared_ptr<core::JobHandle> runErasedJob(core::LocalizedString title, core::JobKind kind, ErasedWork work,
                                                  ErasedCommit commit) override
    {
        return inner_->runErasedJob(std::move(title), kind, std::move(work), std::move(commit));
    }
    core::Task<void> undo() override { return inner_->undo(); }
    core::Task<void> redo() override { return inner_->redo(); }
    core::Task<void> jumpToHistory(std::int64_t index) override { return inner_->jumpToHistory(index); }
    core::Task<std::optional<core::RGBAColor>> sample(core::PointF at, core::SampleSource source,
                                                      std::int64_t size) override
    {
        return inner_->sample(at, source, size);
    }
    core::Task<void> insert(core::ImportedDocument document, core::LayerTreePosition at,
                            core::PlacementMode placement) override
    {
        return inner_->insert(std::move(document), at, placement);
    }
    core::Task<bool> waitUntilIdle() override { return inner_->waitUntilIdle(); }
    void setViewState(const core::DocumentViewState& view) override { inner_->setViewState(view); }
    core::Task<void> updateHoldpoints(std::shared_ptr<const core::RecordedCommand> recording,
                                      HoldpointBody body) override
    {
        return inner_->updateHoldpoints(std::move(recording), std::move(body));
    }

private:
    static core::Task<void> meddleThenPerform(LiveEditMeddlingDocument* self, core::LocalizedString title,
                                              std::optional<std::string> symbol, core::HistoryKind kind,
                                              std::int64_t reserve,
                                              std::shared_ptr<const core::RecordedCommand> recording, Body body)
    {
        const core::LayerID layer = self->layer_;
        const double tracking = ++self->meddled;
        Body meddle = [layer, tracking](core::DocumentState& state, core::EditContext&) {
            const core::LayerNode* node = state.findNode(layer);
            TextLayerModel m = decode<TextLayerModel>(*node->kind.payload());
            m.tracking = tracking;
            state.update(layer, [&](core::LayerNode& n) { n.kind = core::LayerKind::content(content(m)); });
            return liveEditNothing();
        };
        co_await self->inner_->perform(core::LocalizedString("Core", "t", "Meddle"), std::nullopt,
                                       core::HistoryKind::edit, 0, nullptr, std::move(meddle));
        co_await self->inner_->perform(std::move(title), std::move(symbol), kind, reserve, std::move(recording),
                                       std::move(body));
    }

    std::shared_ptr<core::DocumentSession> inner_;
    core::LayerID layer_;
};

} // namespace

TEST(LiveContentEdit, ThreeStaleWritesEndInAConflict)
{
    LiveEditRig rig;
    auto meddling = std::make_shared<LiveEditMeddlingDocument>(rig.session, rig.text);
    auto edit = std::make_shared<TextLiveEdit>(meddling, rig.text, rig.original, rig.original, false,
                                               core::LayerTreePosition::top(),
                                               core::LocalizedString("Text", "text.undo.edit", "Edit Text"),
                                               "textformat", nullptr);
    edit->set(liveEditModel("Mine"));
    ASSERT_TRUE(LiveEditRig::settle(edit));
    std::exception_ptr error;
    EXPECT_FALSE(liveEditCommit(edit, &error));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const core::EditError& e) {
        EXPECT_EQ(e.kind(), core::EditError::Kind::conflict);
        EXPECT_STREQ(e.what(), "The document changed during the action. Please try again.");
    }
    EXPECT_EQ(meddling->meddled, 3);
    // Only the three outside changes reached the history.
    EXPECT_EQ(rig.entries(), 4u);
    EXPECT_EQ(rig.layerModel(rig.text)->tracking, 3);
}

TEST(LiveContentEdit, ALaterEditWaitsForTheEarlierCommit)
{
    LiveEditRig rig;
    const auto first = rig.existing();
    first->set(liveEditModel("First"));
    ASSERT_TRUE(LiveEditRig::settle(first));
    const auto committing = core::StartedTask::start(liveEditCommitIgnoring(first));
    const auto second = rig.existing(committing);
    TextLayerModel later = liveEditModel("First");
    later.tracking = 3;
    second->set(later);
    ASSERT_TRUE(LiveEditRig::settle(second));
    ASSERT_TRUE(committing->isFinished());
    EXPECT_TRUE(liveEditCommit(second));
    EXPECT_EQ(rig.entries(), 3u);
    EXPECT_EQ(rig.layerModel(rig.text)->tracking, 3);
}
