// Photoshop's Apply Image, Convert Mode and conditional steps as the program
// translates them.
#include "App/ActionMappings/ImageMenuActionMappings.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/IO/FeatureRegistry.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::app;
using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignValue;
using Fidelity = core::ForeignStepFidelity;
using Form = ForeignReference::Form;

namespace {

ForeignStep imageMenuStep(std::string event, std::vector<std::pair<std::string, ForeignValue>> entries)
{
    return ForeignStep{std::move(event), "", true, false, ForeignObject("desc", std::move(entries)), std::nullopt};
}

ForeignValue applyImageSourceRef(Form channel, Form layer)
{
    return ForeignValue::reference(ForeignReference({{"Chnl", std::move(channel)}, {"Lyr ", std::move(layer)}}));
}

std::vector<std::pair<std::string, ForeignValue>> applyImageWith(std::vector<std::pair<std::string, ForeignValue>> with)
{
    return {{"With", ForeignValue::object(ForeignObject("Clcl", std::move(with)))}};
}

struct ImageMenuMappings : ::testing::Test {
    ImageMenuMappings() { ImageMenuActionMappings::registerIn(registry); }

    core::ForeignStepTranslation translate(const ForeignStep& step)
    {
        const auto mapping = registry.foreignMapping(step);
        EXPECT_TRUE(mapping.has_value()) << step.event;
        if (!mapping) return {};
        return mapping->translate(step,
                                  core::foreignTranslationContext(registry, core::ForeignMeasureContext::unknownDocument()));
    }

    core::FeatureRegistry registry;
};

} // namespace

TEST_F(ImageMenuMappings, ApplyImageCarriesOnlyWhatItComputes)
{
    const auto standard = [](std::vector<std::pair<std::string, ForeignValue>> extra = {},
                             std::optional<ForeignValue> calculation = std::nullopt,
                             std::optional<ForeignValue> scale = std::nullopt, Form layer = Form::named("Layer 1"),
                             Form channel = Form::enumerated("RGB ")) {
        std::vector<std::pair<std::string, ForeignValue>> with{
            {"T   ", applyImageSourceRef(std::move(channel), std::move(layer))},
            {"Clcl", calculation.value_or(ForeignValue::enumeration("Clcn", "Add "))},
            {"Scl ", scale.value_or(ForeignValue::number(1))},
            {"Ofst", ForeignValue::integer(0)}};
        with.insert(with.end(), extra.begin(), extra.end());
        return imageMenuStep("applyImageEvent", applyImageWith(std::move(with)));
    };
    const auto adopted = translate(standard());
    EXPECT_EQ(adopted.fidelity, Fidelity::adopted);
    const core::RecordedCommand* command = adopted.step->asCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(*command->decode<ActionApplyImageParameters>(),
              (ActionApplyImageParameters{"Layer 1", ActionApplyImageParameters::Calculation::add, 1, 0, false}));
    EXPECT_EQ(command->target, core::RecordedTarget::activeLayer());

    struct Case {
        const char* what;
        ForeignStep step;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"a field it does not compute", standard({{"PrsT", ForeignValue::boolean(false)}}),
         "This “Apply Image” step carries the field “PrsT”, which Tavrin does not compute. It would change the result – "
         "the step is skipped rather than carried out by halves."},
        {"another calculation", standard({}, ForeignValue::enumeration("Clcn", "Mltp")),
         "This “Apply Image” step uses the calculation “Mltp”. Tavrin computes “Add” and “Subtract” – the step is "
         "skipped."},
        {"a single channel", standard({}, std::nullopt, std::nullopt, Form::named("Layer 1"), Form::enumerated("Rd  ")),
         "This “Apply Image” step computes against the single channel “Rd”, not against the composite RGB channel. "
         "Tavrin computes the three color channels together – the step is skipped rather than applied to all three."},
        {"merged layers", standard({}, std::nullopt, std::nullopt, Form::enumerated("Mrgd")),
         "This is Photoshop’s “Apply Image”: it computes the active layer against all layers, flattened. Tavrin can only "
         "compute against a layer that the step names – the step is skipped, and the remaining steps run unchanged."},
        {"a zero scale", standard({}, std::nullopt, ForeignValue::number(0)),
         "This “Apply Image” step (Add, scale 0, offset 0) does not carry a usable scale and offset. Both decide the "
         "result – the step is skipped rather than computed with invented numbers."},
        {"a field beside the settings",
         imageMenuStep("applyImageEvent", {{"With", ForeignValue::object(ForeignObject("Clcl", {}))},
                                           {"Dthr", ForeignValue::boolean(true)}}),
         "This “Apply Image” step carries the field “Dthr”, which Tavrin does not compute. It would change the result – "
         "the step is skipped rather than carried out by halves."},
    };
    for (const Case& c : cases) {
        const auto translation = translate(c.step);
        EXPECT_EQ(translation.fidelity, Fidelity::unsupported) << c.what;
        EXPECT_EQ(translation.reason, std::optional<std::string>(c.reason)) << c.what;
    }
    const auto withoutOffset = translate(imageMenuStep(
        "applyImageEvent", applyImageWith({{"T   ", applyImageSourceRef(Form::enumerated("RGB "), Form::named("A"))},
                                           {"Clcl", ForeignValue::enumeration("Clcn", "Add ")},
                                           {"Scl ", ForeignValue::number(1)}})));
    EXPECT_EQ(withoutOffset.reason, "This “Apply Image” step (Add) does not carry a usable scale and offset. Both "
                                    "decide the result – the step is skipped rather than computed with invented "
                                    "numbers.");
}

TEST(ImageMenuMappingsUnplayable, AValidApplyImageNeedsItsCommand)
{
    core::FeatureRegistry registry;
    ImageMenuActionMappings::registerStepMappings(registry);
    ImageMenuActionMappings::registerApplyImageMapping(registry);
    const ForeignStep step = imageMenuStep(
        "applyImageEvent", applyImageWith({{"T   ", applyImageSourceRef(Form::enumerated("RGB "), Form::named("A"))},
                                           {"Clcl", ForeignValue::enumeration("Clcn", "Sbtr")},
                                           {"Scl ", ForeignValue::number(1)},
                                           {"Ofst", ForeignValue::number(0)}}));
    const auto translation = registry.foreignMapping(step)->translate(
        step, core::foreignTranslationContext(registry, core::ForeignMeasureContext::unknownDocument()));
    EXPECT_EQ(translation.reason,
              "“core.action.applyImage” cannot be played back in this version – the step is skipped.");
}

TEST_F(ImageMenuMappings, ConvertModeAndConditionalSteps)
{
    struct Case {
        const char* what;
        ForeignStep step;
        Fidelity fidelity;
        std::optional<std::string> reasonStart;
    };
    const std::vector<Case> cases{
        {"to RGB", imageMenuStep("convertMode", {{"T   ", ForeignValue::classID("RGBM")}}), Fidelity::adopted,
         std::nullopt},
        {"to grey", imageMenuStep("convertMode", {{"T   ", ForeignValue::classID("Grys")}}), Fidelity::approximated,
         "This step switches the document to Grayscale mode."},
        {"to CMYK", imageMenuStep("convertMode", {{"T   ", ForeignValue::classID("CMYM")}}), Fidelity::unsupported,
         "This step switches the document to the color mode “CMYM”. Tavrin works in RGB only – the step is skipped."},
        {"flattening", imageMenuStep("convertMode", {{"T   ", ForeignValue::classID("Grys")}, {"Fltt", ForeignValue::boolean(true)}}),
         Fidelity::unsupported, "This mode change would also flatten or merge the layers."},
        {"only a depth", imageMenuStep("convertMode", {{"Dpth", ForeignValue::integer(16)}}), Fidelity::unsupported,
         "This step sets the color depth to 16 bits per channel."},
        {"indexed", imageMenuStep("convertMode", {{"T   ", ForeignValue::object(ForeignObject("IndC", {}))}}),
         Fidelity::unsupported, "This step switches the document to Indexed Color"},
        {"eight bits, named action",
         imageMenuStep("conditional",
                       {{"null", ForeignValue::enumeration("Cndt", "EghB")},
                        {"then", ForeignValue::reference(ForeignReference("Actn", Form::named("Sharpen")))}}),
         Fidelity::unsupported,
         "This Photoshop step plays the action “Sharpen” if the document has 8 bits per channel. Tavrin’s action player "
         "has no conditions and cannot call another action from inside one – the step is skipped, and the remaining "
         "steps run unchanged. Tavrin also has no color depth to test: every document is kept in 16-bit floating point, "
         "and the depth is chosen when exporting."},
        {"another condition", imageMenuStep("conditional", {{"null", ForeignValue::enumeration("Cndt", "Lyrs")}}),
         Fidelity::unsupported, "This Photoshop step plays another action if the condition “Lyrs” holds."},
        {"no condition", imageMenuStep("conditional", {}), Fidelity::unsupported,
         "This is a Photoshop conditional action"},
    };
    for (const Case& c : cases) {
        const auto translation = translate(c.step);
        EXPECT_EQ(translation.fidelity, c.fidelity) << c.what;
        if (c.reasonStart) {
            ASSERT_TRUE(translation.reason) << c.what;
            EXPECT_EQ(translation.reason->rfind(*c.reasonStart, 0), 0u) << c.what << ": " << *translation.reason;
        } else {
            EXPECT_FALSE(translation.reason) << c.what;
        }
    }
    const auto grey = translate(imageMenuStep("convertMode", {{"T   ", ForeignValue::classID("Grys")}}));
    EXPECT_EQ(grey.step->asCommand()->decode<ActionConvertModeParameters>()->mode,
              ActionConvertModeParameters::Mode::grayscale);
    EXPECT_TRUE(registry.foreignMapping(imageMenuStep("conditional", {}))->isOpenGap);
}
