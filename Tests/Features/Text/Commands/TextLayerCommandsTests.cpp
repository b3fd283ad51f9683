// Recorded text steps: the record's JSON form, building a model from it on
// documents of different resolutions and sizes, and playing the make and
// change steps on a working document as the action player does.
#include "Features/Text/Commands/TextLayerCommands.h"

#include "Features/Text/TextPackage.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Editing/EditContext.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"
#include "Core/Testing/ProbeContexts.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrin;
using namespace tavrin::text;
using Length = RecordedTextLayer::Length;

namespace {

core::CanvasInfo recordedCanvas(std::int64_t width, std::int64_t height, double dpi)
{
    return core::CanvasInfo(core::PixelSize{width, height}, {}, dpi);
}

RecordedTextLayer recordedText(const std::string& text)
{
    RecordedTextLayer r;
    r.text = text;
    return r;
}

core::OpaqueContent recordedParameters(const RecordedTextLayer& r, std::int64_t version = 1)
{
    return core::OpaqueContent::encoding(TextLayerCommands::newTextLayer, version, r);
}

/// A document with a pixel background and the given extra layers on top, the background active.
core::DocumentState recordedDocument(std::vector<core::LayerNode> extra = {}, core::PixelSize size = {200, 100},
                                     double dpi = 72)
{
    core::LayerNode background(core::LayerID::make(), "Background", core::LayerKind::pixel());
    core::LayerPixelMap pixels;
    pixels[background.id] = core::LayerPixels::emptyColor();
    std::vector<core::LayerNode> layers{background};
    for (core::LayerNode& n : extra) {
        pixels[n.id] = core::LayerPixels::emptyColor();
        layers.push_back(n);
    }
    return core::DocumentState(core::CanvasInfo(size, {}, dpi), layers, pixels, std::nullopt, background.id);
}

struct RecordedStepRig {
    core::FeatureRegistry registry;
    RecordedStepRig() { TextPackage::registerIn(registry); }

    /// Plays `id` on `state` as the action player does; answers the error.
    std::exception_ptr play(const std::string& id, core::DocumentState& state,
                            std::optional<core::OpaqueContent> parameters,
                            core::RecordedTarget target = core::RecordedTarget::activeLayer())
    {
        core::EditContext edit(state, {}, {}, {}, {});
        core::ActionStepContext step(state, &edit, std::move(parameters), std::move(target), &registry, nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
        std::exception_ptr error;
        try {
            core::runSync(registry.command(id)->replay(step));
        } catch (...) {
            error = std::current_exception();
        }
        state = step.state;
        return error;
    }
};

/// The error's description without the core's "Not supported: " lead-in.
std::string recordedMessage(const std::exception_ptr& error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const std::string text = e.what();
        const std::string lead = "Not supported: ";
        return text.rfind(lead, 0) == 0 ? text.substr(lead.size()) : text;
    }
    return {};
}

TextLayerModel recordedModelOf(const core::DocumentState& state, const core::LayerID& id)
{
    return decode<TextLayerModel>(*state.findNode(id)->kind.payload());
}

} // namespace

TEST(RecordedTextLayer, JsonLeavesOutAbsentFieldsAndRefusesHalfLengths)
{
    RecordedTextLayer r = recordedText("Hi");
    r.size = Length{12, true};
    r.antiAlias = false;
    const core::Json j = r;
    EXPECT_EQ(core::json::dump(j), R"({"antiAlias":false,"size":{"isPoints":true,"value":12},"text":"Hi"})");
    EXPECT_EQ(j.get<RecordedTextLayer>(), r);
    EXPECT_EQ(std::hash<RecordedTextLayer>()(j.get<RecordedTextLayer>()), std::hash<RecordedTextLayer>()(r));
    // Unknown keys are ignored; a length without one of its keys spoils the record.
    EXPECT_EQ(core::json::parse(R"({"text":"Hi","future":1})").get<RecordedTextLayer>(), recordedText("Hi"));
    EXPECT_ANY_THROW((void)core::json::parse(R"({"size":{"value":12}})").get<RecordedTextLayer>());
    EXPECT_ANY_THROW((void)core::json::parse(R"({"text":3})").get<RecordedTextLayer>());
}

TEST(RecordedTextLayer, DecodingChecksPresenceAndVersion)
{
    EXPECT_EQ(recordedMessage([] {
                  try {
                      (void)RecordedTextLayer::decode(std::nullopt);
                  } catch (...) {
                      return std::current_exception();
                  }
                  return std::exception_ptr();
              }()),
              "step without parameters");
    EXPECT_THROW((void)RecordedTextLayer::decode(recordedParameters(recordedText("a"), 2)), core::ContentError);
    EXPECT_EQ(RecordedTextLayer::decode(recordedParameters(recordedText("a"), 0)), recordedText("a"));
}

TEST(RecordedTextLayer, ModelOfARecordWithOnlyTextTakesTheNewLayerDefaults)
{
    const auto m = recordedText("Hello").model(std::nullopt, recordedCanvas(200, 100, 300));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, TextLayerModel::Kind::point);
    EXPECT_EQ(m->font, FontRef::standard());
    EXPECT_EQ(m->size, 48);
    EXPECT_EQ(m->color, core::RGBAColor::black);
    EXPECT_EQ(m->alignment, TextLayerModel::Alignment::left);
    EXPECT_FALSE(m->leading);
    EXPECT_EQ(m->tracking, 0);
    EXPECT_TRUE(m->antiAlias);
    EXPECT_EQ(m->transform, ContentMatrix());
    EXPECT_FALSE(RecordedTextLayer().model(std::nullopt, recordedCanvas(10, 10, 72)));
}

TEST(RecordedTextLayer, ModelFieldsFollowTheRecordedValues)
{
    TextLayerModel scaled;
    scaled.text = "x";
    scaled.size = 30;
    scaled.leading = 40;
    scaled.transform = ContentMatrix(2, 0, 0, 2, 5, 5);
    TextLayerModel rotated = scaled;
    rotated.transform = ContentMatrix(0, 1, -1, 0, 7, 9);

    struct Case {
        const char* name;
        std::function<void(RecordedTextLayer&)> record;
        std::optional<TextLayerModel> base;
        core::CanvasInfo canvas;
        std::function<void(const TextLayerModel&)> check;
    };
    const std::vector<Case> cases = {
        {"12 pt at 300 dpi", [](auto& r) { r.size = Length{12, true}; }, std::nullopt, recordedCanvas(10, 10, 300),
         [](const auto& m) { EXPECT_DOUBLE_EQ(m.size, 50); }},
        {"12 pt at 72 dpi", [](auto& r) { r.size = Length{12, true}; }, std::nullopt, recordedCanvas(10, 10, 72),
         [](const auto& m) { EXPECT_DOUBLE_EQ(m.size, 12); }},
        {"12 pt at dpi 0 rises to the smallest size", [](auto& r) { r.size = Length{12, true}; }, std::nullopt,
         recordedCanvas(10, 10, 0), [](const auto& m) { EXPECT_DOUBLE_EQ(m.size, TextLayerModel::minSize); }},
        {"24 px on a layer scaled by 2", [](auto& r) { r.size = Length{24, false}; }, scaled,
         recordedCanvas(10, 10, 72), [](const auto& m) { EXPECT_DOUBLE_EQ(m.size, 12); }},
        {"fractions place the origin",
         [](auto& r) {
             r.positionFractionX = 0.5;
             r.positionFractionY = 0.25;
         },
         std::nullopt, recordedCanvas(2000, 1000, 72),
         [](const auto& m) { EXPECT_EQ(m.transform, ContentMatrix(1, 0, 0, 1, 1000, 250)); }},
        {"fractions remove a rotation",
         [](auto& r) {
             r.positionFractionX = 0;
             r.positionFractionY = 0;
         },
         rotated, recordedCanvas(100, 100, 72),
         [](const auto& m) { EXPECT_EQ(m.transform, ContentMatrix()); }},
        {"one fraction moves nothing", [](auto& r) { r.positionFractionX = 0.5; }, scaled, recordedCanvas(100, 100, 72),
         [&](const auto& m) { EXPECT_EQ(m.transform, scaled.transform); }},
        {"red and green without blue", [](auto& r) { r.red = r.green = 1; }, std::nullopt, recordedCanvas(9, 9, 72),
         [](const auto& m) { EXPECT_EQ(m.color, core::RGBAColor::black); }},
        {"all three components", [](auto& r) { r.red = 1, r.green = 0.5, r.blue = 0; }, std::nullopt,
         recordedCanvas(9, 9, 72), [](const auto& m) { EXPECT_EQ(m.color, core::RGBAColor(1, 0.5f, 0, 1)); }},
        {"unknown alignment", [](auto& r) { r.alignment = "justifyAll"; }, std::nullopt, recordedCanvas(9, 9, 72),
         [](const auto& m) { EXPECT_EQ(m.alignment, TextLayerModel::Alignment::left); }},
        {"centre alignment", [](auto& r) { r.alignment = "center"; }, std::nullopt, recordedCanvas(9, 9, 72),
         [](const auto& m) { EXPECT_EQ(m.alignment, TextLayerModel::Alignment::center); }},
        {"family without PostScript name", [](auto& r) { r.fontFamily = "Times"; }, std::nullopt,
         recordedCanvas(9, 9, 72), [](const auto& m) { EXPECT_EQ(m.font, FontRef::standard()); }},
        {"PostScript name alone", [](auto& r) { r.fontPostScriptName = "Courier-Bold"; }, std::nullopt,
         recordedCanvas(9, 9, 72), [](const auto& m) { EXPECT_EQ(m.font, (FontRef{"Courier-Bold", "Courier-Bold", ""})); }},
        {"automatic leading wins",
         [](auto& r) {
             r.automaticLeading = true;
             r.leading = Length{30, false};
         },
         scaled, recordedCanvas(9, 9, 72), [](const auto& m) { EXPECT_FALSE(m.leading); }},
        {"automatic leading false without leading", [](auto& r) { r.automaticLeading = false; }, scaled,
         recordedCanvas(9, 9, 72), [](const auto& m) { EXPECT_EQ(m.leading, std::optional<double>(40)); }},
        {"leading divided by the scale", [](auto& r) { r.leading = Length{30, false}; }, scaled,
         recordedCanvas(9, 9, 72), [](const auto& m) { EXPECT_EQ(m.leading, std::optional<double>(15)); }},
        {"box lengths are not divided by the scale",
         [](auto& r) {
             r.isParagraph = true;
             r.boxWidth = Length{72, true};
         },
         scaled, recordedCanvas(9, 9, 144),
         [](const auto& m) {
             EXPECT_EQ(m.kind, TextLayerModel::Kind::paragraph);
             EXPECT_EQ(m.boxWidth, std::optional<double>(144));
         }},
        {"decomposed text is composed", [](auto& r) { r.text = "e\u0301"; }, std::nullopt, recordedCanvas(9, 9, 72),
         [](const auto& m) { EXPECT_EQ(m.text, "\u00e9"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedTextLayer r = recordedText("x");
        c.record(r);
        const auto m = r.model(c.base, c.canvas);
        ASSERT_TRUE(m);
        c.check(*m);
    }
}

TEST(TextLayerCommands, RegisteredAsRecordableStepsThatRefuseToRunAsCommands)
{
    auto registry = std::make_shared<core::FeatureRegistry>();
    TextPackage::registerIn(*registry);
    core::MockCommandContext context(nullptr, registry);
    const auto recordable = registry->recordableCommandIDs();
    for (const auto& [id, message] :
         std::vector<std::pair<std::string, std::string>>{
             {"text.newTextLayer",
              "a text layer is created with the Type tool; this command only exists as an action step"},
             {"text.setTextLayer", "text and style are changed with the Type tool or the Properties panel; this "
                                   "command only exists as an action step"}}) {
        const core::CommandDescriptor* command = registry->command(id);
        ASSERT_NE(command, nullptr) << id;
        EXPECT_FALSE(command->enabled(context)) << id;
        EXPECT_NE(std::find(recordable.begin(), recordable.end(), id), recordable.end()) << id;
        std::exception_ptr error;
        try {
            core::runSync(command->perform(context));
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(recordedMessage(error), message) << id;
    }
}

TEST(TextLayerCommands, MakeStepInsertsAboveTheActiveLayerAndMakesItActive)
{
    RecordedStepRig rig;
    core::LayerNode top(core::LayerID::make(), "Top", core::LayerKind::pixel());
    core::DocumentState state = recordedDocument({top});
    const core::LayerID background = *state.activeLayerID;
    EXPECT_EQ(rig.play("text.newTextLayer", state, recordedParameters(recordedText("Hello"))), nullptr);
    ASSERT_EQ(state.layers.size(), 3u);
    const core::LayerNode& made = state.layers[1];
    EXPECT_EQ(made.name, "Hello");
    EXPECT_EQ(state.activeLayerID, made.id);
    EXPECT_EQ(state.layers[0].id, background);
    const TextLayerModel m = recordedModelOf(state, made.id);
    EXPECT_EQ(m.size, 48);
    EXPECT_EQ(m.transform, ContentMatrix());
    EXPECT_TRUE(state.pixels.at(made.id).color->occupiedBounds().has_value());

    // Without an active layer the new layer goes to the top.
    state.setActiveLayer(std::nullopt);
    EXPECT_EQ(rig.play("text.newTextLayer", state, recordedParameters(recordedText("Last"))), nullptr);
    EXPECT_EQ(state.layers.back().name, "Last");
}

TEST(TextLayerCommands, StepsThatCannotBePlayedLeaveTheDocumentAlone)
{
    RecordedStepRig rig;
    core::LayerNode pixels(core::LayerID::make(), "Pixels", core::LayerKind::pixel());
    const core::DocumentState original = recordedDocument({pixels});
    struct Case {
        const char* command;
        std::optional<core::OpaqueContent> parameters;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"text.newTextLayer", recordedParameters(recordedText(" \n \t")),
         "the step would create a text layer without any text"},
        {"text.newTextLayer", recordedParameters(recordedText("")),
         "the step would create a text layer without any text"},
        {"text.newTextLayer", recordedParameters(RecordedTextLayer()), "the step does not say which text to set"},
        {"text.newTextLayer", std::nullopt, "step without parameters"},
        {"text.setTextLayer", recordedParameters(recordedText("x")), "this step needs a text layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        core::DocumentState state = original;
        state.setActiveLayer(pixels.id);
        const std::exception_ptr error = rig.play(c.command, state, c.parameters);
        EXPECT_EQ(recordedMessage(error), c.message);
        EXPECT_EQ(state.layers.size(), original.layers.size());
    }
}

TEST(TextLayerCommands, ChangeStepRenamesAutomaticNamesKeepsMasksAndSkipsEqualModels)
{
    RecordedStepRig rig;
    TextLayerModel model;
    model.text = "Old";
    core::LayerNode automatic(core::LayerID::make(), "Old", core::LayerKind::content(content(model)));
    core::LayerNode named(core::LayerID::make(), "Mine", core::LayerKind::content(content(model)));
    core::DocumentState state = recordedDocument({automatic, named});
    const core::TileGrid mask = core::TileGrid::filled(core::RGBAColor(1, 1, 1, 1), core::PixelRect(0, 0, 8, 8));
    state.pixels[named.id].mask = mask;

    state.setActiveLayer(automatic.id);
    EXPECT_EQ(rig.play("text.setTextLayer", state, recordedParameters(recordedText("New"))), nullptr);
    EXPECT_EQ(state.findNode(automatic.id)->name, "New");
    EXPECT_EQ(recordedModelOf(state, automatic.id).text, "New");

    state.setActiveLayer(named.id);
    EXPECT_EQ(rig.play("text.setTextLayer", state, recordedParameters(recordedText("New"))), nullptr);
    EXPECT_EQ(state.findNode(named.id)->name, "Mine");
    EXPECT_TRUE(state.pixels.at(named.id).mask.has_value());
    EXPECT_EQ(state.activeLayerID, named.id);

    // Repeating the values changes nothing, not even the pixels.
    const core::DocumentState before = state;
    EXPECT_EQ(rig.play("text.setTextLayer", state, recordedParameters(recordedText("New"))), nullptr);
    EXPECT_TRUE(state.pixels.at(named.id).color->changedTiles(*before.pixels.at(named.id).color).empty());
    EXPECT_EQ(*state.findNode(named.id), *before.findNode(named.id));
}
