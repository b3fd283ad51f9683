#include "Core/Jobs/InteractiveEdit.h"

#include "FakeDocument.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
using namespace tavrin::core::testing;

namespace {

std::shared_ptr<InteractiveEdit> begin(FakeDocument& doc)
{
    return doc.beginInteractive(CoreStrings::r("test.opacity", "Opacity"), std::string("slider"));
}

void addGuideAt(DocumentState& s, double x) { s.guides.push_back(Guide(QUuid::createUuid(), GuideAxis::vertical, x)); }

} // namespace

TEST(InteractiveEdit, ThreeUpdatesThenCommitMakeOneEntry)
{
    auto doc = fakeDocument();
    auto edit = begin(*doc);
    for (const double x : {1.0, 2.0, 3.0}) edit->update([x](DocumentState& s) { addGuideAt(s, x); });
    EXPECT_EQ(doc->currentState().guides.size(), 3u) << "updates accumulate on the live value";
    EXPECT_EQ(doc->history().states().size(), 1u);
    edit->commit();
    EXPECT_EQ(doc->history().states().size(), 2u);
    EXPECT_EQ(doc->history().entries().back().title, "Opacity");
    EXPECT_EQ(doc->history().entries().back().kind, HistoryKind::interactive);
    edit->commit();
    edit->cancel();
    edit->update([](DocumentState& s) { addGuideAt(s, 9); });
    EXPECT_EQ(doc->history().states().size(), 2u);
    EXPECT_EQ(doc->currentState().guides.size(), 3u);
}

TEST(InteractiveEdit, CommitWithoutUpdateMakesNoEntry)
{
    auto doc = fakeDocument();
    auto edit = begin(*doc);
    edit->commit();
    EXPECT_EQ(doc->history().states().size(), 1u);
    EXPECT_TRUE(edit->isDone());
}

TEST(InteractiveEdit, CancelRestoresTheCommittedState)
{
    auto doc = fakeDocument();
    auto edit = begin(*doc);
    edit->update([](DocumentState& s) { addGuideAt(s, 1); });
    edit->update([](DocumentState& s) { addGuideAt(s, 2); });
    edit->cancel();
    EXPECT_TRUE(doc->currentState().guides.empty());
    EXPECT_EQ(doc->history().states().size(), 1u);
}

TEST(InteractiveEdit, CancelKeepsAnEditCommittedDuringTheGesture)
{
    auto doc = fakeDocument();
    auto gesture = begin(*doc);
    gesture->update([](DocumentState& s) { s.guidesLocked = true; });
    // Another edit commits meanwhile (a job's commit, say).
    auto other = begin(*doc);
    other->update([](DocumentState& s) { addGuideAt(s, 50); });
    other->commit();
    gesture->cancel();
    EXPECT_EQ(doc->currentState().guides.size(), 1u) << "the other edit stays in the document, as in the history";
    EXPECT_EQ(doc->history().states().size(), 2u);
}

TEST(InteractiveEdit, DroppedWhileOpenIsCancelledAndAGoneDocumentIsHarmless)
{
    auto doc = fakeDocument();
    {
        auto edit = begin(*doc);
        edit->update([](DocumentState& s) { addGuideAt(s, 1); });
    }
    EXPECT_TRUE(doc->currentState().guides.empty());

    auto edit = begin(*doc);
    doc.reset();
    edit->update([](DocumentState& s) { addGuideAt(s, 1); });
    EXPECT_FALSE(edit->isChanged());
    edit->commit();
    EXPECT_TRUE(edit->isDone());
}
