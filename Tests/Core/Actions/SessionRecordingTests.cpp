// The recorded command of an edit goes with that edit only.
#include "Core/Editing/SessionTestSupport.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Support/CoreErrors.h"

namespace tavrin::core::tests {
namespace {

const LocalizedString kTitle("Core", "test.edit", "Edit");

DocumentState oneLayerDocument()
{
    auto layer = pixelLayer("Layer");
    return document({512, 512}, {layer}, {colorGrid(PixelRect(0, 0, 256, 256), {0.5f, 0, 0, 0.5f})});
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

TEST(SessionRecording, FailedBodyChangesNothingAndDropsItsRecording)
{
    auto s = makeSession(oneLayerDocument());
    s->recordNextCommit(std::make_shared<RecordedCommand>());
    const auto revision = s->stateRevision();
    DocumentSession::Body failing = [](DocumentState& st, EditContext&) -> Task<void> {
        st.layers.clear();
        throw EditError::noActiveLayer();
    };
    EXPECT_TRUE(isEditError(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::edit, failing)),
                            EditError::Kind::noActiveLayer));
    EXPECT_EQ(s->stateRevision(), revision);
    EXPECT_EQ(s->history().entries().size(), 1u);
    EXPECT_EQ(s->state().layers.size(), 1u);
    EXPECT_EQ(s->nextRecording(), nullptr);
    EXPECT_FALSE(s->isTransactionActive());
}

TEST(SessionRecording, RecordingBelongsToTheEditStartedAfterIt)
{
    auto s = makeSession(oneLayerDocument());
    Gate gate;
    std::vector<std::string> order;
    // An unrelated edit is already queued when the command sets its recording.
    startOnMain(s->perform(kTitle, std::nullopt, HistoryKind::edit, logging(&gate, &order, "unrelated")));
    ASSERT_TRUE(spinUntil([&] { return gate.waiting() == 1; }));
    auto command = std::make_shared<RecordedCommand>();
    s->recordNextCommit(command);
    startOnMain(s->perform(kTitle, std::nullopt, HistoryKind::edit, logging(nullptr, &order, "command")));
    EXPECT_EQ(s->nextRecording(), nullptr);
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return s->history().entries().size() == 3; }));
    EXPECT_EQ(s->history().entries()[1].command, nullptr);
    EXPECT_EQ(s->history().entries()[2].command, command);
}

TEST(SessionRecording, AnEditWithItsOwnRecordingEmptiesThePendingOne)
{
    auto s = makeSession(oneLayerDocument());
    auto pending = std::make_shared<RecordedCommand>();
    auto own = std::make_shared<RecordedCommand>();
    std::vector<std::string> order;
    s->recordNextCommit(pending);
    runSync(s->perform(kTitle, std::nullopt, HistoryKind::edit, 0, own, logging(nullptr, &order, "own")));
    EXPECT_EQ(s->history().entries().back().command, own);
    EXPECT_EQ(s->nextRecording(), nullptr);
    runSync(s->perform(kTitle, std::nullopt, HistoryKind::edit, logging(nullptr, &order, "unrelated")));
    EXPECT_EQ(s->history().entries().back().command, nullptr) << "the unrelated edit records nothing";
}

} // namespace
} // namespace tavrin::core::tests
