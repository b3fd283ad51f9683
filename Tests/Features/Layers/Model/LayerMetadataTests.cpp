// Label colours: their names, their storage in a layer's extensions, reading
// damaged entries, the fingerprint of all labels and Photoshop's colour names.
#include "Features/Layers/Model/LayerMetadata.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using core::LayerID;
using core::LayerKind;
using core::LayerNode;
using core::OpaqueContent;
using core::tests::pixelLayer;

namespace {

const std::string labelKey(LayerMetadata::labelColorKey);

void storeLabelEntry(core::DocumentState& state, const LayerID& id, OpaqueContent entry)
{
    state.update(id, [&](LayerNode& node) { node.extensions.mutate()[labelKey] = std::move(entry); });
}

} // namespace

TEST(LayerLabelColor, RawValuesTitlesAndCodedFormRoundTrip)
{
    EXPECT_EQ(allLayerLabelColors.size(), 8u);
    for (auto color : allLayerLabelColors) {
        EXPECT_EQ(layerLabelColorFromRawValue(rawValue(color)), color);
        EXPECT_EQ(core::Json(color).get<LayerLabelColor>(), color);
    }
    EXPECT_EQ(title(LayerLabelColor::none), "No colour");
    EXPECT_EQ(title(LayerLabelColor::gray), "Gray");
    EXPECT_FALSE(layerLabelColorFromRawValue("Red"));
    EXPECT_FALSE(layerLabelColorFromRawValue("grey"));
    EXPECT_THROW(core::Json("purple").get<LayerLabelColor>(), core::DecodingError);
}

TEST(LayerLabelColor, PhotoshopColourNamesAreTrimmedOfBlanksAndCaseSensitive)
{
    struct Case {
        std::string text;
        std::optional<LayerLabelColor> color;
    };
    const std::vector<Case> cases{
        {" Rd ", LayerLabelColor::red}, {"\tOrng", LayerLabelColor::orange}, {"Ylw", LayerLabelColor::yellow},
        {"Grn", LayerLabelColor::green}, {"Bl", LayerLabelColor::blue},      {"Vlt", LayerLabelColor::violet},
        {"Gry", LayerLabelColor::gray},  {"None", LayerLabelColor::none},    {"rd", std::nullopt},
        {"RD", std::nullopt},            {"Red", std::nullopt},              {"Rd\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(layerLabelColorFromForeign(c.text), c.color) << "\"" << c.text << "\"";
}

TEST(LayerMetadata, SettingStoresOneEntryAndNoneRemovesIt)
{
    const LayerNode layer = pixelLayer();
    auto state = core::tests::document({8, 8}, {layer});
    LayerMetadata::setLabelColor(LayerLabelColor::none, {layer.id}, state);
    EXPECT_TRUE(state.findNode(layer.id)->extensions->empty());

    LayerMetadata::setLabelColor(LayerLabelColor::red, {layer.id, LayerID::make()}, state);
    LayerMetadata::setLabelColor(LayerLabelColor::red, {layer.id}, state);
    const auto& extensions = *state.findNode(layer.id)->extensions;
    ASSERT_EQ(extensions.size(), 1u);
    const OpaqueContent& entry = extensions.at(labelKey);
    EXPECT_EQ(entry.typeID, "layers.labelColor");
    EXPECT_EQ(entry.version, 1);
    EXPECT_EQ(entry.decode<LayerMetadata::StoredLabelColor>().color, "red");
    EXPECT_EQ(LayerMetadata::labelColor(state.findNode(layer.id)), LayerLabelColor::red);

    LayerMetadata::setLabelColor(LayerLabelColor::none, {layer.id}, state);
    EXPECT_TRUE(state.findNode(layer.id)->extensions->empty());
    EXPECT_EQ(LayerMetadata::labelColor(nullptr), LayerLabelColor::none);
}

TEST(LayerMetadata, EntriesAreReadByTheirColourTextAloneAndUnreadableOnesCountAsNone)
{
    struct Case {
        OpaqueContent entry;
        LayerLabelColor color;
    };
    const std::vector<Case> cases{
        {OpaqueContent("layers.labelColor", 2, R"({"color":"blue"})"), LayerLabelColor::blue},
        {OpaqueContent("something.else", 1, R"({"color":"green"})"), LayerLabelColor::green},
        {OpaqueContent("layers.labelColor", 1, R"({"color":"purple"})"), LayerLabelColor::none},
        {OpaqueContent("layers.labelColor", 1, R"({"color":"Red"})"), LayerLabelColor::none},
        {OpaqueContent("layers.labelColor", 1, R"({"colour":"red"})"), LayerLabelColor::none},
        {OpaqueContent("layers.labelColor", 1, R"({"color":7})"), LayerLabelColor::none},
        {OpaqueContent("layers.labelColor", 1, "not json"), LayerLabelColor::none},
    };
    for (const Case& c : cases) {
        const LayerNode layer = pixelLayer();
        auto state = core::tests::document({8, 8}, {layer});
        storeLabelEntry(state, layer.id, c.entry);
        EXPECT_EQ(LayerMetadata::labelColor(state.findNode(layer.id)), c.color) << c.entry.payload;
        // Present, so it takes part in the fingerprint all the same.
        EXPECT_NE(LayerMetadata::labelStamp(state), 0u) << c.entry.payload;
    }
}

TEST(LayerMetadata, TheStampFollowsLabelsAtAnyDepthAndTheirOrder)
{
    const LayerNode deep = pixelLayer("deep");
    const LayerNode inner(LayerID::make(), "inner", LayerKind::group({deep}, true));
    const LayerNode outer(LayerID::make(), "outer", LayerKind::group({inner}, true));
    const LayerNode a = pixelLayer("a"), b = pixelLayer("b");
    auto state = core::tests::document({8, 8}, {a, outer, b});
    EXPECT_EQ(LayerMetadata::labelStamp(state), 0u);

    LayerMetadata::setLabelColor(LayerLabelColor::green, {deep.id}, state);
    const auto deepOnly = LayerMetadata::labelStamp(state);
    EXPECT_NE(deepOnly, 0u);
    LayerMetadata::setLabelColor(LayerLabelColor::blue, {deep.id}, state);
    EXPECT_NE(LayerMetadata::labelStamp(state), deepOnly);

    LayerMetadata::setLabelColor(LayerLabelColor::red, {a.id, b.id}, state);
    const auto labelled = LayerMetadata::labelStamp(state);
    state.move({a.id}, core::LayerTreePosition::top());
    EXPECT_NE(LayerMetadata::labelStamp(state), labelled);
    state.move({a.id}, core::LayerTreePosition::below(outer.id));
    EXPECT_EQ(LayerMetadata::labelStamp(state), labelled);

    LayerMetadata::setLabelColor(LayerLabelColor::none, {a.id, b.id, deep.id}, state);
    EXPECT_EQ(LayerMetadata::labelStamp(state), 0u);
}
