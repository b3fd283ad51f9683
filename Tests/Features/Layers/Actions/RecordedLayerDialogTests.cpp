// The recorded layer dialog step: its coding, and what replaying it makes of
// a working document value for each of the dialog's commands.
#include "Features/Layers/Actions/RecordedLayerDialog.h"

#include "Features/Layers/Content/SolidFillModel.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CodingErrors.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;

namespace {

using Field = RecordedLayerDialog::Field;

std::string recordedDialogMessage(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

RecordedLayerDialog recordedDialogStep(std::string name, LayerBlendMode mode = LayerBlendMode::normal,
                                       float opacity = 1)
{
    RecordedLayerDialog step;
    step.name = std::move(name);
    step.blendMode = mode;
    step.opacity = opacity;
    return step;
}

const LayerNode& recordedDialogActive(const DocumentState& state) { return *state.findNode(*state.activeLayerID); }

} // namespace

TEST(RecordedLayerDialog, CodingKeepsOptionalFieldsOutUntilSetAndRefusesUnknownFieldNames)
{
    RecordedLayerDialog plain = recordedDialogStep(" Ink ", LayerBlendMode::multiply, 0.25f);
    plain.clipped = true;
    plain.color = RGBAColor{0.5f, 0, 1, 0.5f};
    const Json written(plain);
    EXPECT_FALSE(written.contains("fields"));
    EXPECT_FALSE(written.contains("fillOpacity"));
    EXPECT_EQ(written.at("name"), " Ink ");
    EXPECT_EQ(written.get<RecordedLayerDialog>(), plain);

    RecordedLayerDialog full = plain;
    full.fields = std::set<Field>{Field::opacity, Field::fillOpacity};
    full.fillOpacity = 0.75f;
    EXPECT_EQ(json::parse(json::dump(Json(full))).get<RecordedLayerDialog>(), full);
    RecordedLayerDialog empty = plain;
    empty.fields = std::set<Field>{};
    EXPECT_EQ(Json(empty).get<RecordedLayerDialog>(), empty) << "an empty set differs from an absent one";
    EXPECT_NE(empty, plain);

    const std::string base =
        R"("name": "a", "blendMode": "normal", "opacity": 1, "clipped": false, "color": {"r": 1, "g": 1, "b": 1, "a": 1})";
    const std::vector<std::string> refused{
        R"({"blendMode": "normal", "opacity": 1, "clipped": false, "color": {"r": 1, "g": 1, "b": 1, "a": 1}})",
        "{" + base + R"(, "fields": ["opacity", "size"]})",
        R"({"name": "a", "blendMode": "normal", "opacity": "1", "clipped": false, "color": {"r": 1, "g": 1, "b": 1, "a": 1}})",
    };
    for (const std::string& text : refused)
        EXPECT_THROW(json::parse(text).get<RecordedLayerDialog>(), DecodingError) << text;
    const auto extra = json::parse("{" + base + R"(, "extra": 3, "fillOpacity": null})").get<RecordedLayerDialog>();
    EXPECT_FALSE(extra.fillOpacity.has_value());
}

TEST(RecordedLayerDialog, NewLayersSanitiseModeOpacityClippingAndName)
{
    const float nan = std::nanf("");
    struct Case {
        std::string command;
        RecordedLayerDialog step;
        bool clipped;
        std::string name;
        LayerBlendMode mode;
        float opacity;
    };
    RecordedLayerDialog clippedStep = recordedDialogStep("Clip");
    clippedStep.clipped = true;
    const std::vector<Case> cases{
        // Clipped as the bottom-most layer of an empty document: nothing to clip to.
        {"layers.new", clippedStep, false, "Clip", LayerBlendMode::normal, 1},
        {"layers.new", recordedDialogStep("P", LayerBlendMode::passThrough, nan), false, "P", LayerBlendMode::normal, 1},
        {"layers.new", recordedDialogStep("", LayerBlendMode::screen, 1.5f), false, "Layer 1", LayerBlendMode::screen,
         1},
        {"layers.new", recordedDialogStep(" \n", LayerBlendMode::normal, -0.2f), false, "Layer 1",
         LayerBlendMode::normal, 0},
        {"layers.newGroup", recordedDialogStep("G", LayerBlendMode::passThrough, 0.5f), false, "G",
         LayerBlendMode::passThrough, 0.5f},
        {"layers.newFillSolid", recordedDialogStep("", LayerBlendMode::passThrough), false, "Color Fill 1",
         LayerBlendMode::normal, 1},
    };
    for (const Case& c : cases) {
        DocumentState state = document({8, 8});
        c.step.replay(c.command, state, std::nullopt);
        const LayerNode& made = recordedDialogActive(state);
        EXPECT_EQ(made.isClipped, c.clipped) << c.command << " " << c.step.name;
        EXPECT_EQ(made.name, c.name) << c.command << " " << c.step.name;
        EXPECT_EQ(made.blendMode, c.mode) << c.command << " " << c.step.name;
        EXPECT_FLOAT_EQ(made.opacity, c.opacity) << c.command << " " << c.step.name;
    }

    // With a layer below, the clip holds.
    DocumentState state = document({8, 8}, {pixelLayer("base")});
    state.setActiveLayer(state.layers[0].id);
    clippedStep.replay("layers.new", state, std::nullopt);
    EXPECT_TRUE(recordedDialogActive(state).isClipped);
    EXPECT_EQ(state.layers.size(), 2u);
}

TEST(RecordedLayerDialog, AFillLayerStoresItsSanitisedColourAndContinuesTheNumbering)
{
    DocumentState state = document({8, 8}, {pixelLayer("Color Fill 4")});
    RecordedLayerDialog step = recordedDialogStep("");
    step.color = RGBAColor{2.0f, std::nanf(""), 0.25f, 0.5f};
    step.replay("layers.newFillSolid", state, std::nullopt);
    const LayerNode& fill = recordedDialogActive(state);
    EXPECT_EQ(fill.name, "Color Fill 5");
    ASSERT_TRUE(SolidFillModel::of(&fill));
    EXPECT_EQ(SolidFillModel::of(&fill)->color, (RGBAColor{1, 0, 0.25f, 0.5f}));
    EXPECT_EQ(fill.mask, (LayerMaskInfo{true, true, 1}));
    ASSERT_TRUE(state.pixels.at(fill.id).mask.has_value());
}

TEST(RecordedLayerDialog, PropertiesChangeOnlyTheListedFields)
{
    const std::optional<std::set<Field>> all;
    struct Case {
        std::optional<std::set<Field>> fields;
        std::optional<float> fillOpacity;
        std::string name;
        LayerBlendMode mode;
        float opacity;
        float fill;
    };
    const std::vector<Case> cases{
        {std::set<Field>{}, 0.3f, "old", LayerBlendMode::normal, 1, 1},
        {std::set<Field>{Field::opacity}, 0.3f, "old", LayerBlendMode::normal, 0.4f, 1},
        {std::set<Field>{Field::fillOpacity}, std::nullopt, "old", LayerBlendMode::normal, 1, 1},
        {all, 0.3f, "new", LayerBlendMode::multiply, 0.4f, 0.3f},
        {all, std::nullopt, "new", LayerBlendMode::multiply, 0.4f, 1},
    };
    for (const Case& c : cases) {
        const LayerNode layer = pixelLayer("old");
        DocumentState state = document({8, 8}, {layer});
        RecordedLayerDialog step = recordedDialogStep("  new ", LayerBlendMode::multiply, 0.4f);
        step.fields = c.fields;
        step.fillOpacity = c.fillOpacity;
        step.replay("layers.properties.dialog", state, layer.id);
        const LayerNode& changed = *state.findNode(layer.id);
        EXPECT_EQ(changed.name, c.name);
        EXPECT_EQ(changed.blendMode, c.mode);
        EXPECT_FLOAT_EQ(changed.opacity, c.opacity);
        EXPECT_FLOAT_EQ(changed.fillOpacity, c.fill);
    }
}

TEST(RecordedLayerDialog, DuplicateRenameAndFailuresFollowTheResolvedLayer)
{
    const LayerNode a = pixelLayer("a");
    const LayerNode b = pixelLayer("b");
    DocumentState state = document({8, 8}, {a, b});
    state.selectedLayerIDs = {a.id, b.id};
    state.activeLayerID = b.id;

    DocumentState one = state;
    recordedDialogStep("").replay("layers.duplicate", one, a.id);
    ASSERT_EQ(one.layers.size(), 3u) << "a resolved layer is duplicated alone";
    EXPECT_EQ(one.layers[1].name, "a copy");

    DocumentState all = state;
    recordedDialogStep(" twin ").replay("layers.duplicate", all, std::nullopt);
    ASSERT_EQ(all.layers.size(), 4u);
    EXPECT_EQ(all.layers[1].name, "twin");
    EXPECT_EQ(all.layers[3].name, "twin");

    DocumentState renamed = state;
    recordedDialogStep(" \t").replay("layers.rename", renamed, std::nullopt);
    EXPECT_EQ(renamed.findNode(b.id)->name, "b") << "a blank name changes nothing";
    recordedDialogStep(" c ").replay("layers.rename", renamed, std::nullopt);
    EXPECT_EQ(renamed.findNode(b.id)->name, "c");

    DocumentState inactive = state;
    inactive.activeLayerID.reset();
    for (const std::string command : {"layers.rename", "layers.properties.dialog"}) {
        try {
            recordedDialogStep("x").replay(command, inactive, std::nullopt);
            ADD_FAILURE() << command;
        } catch (const EditError& error) {
            EXPECT_EQ(error.kind(), EditError::Kind::noActiveLayer) << command;
        }
    }
    EXPECT_EQ(inactive.layers, state.layers);
    EXPECT_EQ(recordedDialogMessage([&] { recordedDialogStep("x").replay("layers.merge", inactive, std::nullopt); }),
              "Not supported: layers.merge");
}
