#include "Core/Actions/Internal/ActionReportCollector.h"
#include "Core/Actions/Internal/NestedActions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace tavrin::core;

namespace {

ActionStepEntry stepNamed(const std::string& title) { return {ActionStepEntryID::make(), ActionStep::notRecordable(title), true, false}; }
ActionStepEntry call(const std::string& name) { return {ActionStepEntryID::make(), ActionStep::playAction(name), true, false}; }

/// A library of actions by name; each step is a not-recordable step whose
/// title names it, so the expanded list is easy to read.
struct Library {
    std::map<std::string, RecordedAction> actions;
    int lookups = 0;

    void add(const std::string& name, std::vector<ActionStepEntry> steps)
    {
        actions[name] = RecordedAction(RecordedActionID::make(), name, std::move(steps));
    }
    NestedActions::Lookup lookup()
    {
        return [this](const std::string& name, const std::optional<std::string>&) -> std::shared_ptr<const RecordedAction> {
            ++lookups;
            auto it = actions.find(name);
            if (it == actions.end()) return nullptr;
            return std::make_shared<const RecordedAction>(it->second);
        };
    }
};

std::vector<std::string> titles(const std::vector<ActionStepEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.step.asNotRecordable() ? e.step.asNotRecordable()->title : "?");
    return out;
}

} // namespace

TEST(NestedActions, AnActionWithoutCallsComesBackUnchanged)
{
    Library library;
    library.add("A", {stepNamed("a1"), stepNamed("a2")});
    ActionReportCollector collector;
    const auto result = NestedActions::expand(library.actions["A"], library.lookup(), collector);
    EXPECT_EQ(result.entries, library.actions["A"].steps);
    EXPECT_EQ(result.segments, (std::vector<int>{0, 0}));
    EXPECT_TRUE(collector.warnings.empty());
}

TEST(NestedActions, ACallIsReplacedByTheCalledSteps)
{
    Library library;
    library.add("B", {stepNamed("b1"), stepNamed("b2"), stepNamed("b3")});
    library.add("A", {stepNamed("a1"), call("B"), stepNamed("a2"), call("B")});
    ActionReportCollector collector;
    const auto result = NestedActions::expand(library.actions["A"], library.lookup(), collector);
    EXPECT_EQ(titles(result.entries), (std::vector<std::string>{"a1", "b1", "b2", "b3", "a2", "b1", "b2", "b3"}));
    EXPECT_EQ(result.segments, (std::vector<int>{0, 1, 1, 1, 0, 2, 2, 2}));
    EXPECT_NE(result.entries[1].id, library.actions["B"].steps[0].id);
    EXPECT_NE(result.entries[1].id, result.entries[5].id);
    const std::string played = "The action “B” was played here – its 3 steps are listed individually below.";
    EXPECT_EQ(collector.warnings, (std::vector<std::string>{played, played}));
}

TEST(NestedActions, InnerCallsWarnFirstAndGetTheirOwnSegments)
{
    Library library;
    library.add("C", {stepNamed("c1")});
    library.add("B", {stepNamed("b1"), call("C")});
    library.add("A", {call("B")});
    ActionReportCollector collector;
    const auto result = NestedActions::expand(library.actions["A"], library.lookup(), collector);
    EXPECT_EQ(titles(result.entries), (std::vector<std::string>{"b1", "c1"}));
    EXPECT_EQ(result.segments, (std::vector<int>{1, 2}));
    ASSERT_EQ(collector.warnings.size(), 2u);
    EXPECT_NE(collector.warnings[0].find("“C”"), std::string::npos);
    EXPECT_NE(collector.warnings[1].find("“B”"), std::string::npos);
}

TEST(NestedActions, LoopsExpandOnceThenStop)
{
    const std::string loopA = "“A” calls itself in a loop – the call is skipped.";
    Library self;
    self.add("A", {stepNamed("a1"), call("A")});
    ActionReportCollector collector;
    auto result = NestedActions::expand(self.actions["A"], self.lookup(), collector);
    EXPECT_EQ(titles(result.entries), (std::vector<std::string>{"a1", "a1", loopA}));
    EXPECT_EQ(result.segments, (std::vector<int>{0, 1, 1}));

    Library mutual;
    mutual.add("A", {call("B")});
    mutual.add("B", {stepNamed("b1"), call("A")});
    ActionReportCollector other;
    result = NestedActions::expand(mutual.actions["A"], mutual.lookup(), other);
    EXPECT_EQ(titles(result.entries), (std::vector<std::string>{"b1", "“B” calls itself in a loop – the call is skipped."}));
}

TEST(NestedActions, AChainOfNineCallsStopsAtTheDepthLimit)
{
    Library library;
    for (int i = 0; i < 9; ++i) library.add("L" + std::to_string(i), {stepNamed("s" + std::to_string(i)), call("L" + std::to_string(i + 1))});
    library.add("L9", {stepNamed("s9")});
    library.add("Top", {call("L0")});
    ActionReportCollector collector;
    const auto result = NestedActions::expand(library.actions["Top"], library.lookup(), collector);
    const auto t = titles(result.entries);
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(t[7], "s7");
    EXPECT_EQ(t[8], "“L8” is nested too deeply – the call is skipped.");
}

TEST(NestedActions, CallsThatCannotBeFoundOrAreEmpty)
{
    Library library;
    library.add("Empty", {});
    const ActionStepEntry missing = call("Nowhere");
    library.add("A", {missing, call("Empty")});
    ActionReportCollector collector;
    auto result = NestedActions::expand(library.actions["A"], library.lookup(), collector);
    EXPECT_EQ(titles(result.entries), (std::vector<std::string>{"The action “Nowhere” is not in the library – the call is skipped.",
                                                                "The action “Empty” has no steps – nothing to play."}));
    EXPECT_EQ(result.entries[0].id, missing.id);
    EXPECT_EQ(result.segments, (std::vector<int>{0, 0}));
    EXPECT_TRUE(collector.warnings.empty());

    // The counter advanced for the empty call: the next expanded call is segment 2.
    library.add("B", {stepNamed("b1")});
    library.add("A2", {call("Empty"), call("B")});
    result = NestedActions::expand(library.actions["A2"], library.lookup(), collector);
    EXPECT_EQ(result.segments, (std::vector<int>{0, 2}));

    result = NestedActions::expand(library.actions["A"], nullptr, collector);
    EXPECT_EQ(titles(result.entries)[1], "The action “Empty” is not in the library – the call is skipped.");
}

TEST(NestedActions, SwitchesOfTheCallPassToTheExpandedSteps)
{
    Library library;
    ActionStepEntry b2 = stepNamed("b2");
    b2.pausesForDialog = true;
    ActionStepEntry b3 = stepNamed("b3");
    b3.isEnabled = false;
    library.add("B", {stepNamed("b1"), b2, b3});
    ActionStepEntry disabledCall = call("B");
    disabledCall.isEnabled = false;
    ActionStepEntry breakpointCall = call("B");
    breakpointCall.pausesForDialog = true;
    breakpointCall.note = "Check the mask";
    library.add("A", {disabledCall, breakpointCall});
    ActionReportCollector collector;
    const auto result = NestedActions::expand(library.actions["A"], library.lookup(), collector);
    ASSERT_EQ(result.entries.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(result.entries[std::size_t(i)].isEnabled);
    EXPECT_EQ(collector.warnings.size(), 2u);
    EXPECT_TRUE(result.entries[3].isEnabled);
    EXPECT_TRUE(result.entries[3].pausesForDialog);
    EXPECT_EQ(result.entries[3].note, "Check the mask");
    EXPECT_TRUE(result.entries[4].pausesForDialog);
    EXPECT_FALSE(result.entries[4].note);
    EXPECT_FALSE(result.entries[5].isEnabled);
}

TEST(NestedActions, AFanOutBombStopsAtTheEntryLimitWithOneWarning)
{
    // Eight levels of ten calls each would give 10^8 entries.
    Library library;
    for (int level = 0; level < 8; ++level) {
        std::vector<ActionStepEntry> steps{stepNamed("x")};
        for (int i = 0; i < 10; ++i) steps.push_back(call("F" + std::to_string(level + 1)));
        library.add("F" + std::to_string(level), std::move(steps));
    }
    library.add("F8", {stepNamed("leaf")});
    ActionReportCollector collector;
    const auto result = NestedActions::expand(library.actions["F0"], library.lookup(), collector);
    EXPECT_GE(result.entries.size(), NestedActions::maximumEntries);
    EXPECT_LE(result.entries.size(), NestedActions::maximumEntries + 200);
    EXPECT_EQ(result.segments.size(), result.entries.size());
    const std::string limit = "The nested actions would make more than 100000 steps – further calls are skipped.";
    EXPECT_EQ(std::count(collector.warnings.begin(), collector.warnings.end(), limit), 1);
    EXPECT_LT(library.lookups, 200000);
    const auto tooMany = std::count_if(result.entries.begin(), result.entries.end(), [](const ActionStepEntry& e) {
        return e.step.asNotRecordable() && e.step.asNotRecordable()->title.find("too long") != std::string::npos;
    });
    EXPECT_GT(tooMany, 0);
}
