// Real Photoshop action files, read by the action-file reader, through the
// core's reading of automatic layer names and its import planning.
#include "Features/FileIO/Actions/ATNReader.h"

#include "Core/Actions/ForeignActionImporter.h"
#include "Core/Actions/ForeignCopyNames.h"
#include "Core/IO/FeatureRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavrin;
using namespace tavrin::core;
namespace Names = ForeignAutomaticLayerNames;

namespace {

ForeignAction openchimpAction(const std::string& file)
{
    const std::filesystem::path path =
        std::filesystem::path(TAVRIN_SHARED_FIXTURES) / "photoshop" / "actions" / "openchimp" / file;
    const ForeignActionSet set = fileio::ATNReader::read(path);
    EXPECT_EQ(set.actions.size(), 1u) << file;
    return set.actions.at(0);
}

} // namespace

TEST(ForeignActionImportFixtures, BestContrastBoostPlansWithoutMappings)
{
    const ForeignAction action = openchimpAction("Best Contrast Boost.atn");
    const Names::Reading reading = Names::read(action);
    EXPECT_EQ(reading.names, (std::map<int, std::string>{{0, "Curves 1"}, {1, "Layer 1"}}));
    const Names::Diagnosis diagnosis = Names::diagnose(action);
    EXPECT_EQ(diagnosis.obstacles.at("Curves 1"), Names::BindingObstacle::bound);
    EXPECT_EQ(diagnosis.obstacles.at("Layer 1"), Names::BindingObstacle::bound);

    FeatureRegistry registry;
    const ImportedActionPlan plan = ForeignActionImporter::plan(
        action, registry, foreignTranslationContext(registry, ForeignMeasureContext::unknownDocument()));
    ASSERT_EQ(plan.steps.size(), 20u);
    ASSERT_EQ(plan.action.steps.size(), 20u);
    int adoptedSelections = 0;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        EXPECT_EQ(plan.steps[i].number, static_cast<std::int64_t>(i) + 1);
        EXPECT_EQ(plan.steps[i].event, action.steps[i].event);
        const RecordedTarget* target = plan.action.steps[i].step.asSelectLayer();
        if (plan.steps[i].fidelity == ForeignStepFidelity::adopted && target &&
            target->kind() == RecordedTarget::Kind::layerNamed)
            ++adoptedSelections;
    }
    EXPECT_EQ(adoptedSelections, 4);
    EXPECT_EQ(plan.headline(),
              "4 of 20 steps run unchanged. 0 are approximated, 16 are skipped. The result will differ from Photoshop.");
    const auto* first = plan.action.steps[0].step.asNotRecordable();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title, "Make – Photoshop step “make” has no counterpart in Tavrin.");
}

TEST(ForeignActionImportFixtures, HDRLeavesTheUnprovenAdjustmentOpen)
{
    const ForeignAction action = openchimpAction("HDR.atn");
    const Names::Reading reading = Names::read(action);
    EXPECT_EQ(reading.names.at(19), "Curves 1");
    EXPECT_TRUE(reading.openAutomaticNames.count("Black & White 1"));
    EXPECT_EQ(reading.unnamedAdjustmentSteps, std::set<int>{10});
    const Names::Diagnosis diagnosis = Names::diagnose(action);
    EXPECT_EQ(diagnosis.obstacles.at("Black & White 1"), Names::BindingObstacle::wordGroupSizeNotUnique);
    EXPECT_TRUE(diagnosis.openCopyNames.count("HDR copy"));
    EXPECT_EQ(ForeignCopyNames::bindings(action).at(8), "HDR copy");
}

TEST(ForeignActionImportFixtures, GroupsAndCopiesOfRealActions)
{
    EXPECT_EQ(Names::read(openchimpAction("Glow.atn")).names.at(7), "Group 1");

    const ForeignAction haze = openchimpAction("Yellow Haze.atn");
    EXPECT_EQ(Names::read(haze).copyNames.at(2), "Background copy");
    EXPECT_EQ(ForeignCopyNames::bindings(haze).at(2), "Background copy");

    // Two producers precede the first use: only the copy-name bindings see the pairing.
    const ForeignAction light = openchimpAction("Light Black and White.atn");
    EXPECT_FALSE(Names::read(light).copyNames.count(5));
    EXPECT_EQ(ForeignCopyNames::bindings(light).at(5), "Background copy");
}
