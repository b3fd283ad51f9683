// Photoshop's short "make" steps: guides, pixel layers, new documents,
// channels, adjustment layers rewritten into the long form, and the classes
// without a mapping.
#include "Features/Layers/Actions/LayersActionMappings.h"

#include "Features/Layers/Actions/RecordedLayerDialog.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/GuideEditing.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedNewDocument.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::layers {
namespace lmmtest {

using core::ForeignObject;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignStepFidelity;
using core::ForeignStepTranslation;
using core::ForeignUnit;
using core::ForeignValue;
using Form = ForeignReference::Form;
using Entries = std::vector<std::pair<std::string, ForeignValue>>;
namespace Mappings = LayersActionMappings;
namespace Reasons = core::ForeignMappingReasons;

core::ForeignTranslationContext makeContext(bool startsTheAction = true, std::optional<double> extent = std::nullopt)
{
    return core::ForeignTranslationContext(core::ForeignMeasureContext(72, false, extent),
                                           {"core.newGuide", "layers.new", "layers.mask.hideAll"}, std::nullopt,
                                           false, {}, startsTheAction, {}, false);
}

ForeignValue makeMeasure(const char* unit, double value) { return ForeignValue::measure({ForeignUnit(unit), value}); }

ForeignStep shortMake(ForeignValue created)
{
    ForeignStep step;
    step.event = "make";
    step.descriptor = ForeignObject("Mk  ", {{"Nw  ", std::move(created)}});
    return step;
}

ForeignStepTranslation makeTranslated(const ForeignStep& step, const core::ForeignTranslationContext& context = makeContext())
{
    return Mappings::makeWithoutTargetClass().translate(step, context);
}

ForeignValue guideObject(ForeignValue position, const char* orientation = "Vrtc")
{
    return ForeignValue::object(ForeignObject(
        "Gd  ", {{"Pstn", std::move(position)}, {"Ornt", ForeignValue::enumeration("Ornt", orientation)}}));
}

ForeignValue documentObject(double width, double height, const char* unit = "#Rlt", Entries extra = {})
{
    Entries entries{{"Md  ", ForeignValue::classID("RGBM")},
                    {"Wdth", makeMeasure(unit, width)},
                    {"Hght", makeMeasure(unit, height)},
                    {"Rslt", makeMeasure("#Rsl", 300)},
                    {"Fl  ", ForeignValue::enumeration("Fl  ", "Wht ")}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return ForeignValue::object(ForeignObject("Dcmn", std::move(entries)));
}

} // namespace lmmtest

using namespace lmmtest;

TEST(LayersMakeMappings, GuidesArePlacedInPointsOrPixels)
{
    struct Case {
        const char* label;
        ForeignValue position;
        core::ForeignTranslationContext context;
        ForeignStepFidelity fidelity;
        double expected;
        bool hasPoints;
        std::string reason;
    };
    const Case cases[] = {
        {"one inch", makeMeasure("#Inc", 1), makeContext(), ForeignStepFidelity::adopted, 72, true, ""},
        {"pixels", makeMeasure("#Pxl", 100), makeContext(), ForeignStepFidelity::adopted, 100, false, ""},
        {"percent with extent", makeMeasure("#Prc", 50), makeContext(true, 800), ForeignStepFidelity::adopted, 400,
         false, ""},
        {"percent without extent", makeMeasure("#Prc", 50), makeContext(), ForeignStepFidelity::unsupported, 0, false,
         Reasons::unknownUnit(ForeignUnit("#Prc"))},
        {"angle", makeMeasure("#Ang", 5), makeContext(), ForeignStepFidelity::unsupported, 0, false,
         Reasons::unknownUnit(ForeignUnit("#Ang"))},
        {"not finite", makeMeasure("#Pxl", std::numeric_limits<double>::infinity()), makeContext(),
         ForeignStepFidelity::unsupported, 0, false, Reasons::unknownUnit(ForeignUnit("#Pxl"))},
        {"no position", ForeignValue::number(5), makeContext(), ForeignStepFidelity::unsupported, 0, false,
         Reasons::missingValue("Pstn")},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = makeTranslated(shortMake(guideObject(c.position)), c.context);
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or(""), c.reason) << c.label;
        if (c.fidelity == ForeignStepFidelity::unsupported) continue;
        const core::RecordedCommand* command = t.step->asCommand();
        ASSERT_TRUE(command) << c.label;
        EXPECT_EQ(command->commandID, "core.newGuide") << c.label;
        EXPECT_EQ(command->target, core::RecordedTarget::document()) << c.label;
        const auto record = command->parameters->decode<core::RecordedGuide>();
        EXPECT_DOUBLE_EQ(record.position, c.expected) << c.label;
        EXPECT_DOUBLE_EQ(record.extent, 0) << c.label;
        EXPECT_EQ(record.points.has_value(), c.hasPoints) << c.label;
        EXPECT_EQ(record.axis, core::GuideAxis::vertical) << c.label;
    }
    EXPECT_EQ(makeTranslated(shortMake(guideObject(makeMeasure("#Pxl", 3), "Dgnl"))).reason,
              Mappings::reasonNotRebuilt("Dgnl"));
}

TEST(LayersMakeMappings, NewDocumentsAreOnlyMadeAtTheStartAndInRGB)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::string empty = "This step creates a new document whose width or height comes out as zero pixels. The "
                              "step is skipped instead of opening an empty document.";
    struct Case {
        const char* label;
        ForeignValue document;
        bool startsTheAction;
        ForeignStepFidelity fidelity;
        core::PixelSize size;
        std::string reasonStart;
    };
    const Case cases[] = {
        {"10 cm at 300 ppi", documentObject(10, 10, "#Cmt"), true, ForeignStepFidelity::adopted, {1181, 1181}, ""},
        {"not first", documentObject(10, 10, "#Cmt"), false, ForeignStepFidelity::unsupported, {},
         "This step creates a new document in the middle of the action."},
        {"0.2 pixels", documentObject(0.2, 10, "#Pxl"), true, ForeignStepFidelity::unsupported, {}, empty},
        {"percent", documentObject(50, 10, "#Prc"), true, ForeignStepFidelity::unsupported, {},
         Reasons::unknownUnit(ForeignUnit("#Prc"))},
        {"width beyond 64 bits", documentObject(1e300, 10, "#Pxl"), true, ForeignStepFidelity::unsupported, {},
         Reasons::missingValue("Wdth")},
        {"height beyond 64 bits", documentObject(10, -1e300, "#Pxl"), true, ForeignStepFidelity::unsupported, {},
         Reasons::missingValue("Hght")},
        {"width infinite", documentObject(inf, 10, "#Pxl"), true, ForeignStepFidelity::unsupported, {},
         Reasons::unknownUnit(ForeignUnit("#Pxl"))},
        {"width NaN", documentObject(std::nan(""), 10, "#Pxl"), true, ForeignStepFidelity::unsupported, {},
         Reasons::unknownUnit(ForeignUnit("#Pxl"))},
        {"unknown profile", documentObject(100, 50, "#Pxl", {{"profile", ForeignValue::text("ProPhoto RGB")}}), true,
         ForeignStepFidelity::approximated, {100, 50}, "The action creates the document in “ProPhoto RGB”"},
        {"srgb profile", documentObject(100, 50, "#Pxl", {{"profile", ForeignValue::text("sRGB IEC61966-2.1")}}), true,
         ForeignStepFidelity::adopted, {100, 50}, ""},
    };
    for (const Case& c : cases) {
        const ForeignStepTranslation t = makeTranslated(shortMake(c.document), makeContext(c.startsTheAction));
        EXPECT_EQ(t.fidelity, c.fidelity) << c.label << " " << t.reason.value_or("");
        EXPECT_EQ(t.reason.value_or("").rfind(c.reasonStart, 0), 0u) << c.label << ": " << t.reason.value_or("");
        if (c.fidelity == ForeignStepFidelity::unsupported) continue;
        ASSERT_TRUE(t.step && t.step->asNewDocument()) << c.label;
        EXPECT_EQ(t.step->asNewDocument()->size.width, c.size.width) << c.label;
        EXPECT_EQ(t.step->asNewDocument()->size.height, c.size.height) << c.label;
    }
    ForeignObject cmyk = *documentObject(10, 10).objectValue();
    cmyk.entries[0].value = ForeignValue::classID("CMYM");
    EXPECT_EQ(makeTranslated(shortMake(ForeignValue::object(cmyk))).reason, Mappings::reasonNewDocumentMode("CMYM"));
    const auto blankName = makeTranslated(shortMake(documentObject(10, 10, "#Pxl", {{"Nm  ", ForeignValue::text("  ")}})));
    EXPECT_FALSE(blankName.step->asNewDocument()->name);
}

TEST(LayersMakeMappings, ProfileNamesGiveTheirWorkingSpace)
{
    EXPECT_EQ(Mappings::arbeitsraum("my SRGB profile"), core::ColorProfile::sRGB());
    EXPECT_EQ(Mappings::arbeitsraum("sRGB and Display P3"), core::ColorProfile::sRGB());
    EXPECT_EQ(Mappings::arbeitsraum("DISPLAYP3"), core::ColorProfile::displayP3());
    EXPECT_EQ(Mappings::arbeitsraum("Display P3"), core::ColorProfile::displayP3());
    EXPECT_EQ(Mappings::arbeitsraum("  Adobe RGB (1998)\t"), core::ColorProfile::adobeRGB1998());
    EXPECT_EQ(Mappings::arbeitsraum("Adobe RGB (1998) v2"), std::nullopt);
    EXPECT_EQ(Mappings::arbeitsraum("ProPhoto"), std::nullopt);
}

TEST(LayersMakeMappings, TheDispatchFollowsTheCreatedObject)
{
    ForeignStep namedClass;
    namedClass.event = "make";
    namedClass.reference = ForeignReference("TxLr", Form::classOnly());
    EXPECT_EQ(makeTranslated(namedClass).reason,
              "Creating a text layer is not imported yet – this step has no mapping in any package so far.");
    ForeignStep nullClass;
    nullClass.event = "make";
    nullClass.descriptor = ForeignObject("Mk  ", {{"null", ForeignValue::classID("Path")}});
    EXPECT_EQ(makeTranslated(nullClass).reason,
              "Creating a path is not imported yet – this step has no mapping in any package so far.");
    nullClass.descriptor = ForeignObject("Mk  ", {{"null", ForeignValue::classID("Embs")}});
    EXPECT_EQ(makeTranslated(nullClass).reason,
              "Creating an object of the Photoshop class “Embs” is not imported yet – this step has no mapping in any "
              "package so far.");

    EXPECT_EQ(makeTranslated(shortMake(ForeignValue::object(ForeignObject("Chnl", {})))).reason,
              "Creating a channel is not rebuilt – Tavrin has named masks instead of channels.");
    ForeignStep mask = shortMake(ForeignValue::classID("Chnl"));
    mask.descriptor->entries.push_back({"At  ", ForeignValue::reference(ForeignReference("Chnl", Form::enumerated("Msk ")))});
    mask.descriptor->entries.push_back({"Usng", ForeignValue::enumeration("UsrM", "HdAl")});
    const ForeignStepTranslation hidden = makeTranslated(mask);
    ASSERT_EQ(hidden.fidelity, ForeignStepFidelity::adopted) << hidden.reason.value_or("");
    EXPECT_EQ(hidden.step->asCommand()->commandID, "layers.mask.hideAll");
    EXPECT_EQ(makeTranslated(shortMake(ForeignValue::classID("Lyr "))).reason, Mappings::reasonNotRebuilt("Lyr "));
    EXPECT_EQ(makeTranslated(shortMake(ForeignValue::text("x"))).reason, Mappings::reasonValueFormNotRead("Nw  "));
    ForeignStep none;
    none.event = "make";
    EXPECT_EQ(makeTranslated(none).reason, Reasons::missingValue("Nw"));

    const ForeignStepTranslation layer = makeTranslated(shortMake(ForeignValue::object(ForeignObject(
        "Lyr ", {{"Nm  ", ForeignValue::text("Ink")}, {"Md  ", ForeignValue::enumeration("BlnM", "Dslv")}}))));
    EXPECT_EQ(layer.fidelity, ForeignStepFidelity::approximated);
    const auto record = layer.step->asCommand()->parameters->decode<RecordedLayerDialog>();
    EXPECT_EQ(record.name, "Ink");
    EXPECT_EQ(record.blendMode, core::LayerBlendMode::dissolve);

    const ForeignObject adjustment("AdjL", {{"Type", ForeignValue::object(ForeignObject("Crvs", {}))}});
    ForeignStep shortAdjustment = shortMake(ForeignValue::object(adjustment));
    shortAdjustment.displayName = "Make adjustment";
    const ForeignStepTranslation rewritten = makeTranslated(shortAdjustment);
    EXPECT_EQ(rewritten.fidelity, ForeignStepFidelity::unsupported);
    EXPECT_EQ(rewritten.reason.value_or("").rfind("This step creates an adjustment layer in Photoshop’s short form", 0), 0u);
    ASSERT_TRUE(rewritten.rewrittenStep);
    EXPECT_EQ(rewritten.rewrittenStep->displayName, "Make adjustment");
    EXPECT_EQ(rewritten.rewrittenStep->targetClass(), "AdjL");
    EXPECT_EQ(rewritten.rewrittenStep->descriptor->classID, "Mk  ");
    ASSERT_TRUE(rewritten.rewrittenStep->descriptor->object("Usng"));
    EXPECT_EQ(*rewritten.rewrittenStep->descriptor->object("Usng"), adjustment);
}

} // namespace tavrin::layers
