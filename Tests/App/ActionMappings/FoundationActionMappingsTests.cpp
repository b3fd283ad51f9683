// The program's replay-only commands of translated Photoshop steps and the
// step mappings that produce them.
#include "App/ActionMappings/FoundationActionMappings.h"
#include "App/ActionMappings/FoundationActionMappingsInternal.h"
#include "App/ActionMappings/ImageMenuActionMappings.h"
#include "App/CommandTestSupport.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"
#include "Core/Testing/ForeignMappingPlayback.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Support/CoreErrors.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin;
using namespace tavrin::app;
using core::ForeignReference;
using core::ForeignStep;
using core::ForeignValue;
using Fidelity = core::ForeignStepFidelity;

namespace {

const char* const foundationReplayIDs[] = {"core.action.stop",         "core.action.quickMask",
                                           "core.action.crop",         "core.action.imageResolution",
                                           "core.action.fade",         "core.action.selectPreviousState"};

ForeignStep mappingStep(std::string event, std::optional<core::ForeignObject> descriptor = std::nullopt,
                        std::optional<ForeignReference> reference = std::nullopt)
{
    return ForeignStep{std::move(event), "", true, false, std::move(descriptor), std::move(reference)};
}

core::ForeignObject mappingDescriptor(std::vector<std::pair<std::string, ForeignValue>> entries)
{
    return core::ForeignObject("desc", std::move(entries));
}

ForeignValue mappingMeasure(const char* unit, double value)
{
    return ForeignValue::measure(core::ForeignMeasure{core::ForeignUnit(unit), value});
}

struct FoundationMappings : ::testing::Test {
    FoundationMappings()
    {
        FoundationActionMappings::registerIn(registry);
        ImageMenuActionMappings::registerIn(registry);
    }

    core::ForeignStepTranslation translate(const ForeignStep& step, bool starts = false)
    {
        const auto mapping = registry.foreignMapping(step);
        EXPECT_TRUE(mapping.has_value()) << step.event;
        if (!mapping) return {};
        return mapping->translate(
            step, core::foreignTranslationContext(registry, core::ForeignMeasureContext::unknownDocument()).starting(starts));
    }

    template <typename Record>
    Record recorded(const core::ForeignStepTranslation& translation)
    {
        const core::RecordedCommand* command = translation.step ? translation.step->asCommand() : nullptr;
        EXPECT_NE(command, nullptr);
        return command ? *command->decode<Record>() : Record{};
    }

    core::FeatureRegistry registry;
};

/// Runs a replay on `state` and returns the state afterwards; the error text when it throws.
struct ReplayOutcome {
    core::DocumentState state;
    std::optional<std::string> error;
    std::vector<std::string> reported;
};

template <typename Record>
ReplayOutcome replayFoundation(core::FeatureRegistry& registry, const std::string& id, const Record& record,
                               core::DocumentState state)
{
    ReplayOutcome outcome{state, std::nullopt, {}};
    core::tests::RecordingContext edit(state);
    core::JobReporter reporter;
    reporter.report = [&outcome](std::optional<double>, std::optional<std::string> message) {
        if (message) outcome.reported.push_back(*message);
    };
    core::ActionStepContext step(state, &*edit, core::OpaqueContent::encoding(id, 1, record),
                                 core::RecordedTarget::document(), &registry, nullptr, nullptr, nullptr, &reporter,
                                 nullptr);
    try {
        core::runSync(registry.command(id)->replay(step));
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    outcome.state = step.state;
    return outcome;
}

core::DocumentState mappingDocument(core::PixelSize size)
{
    return core::tests::document(size, {core::tests::pixelLayer("Background")},
                                 {core::tests::colorGrid(core::PixelRect(size), {1, 0, 0, 1})});
}

} // namespace

TEST_F(FoundationMappings, ReplayOnlyCommandsAreNeverOfferedToTheUser)
{
    tests::TestCommandContext context(registry);
    for (const char* id : foundationReplayIDs) {
        const core::CommandDescriptor* command = registry.command(id);
        ASSERT_NE(command, nullptr) << id;
        EXPECT_FALSE(registry.isEnabled(id, context)) << id;
        EXPECT_TRUE(command->replay) << id;
        EXPECT_FALSE(command->shortcut) << id;
        for (const auto& placement : registry.placements()) EXPECT_NE(placement.commandID, id);
        core::runSync(command->perform(context));
    }
}

TEST_F(FoundationMappings, StopReportsItsMessageOnly)
{
    const auto silent = replayFoundation(registry, "core.action.stop", ActionStopParameters{"", true}, mappingDocument({8, 8}));
    EXPECT_TRUE(silent.reported.empty());
    EXPECT_FALSE(silent.error);
    const auto spoken =
        replayFoundation(registry, "core.action.stop", ActionStopParameters{"Check the sky.", false}, mappingDocument({8, 8}));
    EXPECT_EQ(spoken.reported, std::vector<std::string>{"Check the sky."});
}

TEST_F(FoundationMappings, QuickMaskSwitchesAndKeepsOrClearsTheSelection)
{
    core::DocumentState plain = mappingDocument({40, 30});
    const auto on = replayFoundation(registry, "core.action.quickMask", ActionQuickMaskParameters{true}, plain);
    ASSERT_TRUE(on.state.selection);
    EXPECT_TRUE(on.state.isQuickMaskActive);
    EXPECT_EQ(on.state.selection->bounds, core::PixelRect(0, 0, 40, 30));
    EXPECT_EQ(on.state.selection->mask.fill()[0], 1.0f);

    core::DocumentState already = plain;
    already.isQuickMaskActive = true;
    const auto again = replayFoundation(registry, "core.action.quickMask", ActionQuickMaskParameters{true}, already);
    EXPECT_FALSE(again.state.selection);

    core::DocumentState emptySelection = plain;
    emptySelection.isQuickMaskActive = true;
    emptySelection.selection = core::Selection(core::TileGrid(core::TileFormat::r16Float), core::PixelRect());
    emptySelection.quickMaskClip = core::Selection();
    const auto off = replayFoundation(registry, "core.action.quickMask", ActionQuickMaskParameters{false}, emptySelection);
    EXPECT_FALSE(off.state.isQuickMaskActive);
    EXPECT_FALSE(off.state.selection);
    EXPECT_TRUE(off.state.lastSelection);
    EXPECT_FALSE(off.state.quickMaskClip);

    core::DocumentState kept = emptySelection;
    kept.selection->bounds = core::PixelRect(2, 2, 5, 5);
    const auto offKept = replayFoundation(registry, "core.action.quickMask", ActionQuickMaskParameters{false}, kept);
    EXPECT_TRUE(offKept.state.selection);
    EXPECT_FALSE(offKept.state.quickMaskClip);
}

TEST_F(FoundationMappings, CropCutsTheRecordedFractionOrTheSelection)
{
    using Fraction = ActionCropParameters::Fraction;
    struct Case {
        const char* what;
        std::optional<Fraction> rect;
        std::optional<core::PixelRect> selection;
        std::optional<core::PixelSize> size;
    };
    const std::vector<Case> cases{
        {"a quarter inset", Fraction{0.25, 0.25, 0.5, 0.5}, std::nullopt, core::PixelSize{501, 501}},
        {"outside the canvas", Fraction{1.5, 0, 0.5, 0.5}, std::nullopt, std::nullopt},
        {"zero width", Fraction{0.1, 0.1, 0, 0.5}, std::nullopt, std::nullopt},
        {"no rectangle, no selection", std::nullopt, std::nullopt, std::nullopt},
        {"no rectangle: the selection's bounds", std::nullopt, core::PixelRect(100, 200, 300, 50),
         core::PixelSize{300, 50}},
    };
    for (const Case& c : cases) {
        core::DocumentState state = mappingDocument({1001, 1001});
        if (c.selection) state.selection = core::Selection(core::tests::maskGrid(*c.selection, 1), *c.selection);
        const auto outcome = replayFoundation(registry, "core.action.crop", ActionCropParameters{c.rect, true}, state);
        if (c.size) {
            EXPECT_FALSE(outcome.error) << c.what << ": " << outcome.error.value_or("");
            EXPECT_EQ(outcome.state.canvas.size, *c.size) << c.what;
        } else {
            EXPECT_EQ(outcome.error, std::optional<std::string>("The selection is empty.")) << c.what;
            EXPECT_EQ(outcome.state.canvas.size, (core::PixelSize{1001, 1001})) << c.what;
        }
    }
}

TEST_F(FoundationMappings, ResolutionIsBoundedToTheDocumentLimits)
{
    const std::vector<std::pair<double, double>> cases{{0, 1}, {-5, 1}, {1, 1}, {300, 300}, {2'000'000, 1'000'000}};
    for (const auto& [dpi, expected] : cases) {
        const auto outcome = replayFoundation(registry, "core.action.imageResolution", ActionResolutionParameters{dpi},
                                              mappingDocument({8, 8}));
        EXPECT_EQ(outcome.state.canvas.dpi, expected) << dpi;
    }
    // JSON carries no infinity or not-a-number; the bound itself takes them to 72.
    EXPECT_EQ(FoundationActionMappings::boundedResolution(std::numeric_limits<double>::infinity()), 72);
    EXPECT_EQ(FoundationActionMappings::boundedResolution(std::numeric_limits<double>::quiet_NaN()), 72);
}

TEST(FoundationActionRecords, DecodeStrictly)
{
    const auto crop = nlohmann::json::parse(R"({"deletesCroppedPixels": false})").get<ActionCropParameters>();
    EXPECT_FALSE(crop.rect);
    EXPECT_FALSE(crop.deletesCroppedPixels);
    EXPECT_THROW(nlohmann::json::parse(R"({"rect": {"x": 0, "y": 0, "width": 1, "height": 1}})").get<ActionCropParameters>(),
                 core::DecodingError);
    EXPECT_THROW(nlohmann::json::parse(R"({"message": "x"})").get<ActionStopParameters>(), core::DecodingError);
    EXPECT_THROW(nlohmann::json::parse(R"({"isActive": 1})").get<ActionQuickMaskParameters>(), core::DecodingError);
    const ActionCropParameters round{ActionCropParameters::Fraction{0.2, 0.1, 0.6, 0.8}, true};
    EXPECT_EQ(nlohmann::json(round).get<ActionCropParameters>(), round);
    try {
        (void)nlohmann::json::parse(R"({"pixels": {"_0": 10}, "factor": {"_0": 2}})")
            .get<ActionImageResampleParameters::Edge>();
        ADD_FAILURE() << "two cases decoded";
    } catch (const core::DecodingError& error) {
        EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
    }
    const ActionImageResampleParameters resample{ActionImageResampleParameters::Edge::pixels(1200), std::nullopt, true,
                                                 "nearest", 300.0};
    EXPECT_EQ(nlohmann::json(resample).dump(),
              R"({"dpi":300,"interpolation":"nearest","keepsAspectRatio":true,"width":{"pixels":{"_0":1200}}})");
    EXPECT_EQ(nlohmann::json(resample).get<ActionImageResampleParameters>(), resample);
}

TEST_F(FoundationMappings, StopAndDocumentPropertySteps)
{
    const auto silent = translate(mappingStep("stop"));
    EXPECT_EQ(silent.fidelity, Fidelity::adopted);
    EXPECT_EQ(recorded<ActionStopParameters>(silent), (ActionStopParameters{"", false}));
    EXPECT_FALSE(silent.note);
    const auto spoken = translate(mappingStep(
        "stop", mappingDescriptor({{"Msge", ForeignValue::text("Look!")}, {"Cntn", ForeignValue::boolean(true)}})));
    EXPECT_EQ(recorded<ActionStopParameters>(spoken), (ActionStopParameters{"Look!", true}));
    EXPECT_EQ(spoken.note, std::optional<std::string>("Look!"));

    const auto onDocument = [](const std::string& property) {
        return ForeignReference({{"Prpr", ForeignReference::Form::property(property)},
                                 {"Dcmn", ForeignReference::Form::enumerated("Trgt")}});
    };
    EXPECT_EQ(recorded<ActionQuickMaskParameters>(translate(mappingStep("set", std::nullopt, onDocument("QucM")))).isActive,
              true);
    EXPECT_EQ(
        recorded<ActionQuickMaskParameters>(translate(mappingStep("clearEvent", std::nullopt, onDocument("QucM")))).isActive,
        false);
    struct Case {
        const char* event;
        std::optional<ForeignReference> reference;
        std::string reason;
    };
    const std::vector<Case> refused{
        {"clearEvent", onDocument("HsSt"),
         "“Clear History” would throw away the undo steps of the running action itself – the step is skipped."},
        {"set", onDocument("pixelScaleFactor"),
         "Pixel aspect ratio (non-square pixels for video) does not exist in Tavrin – the step is skipped; the image "
         "stays as it is."},
        {"set", onDocument("gblA"),
         "Photoshop sets the document property “gblA” here; Tavrin has no counterpart for it – the step is skipped."},
        {"set", ForeignReference("Dcmn", ForeignReference::Form::enumerated("Trgt")),
         "This step changes the document, but does not say which document property – there is nothing to apply, so it "
         "is skipped."},
    };
    for (const Case& c : refused) {
        const auto translation = translate(mappingStep(c.event, std::nullopt, c.reference));
        EXPECT_EQ(translation.fidelity, Fidelity::unsupported) << c.reason;
        EXPECT_EQ(translation.reason, std::optional<std::string>(c.reason));
    }
}

TEST_F(FoundationMappings, HistoryAndMenuSteps)
{
    const auto history = [](ForeignReference::Form form) {
        return mappingStep("select", std::nullopt, ForeignReference("HstS", std::move(form)));
    };
    const auto previous = history(ForeignReference::Form::enumerated("Prvs"));
    EXPECT_EQ(translate(previous, true).fidelity, Fidelity::unsupported);
    const auto later = translate(previous, false);
    EXPECT_EQ(later.fidelity, Fidelity::adopted);
    EXPECT_EQ(later.step->commandID(), std::optional<std::string>("core.action.selectPreviousState"));
    EXPECT_EQ(translate(history(ForeignReference::Form::named("Snapshot 1"))).reason,
              "This step selects the history state “Snapshot 1”. Only “previous state” is played back – the step is "
              "skipped.");
    EXPECT_EQ(translate(history(ForeignReference::Form::index(3))).reason,
              "This step selects the history state “3”. Only “previous state” is played back – the step is skipped.");

    const auto menu = [](ForeignReference::Form form) {
        return mappingStep("select", std::nullopt, ForeignReference("Mn  ", std::move(form)));
    };
    const std::vector<std::pair<ForeignStep, std::string>> cases{
        {menu(ForeignReference::Form::enumerated("FtOn")),
         "View command “Fit on Screen” – it changes no pixel, and in Tavrin the view is not part of an action; the step "
         "is skipped."},
        {menu(ForeignReference::Form::enumerated("TglN")),
         "This step shows or hides the “Navigator” panel. That changes no pixel, and in Tavrin which panels are open is "
         "not part of an action – the step is skipped."},
        {menu(ForeignReference::Form::enumerated("Xyzw")),
         "Photoshop menu command “Xyzw” – the file does not say which command that is, so it is skipped instead of "
         "guessing one."},
        {menu(ForeignReference::Form::classOnly()),
         "This step plays a menu command, but it does not say which one – it is skipped."},
    };
    for (const auto& [step, reason] : cases) {
        const auto translation = translate(step);
        EXPECT_EQ(translation.fidelity, Fidelity::unsupported);
        EXPECT_EQ(translation.reason, std::optional<std::string>(reason));
    }
}

TEST_F(FoundationMappings, CropCarriesOnlyRectanglesInPercent)
{
    const auto rect = [](const char* unit, double top, double left, double bottom, double right) {
        return ForeignValue::object(core::ForeignObject("Rctn", {{"Top ", mappingMeasure(unit, top)},
                                                                 {"Left", mappingMeasure(unit, left)},
                                                                 {"Btom", mappingMeasure(unit, bottom)},
                                                                 {"Rght", mappingMeasure(unit, right)}}));
    };
    const auto percent = translate(mappingStep("crop", mappingDescriptor({{"T   ", rect("#Prc", 10, 20, 90, 80)}})));
    EXPECT_EQ(percent.fidelity, Fidelity::adopted);
    const auto fraction = recorded<ActionCropParameters>(percent).rect.value_or(ActionCropParameters::Fraction{});
    EXPECT_DOUBLE_EQ(fraction.x, 0.2);
    EXPECT_DOUBLE_EQ(fraction.y, 0.1);
    EXPECT_DOUBLE_EQ(fraction.width, 0.6);
    EXPECT_DOUBLE_EQ(fraction.height, 0.8);

    const auto pixels = translate(mappingStep("crop", mappingDescriptor({{"T   ", rect("#Pxl", 10, 20, 90, 80)}})));
    EXPECT_EQ(pixels.fidelity, Fidelity::unsupported);
    ASSERT_TRUE(pixels.note);
    EXPECT_EQ(*pixels.note, "Recorded crop rectangle: 60 × 80 px at (20, 10) in the document the action was recorded "
                            "on. Set the crop by hand.");

    const auto straightened = translate(mappingStep(
        "crop", mappingDescriptor({{"T   ", rect("#Prc", 10, 20, 90, 80)}, {"Angl", mappingMeasure("#Ang", 1.5)}})));
    EXPECT_EQ(straightened.fidelity, Fidelity::unsupported);
    const auto tiny = translate(mappingStep(
        "crop", mappingDescriptor({{"T   ", rect("#Prc", 10, 20, 90, 80)}, {"Angl", mappingMeasure("#Ang", 0.00005)}})));
    EXPECT_EQ(tiny.fidelity, Fidelity::adopted);

    const auto bare = translate(mappingStep("crop"));
    EXPECT_EQ(bare.fidelity, Fidelity::approximated);
    EXPECT_EQ(recorded<ActionCropParameters>(bare), (ActionCropParameters{std::nullopt, true}));
    const auto keep = translate(mappingStep("crop", mappingDescriptor({{"Dlt ", ForeignValue::boolean(false)}})));
    EXPECT_EQ(recorded<ActionCropParameters>(keep), (ActionCropParameters{std::nullopt, false}));

    const auto resampled = translate(mappingStep(
        "crop", mappingDescriptor({{"T   ", rect("#Prc", 10, 20, 90, 80)},
                                   {"Wdth", mappingMeasure("#Pxl", 800)},
                                   {"Hght", mappingMeasure("#Pxl", 600)}})));
    EXPECT_EQ(resampled.fidelity, Fidelity::unsupported);
    EXPECT_EQ(resampled.note, std::optional<std::string>("Recorded target size after the crop: 800 × 600 px."));
}

TEST_F(FoundationMappings, ImageSizeResamplesOnlyToSizesIndependentOfTheSource)
{
    using Edge = ActionImageResampleParameters::Edge;
    const ForeignValue bicubic = ForeignValue::enumeration("Intp", "Bcbc");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, ForeignValue>> entries;
        Fidelity fidelity;
        std::optional<ActionImageResampleParameters> record;
    };
    const std::vector<Case> cases{
        {"half size", {{"Wdth", mappingMeasure("#Prc", 50)}, {"Intr", bicubic}}, Fidelity::adopted,
         ActionImageResampleParameters{Edge::factor(0.5), std::nullopt, true, "bicubic", std::nullopt}},
        {"another method", {{"Wdth", mappingMeasure("#Pxl", 1200)}, {"Intr", ForeignValue::enumeration("Intp", "Lnzs")}},
         Fidelity::approximated,
         ActionImageResampleParameters{Edge::pixels(1200), std::nullopt, true, "bicubic", std::nullopt}},
        {"nearest, height in degrees",
         {{"Wdth", mappingMeasure("#Pxl", 1200)}, {"Hght", mappingMeasure("#Ang", 3)},
          {"Intr", ForeignValue::enumeration("Intp", "Nrst")}},
         Fidelity::adopted, ActionImageResampleParameters{Edge::pixels(1200), std::nullopt, true, "nearest", std::nullopt}},
        {"scale styles", {{"Wdth", mappingMeasure("#Prc", 50)}, {"Intr", bicubic}, {"scaleStyles", ForeignValue::boolean(true)}},
         Fidelity::approximated,
         ActionImageResampleParameters{Edge::factor(0.5), std::nullopt, true, "bicubic", std::nullopt}},
        {"millimetres and a resolution",
         {{"Wdth", mappingMeasure("#Mlm", 25.4)}, {"Rslt", mappingMeasure("#Rsl", 300)}, {"Intr", bicubic},
          {"CnsP", ForeignValue::boolean(false)}},
         Fidelity::adopted, ActionImageResampleParameters{Edge::points(72), std::nullopt, false, "bicubic", 300.0}},
        {"resampling off", {{"Wdth", mappingMeasure("#Inc", 2)}}, Fidelity::unsupported, std::nullopt},
        {"no usable size", {{"Wdth", mappingMeasure("#Ang", 2)}, {"Intr", bicubic}}, Fidelity::unsupported, std::nullopt},
        {"resolution with resampling", {{"Rslt", mappingMeasure("#Rsl", 300)}, {"Intr", bicubic}}, Fidelity::unsupported,
         std::nullopt},
        {"only a method", {{"Intr", ForeignValue::enumeration("Intp", "Nrst")}}, Fidelity::unsupported, std::nullopt},
        {"a resolution in pixels", {{"Rslt", mappingMeasure("#Pxl", 300)}}, Fidelity::unsupported, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto translation = translate(mappingStep("imageSize", mappingDescriptor(c.entries)));
        EXPECT_EQ(translation.fidelity, c.fidelity) << c.what;
        if (c.record) {
            EXPECT_EQ(recorded<ActionImageResampleParameters>(translation), *c.record) << c.what;
        }
    }
    const auto resolution = translate(mappingStep("imageSize", mappingDescriptor({{"Rslt", mappingMeasure("#Rsl", 300)}})));
    EXPECT_EQ(resolution.fidelity, Fidelity::adopted);
    EXPECT_EQ(recorded<ActionResolutionParameters>(resolution).dpi, 300);
    EXPECT_EQ(translate(mappingStep("imageSize")).reason,
              "This “Image Size” step was recorded without any values at all – it names neither a target size nor a "
              "resolution, so there is nothing to carry out and the step is skipped.");
    EXPECT_EQ(translate(mappingStep("imageSize", mappingDescriptor({{"Intr", ForeignValue::enumeration("Intp", "Nrst")}})))
                  .reason,
              "This “Image Size” step carries only a resampling method (“Nrst”) and neither a target size nor a "
              "resolution – on its own the method changes nothing, so the step is skipped.");
}

TEST(ImageResampleParameters, TargetSizeFromTheRecordedEdges)
{
    using Edge = ActionImageResampleParameters::Edge;
    struct Case {
        const char* what;
        std::optional<Edge> width;
        std::optional<Edge> height;
        bool keeps;
        core::PixelSize canvas;
        double dpi;
        std::optional<core::PixelSize> expected;
    };
    const std::vector<Case> cases{
        {"half, keeping the ratio", Edge::factor(0.5), std::nullopt, true, {1000, 600}, 72, core::PixelSize{500, 300}},
        {"half, not keeping it", Edge::factor(0.5), std::nullopt, false, {1000, 600}, 72, core::PixelSize{500, 600}},
        {"an inch of points at 300 ppi", Edge::points(72), Edge::points(72), true, {10, 10}, 300,
         core::PixelSize{300, 300}},
        {"a zero width", Edge::pixels(0), std::nullopt, true, {1000, 600}, 72, std::nullopt},
        {"below one pixel", Edge::pixels(0.4), Edge::pixels(10), true, {1000, 600}, 72, core::PixelSize{1, 10}},
        {"halves round away from zero", Edge::pixels(1000.5), Edge::pixels(999.5), true, {10, 10}, 72,
         core::PixelSize{1001, 1000}},
        {"the largest edge", Edge::pixels(500000), Edge::pixels(10), true, {10, 10}, 72, core::PixelSize{300000, 10}},
        {"only a height", std::nullopt, Edge::pixels(300), true, {1000, 600}, 72, core::PixelSize{500, 300}},
        {"an empty canvas", Edge::pixels(10), std::nullopt, true, {0, 600}, 72, std::nullopt},
    };
    for (const Case& c : cases) {
        const ActionImageResampleParameters record{c.width, c.height, c.keeps, "bicubic", std::nullopt};
        EXPECT_EQ(record.targetSize(c.canvas, c.dpi), c.expected) << c.what;
    }
}

TEST_F(FoundationMappings, ResampleReplaysOnTheWorkingDocument)
{
    using Edge = ActionImageResampleParameters::Edge;
    const auto half = replayFoundation(registry, ImageMenuActionMappings::resampleID,
                                       ActionImageResampleParameters{Edge::factor(0.5), std::nullopt, true, "", 0.5},
                                       mappingDocument({40, 24}));
    EXPECT_FALSE(half.error) << half.error.value_or("");
    EXPECT_EQ(half.state.canvas.size, (core::PixelSize{20, 12}));
    EXPECT_EQ(half.state.canvas.dpi, 1);
    // Points convert at the resolution the record sets, not the document's 72 ppi.
    const auto points = replayFoundation(registry, ImageMenuActionMappings::resampleID,
                                         ActionImageResampleParameters{std::nullopt, Edge::points(216), true, "bicubic",
                                                                       300.0},
                                         mappingDocument({60, 40}));
    EXPECT_EQ(points.state.canvas.size, (core::PixelSize{1350, 900}));
    EXPECT_EQ(points.state.canvas.dpi, 300);
    const auto none = replayFoundation(registry, ImageMenuActionMappings::resampleID,
                                       ActionImageResampleParameters{Edge::pixels(0), std::nullopt, true, "bicubic",
                                                                     std::nullopt},
                                       mappingDocument({40, 24}));
    ASSERT_TRUE(none.error);
    EXPECT_NE(none.error->find("This step does not yield a usable target size for the image."), std::string::npos);
    EXPECT_EQ(none.state.canvas.size, (core::PixelSize{40, 24}));
}

TEST_F(FoundationMappings, EveryMappingOfTheProgramPlaysWithItsParameters)
{
    auto shared = std::make_shared<core::FeatureRegistry>();
    FoundationActionMappings::registerIn(*shared);
    ImageMenuActionMappings::registerIn(*shared);
    EXPECT_EQ(shared->foreignCommandMappings().size(), 15u);
    auto session = core::tests::makeSession(mappingDocument({64, 64}), shared);
    const auto report = core::runSync(core::ForeignMappingPlayback::probe(session, std::nullopt, {}, {}));
    EXPECT_EQ(report.considered, 15);
    EXPECT_EQ(report.considered, static_cast<std::int64_t>(report.played.size() + report.notTranslated.size()));
    for (const auto& offender : report.offenders)
        EXPECT_NE(offender.kind, core::ForeignMappingPlayback::Kind::missingParameters) << offender.description();
}
