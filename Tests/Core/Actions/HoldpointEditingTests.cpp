#include "Core/Actions/HoldpointEditing.h"

#include "Core/Support/CoreErrors.h"

#include "FakeDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tavrin::core;
using namespace tavrin::core::testing;

namespace {

std::unique_ptr<ActionStepContext> holdpointStepContext(DocumentState state, std::optional<OpaqueContent> parameters)
{
    return std::make_unique<ActionStepContext>(std::move(state), nullptr, std::move(parameters),
                                               RecordedTarget::document(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr);
}

} // namespace

TEST(HoldpointEditing, TakingRenamingAndDeletingMakeNoHistoryEntry)
{
    auto doc = fakeDocument();
    const DocumentHoldpoint first = runSync(HoldpointEditing::addHoldpoint(*doc, std::string("Before")));
    const DocumentHoldpoint second = runSync(HoldpointEditing::addHoldpoint(*doc, std::nullopt));
    EXPECT_EQ(doc->history().states().size(), 1u);
    ASSERT_EQ(doc->recorded.size(), 2u);
    EXPECT_EQ(doc->recorded[0].commandID, "core.addHoldpoint");
    EXPECT_EQ(doc->recorded[0].parameters->payload, R"({"name":"Before"})");
    EXPECT_EQ(doc->recorded[1].parameters->payload, "{}");
    EXPECT_EQ(doc->history().states()[0].holdpoints.size(), 2u) << "mirrored into the history";

    runSync(HoldpointEditing::renameHoldpoint(*doc, first.id, std::string("Before")));
    EXPECT_EQ(doc->recorded.size(), 2u) << "its own name: nothing";
    runSync(HoldpointEditing::renameHoldpoint(*doc, first.id, std::string("Sky")));
    EXPECT_EQ(doc->currentState().currentHoldpointID, first.id);
    EXPECT_EQ(doc->recorded.back().parameters->payload, R"({"name":"Sky"})");
    runSync(HoldpointEditing::removeHoldpoint(*doc, first.id));
    EXPECT_FALSE(doc->currentState().currentHoldpointID) << "the current one was deleted";
    EXPECT_EQ(doc->recorded.back().commandID, "core.deleteHoldpoint");
    EXPECT_EQ(doc->history().states().size(), 1u);

    const std::size_t recorded = doc->recorded.size();
    runSync(HoldpointEditing::restoreHoldpoint(*doc, QUuid::createUuid()));
    runSync(HoldpointEditing::renameHoldpoint(*doc, QUuid::createUuid(), std::string("x")));
    runSync(HoldpointEditing::removeHoldpoint(*doc, QUuid::createUuid()));
    EXPECT_EQ(doc->recorded.size(), recorded);
    EXPECT_EQ(HoldpointEditing::holdpoints(*doc).size(), 1u);
    EXPECT_EQ(HoldpointEditing::holdpoints(*doc)[0].id, second.id);
}

TEST(HoldpointEditing, GoingBackIsOneUndoStep)
{
    auto doc = fakeDocument();
    const DocumentHoldpoint snap = runSync(HoldpointEditing::addHoldpoint(*doc, std::string("Start")));
    runSync(doc->perform(CoreStrings::r("test", "Change"), std::nullopt, HistoryKind::edit, std::nullopt,
                         [](DocumentState& s) { s.guidesLocked = true; }));
    runSync(HoldpointEditing::restoreHoldpoint(*doc, snap.id));
    EXPECT_FALSE(doc->currentState().guidesLocked);
    EXPECT_EQ(doc->history().states().size(), 3u);
    EXPECT_EQ(doc->history().entries().back().title, "Back to Snapshot");
    EXPECT_EQ(doc->history().entries().back().symbol, std::optional<std::string>("clock.arrow.circlepath"));
    EXPECT_EQ(doc->recorded.back().parameters->payload, R"({"name":"Start"})");
    doc->undo();
    EXPECT_TRUE(doc->currentState().guidesLocked);
    EXPECT_EQ(doc->currentState().holdpoints.size(), 1u);
}

TEST(HoldpointEditing, TheHundredAndFirstIsTooLarge)
{
    auto doc = fakeDocument();
    for (int i = 0; i < 100; ++i) runSync(HoldpointEditing::addHoldpoint(*doc, std::nullopt));
    const std::size_t recorded = doc->recorded.size();
    try {
        runSync(HoldpointEditing::addHoldpoint(*doc, std::nullopt));
        FAIL();
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::tooLarge);
    }
    EXPECT_EQ(doc->currentState().holdpoints.size(), 100u);
    EXPECT_EQ(doc->recorded.size(), recorded);
}

TEST(HoldpointEditing, Replay)
{
    DocumentState state(CanvasInfo{PixelSize{10, 10}, ColorProfile::sRGB(), 72}, {}, {});
    state.addHoldpoint(std::nullopt);
    state.addHoldpoint(std::nullopt);
    const DocumentHoldpoint third = state.addHoldpoint(std::nullopt);
    state.currentHoldpointID.reset();

    auto back = holdpointStepContext(state, OpaqueContent::encoding("core.restoreHoldpoint", 1,
                                                           RecordedHoldpointReference{"Schnappschuss 3"}));
    HoldpointActionCommands::replay("core.restoreHoldpoint", *back);
    EXPECT_EQ(back->state.currentHoldpointID, third.id) << "found by its trailing number";

    auto rename = holdpointStepContext(state, OpaqueContent::encoding("core.renameHoldpoint", 1, RecordedHoldpointRename{"New"}));
    try {
        HoldpointActionCommands::replay("core.renameHoldpoint", *rename);
        FAIL();
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::holdpointNotFound);
        EXPECT_NE(std::string(e.what()).find("New"), std::string::npos);
    }

    auto add = holdpointStepContext(state, OpaqueContent("core.addHoldpoint", 1, R"({"name":5})"));
    HoldpointActionCommands::replay("core.addHoldpoint", *add);
    ASSERT_EQ(add->state.holdpoints.size(), 4u);
    EXPECT_FALSE(add->state.holdpoints.back().name) << "unreadable parameters: unnamed";

    auto remove = holdpointStepContext(state, OpaqueContent::encoding("core.deleteHoldpoint", 1,
                                                             RecordedHoldpointReference{"Snapshot 2"}));
    HoldpointActionCommands::replay("core.deleteHoldpoint", *remove);
    EXPECT_EQ(remove->state.holdpoints.size(), 2u);

    auto unknown = holdpointStepContext(state, std::nullopt);
    try {
        HoldpointActionCommands::replay("core.other", *unknown);
        FAIL();
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::unsupported);
    }
}
