// Steps of real Photoshop action files, read by the action-file reader and
// planned with the program's step mappings.
#include "App/ActionMappings/FoundationActionMappings.h"
#include "App/ActionMappings/ImageMenuActionMappings.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/ForeignActionImporter.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/FileIO/Actions/ATNReader.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavrin;
using namespace tavrin::app;
using Fidelity = core::ForeignStepFidelity;

namespace {

core::ImportedActionSetPlan fixturePlan(const std::string& folder, const std::string& file,
                                        core::FeatureRegistry& registry)
{
    FoundationActionMappings::registerIn(registry);
    ImageMenuActionMappings::registerIn(registry);
    const auto set = fileio::ATNReader::read(std::filesystem::path(TAVRIN_SHARED_FIXTURES) / "photoshop" / "actions" /
                                             folder / file);
    return core::ForeignActionImporter::plan(set, registry, core::ForeignMeasureContext::unknownDocument(), {});
}

const core::ImportedActionPlan* fixtureAction(const core::ImportedActionSetPlan& plan, const std::string& name)
{
    for (const auto& action : plan.actions)
        if (action.name == name) return &action;
    return nullptr;
}

} // namespace

TEST(PhotoshopStepFixtures, BjangoImageSizeStepsResampleWithoutScalingStyles)
{
    core::FeatureRegistry registry;
    const auto plan = fixturePlan("bjango", "Bjango Scale Actions.atn", registry);
    int imageSizeSteps = 0;
    for (const auto& action : plan.actions)
        for (const auto& step : action.steps) {
            if (step.event != "imageSize") continue;
            ++imageSizeSteps;
            EXPECT_EQ(step.fidelity, Fidelity::approximated) << action.name;
            ASSERT_TRUE(step.reason) << action.name;
            EXPECT_EQ(step.reason->rfind("The image is resampled to the recorded size, but “Scale Styles” is not "
                                         "carried out: ",
                                         0),
                      0u)
                << *step.reason;
        }
    EXPECT_EQ(imageSizeSteps, 26);

    const core::ImportedActionPlan* half = fixtureAction(plan, "Scale by 50%  (2\u00d7 to 1\u00d7)");
    ASSERT_NE(half, nullptr);
    const core::RecordedCommand* command = nullptr;
    for (const auto& entry : half->action.steps)
        if (const auto* c = entry.step.asCommand(); c && c->commandID == ImageMenuActionMappings::resampleID) command = c;
    ASSERT_NE(command, nullptr);
    const auto record = *command->decode<ActionImageResampleParameters>();
    EXPECT_EQ(record.width, ActionImageResampleParameters::Edge::factor(0.5));
    EXPECT_EQ(record.interpolation, "nearest");

    core::DocumentState state = core::tests::document({2048, 1024}, {core::tests::pixelLayer("Background")},
                                                      {core::tests::colorGrid(core::PixelRect(0, 0, 2048, 1024), {1, 1, 1, 1})});
    core::tests::RecordingContext edit(state);
    core::ActionStepContext step(state, &*edit, command->parameters, command->target, &registry, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
    core::runSync(registry.command(ImageMenuActionMappings::resampleID)->replay(step));
    EXPECT_EQ(step.state.canvas.size, (core::PixelSize{1024, 512}));
}

TEST(PhotoshopStepFixtures, DocumentPropertiesAndApplyImageAreRefusedWithTheirKey)
{
    core::FeatureRegistry registry;
    const auto bjango = fixturePlan("bjango", "Bjango Actions.atn", registry);
    const core::ImportedActionPlan* light = fixtureAction(bjango, "Set Global Light to 90\u00ba");
    ASSERT_NE(light, nullptr);
    bool refused = false;
    for (const auto& step : light->steps)
        if (step.reason == "Photoshop sets the document property “gblA” here; Tavrin has no counterpart for it – the "
                           "step is skipped.")
            refused = step.fidelity == Fidelity::unsupported;
    EXPECT_TRUE(refused);

    const std::string prst = "This “Apply Image” step carries the field “PrsT”, which Tavrin does not compute. It would "
                             "change the result – the step is skipped rather than carried out by halves.";
    for (const char* file : {"Glow.atn", "Fix Over Exposed Image.atn"}) {
        core::FeatureRegistry own;
        const auto plan = fixturePlan("openchimp", file, own);
        int applyImage = 0;
        for (const auto& action : plan.actions)
            for (const auto& step : action.steps)
                if (step.event == "applyImageEvent") {
                    ++applyImage;
                    EXPECT_EQ(step.fidelity, Fidelity::unsupported) << file;
                    EXPECT_EQ(step.reason, prst) << file;
                }
        EXPECT_GT(applyImage, 0) << file;
    }
}

TEST(PhotoshopStepFixtures, BestContrastBoostStepsBackAndStops)
{
    core::FeatureRegistry registry;
    const auto plan = fixturePlan("openchimp", "Best Contrast Boost.atn", registry);
    ASSERT_EQ(plan.actions.size(), 1u);
    bool previous = false;
    bool stop = false;
    for (const auto& step : plan.actions[0].steps) {
        if (step.commandID == std::optional<std::string>("core.action.selectPreviousState"))
            previous = step.fidelity == Fidelity::adopted;
        if (step.event == "stop") {
            stop = step.fidelity == Fidelity::adopted;
            EXPECT_TRUE(step.note && !step.note->empty());
        }
    }
    EXPECT_TRUE(previous);
    EXPECT_TRUE(stop);
}
