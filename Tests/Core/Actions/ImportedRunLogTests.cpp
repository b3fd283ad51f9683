#include "Core/Actions/ForeignActionImporter.h"
#include "Core/Actions/ImportedRunLog.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
using Fidelity = ForeignStepFidelity;
using Outcome = ActionStepReport::Outcome;

namespace {

ImportedStepPlan runLogStepPlan(std::int64_t number, Fidelity fidelity, std::optional<std::string> reason = {},
                                bool enabled = true)
{
    ImportedStepPlan plan;
    plan.id = Uuid::random();
    plan.number = number;
    plan.sourceName = "Step " + std::to_string(number);
    plan.event = "fill";
    plan.fidelity = fidelity;
    plan.reason = std::move(reason);
    plan.isEnabled = enabled;
    return plan;
}

ActionRunReport runLogReport(std::vector<Outcome> outcomes, bool aborted = false)
{
    ActionRunReport report;
    report.actionName = "Vignette";
    report.wasAborted = aborted;
    report.warnings = {"A warning."};
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        report.steps.push_back({static_cast<std::int64_t>(i) + 1, "label " + std::to_string(i + 1), outcomes[i]});
    return report;
}

} // namespace

TEST(ImportedRunLog, SummarisesTheRunBesideTheImportFidelity)
{
    ImportedActionPlan plan;
    for (std::int64_t n = 1; n <= 5; ++n) plan.steps.push_back(runLogStepPlan(n, Fidelity::adopted));
    struct Case {
        const char* what;
        std::vector<Outcome> outcomes;
        std::vector<Fidelity> fidelities;
        bool aborted;
        std::string summary;
    };
    const Fidelity a = Fidelity::adopted;
    const Fidelity x = Fidelity::approximated;
    const std::vector<Case> cases{
        {"cancelled", {Outcome::performed(), Outcome::failed("no")}, {a, a}, true,
         "Action cancelled – the document is unchanged."},
        {"clean with two disabled",
         {Outcome::performed(), Outcome::disabled(), Outcome::performed(), Outcome::disabled(), Outcome::performed()},
         {a, a, a, a, a}, false, "Action finished: 3 of 5 steps, nothing skipped."},
        {"a failure counts as skipped", {Outcome::performed(), Outcome::failed("broken")}, {a, a}, false,
         "1 of 2 steps ran, 0 of them approximated, 1 were skipped. The result is not “almost right” – it is a "
         "different image."},
        {"approximated and performed with a note", {Outcome::performedWithNote("note"), Outcome::performed()}, {x, a},
         false,
         "2 of 2 steps ran, 1 of them approximated, 0 were skipped. The result is not “almost right” – it is a "
         "different image."},
        {"approximated but skipped at run time counts as skipped only", {Outcome::skipped("gone"), Outcome::performed()},
         {x, a}, false,
         "1 of 2 steps ran, 0 of them approximated, 1 were skipped. The result is not “almost right” – it is a "
         "different image."},
        {"empty report", {}, {}, false, "Action finished: 0 of 0 steps, nothing skipped."},
    };
    for (const Case& c : cases) {
        ImportedActionPlan casePlan;
        for (std::size_t i = 0; i < c.fidelities.size(); ++i)
            casePlan.steps.push_back(runLogStepPlan(static_cast<std::int64_t>(i) + 1, c.fidelities[i]));
        const ImportedRunLog log(casePlan, runLogReport(c.outcomes, c.aborted));
        EXPECT_EQ(log.summary(), c.summary) << c.what;
        EXPECT_EQ(log.lines.size(), c.outcomes.size()) << c.what;
        EXPECT_EQ(log.warnings, std::vector<std::string>{"A warning."}) << c.what;
        EXPECT_EQ(log.actionName, "Vignette") << c.what;
    }
}

TEST(ImportedRunLog, ReasonsComeFromThePlanFirst)
{
    ImportedActionPlan plan;
    plan.steps = {runLogStepPlan(1, Fidelity::approximated, "softer"), runLogStepPlan(2, Fidelity::adopted),
                  runLogStepPlan(3, Fidelity::approximated, "planned"), runLogStepPlan(4, Fidelity::approximated),
                  runLogStepPlan(1, Fidelity::unsupported, "second plan of number 1")};
    const ImportedRunLog log(plan, runLogReport({Outcome::performedWithNote("a note"), Outcome::failed("it broke"),
                                                 Outcome::skipped("not found"), Outcome::performedWithNote("noted"),
                                                 Outcome::skipped("no plan")}));
    ASSERT_EQ(log.lines.size(), 5u);
    const std::vector<std::optional<std::string>> reasons{"softer", "it broke", "planned", std::nullopt, "no plan"};
    for (std::size_t i = 0; i < reasons.size(); ++i) EXPECT_EQ(log.lines[i].reason, reasons[i]) << i;
    EXPECT_EQ(log.lines[0].label, "Step 1");
    EXPECT_EQ(log.lines[0].fidelity, Fidelity::approximated);
    EXPECT_EQ(log.lines[4].label, "label 5");
    EXPECT_EQ(log.lines[4].fidelity, Fidelity::adopted);
    EXPECT_EQ(log.performedCount(), 2);
    EXPECT_EQ(log.approximatedCount(), 2);
    EXPECT_EQ(log.skippedCount(), 3);
}
