#include "Core/Actions/ActionPlayer.h"
#include "Core/Actions/ActionRunReport.h"
#include "Core/Actions/Internal/ActionReportCollector.h"
#include "Core/IO/FeatureRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;
using Outcome = ActionStepReport::Outcome;

namespace {
ActionRunReport reportOf(std::vector<Outcome> outcomes, bool aborted = false)
{
    ActionRunReport report;
    report.actionName = "A";
    std::int64_t n = 0;
    for (auto& o : outcomes) report.steps.push_back({++n, "step", std::move(o)});
    report.wasAborted = aborted;
    return report;
}
} // namespace

TEST(ActionRunReport, SummariesAndCounts)
{
    const ActionRunReport empty = reportOf({});
    EXPECT_EQ(empty.summary(), "Action finished: 0 of 0 steps.");
    EXPECT_TRUE(empty.isComplete());

    const ActionRunReport mixed = reportOf({Outcome::performed(), Outcome::skipped("gone"), Outcome::failed("broken"),
                                            Outcome::performedWithNote("n"), Outcome::disabled()});
    EXPECT_EQ(mixed.summary(),
              "2 of 5 steps were not carried out. The result is not “almost right” – it is a different image.");
    EXPECT_FALSE(mixed.isComplete());
    EXPECT_EQ(mixed.performedCount(), 2);
    EXPECT_EQ(mixed.notedCount(), 1);
    EXPECT_EQ(mixed.skippedCount(), 1);
    EXPECT_EQ(mixed.failedCount(), 1);
    EXPECT_EQ(mixed.disabledCount(), 1);

    const ActionRunReport disabled = reportOf({Outcome::performed(), Outcome::performed(), Outcome::performed(), Outcome::disabled()});
    EXPECT_EQ(disabled.summary(), "Action finished: 3 of 4 steps.");
    EXPECT_TRUE(disabled.isComplete());

    const ActionRunReport aborted = reportOf({Outcome::performed()}, true);
    EXPECT_EQ(aborted.summary(), "Action cancelled – the document is unchanged.");
    EXPECT_FALSE(aborted.isComplete());
    EXPECT_NE(std::hash<ActionRunReport>{}(aborted), std::hash<ActionRunReport>{}(reportOf({Outcome::performed()})));
}

TEST(ActionRunReport, OutcomeNotes)
{
    EXPECT_EQ(Outcome::performedWithNote("x").note(), "x");
    EXPECT_EQ(Outcome::skipped("x").note(), std::nullopt);
    EXPECT_TRUE(Outcome::performedWithNote("x").isPerformed());
    EXPECT_FALSE(Outcome::failed("x").isPerformed());
}

TEST(ActionReportCollector, APendingNoteGoesToTheNextPerformedStepOnly)
{
    ActionReportCollector collector;
    collector.note("First.");
    collector.note("Second.");
    collector.add({1, "a", Outcome::performed()});
    collector.add({2, "b", Outcome::performed()});
    collector.note("Lost.");
    collector.add({3, "c", Outcome::failed("boom")});
    collector.add({4, "d", Outcome::performed()});
    ASSERT_EQ(collector.steps.size(), 4u);
    EXPECT_EQ(collector.steps[0].outcome, Outcome::performedWithNote("First. Second."));
    EXPECT_EQ(collector.steps[1].outcome, Outcome::performed());
    EXPECT_EQ(collector.steps[2].outcome, Outcome::failed("boom"));
    EXPECT_EQ(collector.steps[3].outcome, Outcome::performed());
    EXPECT_FALSE(collector.pendingNote);
}

TEST(ActionStepLabels, EveryKindOfStep)
{
    FeatureRegistry registry;
    CommandDescriptor blur;
    blur.id = "effects.blur";
    blur.title = LocalizedString("Effects", "effects.blur", "Gaussian Blur…");
    registry.registerCommand(blur);
    const auto label = [&](const ActionStep& step) { return ActionPlayer::label(step, registry); };
    EXPECT_EQ(label(ActionStep::command(RecordedCommand("effects.blur", RecordedTarget::activeLayer()))), "Gaussian Blur…");
    EXPECT_EQ(label(ActionStep::command(RecordedCommand("text.newTextLayer", RecordedTarget::activeLayer()))), "text.newTextLayer");
    EXPECT_EQ(label(ActionStep::selectLayer(RecordedTarget::background())), "Select layer");
    EXPECT_EQ(label(ActionStep::notRecordable("Free Transform")), "Not recordable: Free Transform");
    EXPECT_EQ(label(ActionStep::playAction("Vignette", "Set")), "Play action “Vignette”");

    RecordedNewDocument doc(PixelSize{1920, 1080}, 72.5, RecordedNewDocument::Fill::white);
    EXPECT_EQ(label(ActionStep::newDocument(doc)), "New document 1920 × 1080, 73 ppi, white");
    doc.profile = ColorProfile::sRGB();
    EXPECT_EQ(label(ActionStep::newDocument(doc)), "New document 1920 × 1080, 73 ppi, white");
    doc.profile = ColorProfile::displayP3();
    doc.fill = RecordedNewDocument::Fill::backgroundColor;
    EXPECT_EQ(label(ActionStep::newDocument(doc)), "New document 1920 × 1080, 73 ppi, background colour, Display P3");
    doc.profile = ColorProfile::adobeRGB1998();
    doc.fill = RecordedNewDocument::Fill::transparent;
    doc.dpi = -2.5;
    EXPECT_EQ(label(ActionStep::newDocument(doc)), "New document 1920 × 1080, -3 ppi, transparent, Adobe RGB (1998)");
    doc.profile = ColorProfile::icc({1, 2, 3});
    doc.dpi = 72;
    EXPECT_EQ(label(ActionStep::newDocument(doc)), "New document 1920 × 1080, 72 ppi, transparent, ICC");
}

TEST(ActionStepLabels, AResolutionBeyondTheIntegerRangeShowsADash)
{
    for (double dpi : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        const RecordedNewDocument doc(PixelSize{10, 10}, dpi, RecordedNewDocument::Fill::white);
        EXPECT_EQ(ActionPlayer::label(ActionStep::newDocument(doc), FeatureRegistry()), "New document 10 × 10, – ppi, white") << dpi;
    }
}
