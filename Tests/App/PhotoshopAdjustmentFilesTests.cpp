// The effects library's Photoshop adjustment readers on real action files,
// read by the file library's action reader (both meet only in the program).
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Features/Effects/Import/EffectsActionMappings.h"
#include "Features/FileIO/Actions/ATNReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>

namespace tavrin::app {
namespace {

namespace M = effects::EffectsActionMappings;

std::filesystem::path photoshopActionFile(const std::string& folder, const std::string& name)
{
    // The shared fixtures lie beside the checkout, as for the feature libraries' tests.
    return std::filesystem::path(TAVRIN_RESOURCES).parent_path().parent_path() / "shared" / "fixtures" / "photoshop" /
           "actions" / folder / name;
}

const core::ForeignAction* photoshopAction(const core::ForeignActionSet& set, const std::string& name)
{
    for (const auto& action : set.actions)
        if (action.name == name) return &action;
    return nullptr;
}

/// The adjustment object a make step of an adjustment layer carries ("Usng" → "Type").
const core::ForeignObject* madeAdjustment(const core::ForeignStep& step)
{
    const core::ForeignObject* layer = step.descriptor ? step.descriptor->object("Usng") : nullptr;
    return layer ? layer->object("Type") : nullptr;
}

TEST(PhotoshopAdjustmentFiles, LevelsStepOfImageSharpener)
{
    const auto set = fileio::ATNReader::read(photoshopActionFile("openchimp", "Image Sharpener.atn"));
    const core::ForeignAction* action = photoshopAction(set, "Better Sharp");
    ASSERT_TRUE(action);
    const auto step = std::find_if(action->steps.begin(), action->steps.end(),
                                   [](const core::ForeignStep& s) { return s.event == "levels"; });
    ASSERT_NE(step, action->steps.end());
    ASSERT_TRUE(step->descriptor);
    const auto read = M::levelsParameters(*step->descriptor);
    EXPECT_EQ(read.parameters.master, (effects::LevelsChannel{112, 146, 1.0, 0, 255}));
    EXPECT_EQ(read.parameters.red, effects::LevelsChannel{});
    EXPECT_TRUE(read.reasons.empty());
}

TEST(PhotoshopAdjustmentFiles, BlackAndWhiteMakeOfColourBlindnessTesting)
{
    const auto set = fileio::ATNReader::read(photoshopActionFile("bjango", "Bjango Actions.atn"));
    const core::ForeignAction* action = photoshopAction(set, "Add Colour Blindness Testing");
    ASSERT_TRUE(action);
    ASSERT_GT(action->steps.size(), 17u);
    const core::ForeignObject* values = madeAdjustment(action->steps[17]);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->classID, "BanW");
    const auto read = M::blackWhiteParameters(*values);
    EXPECT_EQ(read.parameters, (effects::BlackWhiteParameters{40, 60, 40, 60, 20, 80, false, 35, 20}));
    EXPECT_TRUE(read.reasons.empty());
    // Through the bridge the same record arrives as encoded content.
    const core::ForeignTranslationContext context(core::ForeignMeasureContext::unknownDocument(), {}, std::nullopt,
                                                  false, {}, false, {}, false);
    const auto bridged = M::photoshopAdjustments().at("BanW").content(values, context);
    EXPECT_EQ(effects::BlackWhiteAdjustment().parameters(bridged.content), read.parameters);
}

TEST(PhotoshopAdjustmentFiles, GradientMapMakeOfAdjustmentActions)
{
    const auto set = fileio::ATNReader::read(photoshopActionFile("bjango", "Bjango Adjustment Actions.atn"));
    const core::ForeignAction* action = photoshopAction(set, "Add Gradient Map");
    ASSERT_TRUE(action);
    ASSERT_FALSE(action->steps.empty());
    const core::ForeignObject* values = madeAdjustment(action->steps.front());
    ASSERT_TRUE(values);
    ASSERT_EQ(values->classID, "GdMp");
    const auto read = M::gradientMapParameters(*values);
    ASSERT_EQ(read.parameters.stops.size(), 2u);
    EXPECT_EQ(read.parameters.stops[0].position, 0);
    EXPECT_EQ(read.parameters.stops[0].color, core::RGBAColor::black);
    EXPECT_EQ(read.parameters.stops[1].position, 1);
    EXPECT_EQ(read.parameters.stops[1].color, core::RGBAColor::white);
    EXPECT_EQ(read.parameters.stops[0].midpoint, 0.5);
    EXPECT_EQ(read.parameters.stops[1].midpoint, 0.5);
    EXPECT_FALSE(read.parameters.isReversed);
    EXPECT_TRUE(read.reasons.empty());
}

} // namespace
} // namespace tavrin::app
