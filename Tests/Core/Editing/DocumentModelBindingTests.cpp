// The document model follows its session: edits, undo, redo, jumps,
// holdpoints and blocking jobs.
#include "Core/Editing/DocumentModelBinding.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/History/ModelNotificationLog.h"

namespace tavrin::core::tests {
namespace {

using tavrin::core::testing::Counts;
using tavrin::core::testing::NotificationLog;

const LocalizedString kRename("Core", "test.rename", "Rename Layer");
const LocalizedString kPaint("Core", "test.paint", "Paint");
const LocalizedString kDelete("Core", "test.delete", "Delete Layer");

struct Scene {
    LayerNode bottom = pixelLayer("Bottom");
    LayerNode top = pixelLayer("Top");
    std::shared_ptr<DocumentSession> session =
        makeSession(document({512, 512}, {bottom, top},
                             {colorGrid(PixelRect(0, 0, 8, 8), {0.2f, 0, 0, 1}),
                              colorGrid(PixelRect(0, 0, 8, 8), {0, 0.2f, 0, 1})}));
    std::shared_ptr<DocumentModel> model = bindDocumentModel(session);

    void perform(const LocalizedString& title, std::function<void(DocumentState&)> change)
    {
        DocumentSession::Body body = [change](DocumentState& state, EditContext&) -> Task<void> {
            change(state);
            co_return;
        };
        ASSERT_EQ(runCatching(session->perform(title, std::nullopt, HistoryKind::edit, body)), nullptr);
    }
};

TEST(DocumentModelBinding, RenamingWakesOnlyThatNameAndTheRevision)
{
    Scene scene;
    NotificationLog log(*scene.model);
    const LayerID top = scene.top.id;
    scene.perform(kRename, [top](DocumentState& s) { s.update(top, [](LayerNode& n) { n.name = "Sky"; }); });
    EXPECT_EQ(log.counts, (Counts{{"revision", 1}, {"Top.name", 1}}));
    EXPECT_EQ(scene.model->layer(top)->name(), "Sky");
    EXPECT_EQ(scene.model->history().entries().size(), 2u);
    EXPECT_EQ(scene.model->history().undoTitle(), "Rename Layer");
}

TEST(DocumentModelBinding, AStrokeRaisesOnlyThatLayersPixelRevision)
{
    Scene scene;
    NotificationLog log(*scene.model);
    const LayerID top = scene.top.id;
    scene.perform(kPaint, [top](DocumentState& s) {
        s.pixels[top].color = s.pixels.at(top).color->writing(solidRGBA(PixelRect(40, 40, 3, 3), {1, 1, 1, 1}));
    });
    EXPECT_EQ(log.counts, (Counts{{"revision", 1}, {"Top.pixelRevision", 1}}));
}

TEST(DocumentModelBinding, UndoingADeleteGivesANewLayerModel)
{
    Scene scene;
    const LayerID top = scene.top.id;
    const auto before = scene.model->layer(top);
    scene.perform(kDelete, [top](DocumentState& s) { s.remove({top}); });
    EXPECT_EQ(scene.model->layer(top), nullptr);
    ASSERT_EQ(runCatching(scene.session->undo()), nullptr);
    const auto restored = scene.model->layer(top);
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored, before);
    EXPECT_EQ(restored->name(), "Top");
}

TEST(DocumentModelBinding, HistoryRowsFollowUndoRedoAndJumps)
{
    Scene scene;
    HistoryModel& history = scene.model->history();
    const LayerID top = scene.top.id;
    scene.perform(kRename, [top](DocumentState& s) { s.update(top, [](LayerNode& n) { n.name = "A"; }); });
    scene.perform(kPaint, [top](DocumentState& s) {
        s.pixels[top].color = s.pixels.at(top).color->writing(solidRGBA(PixelRect(0, 0, 2, 2), {1, 1, 1, 1}));
    });
    DocumentSession::HoldpointBody addHoldpoint = [](DocumentState& s) { s.addHoldpoint(std::nullopt); };
    ASSERT_EQ(runCatching(scene.session->updateHoldpoints(nullptr, addHoldpoint)), nullptr);
    ASSERT_EQ(history.entries().size(), 3u);
    EXPECT_EQ(history.currentIndex(), 2);
    ASSERT_EQ(history.holdpoints().size(), 1u);
    EXPECT_EQ(history.holdpoints()[0].displayName(), "Snapshot 1");

    int entryChanges = 0;
    auto watch = history.entriesProperty().observe([&] { ++entryChanges; });
    ASSERT_EQ(runCatching(scene.session->undo()), nullptr);
    EXPECT_EQ(history.currentIndex(), 1);
    EXPECT_EQ(history.redoTitle(), "Paint");
    ASSERT_EQ(runCatching(scene.session->jumpToHistory(0)), nullptr);
    EXPECT_EQ(history.currentIndex(), 0);
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(scene.model->layer(top)->name(), "Top");
    ASSERT_EQ(runCatching(scene.session->redo()), nullptr);
    EXPECT_EQ(history.currentIndex(), 1);
    EXPECT_EQ(entryChanges, 0);
    EXPECT_EQ(history.holdpoints().size(), 1u);
}

TEST(DocumentModelBinding, ABlockingJobBlocksTheModelWhileItRuns)
{
    Scene scene;
    std::vector<bool> seen;
    auto watch = scene.model->isBlockedByJobProperty().observe([&] { seen.push_back(scene.model->isBlockedByJob()); });
    std::function<Task<int>(DocumentState, JobReporter)> work = [](DocumentState, JobReporter) -> Task<int> {
        co_return 1;
    };
    std::function<Task<void>(int, DocumentState&, EditContext&)> commit = [](int, DocumentState&,
                                                                             EditContext&) -> Task<void> { co_return; };
    auto handle = scene.session->runJob<int>(kPaint, JobKind::blocking, work, commit);
    EXPECT_TRUE(scene.model->isBlockedByJob());
    ASSERT_EQ(runCatching(handle->waitUntilFinished()), nullptr);
    EXPECT_FALSE(scene.model->isBlockedByJob());
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace tavrin::core::tests
